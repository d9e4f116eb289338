package tarnwick.cef.drags;

import tarnwick.cef.CefRuntime;

/** Drags between a real page (headless Chromium) and the application, out-of-process mode. */
class OutOfProcessDragTest extends RealDragChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
