package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** The whole mouse on a real page through headless Chromium, in-process mode. */
class InProcessMouseTest extends RealMouseChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
