#!/usr/bin/env bash
# Builds torv and torv-screenshots in build/ and redraws the README's pictures
# of torv's screens into docs/pictures/ (or the directory given).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh

out=${1:-docs/pictures}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$(nproc)" --target torv-screenshots
build/tests/e2e/torv-screenshots "$out"
echo "pictures written to $out/"
