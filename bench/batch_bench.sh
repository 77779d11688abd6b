#!/usr/bin/env bash
# Parallel speed of tonecast-batch.
#
# Usage: bench/batch_bench.sh <build dir> [folder of .ay files [largest job count]]
#
# Converts every song of the folder (default: ../shared/ay beside the
# source tree), SONG_SECONDS (60) seconds each (--duration), with --jobs 1
# and then every job count up to the largest (default: the processors this
# process may use), and prints for each the wall time (the least of RUNS
# runs, 3 by default: the steadier figure on a shared machine), the songs
# converted per second and the speedup over --jobs 1, with its share of the
# ideal (speedup / jobs). Songs that cannot start fail at once in every
# run; they are left out of the songs per second.
#
# The outputs go to a fresh folder under OUT_DIR (default: the system's
# temporary folder), removed after each run outside the timing; at default
# settings one run writes about 10 MB per song. OPTIONS adds options to
# every run (for example "--mix mono --bits 8" to write a quarter of that).
# The physical cores (lscpu) are shown: beyond them, jobs share a core.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "Usage: $0 <build dir> [folder of .ay files [largest job count]]" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
collection="${2:-$source_dir/../shared/ay}"
largest="${3:-$(nproc)}"
runs="${RUNS:-3}"
song_seconds="${SONG_SECONDS:-60}"
read -r -a extra <<< "${OPTIONS:-}"

binary="$build_dir/src/tonecast-batch"
if [ ! -x "$binary" ]; then
  echo "No tonecast-batch in $build_dir/src (build it first)" >&2
  exit 2
fi
if [ ! -d "$collection" ]; then
  echo "No folder $collection" >&2
  exit 2
fi

work="$(mktemp -d "${OUT_DIR:-${TMPDIR:-/tmp}}/batch-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One run: prints its wall seconds and the songs it converted.
one_run() {
  local jobs="$1" start end converted
  rm -rf "$work/out"
  start="$(date +%s.%N)"
  "$binary" -q -j "$jobs" --duration "$song_seconds" "${extra[@]}" -o "$work/out" "$collection" \
    > "$work/summary.txt" || [ $? -eq 1 ]  # songs that cannot start make the status 1
  end="$(date +%s.%N)"
  converted="$(awk 'NR == 1 { print $3 }' "$work/summary.txt")"
  awk -v s="$start" -v e="$end" -v c="$converted" 'BEGIN { printf "%.6f %d\n", e - s, c }'
}

physical="$(lscpu -p=core,socket 2>/dev/null | grep -v '^#' | sort -u | wc -l || echo "?")"
echo "tonecast-batch: $binary"
echo "collection: $collection, $song_seconds s per song, least of $runs runs${OPTIONS:+, options: $OPTIONS}"
echo "processors: $(nproc) usable, $physical physical cores; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%5s %10s %10s %9s %9s\n' "jobs" "wall (s)" "songs/s" "speedup" "share"
base=""
for ((jobs = 1; jobs <= largest; jobs++)); do
  least="" converted=0
  for ((i = 0; i < runs; i++)); do
    read -r wall converted < <(one_run "$jobs")
    if [ -z "$least" ] || awk -v a="$wall" -v b="$least" 'BEGIN { exit !(a < b) }'; then least="$wall"; fi
  done
  if [ -z "$base" ]; then
    base="$least"
    first_line="$(head -n 1 "$work/summary.txt")"
  fi
  awk -v j="$jobs" -v w="$least" -v c="$converted" -v b="$base" \
    'BEGIN { printf "%5d %10.3f %10.2f %9.2f %9.2f\n", j, w, c / w, b / w, b / w / j }'
done
echo "per run: $first_line"
rm -rf "$work/out"
