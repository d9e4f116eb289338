package tarnwick.cef.dialogs;

import tarnwick.cef.CefRuntime;

/** Dialogs and new windows of real pages, out-of-process mode. */
class OutOfProcessDialogsTest extends DialogPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
