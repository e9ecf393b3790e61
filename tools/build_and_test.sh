#!/usr/bin/env bash
# Builds torv and runs every test twice: a normal build in build/, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTORV_SANITIZE=ON
cmake --build build-san -j"$jobs"
ctest --test-dir build-san --output-on-failure -j"$jobs"
