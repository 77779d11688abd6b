#!/usr/bin/env python3
"""Writes the SingleStep Z80 subset kept in the repository.

Usage: tools/make_singlestep_subset.py FULL_V1_FOLDER [OUTPUT_FOLDER [CASES]]
       (defaults: tests/data/z80/singlestep/v1, 25 cases per file)

Each opcode file "xx.json" of the full set becomes "xx.json.gz": its first
CASES cases, unchanged, as compact JSON, gzip-compressed with no name and no
time stamp, so that the same input always gives the same bytes.
"""
import gzip
import json
import os
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    source = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "tests", "data", "z80", "singlestep", "v1")
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    os.makedirs(target, exist_ok=True)
    names = sorted(name for name in os.listdir(source) if name.endswith(".json"))
    if not names:
        sys.exit("no .json files in " + source)
    total = 0
    for name in names:
        with open(os.path.join(source, name), "rb") as f:
            cases = json.load(f)[:count]
        text = json.dumps(cases, separators=(",", ":")).encode()
        packed = gzip.compress(text, compresslevel=9, mtime=0)
        with open(os.path.join(target, name + ".gz"), "wb") as f:
            f.write(packed)
        total += len(packed)
    print("%d files, %d cases each, %d bytes" % (len(names), count, total))


if __name__ == "__main__":
    main()
