package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Printing to PDF and cookies on real pages, in-process mode. */
class InProcessPdfCookiesTest extends RealPdfCookieChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
