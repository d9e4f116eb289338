package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** A page looping on what it can grow leaves this JVM flat, in-process mode. */
class InProcessBoundsTest extends RealBoundsChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
