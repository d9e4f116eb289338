package tarnwick.cef.dialogs;

import tarnwick.cef.CefRuntime;

/** Dialogs and new windows of real pages, in-process mode. */
class InProcessDialogsTest extends DialogPageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
