package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Real pages through headless Chromium, out-of-process mode. */
class OutOfProcessPagesTest extends RealPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
