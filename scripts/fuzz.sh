#!/usr/bin/env bash
# The protocol fuzzer of tavrel-standalone (libFuzzer, Clang 14, ASan + UBSan): configures and builds
# the fuzz preset into build-fuzz, then fuzzes for the given number of seconds (default 60), starting
# from fuzz/seeds and the kept regression inputs in fuzz/regressions. Exits non-zero on a finding;
# its input is left in build-fuzz/fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds]        e.g. scripts/fuzz.sh 600 for the ten-minute run
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz -DTAVREL_FUZZ_SECONDS="$seconds" > /dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz --timeout $((seconds + 600))
