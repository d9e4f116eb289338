package tarnwick.cef.resources;

import tarnwick.cef.CefRuntime;

class InProcessAppPagesTest extends AppPagesChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
