package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Real pages through headless Chromium, in-process mode. */
class InProcessPagesTest extends RealPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
