#!/usr/bin/env bash
# Builds the demo tunes' .AY files from their assembly source with pasmo
# (Debian package pasmo): examples/demo.ay for the ZX Spectrum,
# examples/demo_cpc.ay for the Amstrad CPC and examples/demo_beeper.ay for
# the Spectrum's speaker. Both are committed, so the
# project's build needs no assembler; rerun this after editing
# examples/demo*.asm (and tools/make_demo_periods.py for the tuning,
# tools/make_beeper_notes.py for the beeper demo's notes).
# With -l, also prints pasmo's second-pass listing of each build.
set -euo pipefail
cd "$(dirname "$0")/.."

listing=()
[ "${1:-}" = "-l" ] && listing=(-d)

tools/make_demo_periods.py examples/demo_periods.asm
pasmo "${listing[@]}" --equ CPC=0 -I examples examples/demo.asm examples/demo.ay
pasmo "${listing[@]}" --equ CPC=1 -I examples examples/demo.asm examples/demo_cpc.ay
tools/make_beeper_notes.py examples/demo_beeper_notes.asm
pasmo "${listing[@]}" -I examples examples/demo_beeper.asm examples/demo_beeper.ay
ls -l examples/demo.ay examples/demo_cpc.ay examples/demo_beeper.ay
