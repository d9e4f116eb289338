package tarnwick.cef.resources;

import tarnwick.cef.CefRuntime;

class InProcessResourcesTest extends ResourceChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
