#!/usr/bin/env bash
# Builds torv and starts the editor on a demo board in build/demo-board. The
# board is made on the first run and kept, so edits stay between runs; pass
# --fresh to lay it out anew.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
