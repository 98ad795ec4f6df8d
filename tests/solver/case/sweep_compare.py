#!/usr/bin/env python3
# sweep_compare.py A B: two result files of the same layout agree when they
# have the same size and every big-endian 4-byte word, read as a float,
# differs by at most 1e-6 times the largest finite magnitude in A (words
# that are equal bit for bit always agree).
# compare_words is the word-by-word comparison; sweep_scene_check.py
# imports it.
import math
import struct
import sys


def compare_words(a, b):
    """Compares the whole 4-byte words of a (the reference) and b, two byte
    strings of the same length.  Returns (fault, peak, worst): fault is None,
    or (i, a_i, b_i) for the first word i whose values differ by more than
    1e-6 times peak (the largest finite magnitude in a) or by no finite
    amount; worst is the largest difference relative to peak (0 when peak
    is 0)."""
    n = len(a) // 4
    fa = struct.unpack(f">{n}f", a[: 4 * n])
    fb = struct.unpack(f">{n}f", b[: 4 * n])
    peak = max([abs(v) for v in fa if math.isfinite(v)] + [0.0])
    worst = 0.0
    for i in range(n):
        if a[4 * i : 4 * i + 4] == b[4 * i : 4 * i + 4]:
            continue
        d = abs(fa[i] - fb[i])
        if not math.isfinite(d) or d > 1e-6 * peak:
            return (i, fa[i], fb[i]), peak, 0.0
        worst = max(worst, d)
    return None, peak, worst / peak if peak else 0.0


def main(argv):
    a = open(argv[1], "rb").read()
    b = open(argv[2], "rb").read()
    if len(a) != len(b):
        print(f"sweep_compare: {argv[2]}: {len(b)} bytes, {argv[1]}: {len(a)}")
        return 1
    fault, peak, worst = compare_words(a, b)
    if fault:
        i, va, vb = fault
        print(f"sweep_compare: word {i}: {va} against {vb} (peak {peak})")
        return 1
    n = len(a) // 4
    if a[4 * n :] != b[4 * n :]:
        print("sweep_compare: the last bytes differ")
        return 1
    print(f"sweep_compare: {argv[2]} within {worst:.3g} of the peak {peak:.6g}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
