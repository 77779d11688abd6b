#!/usr/bin/env bash
# Cross-builds Tonecast for Windows x86-64 with Debian's MinGW-w64 (static
# .exe files that need no DLL), runs the tests under wine and converts the
# demo tune under a name outside ASCII, Ölfass – Mélodie.ay, to
# <build folder>/demo/Ölfass – Mélodie.ay.wav. Installs what is missing.
# TONECAST_BUILD_DIR chooses the build folder (default: build-windows);
# further arguments go to CMake. wine keeps its prefix in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${TONECAST_BUILD_DIR:-build-windows}"
scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64
export WINEDEBUG=-all WINEPREFIX="$PWD/$build_dir/wine-prefix"
mkdir -p "$build_dir"
scripts/build.sh "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTONECAST_BUILD_TESTS=ON "$@"
(cd "$build_dir" && ctest --output-on-failure -j "${TONECAST_JOBS:-$(nproc)}")

name="Ölfass – Mélodie.ay"
rm -rf "$build_dir/demo"
mkdir -p "$build_dir/demo"
cp examples/demo.ay "$build_dir/demo/$name"
(cd "$build_dir/demo" && wine ../src/tonecast.exe "$name")
test "$(head -c 4 "$build_dir/demo/$name.wav")" = RIFF
echo "Wrote $PWD/$build_dir/demo/$name.wav"
