#!/usr/bin/python3
"""Checks that tonecast plays the demo tune as written: the numbers of listening.

Usage: tools/check_demo.py <tonecast binary> [zx|cpc]     (default: zx)

Needs pasmo (for the tune's symbol table) and python3-numpy / python3-scipy.
For the ZX Spectrum build (examples/demo.ay) or the CPC build
(examples/demo_cpc.ay) it checks:

1. the committed .ay file is what examples/demo.asm assembles to;
2. a default run (-d ay): its console lines, the WAV length (the song
   length, 960 frames at 50 Hz = 19.2 s) and its levels (not silent, no
   clipping);
3. a 40 s run with separated channels: the pitch of every melody note
   (channel A) and bass note (channel B) of the first pass, measured from the
   audio, against clock / (16 x period) with the period read from the
   assembled tables; the hi-hats on channel C are noise; and the level
   contour of the second pass repeats that of the first (the loop).

Row r of the tune starts at the interrupt 1 + 5r, i.e. 0.02 + 0.1 r seconds
into the output (the first interrupt, at time 0, is ignored).
Prints what it measured and exits with status 1 if any check fails.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100
ROW = 0.1            # seconds per row (5 frames at 50 Hz)
FIRST_ROW = 0.02     # the first row plays at the second interrupt
SONG_ROWS = 192
MACHINES = {
    "zx": ("examples/demo.ay", 0, 1773400.0, "ZX Spectrum"),
    "cpc": ("examples/demo_cpc.ay", 1, 1000000.0, "Amstrad CPC"),
}

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def assemble(cpc, work):
    """Assembles the tune; returns its bytes and its symbols."""
    binary = os.path.join(work, "demo.ay")
    symbols = os.path.join(work, "demo.sym")
    subprocess.run(["pasmo", "--equ", f"CPC={cpc}", "-I", "examples", "examples/demo.asm",
                    binary, symbols], cwd=SOURCE_DIR, check=True)
    table = {}
    with open(symbols) as f:
        for line in f:
            m = re.match(r"(\S+)\s+EQU\s+0*([0-9A-F]+)H", line)
            if m:
                table[m.group(1)] = int(m.group(2), 16)
    with open(binary, "rb") as f:
        return f.read(), table


def track_events(image, symbols, label):
    """(first row, rows, value) of each event of a track, from the assembled bytes."""
    base = symbols["player_start"] - 20   # the file header sits below the player
    position = symbols[label] - base
    row, events = 0, []
    while row < SONG_ROWS:
        value, rows = image[position], image[position + 1]
        events.append((row, rows, value))
        row += rows
        position += 2
    return events


def period_of(image, symbols, note):
    position = symbols["periods"] - (symbols["player_start"] - 20) + 2 * note
    return image[position] | image[position + 1] << 8


def run(binary, arguments):
    result = subprocess.run([binary] + arguments, capture_output=True, text=True)
    return result.returncode, result.stdout


def measured_pitch(signal, expected):
    """The strongest frequency within 3% of the expected one, by a fine DFT search."""
    signal = signal - signal.mean()
    window = np.hanning(len(signal))
    t = np.arange(len(signal)) / RATE
    candidates = expected * np.linspace(0.97, 1.03, 1201)
    basis = np.exp(-2j * np.pi * np.outer(candidates, t))
    power = np.abs(basis @ (signal * window))
    return candidates[np.argmax(power)]


def check_pitches(channel, events, image, symbols, clock, name):
    worst, count = 0.0, 0
    for row, rows, note in events:
        if note == 0:
            continue
        start = FIRST_ROW + row * ROW + 0.015
        end = FIRST_ROW + (row + rows) * ROW - 0.005
        segment = channel[int(start * RATE):int(end * RATE)]
        expected = clock / (16.0 * period_of(image, symbols, note))
        error = measured_pitch(segment, expected) / expected - 1.0
        worst = max(worst, abs(error))
        count += 1
    check(worst < 0.002, f"{name}: {count} notes, worst pitch error {100 * worst:.3f} % "
          "against clock / (16 x period)")


def frame_levels(channel, start, frames):
    first = int(start * RATE)
    size = RATE // 50
    blocks = channel[first:first + frames * size].reshape(frames, size)
    return np.sqrt((blocks ** 2).mean(axis=1))


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 3 or (len(sys.argv) == 3 and sys.argv[2] not in MACHINES):
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    ay_name, cpc, clock, machine = MACHINES[sys.argv[2] if len(sys.argv) == 3 else "zx"]
    with tempfile.TemporaryDirectory() as work:
        image, symbols = assemble(cpc, work)
        with open(os.path.join(SOURCE_DIR, ay_name), "rb") as f:
            check(f.read() == image, f"{ay_name} is what examples/demo.asm assembles to")
        ay_file = os.path.join(work, "tune.ay")
        with open(ay_file, "wb") as f:
            f.write(image)

        # Default run: console, length, levels.
        stereo = os.path.join(work, "stereo.wav")
        status, console = run(binary, ["-o", stereo, ay_file])
        print(console.rstrip())
        check(status == 0, "default run exits with status 0")
        expected_lines = ["Author: Tonecast",
                          f"Info: Tonecast demo tune, {machine} build: melody, boogie bass, "
                          "arpeggio and drums; loops every 19.2 s",
                          "Song 1/1: Tonecast Boogie",
                          "Song duration: 19.20 seconds",
                          "Recording duration: 19.20 seconds",
                          "Generating" + "." * (int(19.2 * RATE + 0.5) // 16384)]
        check(console.splitlines() == expected_lines, "console lines")
        rate, samples = wavfile.read(stereo)
        check(rate == RATE and samples.shape == (int(19.2 * RATE + 0.5), 2),
              f"stereo WAV of {samples.shape[0]} frames at {rate} Hz (19.2 s)")
        peak = int(np.abs(samples.astype(np.int32)).max())
        rms = np.sqrt((samples.astype(np.float64) ** 2).mean(axis=0))
        check(4000 < peak < 32767, f"peak level {peak} of 32767, RMS left {rms[0]:.0f}, right {rms[1]:.0f}")
        check(rms.min() > 500, "both sides are heard")

        # Separated run over two passes: pitch, drums, loop.
        names = [os.path.join(work, f"channel{c}.wav") for c in "ABC"]
        status, _ = run(binary, ["-c", "separated", "-r", "32f", "-d", "40", "-o"] + names + [ay_file])
        check(status == 0, "separated 40 s run exits with status 0")
        a, b, c = (wavfile.read(name)[1].astype(np.float64) for name in names)
        check_pitches(a, track_events(image, symbols, "melody_track"), image, symbols, clock, "melody (A)")
        check_pitches(b, track_events(image, symbols, "bass_track"), image, symbols, clock, "bass (B)")

        high, low = [], []
        for bar in range(12):
            for row, out in ((16 * bar + 2, high), (16 * bar + 1, low)):
                start = int((FIRST_ROW + row * ROW) * RATE)
                segment = c[start:start + RATE // 50]
                spectrum = np.abs(np.fft.rfft(segment - segment.mean())) ** 2
                frequencies = np.fft.rfftfreq(len(segment), 1.0 / RATE)
                out.append(spectrum[frequencies > 4000].sum() / spectrum.sum())
        check(min(high) > 0.3 and max(low) < 0.15,
              f"hi-hats are noise: energy above 4 kHz {100 * min(high):.0f} % or more at the hats, "
              f"at most {100 * max(low):.0f} % in the arpeggio")

        frames = SONG_ROWS * 5
        bass_levels = frame_levels(b, FIRST_ROW, frames)
        late = [row for row, _, note in track_events(image, symbols, "bass_track")
                if row > 0 and bass_levels[5 * row] < 1.2 * bass_levels[5 * row - 1]]
        check(not late, f"every bass note starts on its row (0.02 + 0.1 x row s); not: rows {late}")
        for name, channel in zip("ABC", (a, b, c)):
            first = frame_levels(channel, FIRST_ROW, frames)
            second = frame_levels(channel, FIRST_ROW + 19.2, frames)
            difference = np.abs(first - second).mean() / first.mean()
            check(first.mean() > 0.01 and difference < 0.05,
                  f"channel {name} (RMS {first.mean():.3f} of full scale) loops after 19.2 s: "
                  f"level contours differ by {100 * difference:.1f} %")
    print("all checks passed" if not failures else f"{len(failures)} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
