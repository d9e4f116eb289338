package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Input-method composition on a real page through headless Chromium, in-process mode. */
class InProcessImeTest extends RealImeChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
