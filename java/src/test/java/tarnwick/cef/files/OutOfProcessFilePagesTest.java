package tarnwick.cef.files;

import tarnwick.cef.CefRuntime;

/** File choosers and downloads on real pages, out-of-process mode. */
class OutOfProcessFilePagesTest extends FilePageChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
