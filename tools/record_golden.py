#!/usr/bin/python3
"""Records tests/app/golden_outputs.tsv: for each case below, the exit
status, the SHA-256 of everything the tonecast binary printed on standard
output and the SHA-256 of every file it wrote. tests/app/golden_output_test.cpp
runs the same cases and compares, so that any change of an output bit, a
console byte or an exit status shows.

Record only when a change of the outputs is meant, and read the diff of the
table before committing it: every changed row is a changed output.

Each case runs in a fresh folder that holds a copy of its input under its
bare name, with that folder as the working directory and the plain name
"tonecast" as the program name, so that the console text (which shows the
input name, and in the help text the program name) is the same wherever the
files and the build are.

Inputs: ay/NAME is a real file of the .AY folder (the TONECAST_AY_DIR build
option; the test skips these rows when it is empty), examples/NAME a file
of examples/, players/NAME a test player of tests/support/golden_players.cpp,
written by the tonecast_golden_players program of the build.

Usage: tools/record_golden.py [BUILD_DIR [AY_DIR]]
  BUILD_DIR  a configured and built folder (default: build), whose
             src/tonecast and tests/tonecast_golden_players are used
  AY_DIR     the real .AY files (default: TONECAST_AY_DIR of BUILD_DIR's
             CMakeCache.txt)
Example: cmake --build build -j4 && tools/record_golden.py build
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "tests", "app", "golden_outputs.tsv")

# (input, arguments before the input name). The input's bare name is added
# as the last argument; RAW cases give the whole argument list instead.
# An argument '' stands for an empty argument. Durations are short so that
# the whole table runs in seconds.
SONG = "players/song.ay"  # 1: 3 s long, 2: no length; tone A, envelope B, noise C
TONES = "players/tones.ay"  # 1: Spectrum tone, 2: level blinking per interrupt, 3: CPC tone
LEVELS = "players/levels.ay"  # 1: level steps on A, 2: three fixed levels
CASES = []
for resolution in ("8", "16", "24", "32f"):
    for mix in ("mono", "stereo", "separated"):
        CASES.append((SONG, f"-d 1 -r {resolution} -c {mix}"))
CASES += [
    # Channel masks; the separated mix ignores them.
    (SONG, "-d 1 -c mono -p A"),
    (SONG, "-d 1 -c mono -p B"),
    (SONG, "-d 1 -c mono -p C"),
    (SONG, "-d 1 -p AB"),
    (SONG, "-d 1 -p ac"),
    (SONG, "-d 1 -p BC"),
    (SONG, "-d 1 -p CCB"),
    (SONG, "-d 1 -p ''"),
    (SONG, "-d 1 -c separated -p A"),
    # The CPC speaker; 0 and negative numbers leave it off.
    (SONG, "-d 2 -c mono -a 1"),
    (SONG, "-d 2 -a 2"),
    (SONG, "-d 2 -c separated -r 32f -a 3"),
    (SONG, "-d 1 -k 0.5 -c mono -a 3"),
    (SONG, "-d 1 -c mono -a 0"),
    (SONG, "-d 1 -c mono -a off"),
    # Durations and skipping, against the file's length (3 s) or fixed.
    (SONG, ""),
    (SONG, "-d ay -c mono"),
    (SONG, "-k 1 -c mono"),
    (SONG, "-k 2.99 -c mono -f 8000"),
    (SONG, "-k 3"),
    (SONG, "-d 0"),
    (SONG, "-d 0 -c separated -r 24"),
    (SONG, "-d 1.5 -k 10 -c mono"),
    (SONG, "-d ay -i 100 -c mono"),
    (SONG, "-s 2 -d 6.144125 -f 8000 -c mono -r 8"),
    (SONG, "-s 2 -f 4000 -c mono -r 8"),
    (SONG, "-s 2 -d ay -k 0.25 -f 8000 -c mono"),
    (SONG, "-s 1 -d 5 -d 0.5"),
    # Sample rates.
    (SONG, "-d 1 -f 4000"),
    (SONG, "-d 1 -f 11025 -c mono"),
    (SONG, "-d 1 -f 22050.5 -c mono"),
    (SONG, "-d 1 -f 48000"),
    (SONG, "-d 0.5 -f 96000 -r 24"),
    (SONG, "-d 0.5 -f 125000 -c mono -r 32f"),
    # Interrupt rates, through the player that changes level at each one.
    (TONES, "-s 2 -d 3 -c mono -i 1"),
    (TONES, "-s 2 -d 1 -c mono -i 25"),
    (TONES, "-s 2 -d 1 -c mono -i 60.5"),
    (TONES, "-s 2 -d 1 -c mono -i 100"),
    (TONES, "-s 2 -d 1 -c mono -i 300"),
    (TONES, "-s 2 -i 75 -c mono -f 8000"),
    # Machines: a Spectrum player and a CPC player, each forced every way.
    (TONES, "-s 1 -d 0.5 -c mono -e auto"),
    (TONES, "-s 1 -d 0.5 -c mono -e zx"),
    (TONES, "-s 1 -d 0.5 -c mono -e cpc"),
    (TONES, "-s 1 -d 0.5 -c mono -e zcpc"),
    (TONES, "-s 3 -d 0.5 -c mono -e auto"),
    (TONES, "-s 3 -d 0.5 -c mono -e cpc"),
    (TONES, "-s 3 -d 0.5 -c mono -e zx"),
    (TONES, "-s 3 -d 0.5 -c mono -e zcpc"),
    (TONES, "-s 3 -d 1 -c mono -a 3"),
    (LEVELS, "-s 1 -c mono -f 48000"),
    (LEVELS, "-s 2"),
    (LEVELS, "-s 2 -c separated -r 32f"),
    (LEVELS, "-s 2 -c mono -p B"),
    ("players/cpc.ay", "-d 1 -c mono"),
    ("players/cpc.ay", "-d 0.2 -b on"),
    # The debug report.
    ("players/debug.ay", "-d 0.1 -b on"),
    ("players/debug.ay", "-d 0.1 -b noin -e zx"),
    ("players/debug.ay", "-d 0.1 -b off"),
    ("players/silent.ay", "-d 1"),
    ("players/silent.ay", "-d 1 -b on"),
    ("players/silent.ay", "-d 0.5 -e zx -c mono -b on"),
    # Output file names.
    (SONG, "-d 0.5 -o left.wav right.wav"),
    (SONG, "-d 0.5 -c separated -o a.wav b.wav"),
    (SONG, "-d 0.5 -c separated -o all.wav"),
    (SONG, "-d 0.5 -c mono -o x.wav -o y.wav"),
    (SONG, "-d 0.5 -c mono -o a.wav b.wav"),
    (SONG, "-d 0.5 -o no/such/dir/out.wav"),
    (SONG, "-d 0.5 -c separated -o first.wav no/such/dir/second.wav third.wav"),
    (SONG, "-d 36000 -f 125000 -c mono -r 8"),
    # How the command line is read.
    (SONG, "-c MONO -r 32F -d AY -e ZX"),
    (SONG, "-d 0.5s -f 8000hz -c mono"),
    (SONG, "stray words -d 0.5 -c mono"),
    (SONG, "-s 3"),
    (SONG, "-s 0"),
    (SONG, "-s -d 1"),
    (SONG, "-o a b c d"),
    (SONG, "-r 12"),
    (SONG, "-c quad"),
    (SONG, "-p D"),
    (SONG, "-f 3999"),
    (SONG, "-i 301"),
    (SONG, "-d 36001"),
    (SONG, "-d abc"),
    (SONG, "-k -1"),
    (SONG, "-b maybe"),
    (SONG, "-e c64"),
    (SONG, "-a x"),
    ("examples/demo.asm", "-d 1"),
    # The demo tunes: the README's command, and a few settings.
    ("examples/demo.ay", ""),
    ("examples/demo.ay", "-d 3 -c mono -r 8 -f 22050"),
    ("examples/demo.ay", "-d 2 -k 5 -c separated -r 24"),
    ("examples/demo.ay", "-d 2 -i 75 -f 32000"),
    ("examples/demo.ay", "-d 2 -p AC"),
    ("examples/demo.ay", "-d 2 -e zcpc"),
    ("examples/demo.ay", "-d ay -k 18"),
    ("examples/demo_cpc.ay", "-d 3"),
    ("examples/demo_cpc.ay", "-d 3 -a 3"),
    ("examples/demo_cpc.ay", "-d 2 -c mono -r 32f -a 1"),
    ("examples/demo_cpc.ay", "-d 2 -f 48000 -a 2"),
    ("examples/demo_cpc.ay", "-d 1 -e zx"),
    # Real files.
    ("ay/ABBA_-_Waterloo.ay", "-d 3 -k 3.5"),
    ("ay/ABBA_-_Waterloo.ay", "-d 2 -k 10 -c separated -r 24"),
    ("ay/ABBA_-_Waterloo.ay", "-d 2 -f 96000 -c mono -r 32f"),
    ("ay/Cybernoid1.ay", "-s 9"),
    ("ay/Cybernoid1.ay", "-s 1 -d 2 -c mono -e zx"),
    ("ay/Cybernoid1.ay", "-s 3 -d 2 -e zcpc"),
    ("ay/Cybernoid1.ay", "-s 5 -d 2 -i 100"),
    ("ay/Cybernoid1.ay", "-s 16 -d 2"),
    ("ay/HeadOverHeels.ay", "-s 1 -d 3"),
    ("ay/HeadOverHeels.ay", "-s 2 -d 2 -c mono -p B"),
    ("ay/HeadOverHeels.ay", "-s 8 -d 2 -r 8"),
    ("ay/Emax.ay", "-d 3"),
    ("ay/Emax.ay", "-d 2 -c mono -r 8 -f 11025"),
    ("ay/Alf_Theme[CPC].ay", "-d 3"),
    ("ay/Alf_Theme[CPC].ay", "-d 3 -a 3"),
    ("ay/Alf_Theme[CPC].ay", "-d 2 -e zx"),
    ("ay/Alf_Theme[CPC].ay", "-d 2 -e cpc -c separated -a 2"),
    ("ay/CFL_5_01-11[CPC].ay", "-s 1 -d 2"),
    ("ay/CFL_5_01-11[CPC].ay", "-s 6 -d 2 -c mono -a 1"),
    ("ay/CFL_5_01-11[CPC].ay", "-s 11 -d 2 -r 32f"),
    ("ay/Zynaps[CPC].ay", "-d 2 -c mono -a 3"),
    ("ay/Bit_Dance[TS].ay", "-d 2"),
    ("ay/Fuksoft.ay", "-d 1 -c mono"),
    ("ay/Muskehounds.ay", "-d 1"),
    ("ay/Muskehounds.ay", "-s 1 -d 2"),
    ("ay/64_Byte_Symphony.ay", "-d 1"),
    ("ay/64_Byte_Symphony.ay", "-d 1 -b on"),
]
# (input, whole argument list): no input name at the end, or another one.
RAW = [
    ("-", ""),
    ("-", "-d 1 missing.ay"),
    ("-", "-b on -d 1 missing.ay"),
]


def words(text):
    return ["" if w == "''" else w for w in text.split()]


def case_name(input_path, args):
    stem = re.sub(r"\.ay$", "", os.path.basename(input_path)) if input_path != "-" else "none"
    if input_path != "-" and args and args[-1] == os.path.basename(input_path):
        args = args[:-1]
    parts = [stem] + [re.sub(r"^-", "", w) if w else "empty" for w in args]
    return re.sub(r"[^A-Za-z0-9]+", "_", "_".join(parts)).strip("_")


def sha256_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def cache_value(build_dir, key):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(re.escape(key) + r":[A-Z]+=(.*)$", line.rstrip("\n"))
                if m:
                    return m.group(1)
    except OSError:
        pass
    return ""


def main():
    if len(sys.argv) > 3 or any(a.startswith("-") for a in sys.argv[1:]):
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    ay_dir = sys.argv[2] if len(sys.argv) > 2 else cache_value(build_dir, "TONECAST_AY_DIR")
    tonecast = os.path.join(build_dir, "src", "tonecast")
    players_program = os.path.join(build_dir, "tests", "tonecast_golden_players")
    for program in (tonecast, players_program):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build {build_dir} first")
    if not ay_dir or not os.path.isdir(ay_dir):
        sys.exit("the real-file rows need the .AY folder: give it as AY_DIR")

    cases = [(i, words(a) + [os.path.basename(i)]) for i, a in CASES] + [(i, words(a)) for i, a in RAW]
    rows = []
    names = set()
    with tempfile.TemporaryDirectory() as work:
        players = os.path.join(work, "players")
        os.mkdir(players)
        subprocess.run([players_program, players], check=True)
        sources = {"ay": ay_dir, "examples": os.path.join(ROOT, "examples"), "players": players}
        for index, (input_path, args) in enumerate(cases):
            name = case_name(input_path, args)
            if name in names:
                sys.exit(f"two cases are named {name}")
            names.add(name)
            if any("\t" in a or " " in a or a == "''" for a in args):
                sys.exit(f"{name}: an argument the table cannot hold")
            run_dir = os.path.join(work, f"run{index}")
            os.mkdir(run_dir)
            input_sha = "-"
            input_name = None
            if input_path != "-":
                kind, _, file_name = input_path.partition("/")
                source = os.path.join(sources[kind], file_name)
                input_name = os.path.basename(file_name)
                shutil.copyfile(source, os.path.join(run_dir, input_name))
                input_sha = sha256_file(source)
            run = subprocess.run(["tonecast"] + args, executable=tonecast, cwd=run_dir,
                                 stdout=subprocess.PIPE, timeout=300)
            if run.returncode < 0:
                sys.exit(f"{name}: tonecast ended by signal {-run.returncode}")
            outputs = []
            for folder, _, files in os.walk(run_dir):
                for f in files:
                    path = os.path.join(folder, f)
                    rel = os.path.relpath(path, run_dir)
                    if rel != input_name:
                        outputs.append(f"{rel}={sha256_file(path)}")
            rows.append("\t".join([name, input_path, input_sha, " ".join(a if a else "''" for a in args),
                                   str(run.returncode), hashlib.sha256(run.stdout).hexdigest(),
                                   " ".join(sorted(outputs)) or "-"]))
            shutil.rmtree(run_dir)

    with open(TABLE, "w") as out:
        out.write("# Written by tools/record_golden.py from the tonecast binary; checked by\n"
                  "# tests/app/golden_output_test.cpp. Do not edit by hand.\n"
                  "# Columns: name, input (ay/: the real-file folder, examples/: examples/,\n"
                  "# players/: tests/support/golden_players.cpp, -: none), the input's sha256,\n"
                  "# the arguments (the program runs in a folder holding the input under its\n"
                  "# bare name; '' is an empty argument), the exit status, the sha256 of\n"
                  "# standard output, and every file written as name=sha256 (-: none).\n")
        for row in rows:
            out.write(row + "\n")
    print(f"wrote {len(rows)} cases to {os.path.relpath(TABLE, os.getcwd())}")


if __name__ == "__main__":
    main()
