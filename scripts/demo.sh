#!/usr/bin/env bash
# One command from a fresh Debian machine to a WAV file: installs what is
# missing, builds, and converts the demo tunes to demo.wav (the sound chip)
# and demo_beeper.wav (the Spectrum's own speaker).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DTONECAST_BUILD_TESTS=OFF
build/src/tonecast -o demo.wav examples/demo.ay
build/src/tonecast -o demo_beeper.wav examples/demo_beeper.ay
echo "Wrote $(pwd)/demo.wav and $(pwd)/demo_beeper.wav"
