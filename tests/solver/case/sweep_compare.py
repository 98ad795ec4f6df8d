#!/usr/bin/env python3
# sweep_compare.py A B: two result files of the same layout agree when they
# have the same size and every big-endian 4-byte word, read as a float,
# differs by at most 1e-6 times the largest finite magnitude in A (words
# that are equal bit for bit always agree).
import math
import struct
import sys

a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
if len(a) != len(b):
    print(f"sweep_compare: {sys.argv[2]}: {len(b)} bytes, {sys.argv[1]}: {len(a)}")
    sys.exit(1)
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
        print(f"sweep_compare: word {i}: {fa[i]} against {fb[i]} (peak {peak})")
        sys.exit(1)
    worst = max(worst, d)
if a[4 * n :] != b[4 * n :]:
    print("sweep_compare: the last bytes differ")
    sys.exit(1)
print(f"sweep_compare: {sys.argv[2]} within {worst / peak if peak else 0:.3g} of the peak {peak:.6g}")
