#!/usr/bin/env python3
"""Checks of the frequency-domain box monitors' result files.

  box_check.py same DIR1 DIR2 NF     the SAR and heat records of two runs agree
                                     within 1e-5 (relative), the distribution
                                     files byte for byte
  box_check.py index DIR NF [RUNS]   every file the Field_in_Boxs section names
                                     exists with the size of RUNS runs (default
                                     1) of NF frequencies (distribution files
                                     after their coordinate header); unnamed
                                     distribution files are empty
  box_check.py first DIR1 DIR2 NF    the SAR and heat records of the one run of
                                     DIR1 equal the first run's block of DIR2
                                     within 1e-5, and DIR2's second block
                                     differs from it
  box_check.py values DIR NF MASS    per frequency: the tissue mass MASS (kg,
                                     within 1e-5), positive absorbed, input and
                                     accepted power, finite SAR values and the
                                     peak inside the box
  box_check.py balance DIR TOL       box 0 and Poynting box 0 sample the same
                                     frequencies; at every one within 20 dB of
                                     the pulse's spectral peak the box's P_abs
                                     equals the net Poynting inflow (minus the
                                     real total times P_in) within TOL
"""
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

FOLDER = os.path.join("Output", "Field_in_Box_Freq")


def fail(text):
    print("box_check: " + text, file=sys.stderr)
    sys.exit(1)


