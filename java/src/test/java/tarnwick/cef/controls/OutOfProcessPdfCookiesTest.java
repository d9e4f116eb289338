package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Printing to PDF and cookies on real pages, out-of-process mode. */
class OutOfProcessPdfCookiesTest extends RealPdfCookieChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
