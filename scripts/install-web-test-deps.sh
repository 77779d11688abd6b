#!/usr/bin/env bash
# Installs what the browser tests and benchmark need, skipping what is
# there: Debian's chromium, Node.js and npm, and the pinned playwright-core
# of tests/web (npm ci, from its package-lock.json; it downloads no browser).
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v chromium > /dev/null || command -v chromium-browser > /dev/null || missing+=(chromium)
command -v node > /dev/null || missing+=(nodejs)
command -v npm > /dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

wanted="$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' tests/web/package.json)"
installed=""
installed_file=tests/web/node_modules/playwright-core/package.json
[ ! -f "$installed_file" ] || installed="$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$installed_file")"
if [ "$installed" != "$wanted" ]; then
  (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
