package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** A megabyte of page text on each way out of a real page, out-of-process mode. */
class OutOfProcessPageTextTest extends RealPageTextChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
