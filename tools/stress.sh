#!/bin/sh
# The long run of the live-board stress: eight simulated nodes (torv-node) load a board while
# torv edits it from the command line in a loop, and then while a scripted interactive session
# toggles, types and adds. The figures (operations of each kind, denials, longest wait, torv
# runs) are printed at the end of each half; it fails on any torn record, a record count that
# changed but by torv's adds, a node that waited past 10 seconds, a torv run that did not end
# with exit code 0, or a process that hung.
#
#   tools/stress.sh [BUILD_DIR [SECONDS]]
#
# BUILD_DIR is a configured and built tree (default: build); SECONDS is the whole run, shared
# evenly by the two halves (default: 600, ten minutes).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
seconds=${2:-600}
binary="$build/tests/reliability/reliability_tests"

if [ ! -x "$binary" ]; then
  echo "stress.sh: $binary is missing; build the target reliability_tests first," \
    "in a tree configured with -DBUILD_TESTING=ON" >&2
  exit 2
fi

TORV_STRESS_SECONDS=$((seconds / 2)) exec "$binary" --gtest_filter='*UnderLoad*'
