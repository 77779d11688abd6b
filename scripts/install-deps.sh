#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tonecast need,
# skipping those already present. Extra package names may be passed.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev zlib1g-dev libflac-dev flac sox python3
          libebur128-dev libopusenc-dev libopusfile-dev opus-tools libimage-exiftool-perl mediainfo "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
