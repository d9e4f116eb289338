package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Dropdowns on real pages through headless Chromium, out-of-process mode. */
class OutOfProcessSelectTest extends RealSelectChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
