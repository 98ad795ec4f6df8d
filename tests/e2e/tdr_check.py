#!/usr/bin/env python3
"""tdr_check.py: reads the time-domain reflectometry files of a wave_case
tdr run (big-endian 4-byte floats) on its own and checks them.

  tdr_check.py load DIR R          TDR_Time_0.dat holds one 16-byte row per
        step and TDR_Freq_0.dat blocks of 12 nf bytes; the step response
        settles at (R - 50) / (R + 50) within 0.01; the impedance reads R
        within 3 % once the load's reflection has passed and 50 ohm within
        3 % along the line before it
  tdr_check.py plateau DIR Z       the impedance reads Z within 3 % between
        the reflections of the section's two ends (the section of the
        case's description)

Row r of the time file is step D + r; the reflection of a discontinuity x
mm past the measurement plane arrives 2 x / c after the incident pulse,
whose centre is the largest incident sample of the catch-up rows; windows
keep five pulse widths off every reflection's centre.
"""
import os
import struct
import sys

C0 = 299792458.0


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack(">%df" % (len(data) // 4), data)), len(data)


def info(d):
    out = {}
    with open(os.path.join(d, "case.pcf.info")) as f:
        for line in f:
            parts = line.split()
            if parts:
                out[parts[0]] = parts[1:]
    return out


def fail(text):
    print("tdr_check: FAIL: " + text)
    sys.exit(1)


def ok(text):
    print("tdr_check: ok: " + text)


def load_rows(d):
    i = info(d)
    steps = int(i["steps"][0])
    nf = len(i["frequencies"])
    folder = os.path.join(d, "Output", "LumpedWavePort")
    t, tb = floats(os.path.join(folder, "TDR_Time_0.dat"))
    if tb != 16 * steps:
        fail("TDR_Time_0.dat holds %d bytes, %d rows of 16 bytes expected" % (tb, steps))
    _, fb = floats(os.path.join(folder, "TDR_Freq_0.dat"))
    if fb == 0 or fb % (12 * nf):
        fail("TDR_Freq_0.dat holds %d bytes, not blocks of 12 x %d" % (fb, nf))
    rows = [t[4 * k:4 * k + 4] for k in range(steps)]
    w = int(i["pulse_width"][0])
    dt = float(i["time_step"][0])
    plane = int(i["planes"][0])
    # The catch-up rows: the incident column is the pulse over its peak.
    centre = max(range(steps), key=lambda k: rows[k][0])
    return i, rows, w, dt, plane, centre, fb // (12 * nf)


def arrival(centre, x, plane, dt):
    return centre + int(round(2.0 * (x - plane) * 1e-3 / (C0 * dt)))


def within(rows, a, b, want, what):
    if b <= a:
        fail("no rows for %s (%d .. %d)" % (what, a, b))
    zs = [rows[k][3] for k in range(a, b)]
    worst = max(zs, key=lambda z: abs(z - want))
    if abs(worst - want) > 0.03 * want:
        fail("%s: the impedance reaches %.2f ohm in rows %d .. %d, %g +- 3 %% expected" % (what, worst, a, b, want))
    return min(zs), max(zs)


def check_load(d, R):
    i, rows, w, dt, plane, centre, blocks = load_rows(d)
    load = int(i["load"][0])
    want = (R - 50.0) / (R + 50.0)
    A = rows[-1][2]
    if abs(A - want) > 0.01:
        fail("the step response ends at %.5f, %.5f +- 0.01 expected" % (A, want))
    back = arrival(centre, load, plane, dt)
    lo, hi = within(rows, back + 5 * w, len(rows), R, "after the load")
    llo, lhi = within(rows, centre + 5 * w, back - 5 * w, 50.0, "along the line")
    ok("step response %.5f (%.5f); after the load %.2f .. %.2f ohm, along the line %.2f .. %.2f ohm; %d rows, %d "
       "frequency block(s)" % (A, want, lo, hi, llo, lhi, len(rows), blocks))


def check_plateau(d, Z):
    i, rows, w, dt, plane, centre, _ = load_rows(d)
    x0, x1 = int(i["section"][0]), int(i["section"][1])
    if x1 <= x0:
        fail("the case has no section")
    a = arrival(centre, x0, plane, dt) + 5 * w
    b = arrival(centre, x1, plane, dt) - 5 * w
    lo, hi = within(rows, a, b, Z, "the section")
    ok("the section reads %.2f .. %.2f ohm (%g +- 3 %%) in rows %d .. %d" % (lo, hi, Z, a, b))


def main(a):
    if len(a) != 3:
        print(__doc__)
        sys.exit(2)
    if a[0] == "load":
        check_load(a[1], float(a[2]))
    elif a[0] == "plateau":
        check_plateau(a[1], float(a[2]))
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
