#!/usr/bin/env bash
# Peak memory of tonecast-batch over COPIES (120) copies of a crafted
# 40 KB .AY file: 256 songs whose records all name one record, whose block
# list names the same 30000 bytes seven times (54 MB per file as copies).
# Lists them, then converts each file's main song (--songs main) and every
# song of COPIES_ALL (4) copies, and prints the maximum resident set size
# of each run (/usr/bin/time -v, Debian package "time").
#
# Usage: bench/crafted_memory.sh <build dir>
set -euo pipefail

[ $# -eq 1 ] || { echo "Usage: $0 <build dir>" >&2; exit 2; }
binary="$(cd "$1" && pwd)/src/tonecast-batch"
[ -x "$binary" ] || { echo "No tonecast-batch in $1/src (build it first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "No /usr/bin/time (apt-get install time)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
python3 - "$work/crafted.ay" "$source_dir/tests/machine/asm/test_players.h" <<'PY'
import re, struct, sys

# The tests' tone player (at 0xD000: init 0xD000, play 0xD01D).
players = open(sys.argv[2]).read()
tone = players[players.index('namespace tone {'):]
player = bytes(int(b, 16) for b in re.findall(r'0x([0-9a-f]{2})', tone[tone.index('image[]'):tone.index('};')]))

def word(value):
    return struct.pack('>H', value & 0xFFFF)

songs = 256
header = 20
table = header
record = table + 4 * songs
points = record + 14
blocks = points + 6
name = blocks + 6 * 8 + 2
code = name + 2
data = code + len(player)
out = bytearray(data + 30000)
out[0:8] = b'ZXAYEMUL'
out[12:14] = word(name - 12)
out[14:16] = word(name - 14)
out[16] = songs - 1
out[18:20] = word(table - 18)
for i in range(songs):
    entry = table + 4 * i
    out[entry:entry + 2] = word(name - entry)
    out[entry + 2:entry + 4] = word(record - (entry + 2))
out[record + 4:record + 6] = word(1)                  # one interrupt long
out[record + 10:record + 12] = word(points - (record + 10))
out[record + 12:record + 14] = word(blocks - (record + 12))
out[points:points + 6] = word(0xF000) + word(0xD000) + word(0xD01D)
entry = blocks
out[entry:entry + 6] = word(0xD000) + word(len(player)) + word(code - (entry + 4))
for j in range(1, 8):
    entry = blocks + 6 * j
    out[entry:entry + 6] = word(0x4000) + word(30000) + word(data - (entry + 4))
out[name] = ord('s')
out[code:code + len(player)] = player
open(sys.argv[1], 'wb').write(out)
PY

copies="${COPIES:-120}"
mkdir -p "$work/in" "$work/all"
for i in $(seq "$copies"); do cp "$work/crafted.ay" "$work/in/c$i.ay"; done
for i in $(seq "${COPIES_ALL:-4}"); do cp "$work/crafted.ay" "$work/all/c$i.ay"; done
echo "crafted file: $(stat -c %s "$work/crafted.ay") bytes, $copies copies"

peak() {
  local label="$1"
  shift
  /usr/bin/time -v "$@" >"$work/out.txt" 2>"$work/time.txt" || true
  echo "$label: $(grep 'Maximum resident' "$work/time.txt" | awk '{print $NF}') KB peak; $(grep -c . "$work/out.txt") lines out; $(tail -n 3 "$work/out.txt" | grep songs: || true)"
}
peak "--list" "$binary" --list "$work/in"
peak "--songs main -j 2" "$binary" -q -j 2 --songs main --no-fade -o "$work/out1" "$work/in"
peak "all songs of ${COPIES_ALL:-4} copies -j 2" "$binary" -q -j 2 --no-fade -o "$work/out2" "$work/all"
