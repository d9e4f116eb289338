package tarnwick.cef.resources;

import tarnwick.cef.CefRuntime;

class OutOfProcessAppPagesTest extends AppPagesChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
