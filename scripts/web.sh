#!/usr/bin/env bash
# Builds the browser page (scripts/build-web.sh) and serves it at
# http://localhost:8000/ (PORT sets another port) until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${TONECAST_WEB_BUILD_DIR:-build-web}"
port="${PORT:-8000}"
scripts/build-web.sh "$build_dir"
echo "Serving $build_dir/site at http://localhost:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build_dir/site"
