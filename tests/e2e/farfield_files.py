"""Readers of the far-field result files (big-endian 4-byte floats).

The per-run raw files in FarField_Freq/Original hold per far-field
frequency, for every direction in evaluation order, Re E_theta, Im E_theta,
Re E_phi, Im E_phi; "Power_Radiation_<id>_<index>.dat" and
"farfield_Power_Radiation.dat" one radiated power per frequency and run.
"""
import glob
import os
import struct


def floats(path):
    data = open(path, "rb").read()
    return list(struct.unpack(">%df" % (len(data) // 4), data[: len(data) // 4 * 4]))


def raw_records(path, frequencies):
    """[frequency][direction] -> (E_theta, E_phi) as complex numbers."""
    v = floats(path)
    per = len(v) // 4 // frequencies
    out = []
    for f in range(frequencies):
        rows = []
        for d in range(per):
            a = v[4 * (f * per + d): 4 * (f * per + d) + 4]
            rows.append((complex(a[0], a[1]), complex(a[2], a[3])))
        out.append(rows)
    return out


def far_folder(folder):
    """The "FarField_Freq" folder of a run folder (under its output folder)."""
    hits = sorted(glob.glob(os.path.join(folder, "*", "FarField_Freq")))
    return hits[0] if hits else os.path.join(folder, "FarField_Freq")


def raw_file(folder, stem):
    hits = sorted(glob.glob(os.path.join(far_folder(folder), "Original", stem + "_*_*.dat")))
    if not hits:
        raise SystemExit("no %s file in %s" % (stem, folder))
    return hits[0]


def radiated_power(folder):
    return floats(os.path.join(far_folder(folder), "farfield_Power_Radiation.dat"))
