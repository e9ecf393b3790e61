#!/usr/bin/env bash
# Builds torv and runs every test twice: a normal build in build/, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/. Then the
# libFuzzer targets, built with clang in build-fuzz/, run for TORV_FUZZ_SECONDS
# (30) each, two at a time. Last, the builds that users and distributions make
# are built, and their Debian packages checked: a Release build in
# build-release/, one with Debian's build flags in build-debian/; then the
# program alone, as tools/demo.sh builds it, in build-notest/. Every build
# treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh all

jobs=$(nproc)
# BUILD_TESTING is given every time: tools/demo.sh sets up a new build/ without
# the tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DTORV_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTORV_SANITIZE=ON -DBUILD_TESTING=ON \
  -DTORV_WERROR=ON
cmake --build build-san -j"$jobs"
ctest --test-dir build-san --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_FUZZ=ON \
  -DTORV_WERROR=ON
cmake --build build-fuzz -j"$jobs" --target torv_fuzzers
tests/fuzz/run_fuzzers.sh build-fuzz

# Release (-O3) and Debian's own flags, as a package build has them, can each
# make GCC warn where the builds above do not. Their trees build the program,
# which is what their packages hold and what the package check needs; the tests
# have run above.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DTORV_WERROR=ON
cmake --build build-release -j"$jobs" --target torv
# An optimising build lays short strings out differently, which lintian reads: its package is
# checked too.
ctest --test-dir build-release --output-on-failure -R '^package\.deb$'

# The flags are passed as cache values, not through CXXFLAGS and LDFLAGS,
# which CMake reads only when it first sets up a tree.
cmake -S . -B build-debian -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=ON -DTORV_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-debian -j"$jobs" --target torv
ctest --test-dir build-debian --output-on-failure -R '^package\.deb$'

cmake -S . -B build-notest -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DTORV_WERROR=ON
cmake --build build-notest -j"$jobs"
