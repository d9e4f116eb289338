#!/usr/bin/env bash
# Regenerates fuzz/seeds from the end-to-end tests: everything their host sends to tavrel-standalone,
# one file per program run, with the buffer files' directories removed (the fuzzer provides
# frames-1 ... frames-8 and frames-other in its own directory). Runs longer than the fuzzer's
# -max_len (8192 bytes) are left out. fuzz/seeds-commands (written by hand, one per area of commands)
# and fuzz/protocol.dict are kept as they are; a new command goes into both.
# Usage: fuzz/make-seeds.sh [build-dir]   (a build of the default preset with the tests built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
recorded=$(mktemp -d)
trap 'rm -rf "$recorded"' EXIT
TAVREL_RECORD_HOST_INPUT=$recorded "$build/tests/standalone_e2e_tests" > /dev/null
mkdir -p fuzz/seeds
rm -f fuzz/seeds/*
for f in "$recorded"/host-input-*; do
  [ -s "$f" ] || continue
  [ "$(stat -c %s "$f")" -le 8192 ] || continue
  name=$(sha1sum < "$f" | cut -c1-40)
  sed -E 's#/[^|]*/(frames-[^|/]*|missing)#\1#g' "$f" > "fuzz/seeds/$name"
done
ls fuzz/seeds | wc -l
