#!/usr/bin/env bash
# The browser tests: builds the page (scripts/build-web.sh), takes the native
# tonecast of BUILD_DIR (built there when missing), installs chromium and the
# tests' Node package when missing, and runs tests/web/web_test.mjs in
# headless Chromium against tonecast, on the .AY files of AY_DIR.
#   scripts/test-web.sh BUILD_DIR AY_DIR
# TONECAST_WEB_BUILD_DIR chooses the page's build folder (default:
# build-web); the screenshot goes to its test/ folder.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/test-web.sh BUILD_DIR AY_DIR" >&2
  exit 2
fi
ay_dir="$(cd "$2" && pwd)"
cd "$(dirname "$0")/.."
build_dir="$1"
web_dir="${TONECAST_WEB_BUILD_DIR:-build-web}"

if [ ! -x "$build_dir/src/tonecast" ]; then
  scripts/install-deps.sh
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DTONECAST_BUILD_TESTS=OFF -DTONECAST_BUILD_BATCH=OFF -DTONECAST_INSTALL=OFF
  fi
  cmake --build "$build_dir" -j "${TONECAST_JOBS:-2}" --target tonecast
fi
scripts/build-web.sh "$web_dir"
scripts/install-web-test-deps.sh
node tests/web/web_test.mjs --site "$web_dir/site" --ay "$ay_dir" --tonecast "$build_dir/src/tonecast" \
  --out "$web_dir/test"
