package tarnwick.cef.queries;

import tarnwick.cef.CefRuntime;

/** Queries on real pages, in-process mode. */
class InProcessQueriesTest extends QueryChecks {
  @Override
  CefRuntime.Mode mode() {
    return CefRuntime.Mode.IN_PROCESS;
  }
}
