#!/usr/bin/env bash
# What an import of 256 conferences costs beside the same changes made one conference at a time
# with the command-line mode, in one run on the same disk, so that the two compare as a ratio.
# Every conference's security level is changed by one.
# Usage: bench/import_bench.sh [build dir, default build] [rounds, default 3]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
work="$(mktemp -d "${TMPDIR:-/tmp}/torv-import-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

board() {
  rm -rf "$work/board"
  "$build/tools/torv-demo-board" --conferences 256 "$work/board" >/dev/null
}

now() { date +%s.%N; }

export TORV_DRIVE_C="$work/board"
imports=()
singles=()
for ((round = 0; round < rounds; ++round)); do
  board
  cd "$work/board/QUILLMAR"
  "$build/torv" --export "$work/before.json"
  # Each security level one higher (the demo board's levels are all below 32767).
  python3 - "$work/before.json" "$work/after.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for conference in data["conferences"]:
    conference["security"] += 1
json.dump(data, open(sys.argv[2], "w"), indent=2)
PY
  start=$(now)
  "$build/torv" --import "$work/after.json" 2>/dev/null
  end=$(now)
  imports+=("$(echo "$end - $start" | bc)")
  "$build/torv" --export "$work/imported.json"

  board
  cd "$work/board/QUILLMAR"
  mapfile -t levels < <(python3 -c 'import json,sys; [print(c["security"]) for c in json.load(open(sys.argv[1]))["conferences"]]' "$work/after.json")
  start=$(now)
  for ((n = 1; n <= 256; ++n)); do
    "$build/torv" "/a:$n" "/s:${levels[n - 1]}" </dev/null >/dev/null 2>&1
  done
  end=$(now)
  singles+=("$(echo "$end - $start" | bc)")
  "$build/torv" --export "$work/single.json"
  cmp -s "$work/imported.json" "$work/single.json" || { echo "the two boards differ" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
import_s=$(median "${imports[@]}")
single_s=$(median "${singles[@]}")
echo "256 security levels changed, median of $rounds rounds"
printf '  torv --import of one file:       %8.3f s\n' "$import_s"
printf '  256 runs of torv /a:N /s:V:      %8.3f s\n' "$single_s"
printf '  the runs take %.1fx as long as the import\n' "$(echo "$single_s / $import_s" | bc -l)"
