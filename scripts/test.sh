#!/usr/bin/env bash
# One command from a fresh Debian machine to a passing test run: installs what
# is missing, builds with the tests and runs them. Further arguments go to CMake
# (for example -DTONECAST_CONFORMANCE_DIR=... or -DTONECAST_SANITIZE=ON).
# TONECAST_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${TONECAST_BUILD_DIR:-build}"
scripts/install-deps.sh
scripts/build.sh "$build_dir" -DTONECAST_BUILD_TESTS=ON "$@"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
