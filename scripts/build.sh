#!/usr/bin/env bash
# Configures and builds Tonecast into the given build folder (default: build).
# Further arguments go to CMake. TONECAST_JOBS sets the parallel jobs
# (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" "$@"
cmake --build "$build_dir" -j "${TONECAST_JOBS:-$(nproc)}"
