package tarnwick.cef.resources;

import tarnwick.cef.CefRuntime;

class OutOfProcessResourcesTest extends ResourceChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
