#!/usr/bin/env bash
# Compiles the system's own sources for Windows x64 with the mingw-w64 cross compiler (syntax and
# types only, against the stand-in CEF headers), so the Windows-only files (WinMain, file mapping,
# thread ids) cannot rot on a Linux-only workflow.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
includes=(-Icef-standin/include -Inative-shared/src/main/cpp -Inative-standalone/src/main/cpp
          -Inative-jni/src/main/cpp -I"$jdk/include" -I"$jdk/include/linux")
status=0
for f in native-helper/helper_win.cpp native-shared/src/main/cpp/*.cpp \
         native-standalone/src/main/cpp/*.cpp native-jni/src/main/cpp/*.cpp; do
  case "$f" in *_posix.cpp) continue ;; esac
  if ! "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Wno-unused-parameter -Werror "${includes[@]}" "$f"; then
    echo "FAILED: $f" >&2
    status=1
  fi
done
exit $status
