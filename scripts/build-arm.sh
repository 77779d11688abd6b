#!/usr/bin/env bash
# Cross-builds Tonecast for Linux on 64-bit ARM (aarch64) with Debian's
# cross compiler, which takes the portable code paths instead of the x86
# ones, and runs the tests, the golden outputs included, under qemu-user.
# Installs what is missing. TONECAST_BUILD_DIR chooses the build folder
# (default: build-arm); further arguments go to CMake (for example
# -DTONECAST_AY_DIR=... for the real-file rows of the golden outputs).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${TONECAST_BUILD_DIR:-build-arm}"
scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user
scripts/build.sh "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTONECAST_BUILD_TESTS=ON "$@"
cd "$build_dir"
ctest --output-on-failure -j "${TONECAST_JOBS:-$(nproc)}"
