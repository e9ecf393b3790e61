#!/usr/bin/env bash
# Builds torv and starts the editor on a demo board in build/demo-board. The
# board is made on the first run and kept, so edits stay between runs; pass
# --fresh to lay it out anew.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh demo

# The demo needs no test framework, so a new build/ is set up without the tests
# (BUILD_TESTING=OFF). A build/ that is already set up is built as it is: with
# the tests on, as tools/build_and_test.sh leaves it, they stay on, and the
# packages they need are there already.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target torv torv-demo-board

board="$PWD/build/demo-board"
if [ "${1:-}" = "--fresh" ]; then
  rm -rf "$board"
fi
if [ ! -e "$board/QUILLMAR/QMMCONF.DAT" ]; then
  build/tools/torv-demo-board "$board" >/dev/null
fi
cd "$board/QUILLMAR"
TORV_DRIVE_C="$board" exec ../../torv
