package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Printing real pages to PDF, out-of-process mode. */
class OutOfProcessPdfTest extends RealPdfChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
