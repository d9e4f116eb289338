package tarnwick.cef.drags;

import tarnwick.cef.CefRuntime;

/** Drags between a real page (headless Chromium) and the application, in-process mode. */
class InProcessDragTest extends RealDragChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
