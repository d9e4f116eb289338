package tarnwick.cef.queries;

import tarnwick.cef.CefRuntime;

/** Queries on real pages, out-of-process mode. */
class OutOfProcessQueriesTest extends QueryChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.OUT_OF_PROCESS;
  }
}
