package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** The desktop's clipboard from a real page, out-of-process mode (under an X server). */
class OutOfProcessClipboardChecks extends RealClipboardChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
