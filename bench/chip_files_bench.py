#!/usr/bin/env python3
"""Whole-run speed of the SAM Coupé and TurboSound files against the AY's.

Converts the main song of every file of three groups for SECONDS of song
time at default settings, one file at a time, the groups' files taken in
alternation (an AY file, a SAM file, a TurboSound file, ...) RUNS times,
each file's best time kept: the chip-music files of the AY folder (its
SOURCES.tsv notes without "beeper"; TurboSound files left out), the SAM
files of the chips folder (*[SAA].ay) and its TurboSound files (*[TS].ay,
with those of the AY folder). Prints each group's median speed (song
seconds per wall-clock second) and the SAM and TurboSound medians as
fractions of the AY median.

Usage:
  bench/chip_files_bench.py BUILD [--ay-dir DIR] [--chips-dir DIR] [--seconds 60] [--runs 3]
"""
import argparse
import itertools
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_files_bench import binary_of, files_of, run_once  # noqa: E402


def groups(ay_dir, chips_dir):
    beeper = set(files_of(ay_dir, "beeper"))
    ay_files = [os.path.join(ay_dir, n) for n in files_of(ay_dir, "") if n not in beeper and "[TS]" not in n]
    chips = files_of(chips_dir, "")
    sam = [os.path.join(chips_dir, n) for n in chips if "[SAA]" in n]
    ts = [os.path.join(chips_dir, n) for n in chips if "[TS]" in n]
    ts += [os.path.join(ay_dir, n) for n in files_of(ay_dir, "") if "[TS]" in n]
    return {"AY chip music": ay_files, "SAM Coupé": sam, "TurboSound": ts}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    shared = os.path.join(here, "..", "..", "shared")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--ay-dir", default=os.environ.get("TONECAST_AY_DIR") or os.path.join(shared, "ay"))
    parser.add_argument("--chips-dir", default=os.environ.get("TONECAST_AY_CHIPS_DIR") or os.path.join(shared, "ay-chips"))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    binary = binary_of(options.build)
    sets = groups(options.ay_dir, options.chips_dir)
    # One list that alternates between the groups, so that a slow spell of
    # the machine falls on all of them alike.
    order = [p for trio in itertools.zip_longest(*sets.values()) for p in trio if p]
    best = {}
    with tempfile.TemporaryDirectory() as work:
        for _ in range(options.runs):
            for path in order:
                result = run_once(binary, path, options.seconds, [], work)
                if result is not None:
                    best[path] = min(best.get(path, result[0]), result[0])
    medians = {}
    for name, paths in sets.items():
        speeds = [options.seconds / best[p] for p in paths if p in best]
        failed = [os.path.basename(p) for p in paths if p not in best]
        if not speeds:
            sys.exit(f"no file of {name} converted")
        medians[name] = statistics.median(speeds)
        print(f"{name}: {len(speeds)} files, median {medians[name]:.0f}x, slowest {min(speeds):.0f}x"
              + (f", failed: {', '.join(failed)}" if failed else ""))
    base = medians["AY chip music"]
    print(f"SAM Coupé / AY: {medians['SAM Coupé'] / base:.2f}   TurboSound / AY: {medians['TurboSound'] / base:.2f}")


if __name__ == "__main__":
    main()
