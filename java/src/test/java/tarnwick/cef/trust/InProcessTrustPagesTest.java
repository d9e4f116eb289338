package tarnwick.cef.trust;

import tarnwick.cef.CefRuntime;

/** Permissions, logins and certificate errors of real pages, in-process mode. */
class InProcessTrustPagesTest extends TrustPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
