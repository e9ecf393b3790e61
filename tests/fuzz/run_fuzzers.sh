#!/usr/bin/env bash
# Runs every libFuzzer target of a TORV_FUZZ build for a bounded time, two at a time, and fails
# when any of them finds a crash, a leak or a hang. Each target starts from a copy of its seed
# corpus in the build tree, so what a run finds (grown corpus, crash files, logs) stays out of
# the sources: <build>/fuzz-runs/<target>/.
#
#   tests/fuzz/run_fuzzers.sh [build-dir] [target...]
#
# Without targets it runs those of tests/fuzz/CMakeLists.txt, which the build lists in
# <build>/tests/fuzz/fuzz_targets.txt.
#
# TORV_FUZZ_SECONDS (30) is each target's time, TORV_FUZZ_JOBS (2) how many run at once.
# A crash file replays with: <build>/tests/fuzz/<target>_fuzz <crash-file>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-fuzz}" && pwd)
shift || true
seconds=${TORV_FUZZ_SECONDS:-30}
jobs=${TORV_FUZZ_JOBS:-2}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  list="$build/tests/fuzz/fuzz_targets.txt"
  if [ ! -f "$list" ]; then
    echo "run_fuzzers: no $list (configure $build with -DTORV_FUZZ=ON)" >&2
    exit 2
  fi
  mapfile -t targets <"$list"
fi

runs="$build/fuzz-runs"
mkdir -p "$runs"

# One target: its own directory, its own TMPDIR for the scratch files it makes.
run_one() {
  local target=$1
  local exe="$build/tests/fuzz/${target}_fuzz"
  local work="$runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/tmp"
  cp "$here/corpus/$target/"* "$work/corpus/"
  local args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=4096
              -print_final_stats=1 -artifact_prefix="$work/")
  if [ -f "$here/$target.dict" ]; then
    args+=(-dict="$here/$target.dict")
  fi
  local status=0
  (cd "$work" && TMPDIR="$work/tmp" "$exe" "${args[@]}" "$work/corpus") >"$work/log" 2>&1 ||
    status=$?
  echo "$status" >"$work/status"
}

for target in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/${target}_fuzz" ]; then
    echo "run_fuzzers: no $build/tests/fuzz/${target}_fuzz (build the torv_fuzzers target)" >&2
    exit 2
  fi
done

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
  work="$runs/$target"
  status=$(cat "$work/status" 2>/dev/null || echo missing)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  printf '%-18s %10s executions  %5s corpus files  exit %s\n' "$target" "${executions:-?}" \
    "$corpus" "$status"
  if [ "$status" != 0 ]; then
    failed=1
    echo "---- $target failed; the end of $work/log:"
    tail -40 "$work/log"
    for kept in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      if [ -e "$kept" ]; then
        echo "  kept: $kept (replay: $build/tests/fuzz/${target}_fuzz $kept)"
      fi
    done
  fi
done
exit "$failed"
