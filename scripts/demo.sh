#!/usr/bin/env bash
# One command from a fresh Debian machine to a WAV file: installs what is
# missing, builds, and converts the demo tune to demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DTONECAST_BUILD_TESTS=OFF
build/src/tonecast -o demo.wav examples/demo.ay
echo "Wrote $(pwd)/demo.wav"
