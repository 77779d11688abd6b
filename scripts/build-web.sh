#!/usr/bin/env bash
# Builds the browser page: the library in WebAssembly (the portable code
# paths, -ffp-contract=off, one thread) with the page's own files, into one
# folder that can be served as it is. Installs Debian's emscripten when emcc
# is missing.
#   scripts/build-web.sh [BUILD_DIR]     (default: build-web; the page goes to BUILD_DIR/site)
# TONECAST_JOBS sets the parallel compile jobs (default: 2).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-web}"
site="$build_dir/site"

if ! command -v emcc > /dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: emscripten"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq emscripten
fi
# Debian's emscripten runs its optimiser on Node with Debian's acorn module,
# which a Node installed elsewhere does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The library from its own source list, with nothing of the front ends.
emcmake cmake -S . -B "$build_dir/lib" -DCMAKE_BUILD_TYPE=Release -DTONECAST_PORTABLE=ON \
  -DTONECAST_WERROR=ON -DTONECAST_BUILD_BATCH=OFF -DTONECAST_BUILD_TESTS=OFF -DTONECAST_INSTALL=OFF > /dev/null
cmake --build "$build_dir/lib" -j "${TONECAST_JOBS:-2}" --target tonecast_lib

# The C API and the page's bridge for its callbacks, as an ES module whose .wasm the
# page's loader fetches itself (web/tonecast-core.js). The WAV bytes in memory pass through a
# temporary file, in Emscripten's file system in memory.
functions=(malloc free tonecast_version tonecast_status_text tonecast_new tonecast_free tonecast_last_message
  tonecast_open_memory tonecast_author tonecast_misc tonecast_song_count tonecast_main_song tonecast_song_title
  tonecast_song_length tonecast_song_fade tonecast_settings_new tonecast_settings_free tonecast_settings_set_song
  tonecast_settings_set_mix tonecast_settings_set_channels tonecast_settings_set_format
  tonecast_settings_set_sample_rate tonecast_settings_set_interrupt_rate tonecast_settings_set_duration
  tonecast_settings_set_skip tonecast_settings_set_machine tonecast_settings_set_speaker
  tonecast_settings_set_split_channels tonecast_channel_count
  tonecast_cancel tonecast_render_wav_memory tonecast_release tonecast_machine
  tonecast_web_report_progress tonecast_web_render_floats tonecast_web_plan)
exports="$(printf '_%s,' "${functions[@]}")"
rm -rf "$site"
mkdir -p "$site"
emcc -O3 -ffp-contract=off -Wall -Wextra -Werror -Iinclude -c web/wasm/bridge.c -o "$build_dir/bridge.o"
em++ -O3 "$build_dir/bridge.o" "$build_dir/lib/src/libtonecast.a" -o "$site/tonecast-wasm.js" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createTonecastModule -sENVIRONMENT=web,worker \
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=8MB \
  -sEXPORTED_FUNCTIONS="${exports%,}" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8

cp web/index.html web/style.css web/*.js "$site/"
echo "Built $site ($(du -sb "$site" | cut -f1) bytes):"
ls -l "$site"
