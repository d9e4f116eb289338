package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Cookies on real pages, out-of-process mode. */
class OutOfProcessCookiesTest extends RealCookieChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
