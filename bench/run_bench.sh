#!/usr/bin/env bash
# Whole-run benchmark of the tonecast program.
#
# Usage: bench/run_bench.sh <build dir> [real .ay file [song number]]
#
# Converts SONG_SECONDS (180) seconds of song time of the demo tune
# (examples/demo.ay) and, when a path is given, of that .AY file, and reports
# the speed in song seconds per wall-clock second at default settings, with
# "-c separated -r 32f" and with "-a 3" (hyperfine when installed, else the
# mean of RUNS runs timed with date). It then measures the peak memory (the
# maximum resident set size) of a LONG_SECONDS (3600) second conversion
# against a 180 second one: the converter renders in fixed blocks, so the
# peak must not grow with the duration. The script fails if it does, or if
# any conversion fails.
#
# Each timed run writes a new file (the last one is removed first, outside
# the timing), as a conversion usually does; OVERWRITE=1 keeps the old file
# instead, which costs ext4 a flush of the replaced data when the new one is
# closed. The mean and the minimum wall time are shown (the minimum is the
# steadier figure on a shared machine), and the cost of "-a 3" against the
# default run.
#
# Environment: RUNS (default 5), SONG_SECONDS (180), LONG_SECONDS (3600),
# OVERWRITE (0).
# Peak memory comes from /usr/bin/time -v (Debian package "time") when
# present, else from the kernel's VmHWM of the running process.
set -euo pipefail
shopt -s inherit_errexit   # a failing conversion inside $(...) stops the script too

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "Usage: $0 <build dir> [real .ay file [song number]]" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
real_file="${2:-}"
real_song="${3:-}"
runs="${RUNS:-5}"
song_seconds="${SONG_SECONDS:-180}"
long_seconds="${LONG_SECONDS:-3600}"
overwrite="${OVERWRITE:-0}"

binary=""
for candidate in "$build_dir/src/tonecast" "$build_dir/tonecast"; do
  if [ -x "$candidate" ]; then binary="$candidate"; break; fi
done
if [ -z "$binary" ]; then
  echo "No tonecast binary in $build_dir (build it first)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The .AY files are copied into the work folder so that the WAV files land
# there under their default names.
cp "$source_dir/examples/demo.ay" "$work/demo.ay"
tunes=("$work/demo.ay")
tune_options=("")
if [ -n "$real_file" ]; then
  cp "$real_file" "$work/real.ay"
  tunes+=("$work/real.ay")
  tune_options+=("${real_song:+-s $real_song}")
fi

settings=("" "-c separated -r 32f" "-a 3")

# Prints the mean and the minimum wall-clock seconds of the runs of the
# command line "$1".
wall_seconds() {
  local command_line="$1"
  local prepare="rm -f $work/*.wav"
  if [ "$overwrite" = 1 ]; then prepare="true"; fi
  if command -v hyperfine >/dev/null 2>&1; then
    # Its advice on outliers goes to a file, shown only if the run fails.
    if ! hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
      --export-csv "$work/timing.csv" -- "$command_line" >/dev/null 2>"$work/hyperfine.txt"; then
      cat "$work/hyperfine.txt" >&2
      return 1
    fi
    awk -F, 'NR == 2 { print $2, $7 }' "$work/timing.csv"
  else
    local times="" start end i
    # shellcheck disable=SC2086  # the command line is split on purpose
    $command_line >/dev/null
    for ((i = 0; i < runs; i++)); do
      $prepare
      start="$(date +%s.%N)"
      # shellcheck disable=SC2086
      $command_line >/dev/null
      end="$(date +%s.%N)"
      times+="$start $end"$'\n'
    done
    # awk rather than bc, which a fresh system may lack.
    printf '%s' "$times" | awk '{ t = $2 - $1; total += t; if (NR == 1 || t < least) least = t }
                                END { printf "%.6f %.6f\n", total / NR, least }'
  fi
}

echo "tonecast: $binary"
echo "song time per run: $song_seconds s, $runs timed runs each, $([ "$overwrite" = 1 ] && echo "overwriting the output" || echo "a new output file each run")"
printf '%-14s %-20s %9s %9s %11s %11s\n' "tune" "options" "mean (s)" "min (s)" "x real, mean" "x real, min"
for t in "${!tunes[@]}"; do
  tune="${tunes[$t]}"
  default_mean="" default_min=""
  for setting in "${settings[@]}"; do
    options="${tune_options[$t]} -d $song_seconds $setting"
    read -r mean least < <(wall_seconds "$binary $options $tune")
    awk -v t="$(basename "$tune")" -v o="${setting:-default}" -v m="$mean" -v l="$least" -v s="$song_seconds" \
      'BEGIN { printf "%-14s %-20s %9.4f %9.4f %11.0f %11.0f\n", t, o, m, l, s / m, s / l }'
    if [ -z "$setting" ]; then default_mean="$mean"; default_min="$least"; fi
    if [ "$setting" = "-a 3" ]; then
      awk -v m="$mean" -v l="$least" -v dm="$default_mean" -v dl="$default_min" \
        'BEGIN { printf "%-14s %-20s %9.2f %9.2f   (times the default run)\n", "", "-a 3 cost", m / dm, l / dl }'
    fi
    rm -f "$work"/*.wav
  done
done

# Prints the peak resident set size in KiB of one run of the command line "$1".
peak_kib() {
  local command_line="$1"
  if [ -x /usr/bin/time ]; then
    # shellcheck disable=SC2086
    /usr/bin/time -v $command_line 2>"$work/time.txt" >/dev/null
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt"
  else
    local pid peak=0 now
    # shellcheck disable=SC2086
    $command_line >/dev/null &
    pid=$!
    while now="$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)" && [ -n "$now" ]; do
      peak="$now"
      sleep 0.01
    done
    wait "$pid"
    echo "$peak"
  fi
}

echo
echo "peak memory (maximum resident set size), demo tune, default settings:"
short_kib="$(peak_kib "$binary -d $song_seconds $work/demo.ay")"
rm -f "$work"/*.wav
long_kib="$(peak_kib "$binary -d $long_seconds $work/demo.ay")"
rm -f "$work"/*.wav
printf '  %6s s: %8d KiB\n' "$song_seconds" "$short_kib" "$long_seconds" "$long_kib"
# A little slack for allocator and page-cache noise; growth with the
# duration would show as megabytes.
if [ "$long_kib" -gt $((short_kib + short_kib / 20 + 512)) ]; then
  echo "  FAIL: the peak memory grows with the duration"
  exit 1
fi
echo "  the peak memory does not grow with the duration"