def floats(path, big_endian):
    data = open(path, "rb").read()
    if len(data) % 4:
        fail("%s holds %d bytes, not whole floats" % (path, len(data)))
    return struct.unpack(("<" if not big_endian else ">") + "%df" % (len(data) // 4), data)


def close(a, b, tol):
    return abs(a - b) <= tol * max(abs(a), abs(b)) or (a == 0 and b == 0)


def boxes(root):
    doc = ET.parse(os.path.join(root, "Output_Index.oix")).getroot()
    section = doc.find("Field_in_Boxs")
    if section is None:
        fail("%s: the output index has no Field_in_Boxs section" % root)
    if section.get("directory") != "Output/Field_in_Box_Freq" or section.get("domain") != "1":
        fail("%s: the section's attributes are %s" % (root, section.attrib))
    return section.findall("Field_in_Box")


def same(a, b, nf):
    names = sorted(os.listdir(os.path.join(a, FOLDER)))
    if names != sorted(os.listdir(os.path.join(b, FOLDER))):
        fail("the two runs wrote different files")
    for name in names:
        pa, pb = os.path.join(a, FOLDER, name), os.path.join(b, FOLDER, name)
        if "Dist" in name:
            if open(pa, "rb").read() != open(pb, "rb").read():
                fail("%s and %s differ" % (pa, pb))
            continue
        va, vb = floats(pa, True), floats(pb, True)
        if len(va) != len(vb):
            fail("%s and %s differ in length" % (pa, pb))
        for k, (x, y) in enumerate(zip(va, vb)):
            if not close(x, y, 1e-5):
                fail("%s value %d: %.9g against %.9g" % (name, k, x, y))
    print("box_check: %d files agree" % len(names))


def index(root, nf, runs=1):
    for box in boxes(root):
        pos = box.find("Position")
        n = [int(pos.get("end" + a)) - int(pos.get("start" + a)) for a in "XYZ"]
        if pos.get("direction") != "2":
            fail("direction %s" % pos.get("direction"))
        named = set()

        def size(name, want):
            path = os.path.join(root, FOLDER, name)
            have = os.path.getsize(path) if os.path.exists(path) else -1
            if have != want:
                fail("%s holds %d bytes, not %d" % (path, have, want))
            named.add(name)

        for child, per in (("SAR", 44), ("Heat", 4)):
            e = box.find(child)
            if e is not None:
                if e.get("Enabled") != "true":
                    fail("%s of %s is not enabled" % (child, box.get("objectname")))
                size(e.get("fileName"), per * nf * runs)
        dist = box.find("Distribution")
        for child, attr in (("SAR", "sarDistributionFile"), ("Heat", "heatDistributionFile")):
            e = dist.find(child)
            if e is not None:
                size(e.get(attr), 4 * sum(n) + 4 * nf * n[0] * n[1] * n[2] * runs)
        # A box without distribution files keeps its (created) files empty.
        if dist.find("SAR") is None and box.find("SAR") is not None:
            size(box.find("SAR").get("fileName").replace("_SAR", "_DistSar"), 0)
        if dist.find("Heat") is None and box.find("Heat") is not None:
            size(box.find("Heat").get("fileName").replace("_Heat", "_DistHeat"), 0)
    print("box_check: the index names %d box(es) with files of the right sizes" % len(boxes(root)))


def first(a, b, nf):
    for name, per in (("Field_in_Box_Freq_SAR0.dat", 11), ("Field_in_Box_Freq_Heat0.dat", 1)):
        one = floats(os.path.join(a, FOLDER, name), True)
        two = floats(os.path.join(b, FOLDER, name), True)
        if len(one) != per * nf or len(two) != 2 * per * nf:
            fail("%s: %d and %d values" % (name, len(one), len(two)))
        for k in range(per * nf):
            if not close(one[k], two[k], 1e-5):
                fail("%s value %d: %.9g against %.9g" % (name, k, one[k], two[k]))
        if all(close(two[k], two[per * nf + k], 1e-3) for k in range(per * nf)):
            fail("%s: the second run's block repeats the first" % name)
    print("box_check: the first run's blocks equal the single run's, the second differs")


def values(root, nf, mass):
    sar = floats(os.path.join(root, FOLDER, "Field_in_Box_Freq_SAR0.dat"), True)
    heat = floats(os.path.join(root, FOLDER, "Field_in_Box_Freq_Heat0.dat"), True)
    box = boxes(root)[0].find("Position")
    lo = [float(box.get("start" + a)) for a in "XYZ"]
    hi = [float(box.get("end" + a)) for a in "XYZ"]
    cell = float(sys.argv[5]) if len(sys.argv) > 5 else 1e-3
    for f in range(nf):
        r = sar[11 * f: 11 * f + 11]
        peak, avg, m, s1, s10, x, y, z, pacc, pin, pabs = r
        if not close(m, mass, 1e-5):
            fail("frequency %d: mass %.9g, not %.9g" % (f, m, mass))
        if not (pabs > 0 and pin > 0 and pacc > 0) or heat[f] != pabs:
            fail("frequency %d: powers %g %g %g, heat %g" % (f, pabs, pin, pacc, heat[f]))
        for v in (peak, avg, s1, s10):
            if not (math.isfinite(v) and v > 0):
                fail("frequency %d: SAR values %s" % (f, r[:5]))
        for c, a, b in zip((x, y, z), lo, hi):
            if not (a * cell <= c <= b * cell):
                fail("frequency %d: the peak (%g, %g, %g) lies outside the box" % (f, x, y, z))
    print("box_check: %d frequencies with mass %.6g kg and positive powers" % (nf, mass))


def info(root):
    table = {}
    for line in open(os.path.join(root, "case.info")):
        words = line.split()
        if words:
            table[words[0]] = words[1:]
    return table


def balance(root, tol):
    table = info(root)
    if "box_frequencies" not in table or "poynting_frequencies" not in table:
        fail("%s/case.info lists no box or no Poynting frequencies" % root)
    freqs = [float(f) for f in table["box_frequencies"]]
    if freqs != [float(f) for f in table["poynting_frequencies"]]:
        fail("the box and the Poynting box sample different frequencies")
    peak = float(table["pulse_peak"][0])
    sar = floats(os.path.join(root, FOLDER, "Field_in_Box_Freq_SAR0.dat"), True)
    flux = floats(os.path.join(root, "Output", "PoyntingVector_Freq", "PoyntingOut_Freq0.dat"), True)
    nf = len(freqs)
    if len(sar) != 11 * nf or len(flux) != 2 * nf:
        fail("%d SAR and %d Poynting values for %d frequencies" % (len(sar), len(flux), nf))
    used, worst = 0, 0.0
    for f, freq in enumerate(freqs):
        x = freq / peak
        level = 20.0 * math.log10(x * math.exp(0.5 * (1.0 - x * x)))
        pin, pabs = sar[11 * f + 9], sar[11 * f + 10]
        inflow = -flux[2 * f] * pin
        ratio = pabs / inflow if inflow > 0 else float("inf")
        inside = level >= -20.0
        print("box_check: %.6g Hz (%.1f dB): P_abs %.6g W, Poynting inflow %.6g W, ratio %.4f%s"
              % (freq, level, pabs, inflow, ratio, "" if inside else " (outside the band)"))
        if not inside:
            continue
        used += 1
        worst = max(worst, abs(ratio - 1.0))
    if used < 3:
        fail("fewer than 3 frequencies within 20 dB of the peak")
    if not worst <= tol:
        fail("the absorbed power and the Poynting inflow differ by %.4g (more than %g)" % (worst, tol))
    print("box_check: %d frequencies balance within %.4g" % (used, worst))


def main():
    if len(sys.argv) < 4:
        fail(__doc__)
    what = sys.argv[1]
    if what == "same":
        same(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "index":
        index(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    elif what == "first":
        first(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "values":
        values(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif what == "balance":
        balance(sys.argv[2], float(sys.argv[3]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
