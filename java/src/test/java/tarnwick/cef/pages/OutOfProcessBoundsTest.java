package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** A page looping on what it can grow leaves the program flat, out-of-process mode. */
class OutOfProcessBoundsTest extends RealBoundsChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
