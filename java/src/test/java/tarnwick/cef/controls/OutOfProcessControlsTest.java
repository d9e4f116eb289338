package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Controls of a whole browser on real pages, out-of-process mode. */
class OutOfProcessControlsTest extends RealControlChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
