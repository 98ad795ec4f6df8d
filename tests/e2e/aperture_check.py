"""aperture_check.py ONE MANY X0 Y0 NA NB F FREQ THETA SPREAD SLOPE: the
aperture file of the zmin face of a plane wave crossing a Huygens box.

ONE and MANY are the run folders on one and on several workers; the box's
zmin face covers the cells X0 .. X0 + NA - 1 along x and Y0 .. Y0 + NB - 1
along y (1 mm cells, project unit mm); F far-field frequencies, the first
at FREQ hertz; the wave arrives from (THETA, 0) degrees.
  - the header holds the cell centres along x, then along y, in mm;
  - the file holds the header and eight maps per frequency;
  - |Ex| (map 0) of the first frequency varies by at most SPREAD (a
    fraction of its mean) over the face, and its phase (map 1) advances
    along x by 360 f sin(THETA) / c degrees per mm within the fraction
    SLOPE (least squares over each row, every row);
  - the maps of MANY agree with those of ONE within 1e-5 of the largest
    magnitude of each quantity (compared as complex values).
"""
import math
import os
import struct
import sys

C0 = 299792458.0


def read(folder, na, nb, F):
    path = os.path.join(folder, "Output", "FarField_Freq", "farfield_ApertureField_zmin.dat")
    data = open(path, "rb").read()
    want = 4 * (na + nb + 8 * F * na * nb)
    if len(data) != want:
        print("%s holds %d bytes, %d expected" % (path, len(data), want))
        return None
    return struct.unpack("<%df" % (len(data) // 4), data)


def main():
    one, many = sys.argv[1], sys.argv[2]
    x0, y0, na, nb, F = (int(v) for v in sys.argv[3:8])
    freq, theta, spread_limit, slope_limit = (float(v) for v in sys.argv[8:12])
    a, b = read(one, na, nb, F), read(many, na, nb, F)
    if a is None or b is None:
        return False
    ok = True
    header = [x0 + 0.5 + i for i in range(na)] + [y0 + 0.5 + j for j in range(nb)]
    worst = max(abs(u - w) for u, w in zip(a[:na + nb], header))
    print("header: cell centres within %.3g mm" % worst)
    ok = ok and worst <= 1e-4
    maps = a[na + nb:]

    def at(v, k, i, j):
        return v[na + nb + (k * na + i) * nb + j]

    mags = [at(a, 0, i, j) for i in range(na) for j in range(nb)]
    mean = sum(mags) / len(mags)
    spread = (max(mags) - min(mags)) / mean
    want = 360.0 * freq * 1e-3 * math.sin(math.radians(theta)) / C0
    slopes = []
    for j in range(nb):
        phase = [at(a, 1, 0, j)]
        for i in range(1, na):
            p = at(a, 1, i, j)
            while p - phase[-1] > 180.0:
                p -= 360.0
            while p - phase[-1] < -180.0:
                p += 360.0
            phase.append(p)
        mx, my = (na - 1) / 2.0, sum(phase) / na
        slopes.append(sum((i - mx) * (phase[i] - my) for i in range(na)) / sum((i - mx) ** 2 for i in range(na)))
    slope_error = max(abs(abs(s) - want) / want for s in slopes)
    print("|Ex| mean %.6g, spread %.3f %% (limit %.3g %%); phase %.4f deg/mm against %.4f (%.3f %%, limit %.3g %%)"
          % (mean, 100 * spread, 100 * spread_limit, abs(slopes[0]), want, 100 * slope_error, 100 * slope_limit))
    ok = ok and spread <= spread_limit and slope_error <= slope_limit
    phases_ok = all(0.0 <= at(a, k, i, j) < 360.0 for k in (1, 3, 5, 7) for i in range(na) for j in range(nb))
    if not phases_ok:
        print("a phase lies outside [0, 360)")
    ok = ok and phases_ok
    diff = 0.0
    for f in range(F):
        for q in range(4):
            base = (f * 8 + 2 * q) * na * nb
            largest = max(maps[base:base + na * nb]) or 1.0
            for n in range(na * nb):
                ma, pa = a[na + nb + base + n], a[na + nb + base + na * nb + n]
                mb, pb = b[na + nb + base + n], b[na + nb + base + na * nb + n]
                za = complex(ma * math.cos(math.radians(pa)), ma * math.sin(math.radians(pa)))
                zb = complex(mb * math.cos(math.radians(pb)), mb * math.sin(math.radians(pb)))
                diff = max(diff, abs(za - zb) / largest)
    print("maps of the two runs within %.3g of the largest magnitude" % diff)
    ok = ok and diff <= 1e-5 and a[:na + nb] == b[:na + nb]
    return ok


if __name__ == "__main__":
    good = main()
    print("aperture_check: %s" % ("as predicted" if good else "FAILED"))
    sys.exit(0 if good else 1)
