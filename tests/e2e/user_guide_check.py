#!/usr/bin/env python3
"""user_guide_check.py RUN SCENE: the result files of the user guide's
example run read with the layouts the guide gives (big-endian 4-byte
floats): the sizes of the point monitor, port and far-field files, and the
references of the far-field figures (radiation efficiency = radiated over
input power; the accepted-power efficiency = radiated over accepted power,
at most 1; the forward power = accepted / (1 - |S11|^2) at the far-field
frequencies that are port frequencies too)."""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET


def fail(text):
    print("user_guide_check: " + text)
    sys.exit(1)


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        fail("%s: %d bytes, not whole floats" % (path, len(data)))
    return struct.unpack(">%df" % (len(data) // 4), data)


def sweep(text, tag):
    m = re.search(r'<%s from="([^"]+)" to="([^"]+)" (step|num)="([^"]+)" unit="3"/>' % tag, text)
    if not m:
        fail("the scene has no %s in GHz" % tag)
    lo, hi, kind, v = float(m.group(1)), float(m.group(2)), m.group(3), float(m.group(4))
    n = int(round((hi - lo) / v)) + 1 if kind == "step" else int(v)
    step = v if kind == "step" else (hi - lo) / (n - 1)
    return [1e9 * (lo + step * i) for i in range(n)]


def near(a, b, tol=2e-5):
    return abs(a - b) <= tol * max(abs(a), abs(b), 1e-30)


def main(run, scene):
    text = open(scene).read()
    doc = ET.parse(os.path.join(run, "Output_Index.oix")).getroot()
    steps = int(doc.get("timeStep"))
    field_freqs = sweep(text, "FieldFreqs")
    port_freqs = sweep(text, "PortFreqs")
    m = re.search(r'<Theta from="([^"]+)" to="([^"]+)" step="([^"]+)"/>', text)
    thetas = int(round((float(m.group(2)) - float(m.group(1))) / float(m.group(3)))) + 1
    F = len(field_freqs)

    # The probe: Ex, Ey, Ez per step; distance is the bytes of one step.
    pts = doc.find("Field_at_Points")
    probe = floats(os.path.join(run, pts.get("directory"), pts.get("fileName") + "_0_0.dat"))
    if int(pts.get("distance")) != 12 or len(probe) != 3 * steps:
        fail("the point monitor holds %d floats, 3 x %d steps wanted" % (len(probe), steps))
    # The source record: two floats per step.
    exc = doc.find("Excitation_Power")
    src = floats(os.path.join(run, exc.get("directory"), exc.find("Voltage_Excitations").get("fileName")))
    if len(src) != 2 * steps:
        fail("the excitation record holds %d floats, 2 x %d steps wanted" % (len(src), steps))

    # The lumped port: |S11|, dB, phase, Re Z, Im Z per port frequency.
    ports = doc.find("LumpedWavePorts")
    sp = ports.find("S_para")
    s = floats(os.path.join(run, ports.get("directory"), sp.get("fileName")))
    fs = doc.find("FrequencySetting")
    if sp.get("s_parameter") != "1" or len(s) != 5 * len(port_freqs):
        fail("S_para.dat holds %d floats, 5 x %d port frequencies wanted" % (len(s), len(port_freqs)))
    if not near(float(fs.get("from")), port_freqs[0], 1e-6) or not near(float(fs.get("to")), port_freqs[-1], 1e-6):
        fail("the index's port frequencies are not the scene's")
    for j in range(len(port_freqs)):
        mag, db = s[5 * j], s[5 * j + 1]
        if not (0.0 <= mag <= 1.0 + 1e-6) or not near(db, 20.0 * __import__("math").log10(mag), 1e-4):
            fail("S_para.dat record %d: |S11| %g and %g dB disagree" % (j, mag, db))

    # The far field: the phi cut of 33 floats per direction (a run with
    # port S-parameters), the power and efficiency files one float each.
    ff = doc.find("FarField/FarField_Freq")
    folder = os.path.join(run, ff.get("directory"))
    cut = floats(os.path.join(folder, "farfield_2d_phi.dat"))
    if len(cut) != F * thetas * 33:
        fail("farfield_2d_phi.dat holds %d floats, %d x %d x 33 wanted" % (len(cut), F, thetas))
    P = {n: floats(os.path.join(folder, n + ".dat")) for n in (
        "farfield_Power_Radiation", "farfield_Power_Incident", "farfield_Power_Accepted",
        "farfield_Power_Forward", "radiation_efficiency", "radiation_efficiency_s_para",
        "radiation_efficiency_forward")}
    for n, v in P.items():
        if len(v) != F:
            fail("%s.dat holds %d floats, %d wanted" % (n, len(v), F))
    for k in range(F):
        prad, pin = P["farfield_Power_Radiation"][k], P["farfield_Power_Incident"][k]
        pacc, pfwd = P["farfield_Power_Accepted"][k], P["farfield_Power_Forward"][k]
        if not near(P["radiation_efficiency"][k], prad / pin):
            fail("radiation_efficiency is not P_rad / P_in at frequency %d" % k)
        if not near(P["radiation_efficiency_s_para"][k], min(1.0, prad / pacc)):
            fail("radiation_efficiency_s_para is not P_rad / P_acc at frequency %d" % k)
        if not near(P["radiation_efficiency_forward"][k], min(1.0, prad / pfwd)):
            fail("radiation_efficiency_forward is not P_rad / P_fwd at frequency %d" % k)
        # The input power includes the port's own resistance: more than the
        # accepted power.
        if not pin > pacc > 0.0:
            fail("P_in %g is not above P_acc %g at frequency %d" % (pin, pacc, k))
        j = min(range(len(port_freqs)), key=lambda i: abs(port_freqs[i] - field_freqs[k]))
        if near(port_freqs[j], field_freqs[k], 1e-6):
            s11 = s[5 * j]
            if not near(pfwd, pacc / (1.0 - s11 * s11), 2e-3):
                fail("P_fwd %g is not P_acc / (1 - |S11|^2) = %g at frequency %d" % (pfwd, pacc / (1 - s11 * s11), k))
        # In the cut, the gain G over P_in and the accepted-power gain
        # differ by the ratio of the powers (|E| block, values 5 and 7).
        for t in range(thetas):
            rec = cut[(k * thetas + t) * 33:(k * thetas + t + 1) * 33]
            g, gs, d = rec[24], rec[26], rec[22]
            if g > 1e-6 and not near(gs / g, pin / pacc, 1e-3):
                fail("the accepted-power gain is not G P_in / P_acc at frequency %d, direction %d" % (k, t))
            if g > 1e-6 and not near(d / g, pin / prad, 1e-3):
                fail("the directivity is not G P_in / P_rad at frequency %d, direction %d" % (k, t))
    print("user_guide_check: the result files read as the guide says (%d steps, %d far-field frequencies)"
          % (steps, F))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
