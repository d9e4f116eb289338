#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, runs every CTest test (unit, e2e, chromium),
# then, when called without arguments (as CI calls it), the protocol fuzzer for FUZZ_SECONDS (60).
# Extra arguments go to ctest, e.g. scripts/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure --timeout 600 "$@")
if [ $# -eq 0 ]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
