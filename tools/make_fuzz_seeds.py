#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small valid .AY files.

Usage: tools/make_fuzz_seeds.py [output folder]   (default: tests/fuzz/corpus)

Each seed is built from scratch here (no outside files), so the corpus is
reproducible. The players are a few hand-assembled Z80 bytes that write the
sound chip through Spectrum ports or through the CPC's 8255.
"""
import os
import struct
import sys


def build_ay(songs, author=b"Tonecast", misc=b"fuzz seed", main_song=0):
    """songs: list of dicts with name, length, regs, stack, init, interrupt, blocks [(address, bytes)]."""
    out = bytearray(20)
    fixups = []  # (position of pointer field, target position)

    def here():
        return len(out)

    def put_text(text):
        position = here()
        out.extend(text + b"\0")
        return position

    out[0:8] = b"ZXAYEMUL"
    out[16] = len(songs) - 1
    out[17] = main_song
    fixups.append((12, put_text(author)))
    fixups.append((14, put_text(misc)))
    table = here()
    fixups.append((18, table))
    out.extend(bytes(4 * len(songs)))
    for index, song in enumerate(songs):
        entry = table + 4 * index
        fixups.append((entry, put_text(song["name"])))
        record = here()
        fixups.append((entry + 2, record))
        out.extend(bytes(4))
        out.extend(struct.pack(">HHBB", song["length"], 0, song["regs"] >> 8, song["regs"] & 0xFF))
        out.extend(bytes(4))
        points = here()
        fixups.append((record + 10, points))
        out.extend(struct.pack(">HHH", song["stack"], song["init"], song["interrupt"]))
        blocks = here()
        fixups.append((record + 12, blocks))
        out.extend(bytes(6 * len(song["blocks"]) + 2))
        for number, (address, data) in enumerate(song["blocks"]):
            entry_at = blocks + 6 * number
            struct.pack_into(">HH", out, entry_at, address, len(data))
            data_at = here()
            out.extend(data)
            fixups.append((entry_at + 4, data_at))
    for field, target in fixups:
        struct.pack_into(">H", out, field, (target - field) & 0xFFFF)
    return bytes(out)


# Interrupt routine, Spectrum ports: select register 7, write 0x3E; select 8, write 15.
ZX_PLAYER = bytes([
    0x01, 0xFD, 0xFF,  # ld bc,#FFFD
    0x3E, 0x07,        # ld a,7
    0xED, 0x79,        # out (c),a
    0x06, 0xBF,        # ld b,#BF
    0x3E, 0x3E,        # ld a,#3E
    0xED, 0x79,        # out (c),a
    0x06, 0xFF,        # ld b,#FF
    0x3E, 0x08,        # ld a,8
    0xED, 0x79,        # out (c),a
    0x06, 0xBF,        # ld b,#BF
    0x3E, 0x0F,        # ld a,15
    0xED, 0x79,        # out (c),a
    0xC9,              # ret
])

# Interrupt routine, CPC 8255: port A = register number, port C = select / write / inactive.
CPC_PLAYER = bytes([
    0x01, 0x08, 0xF4,  # ld bc,#F408
    0xED, 0x49,        # out (c),c      ; port A = 8
    0x01, 0xC0, 0xF6,  # ld bc,#F6C0
    0xED, 0x49,        # out (c),c      ; select register
    0x01, 0x00, 0xF6,  # ld bc,#F600
    0xED, 0x49,        # out (c),c      ; inactive
    0x01, 0x0F, 0xF4,  # ld bc,#F40F
    0xED, 0x49,        # out (c),c      ; port A = 15
    0x01, 0x80, 0xF6,  # ld bc,#F680
    0xED, 0x49,        # out (c),c      ; write register
    0x01, 0x00, 0xF6,  # ld bc,#F600
    0xED, 0x49,        # out (c),c      ; inactive
    0xC9,              # ret
])

RET = bytes([0xC9])


def song(name, blocks, init, interrupt, length=50, regs=0x0000, stack=0xF000):
    return dict(name=name, length=length, regs=regs, stack=stack, init=init, interrupt=interrupt, blocks=blocks)


SEEDS = {
    "zx_one_song.ay": build_ay([song(b"zx", [(0x8000, RET), (0x8100, ZX_PLAYER)], 0x8000, 0x8100)]),
    "cpc_one_song.ay": build_ay([song(b"cpc", [(0x4000, RET), (0x4100, CPC_PLAYER)], 0x4000, 0x4100)]),
    # The player without its ret, then jr back to its start: it never stops writing.
    "no_interrupt.ay": build_ay([song(b"loop", [(0x9000, ZX_PLAYER[:-1] + bytes([0x18, 0xE5]))], 0, 0)]),
    "two_songs.ay": build_ay([
        song(b"first", [(0x8000, RET + ZX_PLAYER)], 0x8000, 0x8001, length=0),
        song(b"second", [(0x6000, RET), (0x6010, CPC_PLAYER)], 0x6000, 0x6010, regs=0x1234),
    ], main_song=1),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fuzz", "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
