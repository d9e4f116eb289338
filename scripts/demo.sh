#!/usr/bin/env bash
# The demo: installs what it needs, builds, then renders a page (by default a bundled one with an
# animation, a button and a text field) in-process and out-of-process with headless Chromium, clicks its button,
# saves PNGs before and after (it prints where) and prints frames per second per mode.
# Arguments go to the demo: scripts/demo.sh --help; scripts/demo.sh --type TEXT also types TEXT into
# the page's text field before the after-PNG; scripts/demo.sh --window shows the live page with
# mouse and keyboard forwarded (under xvfb-run when no display is set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
dist="${BUILD_DIR:-build}/dist"

command=(java -cp "$dist/tavrel.jar" tarnwick.cef.demo.Demo "$@")
for arg in "$@"; do
  if [[ "$arg" == --window* && -z "${DISPLAY:-}" ]]; then
    command=(xvfb-run -a -s "-screen 0 1600x1000x24" "${command[@]}")
    break
  fi
done
exec "${command[@]}"
