#!/usr/bin/env bash
# Builds torv and runs every test twice: a normal build in build/, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/. Then the
# libFuzzer targets, built with clang in build-fuzz/, run for TORV_FUZZ_SECONDS
# (30) each, two at a time.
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

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_FUZZ=ON
cmake --build build-fuzz -j"$jobs" --target torv_fuzzers
tests/fuzz/run_fuzzers.sh build-fuzz
