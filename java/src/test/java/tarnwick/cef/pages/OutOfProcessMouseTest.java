package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** The whole mouse on a real page through headless Chromium, out-of-process mode. */
class OutOfProcessMouseTest extends RealMouseChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
