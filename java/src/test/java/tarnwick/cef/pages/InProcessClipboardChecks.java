package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** The desktop's clipboard from a real page, in-process mode (under an X server). */
class InProcessClipboardChecks extends RealClipboardChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
