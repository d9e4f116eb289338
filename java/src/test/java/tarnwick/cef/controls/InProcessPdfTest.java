package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Printing real pages to PDF, in-process mode. */
class InProcessPdfTest extends RealPdfChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
