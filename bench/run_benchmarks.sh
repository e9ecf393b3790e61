#!/usr/bin/env bash
# Builds torv for timing (RelWithDebInfo) and prints every benchmark figure beside what it is
# compared with in the same run, then the Google Benchmark timings of the hot pieces.
# Usage: bench/run_benchmarks.sh [build dir, default build]
# BENCH_IDLE_SECONDS, BENCH_LATENCY_RUNS, BENCH_START_RUNS, BENCH_PROCESS_RUNS,
# BENCH_INSDEL_RUNS and BENCH_EXPORT_RUNS shorten or lengthen the runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

"$root/tools/install_packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
targets=(torv torv-demo-board idle_cpu_bench)
# torv_micro_bench is a target only when Google Benchmark was found.
if cmake --build "$build" --target help | grep torv_micro_bench >/dev/null; then
  targets+=(torv_micro_bench)
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

python3 "$root/bench/pty_bench.py" "$build"
echo
python3 "$root/bench/export_bench.py" "$build"

if [ -x "$build/bench/torv_micro_bench" ]; then
  echo
  "$build/bench/torv_micro_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
