#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, runs every CTest test of the Linux build
# (unit, e2e, chromium), then the protocol fuzzer for FUZZ_SECONDS (60), then cross-builds the Windows
# x64 build (build-windows/) and runs its suites under Wine (label wine).
#   scripts/test.sh                 everything
#   scripts/test.sh -L unit         only the Linux build's tests, arguments passed to ctest
#   scripts/test.sh --windows [...] only the Windows build under Wine, further arguments to ctest
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

linux=1
windows=1
if [ "${1:-}" = "--windows" ]; then
  linux=0
  shift
elif [ $# -gt 0 ]; then
  windows=0
fi

status=0
if [ $linux = 1 ]; then
  scripts/build.sh
  (cd "${BUILD_DIR:-build}" && ctest --output-on-failure --timeout 600 "$@") || status=$?
  if [ $# -eq 0 ]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}" || status=$?
  fi
fi
if [ $windows = 1 ]; then
  cmake --preset windows
  cmake --build --preset windows
  # The fixture of the wine label boots the build's private prefix first and stops its wineserver
  # at the end.
  ctest --preset windows --timeout 900 "$@" || status=$?
fi
exit $status
