package tarnwick.cef.controls;

import tarnwick.cef.CefRuntime;

/** Controls of a whole browser on real pages, in-process mode. */
class InProcessControlsTest extends RealControlChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
