#!/usr/bin/python3
"""Generates src/dsp/speaker_kernels.cpp: the three stored impulse responses
of the Amstrad CPC's internal speaker (128, 512 and 2048 taps, float, time
order, unit energy) used by SpeakerFilter.

Usage: /usr/bin/python3 tools/gen_speaker_kernels.py [output.cpp]
(default output: src/dsp/speaker_kernels.cpp of this repository).
Needs numpy and scipy (Debian python3-numpy, python3-scipy); about a minute,
one process per kernel. Deterministic: no random numbers; the same numpy
and scipy give the same file.

How the kernels are made. A small speaker sounds through a resonant band
from about 0.015 to 0.15 cycles per sample, with a low resonance near
0.019, the cone's main resonance near 0.0875 (3.9 kHz at 44.1 kHz), a steep
fall above 0.15 with a shelf around -32 dB, and weak bass: -13.4 dB at DC
for 128 taps, a notch of -27 dB near 0.0075 for 512 taps and of -32 dB near
0.01 for 2048 taps. For each length
we write that target as a magnitude curve in dB through a few anchor points,
take the minimum-phase response of the curve as a starting point, hold the
first taps at their prescribed values and fit the others by least squares
(L-BFGS) to:
  - the target magnitude on a dense grid (errors in dB),
  - the prescribed sum of the taps (the DC gain),
  - unit energy,
  - a tail that dies away (a growing penalty over the last fifth, so the
    truncation at L taps is inaudible),
  - the prescribed tap being the largest in magnitude.
Finally the taps are scaled to exactly unit energy and rounded to float,
and every feature is checked again on the float taps; the script stops with
an error if one misses its tolerance.
"""

import sys
import os
import numpy as np
from scipy.interpolate import PchipInterpolator
from scipy.optimize import minimize
from multiprocessing import Pool

GRID = 16384  # FFT size of the fitting and checking grid

# Shared upper part of the response: resonance, steep fall, shelf, stop band.
UPPER = [(0.0875, None), (0.115, 7.0), (0.15, -3.0), (0.2, -19.5), (0.235, -28.5),
         (0.25, -31.0), (0.275, -32.5), (0.3, -33.5), (0.32, -40.0), (0.34, -56.0),
         (0.4, -64.0), (0.5, -68.0)]

KERNELS = [
    dict(name="speaker_kernel_128", taps=128, sum=0.213981,
         first=[0.040556, 0.164715, 0.332805, 0.430607, 0.368690, 0.146771, -0.142621, -0.352047],
         largest=3, peak1=(0.019, 3.7),
         low=[(0.0, -13.4), (0.008, -5.5)], dip=(0.04, -0.5), main=9.4, notch=None),
    dict(name="speaker_kernel_512", taps=512, sum=0.332623,
         first=[0.030466, 0.129195, 0.265292, 0.338959, 0.269879, 0.059890, -0.206185, -0.394331,
                -0.402866],
         largest=8, peak1=(0.0185, 8.0), main=10.6,
         low=[(0.0, -9.56), (0.004, -14.0), (0.0075, -27.0), (0.011, -8.0)], dip=(0.035, 1.0),
         notch=(0.0075, -27.0)),
    dict(name="speaker_kernel_2048", taps=2048, sum=0.494420,
         first=[0.031391, 0.127812, 0.254252, 0.314334, 0.235437, 0.023951, -0.233925, -0.405248],
         largest=7, peak1=(0.019, 9.9), main=10.6,
         low=[(0.0, -6.12), (0.006, -12.0), (0.01, -32.0), (0.0135, -8.0)], dip=(0.035, 1.5),
         notch=(0.01, -32.0)),
]


def target_db(k, f):
    pts = list(k["low"]) + [k["peak1"], k["dip"], (0.06, 4.0)]
    pts += [(x, k["main"] if y is None else y) for x, y in UPPER]
    xs, ys = zip(*pts)
    return PchipInterpolator(np.array(xs), np.array(ys))(f)


