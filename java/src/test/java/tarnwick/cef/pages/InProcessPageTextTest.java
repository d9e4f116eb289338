package tarnwick.cef.pages;

import tarnwick.cef.CefRuntime;

/** A megabyte of page text on each way out of a real page, in-process mode. */
class InProcessPageTextTest extends RealPageTextChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
