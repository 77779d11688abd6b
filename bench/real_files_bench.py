#!/usr/bin/env python3
"""Whole-run speed of tonecast on real music.

Converts the main song of every .AY file of a folder (default: the folder in
TONECAST_AY_DIR, else ../shared/ay beside the repository) for SECONDS of
song time at default settings, one file at a time (one core), and prints
each file's speed in song seconds per wall-clock second (x real time), then
the median, the 10th percentile and the slowest file, and the largest peak
memory (maximum resident set) of any run.

With --against OTHER_BUILD, every file is converted by both binaries in
alternation, RUNS times each, and the ratio of their best times is given
per file and as a median: the fair comparison on a shared, noisy machine.

Usage:
  bench/real_files_bench.py BUILD [--dir DIR] [--note TEXT] [--seconds 60]
                            [--runs 1] [--args "-a 3"] [--against BUILD2]
--note keeps the files whose note in DIR/SOURCES.tsv contains TEXT
(for example --note beeper).
"""
import argparse
import os
import statistics
import sys
import tempfile
import time


def binary_of(build):
    for candidate in (os.path.join(build, "src", "tonecast"), os.path.join(build, "tonecast")):
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit(f"no tonecast binary in {build}")


GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(binary, path, seconds, extra, work):
    """Wall time and peak memory (KiB, 0 when unknown) of one conversion, or
    None if it failed. The peak comes from GNU time (Debian package "time"):
    a child of this interpreter would count the interpreter's own memory."""
    out = os.path.join(work, "out.wav")
    if os.path.exists(out):
        os.remove(out)
    report = os.path.join(work, "peak.txt")
    command = [binary, "-d", str(seconds), *extra, "-o", out, path]
    if GNU_TIME:
        command = [GNU_TIME, "-f", "%M", "-o", report] + command
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0), (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=quiet)
    _, status, _ = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    peak = 0
    if GNU_TIME:
        with open(report, encoding="ascii") as text:
            peak = int(text.read().split()[-1])
    return wall, peak


def files_of(folder, note):
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".ay"))
    if not note:
        return names
    kept = set()
    with open(os.path.join(folder, "SOURCES.tsv"), encoding="utf-8") as sources:
        next(sources)
        for line in sources:
            fields = line.rstrip("\n").split("\t")
            if note in fields[-1]:
                kept.add(fields[0])
    return [n for n in names if n in kept]


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_dir = os.environ.get("TONECAST_AY_DIR") or os.path.join(here, "..", "..", "shared", "ay")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--dir", default=default_dir)
    parser.add_argument("--note", default="")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--args", default="")
    parser.add_argument("--against")
    options = parser.parse_args()

    binaries = [binary_of(options.build)] + ([binary_of(options.against)] if options.against else [])
    extra = options.args.split()
    speeds, ratios, peak, failed = [], [], 0, []
    with tempfile.TemporaryDirectory() as work:
        for name in files_of(options.dir, options.note):
            path = os.path.join(options.dir, name)
            best = [None] * len(binaries)
            for _ in range(options.runs):
                for i, binary in enumerate(binaries):
                    result = run_once(binary, path, options.seconds, extra, work)
                    if result is None:
                        break
                    wall, memory = result
                    peak = max(peak, memory)
                    best[i] = wall if best[i] is None else min(best[i], wall)
            if None in best:
                failed.append(name)
                continue
            speed = options.seconds / best[0]
            speeds.append((speed, name))
            line = f"{speed:9.0f}x  {name}"
            if options.against:
                ratios.append(best[1] / best[0])
                line += f"   {ratios[-1]:.3f} of the time of the other build"
            print(line, flush=True)
    if not speeds:
        sys.exit("no file converted")
    values = [s for s, _ in speeds]
    slowest = min(speeds)
    print(f"\n{len(speeds)} files, {options.seconds:g} s each, args '{options.args}'")
    print(f"median {statistics.median(values):.0f}x, 10th percentile {percentile(values, 0.1):.0f}x, "
          f"slowest {slowest[0]:.0f}x ({slowest[1]}), "
          + (f"peak memory {peak / 1024:.1f} MiB" if peak else "peak memory unknown (no /usr/bin/time)"))
    if ratios:
        print(f"speed ratio (other build's time / this build's), median {statistics.median(ratios):.3f}, "
              f"min {min(ratios):.3f}, max {max(ratios):.3f}")
    if failed:
        print("failed: " + ", ".join(failed))


if __name__ == "__main__":
    main()
