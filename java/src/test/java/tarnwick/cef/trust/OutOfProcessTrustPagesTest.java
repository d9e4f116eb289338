package tarnwick.cef.trust;

import tarnwick.cef.CefRuntime;

/** Permissions, logins and certificate errors of real pages, out-of-process mode. */
class OutOfProcessTrustPagesTest extends TrustPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
