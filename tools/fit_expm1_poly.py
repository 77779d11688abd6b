#!/usr/bin/python3
"""Prints the coefficients c0..c9 of q(r), the polynomial in the clipper's
double-precision tanh (src/dsp/speaker_filter.cpp): expm1(r) = r + r^2 q(r)
for |r| <= ln2 / 2, the range left after taking out whole powers of two.

q is the Chebyshev interpolant of degree 9 of (e^r - 1 - r) / r^2 on that
range, computed with 50 digits and rounded to double (near-minimax: within
2^-54 of expm1 relative, which degree 11 of the Taylor series needs to
match). The script also prints that measured error.

Usage: python3 tools/fit_expm1_poly.py
Needs python3-mpmath (Debian package).
"""
import mpmath as mp

mp.mp.dps = 50
HALF_LN2 = mp.log(2) / 2
DEGREE = 9


def q(r):
    # The series near 0, where the quotient loses its digits.
    if abs(r) < mp.mpf("1e-12"):
        return mp.mpf(1) / 2 + r / 6 + r * r / 24
    return (mp.exp(r) - 1 - r) / (r * r)


poly = mp.chebyfit(q, [-HALF_LN2, HALF_LN2], DEGREE + 1)
coefficients = [float(c) for c in reversed(poly)]
for i, c in enumerate(coefficients):
    print(f"    const double c{i} = {c.hex()};  // {c!r}")

worst = mp.mpf(0)
for i in range(1, 4001):
    r = -HALF_LN2 + 2 * HALF_LN2 * i / 4001
    approx = r + r * r * mp.polyval([mp.mpf(c) for c in reversed(coefficients)], r)
    worst = max(worst, abs(approx / mp.expm1(r) - 1))
print(f"// max relative error of r + r^2 q(r): 2^{float(mp.log(worst, 2)):.1f}")
