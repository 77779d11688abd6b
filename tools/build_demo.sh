#!/usr/bin/env bash
# Builds the demo tune's .AY files from their assembly source with pasmo
# (Debian package pasmo): examples/demo.ay for the ZX Spectrum and
# examples/demo_cpc.ay for the Amstrad CPC. Both are committed, so the
# project's build needs no assembler; rerun this after editing
# examples/demo*.asm (and tools/make_demo_periods.py for the tuning).
# With -l, also prints pasmo's second-pass listing of each build.
set -euo pipefail
cd "$(dirname "$0")/.."

listing=()
[ "${1:-}" = "-l" ] && listing=(-d)

tools/make_demo_periods.py examples/demo_periods.asm
pasmo "${listing[@]}" --equ CPC=0 -I examples examples/demo.asm examples/demo.ay
pasmo "${listing[@]}" --equ CPC=1 -I examples examples/demo.asm examples/demo_cpc.ay
ls -l examples/demo.ay examples/demo_cpc.ay
