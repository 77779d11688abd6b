#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time, starting from a copy of the committed seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DTONECAST_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in ay_reader_fuzz conversion_fuzz name_rule_fuzz; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/* "$work/$target/"
  [ -d tests/fuzz/regressions ] && cp tests/fuzz/regressions/* "$work/$target/" 2>/dev/null || true
  echo "== $target for $seconds s"
  # Standard output is closed: the conversions print their console lines.
  (cd "$work" && "$OLDPWD/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 \
     -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 "$work/$target")
done
