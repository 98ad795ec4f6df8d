#!/usr/bin/env python3
"""conformal_check.py layered FOUND_HZ DT: the lowest resonance of the
layered cavity (PEC box a x b x c = 20 x 24 x 28 mm, 1 mm lines, permittivity
4 for x < h = 10 mm, 1 above) against the grid's value and the continuous
one.

The grid value is the lowest eigenvalue of the 1-D problem along x for Ez
on the nodes (permittivity 4 below x = h, the four-cell mean 2.5 on x = h,
1 above), with the exact grid factor (2/d)^2 sin^2(pi d / 2b) for y,
turned into a frequency with the solver's speed of light and the leapfrog
time step. The continuous value solves the transverse resonance
k1 cot(k1 h) = -k2 cot(k2 (a - h)), k1^2 = 4 k0^2 - (pi/b)^2,
k2^2 = k0^2 - (pi/b)^2.

conformal_check.py sphere FOUND_HZ: the lowest resonance (TM101) of a PEC
sphere of radius 10 mm against x c / (2 pi a), x = 2.743707.
"""
import math
import sys

EPS0 = 8.854817187e-12
MU0 = 1.256637016e-6
C = 1.0 / math.sqrt(EPS0 * MU0)  # the solver's speed of light


def lowest_eigenvalue(diag, off):
    """Lowest eigenvalue of a symmetric tridiagonal matrix (bisection)."""
    def below(x):
        k, q = 0, diag[0] - x
        k += q < 0
        for i in range(1, len(diag)):
            q = diag[i] - x - off[i - 1] ** 2 / (q if q != 0 else 1e-300)
            k += q < 0
        return k
    lo, hi = 0.0, 4 * max(diag)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (lo, mid) if below(mid) >= 1 else (mid, hi)
    return lo


def layered_grid(dt, interface=2.5, d=1e-3, a=20, h=10, b=24):
    eps = [4.0 if i < h else (interface if i == h else 1.0) for i in range(1, a)]
    s = [1 / math.sqrt(e) for e in eps]
    ky2 = (2 / d) ** 2 * math.sin(math.pi * d / (2 * b * 1e-3)) ** 2
    diag = [(2 / d ** 2 + ky2) * s[i] ** 2 for i in range(len(eps))]
    off = [-1 / d ** 2 * s[i] * s[i + 1] for i in range(len(eps) - 1)]
    mu = lowest_eigenvalue(diag, off)
    return 2 / dt * math.asin(C * dt * math.sqrt(mu) / 2) / (2 * math.pi)


def layered_continuous(a=20e-3, h=10e-3, b=24e-3):
    def g(f):
        k0 = 2 * math.pi * f / C
        k1 = math.sqrt(4 * k0 ** 2 - (math.pi / b) ** 2)
        k2sq = k0 ** 2 - (math.pi / b) ** 2
        lhs = k1 / math.tan(k1 * h)
        if k2sq > 0:
            k2 = math.sqrt(k2sq)
            rhs = -k2 / math.tan(k2 * (a - h))
        else:
            k2 = math.sqrt(-k2sq)
            rhs = -k2 / math.tanh(k2 * (a - h))
        return lhs - rhs
    lo, hi = 4.0e9, 6.2e9
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if g(lo) * g(mid) > 0 else (lo, mid)
    return lo


def main():
    mode, found = sys.argv[1], float(sys.argv[2])
    ok = True
    if mode == "layered":
        dt = float(sys.argv[3])
        grid = layered_grid(dt)
        cont = layered_continuous()
        e1 = found / grid - 1
        e2 = found / cont - 1
        print("conformal_check: found %.6f GHz; grid %.6f GHz (%+.2e, limit 2e-4); continuous %.6f GHz "
              "(%+.3f %%, limit 0.1 %%); interface 4 or 1 would give %.4f or %.4f GHz"
              % (found * 1e-9, grid * 1e-9, e1, cont * 1e-9, 100 * e2,
                 layered_grid(dt, 4.0) * 1e-9, layered_grid(dt, 1.0) * 1e-9))
        ok = abs(e1) <= 2e-4 and abs(e2) <= 1e-3
    elif mode == "sphere":
        want = 2.743707 * C / (2 * math.pi * 10e-3)
        e = found / want - 1
        print("conformal_check: found %.6f GHz; TM101 %.6f GHz (%+.3f %%, limit 0.5 %%)"
              % (found * 1e-9, want * 1e-9, 100 * e))
        ok = abs(e) <= 5e-3
    else:
        print("conformal_check: FAIL unknown mode " + mode)
        return 1
    print("conformal_check: " + ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
