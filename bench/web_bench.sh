#!/usr/bin/env bash
# How many times faster than real time the browser build renders a tune
# (renderWav in headless Chromium), and the native tonecast of BUILD_DIR on
# the same tune: a measurement, printed, never a pass or fail on speed.
#   bench/web_bench.sh [BUILD_DIR [AY_FILE [SECONDS]]]
# (defaults: build, examples/demo.ay, the song's own length)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
file="${2:-examples/demo.ay}"
seconds=()
[ $# -lt 3 ] || seconds=(--seconds "$3")
web_dir="${TONECAST_WEB_BUILD_DIR:-build-web}"

if [ ! -x "$build_dir/src/tonecast" ]; then
  scripts/install-deps.sh
  [ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -DTONECAST_BUILD_TESTS=OFF -DTONECAST_BUILD_BATCH=OFF
  cmake --build "$build_dir" -j "${TONECAST_JOBS:-2}" --target tonecast
fi
log="$(mktemp)"
scripts/build-web.sh "$web_dir" > "$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
scripts/install-web-test-deps.sh
node tests/web/web_bench.mjs --site "$web_dir/site" --tonecast "$build_dir/src/tonecast" --file "$file" "${seconds[@]}"