def weights(k, f):
    w = np.ones_like(f)
    w[f > 0.335] = 2.0  # the stop band must stay below -50 dB
    w[(f >= 0.245) & (f <= 0.305)] = 5.0  # the shelf is narrow in dB
    for x, _ in [k["peak1"], (0.0875, 0)] + ([k["notch"]] if k["notch"] else []):
        w += 20.0 * np.exp(-0.5 * ((f - x) / 0.003) ** 2)
    w += 5.0 * np.exp(-0.5 * (f / 0.002) ** 2)
    return w


def min_phase(db, n):
    """Minimum-phase impulse response of a full-grid magnitude, by the cepstrum."""
    mag = 10 ** (db / 20)
    full = np.concatenate([mag, mag[-2:0:-1]])
    cep = np.fft.ifft(np.log(np.maximum(full, 1e-6))).real
    m = len(full)
    fold = np.zeros(m)
    fold[0] = cep[0]
    fold[1:m // 2] = 2 * cep[1:m // 2]
    fold[m // 2] = cep[m // 2]
    return np.fft.ifft(np.exp(np.fft.fft(fold))).real[:n]


def fit(k):
    L = k["taps"]
    f = np.arange(GRID // 2 + 1) / GRID
    tgt = target_db(k, f)
    w = weights(k, f)
    w = w / w.sum()
    first = np.array(k["first"])
    nf = len(first)
    idx = np.arange(L)
    ramp = np.maximum(0.0, (idx - 0.8 * L) / (0.2 * L)) ** 2
    big = k["largest"]

    def loss(h):
        H = np.fft.rfft(h, GRID)
        p = np.maximum(np.abs(H) ** 2, 1e-12)
        g = 10 * np.log10(p)
        e = g - tgt
        val = np.sum(w * e * e)
        # Chain rule through |H_k|^2, whose derivative by h[n] is
        # 2 Re(conj(H_k) e^(-2 pi i k n / GRID)).
        c = 2 * w * e * (10 / np.log(10)) / p
        grad = grad_half(c, H, L)

        d = h[:nf] - first
        val += 200.0 * np.sum(d * d)
        grad[:nf] += 400.0 * d
        s = h.sum() - k["sum"]
        val += 200.0 * s * s
        grad += 400.0 * s
        en = np.dot(h, h) - 1.0
        val += 1e4 * en * en
        grad += 4e4 * en * h
        val += 1e4 * np.sum(ramp * h * h) + 1e6 * h[-1] * h[-1]
        grad += 2e4 * ramp * h
        grad[-1] += 2e6 * h[-1]
        lim = abs(first[big]) - 0.01
        over = np.maximum(0.0, np.abs(h) - lim)
        over[big] = 0.0
        val += 1e3 * np.sum(over * over)
        grad += 2e3 * over * np.sign(h)
        return val, grad

    h0 = min_phase(target_db(k, f), L)
    h0 = h0 / np.sqrt(np.dot(h0, h0))

    # The prescribed first taps stay fixed; only the rest is fitted.
    def loss_rest(rest):
        h = np.concatenate([first, rest])
        val, grad = loss(h)
        return val, grad[nf:]

    res = minimize(loss_rest, h0[nf:], jac=True, method="L-BFGS-B",
                   options=dict(maxiter=20000, maxfun=40000, ftol=1e-15, gtol=1e-12))
    h = np.concatenate([first, res.x])
    h = h / np.sqrt(np.dot(h, h))
    return h.astype(np.float32), dict(fun=res.fun, nit=res.nit)


def grad_half(c, H, L):
    """sum over the half-spectrum bins k of c_k 2 Re(conj(H_k) e^(-2 pi i k n / GRID)),
    for n = 0 ... L - 1: one FFT of c conj(H), zero outside the half spectrum."""
    full = np.zeros(GRID, dtype=complex)
    full[:len(c)] = c * np.conj(H)
    return 2 * np.fft.fft(full).real[:L]


def response_db(h, f):
    n = np.arange(len(h))
    H = np.exp(-2j * np.pi * np.outer(f, n)) @ h.astype(np.float64)
    return 20 * np.log10(np.abs(H))


def check(k, h):
    """The same checks as the unit test; returns a list of failures."""
    bad = []
    hd = h.astype(np.float64)
    if abs(np.dot(hd, hd) - 1) > 1e-5:
        bad.append("energy")
    if abs(hd.sum() - k["sum"]) > 0.002:
        bad.append("sum %.6f" % hd.sum())
    for i, v in enumerate(k["first"]):
        if abs(hd[i] - v) > 0.002:
            bad.append("tap %d %.6f" % (i, hd[i]))
    if np.argmax(np.abs(hd)) != k["largest"]:
        bad.append("largest at %d" % np.argmax(np.abs(hd)))
    if abs(hd[-1]) >= 1e-4:
        bad.append("last %.3g" % hd[-1])
    f = np.arange(0, 0.5 + 1e-9, 0.00025)
    db = response_db(h, f)

    def band(lo, hi):
        m = (f >= lo - 1e-9) & (f <= hi + 1e-9)
        return f[m], db[m]

    bf, bd = band(0.012, 0.03)
    i = np.argmax(bd)
    if not (0.0145 <= bf[i] <= 0.023) or abs(bd[i] - k["peak1"][1]) > 1.5:
        bad.append("first peak %.4f %.2f" % (bf[i], bd[i]))
    bf, bd = band(0.03, 0.15)
    i = np.argmax(bd)
    if abs(bf[i] - 0.0875) > 0.003 or abs(bd[i] - k["main"]) > 1.5:
        bad.append("main peak %.4f %.2f" % (bf[i], bd[i]))
    _, bd = band(0.197, 0.203)
    if bd.max() < -21.5 or bd.min() > -18.5:
        bad.append("0.2: %.2f" % db[f == 0.2][0])
    _, bd = band(0.253, 0.297)
    if bd.max() > -28.5 or bd.min() < -36.5:
        bad.append("shelf %.2f..%.2f" % (bd.min(), bd.max()))
    _, bd = band(0.343, 0.5)
    if bd.max() > -48.5:
        bad.append("stop band %.2f" % bd.max())
    if abs(db[0] - 20 * np.log10(k["sum"])) > 1.5:
        bad.append("dc %.2f" % db[0])
    if k["notch"]:
        bf, bd = band(0.003, 0.013)
        i = np.argmin(bd)
        if abs(bf[i] - k["notch"][0]) > 0.003 or abs(bd[i] - k["notch"][1]) > 1.5:
            bad.append("notch %.4f %.2f" % (bf[i], bd[i]))
    return bad


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "dsp", "speaker_kernels.cpp")
    kernels = []
    # One process per kernel: the fits are independent and deterministic.
    with Pool(len(KERNELS)) as pool:
        fits = pool.map(fit, KERNELS)
    for k, (h, res) in zip(KERNELS, fits):
        bad = check(k, h)
        print("%s: loss %.4g, %d iterations%s" % (k["name"], res["fun"], res["nit"],
              "" if not bad else ", FAILS: " + "; ".join(bad)), file=sys.stderr)
        if bad:
            sys.exit(1)
        kernels.append((k, h))
    with open(out, "w") as fo:
        fo.write("// Generated by tools/gen_speaker_kernels.py; do not edit by hand.\n")
        fo.write("// Impulse responses of the CPC's internal speaker, unit energy, time order.\n\n")
        fo.write('#include "dsp/speaker_kernels.h"\n\n')
        for k, h in kernels:
            fo.write("const float %s[%d] = {\n" % (k["name"], k["taps"]))
            for i in range(0, len(h), 6):
                fo.write("    " + " ".join("%.9gf," % v for v in h[i:i + 6]) + "\n")
            fo.write("};\n\n")


if __name__ == "__main__":
    main()
