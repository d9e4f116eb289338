package tarnwick.cef.files;

import tarnwick.cef.CefRuntime;

/** File choosers and downloads on real pages, in-process mode. */
class InProcessFilePagesTest extends FilePageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
