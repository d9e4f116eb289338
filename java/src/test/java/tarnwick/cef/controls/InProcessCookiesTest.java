package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Cookies on real pages, in-process mode. */
class InProcessCookiesTest extends RealCookieChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
