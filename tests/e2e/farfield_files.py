"""Readers of the far-field result files (big-endian 4-byte floats).

The per-run raw files in FarField_Freq/Original hold per far-field
frequency, for every direction in evaluation order, Re E_theta, Im E_theta,
Re E_phi, Im E_phi; "Power_Radiation_<id>_<index>.dat" and
"farfield_Power_Radiation.dat" one radiated power per frequency and run.
"""
import glob
import os
import struct
import sys


def floats(path):
    data = open(path, "rb").read()
    return list(struct.unpack(">%df" % (len(data) // 4), data[: len(data) // 4 * 4]))


def whole_floats(path, who):
    """The floats of a file that must hold whole floats; stops the check
    `who` naming the file otherwise."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        sys.exit("%s: %s holds %d bytes, not whole floats" % (who, path, len(data)))
    return struct.unpack(">%df" % (len(data) // 4), data)


# A plane-wave record of "MonoStatic_RCS.dat" and of the cut files: N,
# phase, normalised RCS, RCS for theta, phi and the total, then sense, axial
# ratio and tilt.
RCS_WIDTH = 15
RCS_TOTAL = 11


def monostatic_and_backward(folder, cut_name, F, who):
    """Per frequency (F of them) the total cross-section of the monostatic
    file and of the first direction of the cut `cut_name`, both in the run
    folder's "Output/FarField_Freq"; stops the check `who` when a file does
    not hold whole records."""
    far = os.path.join(folder, "Output", "FarField_Freq")
    mono = whole_floats(os.path.join(far, "MonoStatic_RCS.dat"), who)
    cut = whole_floats(os.path.join(far, cut_name), who)
    if len(mono) != RCS_WIDTH * F:
        sys.exit("%s: MonoStatic_RCS.dat holds %d floats, %d expected" % (who, len(mono), RCS_WIDTH * F))
    per_frequency = len(cut) // F
    if per_frequency * F != len(cut) or per_frequency % RCS_WIDTH:
        sys.exit("%s: %s holds %d floats, not %d frequencies of records" % (who, cut_name, len(cut), F))
    return [(mono[RCS_WIDTH * k + RCS_TOTAL], cut[per_frequency * k + RCS_TOTAL]) for k in range(F)]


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


def result(folder, name):
    """The floats of a far-field result file of a run folder."""
    return floats(os.path.join(far_folder(folder), name))


def records(folder, name, width):
    v = result(folder, name)
    return [v[i:i + width] for i in range(0, len(v) - width + 1, width)]


def sweep_count(start, end, step):
    """Values of a cut sweep (start, end, step) as the evaluation walks it."""
    n, t = 0, start
    stop = end + 0.1 * step
    while True:
        n += 1
        t += step
        if not t <= step / 10.0 + stop:
            return n


def record_lengths(F, P=0, Nt=0, T=0, Np=0, D=0, M=0, plane_wave=False, S=False, A=False, G=1, cross=False):
    """Bytes of one run's record of every far-field file, from the request
    alone: F frequencies, P constant-phi planes of Nt directions, T
    constant-theta planes of Np directions, D grid points, M monostatic
    directions; S the S-matrix mode, A exactly one S-parameter kind, G the
    group count.  Files that receive nothing are left out."""
    pw = plane_wave
    cut = 15 if pw else 33 if S else 21
    grid = 6 if pw else 24 if S else 12
    plane = 6 if pw else 24 if S else 12
    xg = 16 if S else 8
    mono = 15 if pw else 3 * (6 + (2 if A else 0) + (2 if S else 0)) + 3
    patterns = P or T or D
    x = cross and not pw
    out = {}
    if P:
        out["farfield_2d_phi.dat"] = 4 * cut * P * Nt * F
        out["farfield_2d_dir_gain_rcs_max_phi.dat"] = 4 * plane * P * F
        if x:
            out["FarField_CrossPolarizationPhi.dat"] = 16 * P * Nt * F
            out["FarField_CrossPolarizationGainDirPhi.dat"] = 4 * xg * P * Nt * F
    if T:
        out["farfield_2d_theta.dat"] = 4 * cut * T * Np * F
        out["farfield_2d_dir_gain_rcs_max_theta.dat"] = 4 * plane * T * F
        if x:
            out["FarField_CrossPolarizationTheta.dat"] = 16 * T * Np * F
            out["FarField_CrossPolarizationGainDirTheta.dat"] = 4 * xg * T * Np * F
    if D:
        out["farfield_3d.dat"] = 24 * D * F
        out["farfield_3d_gain_directivity.dat"] = 4 * grid * D * F
        out["farfield_phaseCenter.dat"] = 24 * F
        if x:
            out["FarField_CrossPolarization3D.dat"] = 16 * D * F
            out["FarField_CrossPolarizationGainDir3D.dat"] = 4 * xg * D * F
    if M:
        out["MonoStatic_RCS.dat"] = 4 * mono * M * F
    out["farfield_Power_Incident.dat"] = 4 * F
    if patterns:
        if pw:
            out["farfield_3d_rcs_max.dat"] = 72 * F
        else:
            out["farfield_3d_dir_max.dat"] = 72 * F
            out["farfield_3d_gain_max.dat"] = 72 * F
            if S:
                out["farfield_3d_gain_max_forward.dat"] = 72 * F
                out["farfield_3d_gain_max_s_para.dat"] = 72 * F
    if not pw:
        out["farfield_Power_Radiation.dat"] = 4 * F
        if patterns:
            for n in ("radiation_efficiency.dat", "farfield_Power_Dissipation.dat", "farfield_Power_Loss.dat",
                      "farfield_Power_Accepted.dat"):
                out[n] = 4 * F
            if S:
                for n in ("radiation_efficiency_forward.dat", "radiation_efficiency_s_para.dat",
                          "farfield_Power_Forward.dat"):
                    out[n] = 4 * F
    return out


def sizes_match(folder, lengths, runs=1):
    """(ok, lines): every listed file holds its length times the runs, and
    every other file of the folder is empty."""
    ok, lines = True, []
    base = far_folder(folder)
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name)
        if not os.path.isfile(path):
            continue
        want = lengths.get(name, 0) * runs
        size = os.path.getsize(path)
        if size != want:
            ok = False
            lines.append("%s: %d bytes, %d expected" % (name, size, want))
    for name in lengths:
        if not os.path.exists(os.path.join(base, name)):
            ok = False
            lines.append("%s missing" % name)
    return ok, lines


def all_finite(folder):
    """Names of the far-field files that hold an infinity or a NaN."""
    import math
    bad = []
    base = far_folder(folder)
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name)
        if not os.path.isfile(path):
            continue
        if name == "farfield_phaseCenter.dat":
            data = open(path, "rb").read()
            v = struct.unpack(">%dd" % (len(data) // 8), data[: len(data) // 8 * 8])
        else:
            v = floats(path)
        if any(not math.isfinite(x) for x in v):
            bad.append(name)
    return bad
