package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** Input-method composition on a real page through headless Chromium, out-of-process mode. */
class OutOfProcessImeTest extends RealImeChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
