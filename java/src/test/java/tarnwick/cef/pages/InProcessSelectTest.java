package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Dropdowns on real pages through headless Chromium, in-process mode. */
class InProcessSelectTest extends RealSelectChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
