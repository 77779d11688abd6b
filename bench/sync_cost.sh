#!/usr/bin/env bash
# What syncing each output costs tonecast-batch: whole runs over a folder
# of .ay files, alternately with and without --no-sync (so that both meet
# the same machine load), and the ratio of their median wall times.
#
# Usage: bench/sync_cost.sh <build dir> [folder of .ay files]
# Environment: PAIRS (5), SONG_SECONDS (20, --duration), JOBS (2),
# OPTIONS (more options for every run), OUT_DIR (the outputs' parent folder).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "Usage: $0 <build dir> [folder of .ay files]" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(cd "$1" && pwd)/src/tonecast-batch"
collection="${2:-$source_dir/../shared/ay}"
pairs="${PAIRS:-5}"
read -r -a extra <<< "${OPTIONS:-}"
[ -x "$binary" ] || { echo "No tonecast-batch in $1/src (build it first)" >&2; exit 2; }

work="$(mktemp -d "${OUT_DIR:-${TMPDIR:-/tmp}}/sync-cost.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Seconds of one whole run; the outputs are removed outside the timing.
run() {
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$binary" --quiet -j "${JOBS:-2}" --duration "${SONG_SECONDS:-20}" "${extra[@]}" -o "$work/out" "$@" \
    "$collection" >/dev/null || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

synced=()
unsynced=()
for ((i = 0; i < pairs; ++i)); do
  synced+=("$(run)")
  unsynced+=("$(run --no-sync)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "songs: $(find "$work/out" -type f | wc -l) outputs, $(du -sh "$work/out" | cut -f1)"
echo "synced:   ${synced[*]}"
echo "unsynced: ${unsynced[*]}"
s=$(median "${synced[@]}")
u=$(median "${unsynced[@]}")
echo "median synced $s s, unsynced $u s, ratio $(echo "scale=4; $s / $u" | bc)"
