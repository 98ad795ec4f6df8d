"""farfield_dipole_check.py MODE ...: physical checks of a short z dipole.

  pattern DIR BIGDIR F: the constant-phi cut (phi = 0, theta 0..180 by 1)
    of DIR: |E_theta| follows sin(theta) within 0.2 dB for 20..160 degrees,
    |E_phi| stays 40 dB below the largest |E_theta|, and the directivity
    2 pi |E|^2 / (376.7334 P_rad) at theta = 90 is 1.5 (1.761 dBi) within
    0.1 dB, at each of the F frequencies; the radiated power through the
    larger box of BIGDIR agrees within 1 %.
  workers DIR1 DIRN F: the raw records of two runs agree within 1e-5 of
    the largest field of their frequency, the radiated powers within 1e-5.
  mirror WHOLE HALF F: the half case above a PEC mirror plane gives the
    whole case's |E_theta| of the upper hemisphere (theta 10..90) within
    0.1 dB and its radiated power (mirror-doubled) within 1 %.
  writers DIR1 DIRN F TRACES: in both runs, per frequency, the maximum
    directivity of "farfield_3d_dir_max.dat" is 1.761 dBi within 0.1 dB at
    theta = 90 and agrees with the grid of "farfield_3d_gain_directivity.dat",
    the efficiency of "radiation_efficiency.dat" is 1 within 0.03, and the
    gain maximum is directivity + 10 log10(efficiency) within 0.05 dB;
    every far-field file holds the record length of the request; no file
    holds an infinity or a NaN; the monostatic records of (phi 0, theta 90)
    and (phi 0, theta 45) equal the phi cut there within 1e-6; process 0
    made the same far-field calls on 1 and on N workers.
  downsampling FINE COARSE F: the directivity 2 pi |E|^2 / (376.7334 P_rad)
    of the phi = 0 cut (theta 20..160) with coarse face samples within
    0.1 dB of the run with one sample per cell; the radiated powers equal.
  outside DIR F: the writers' request at a frequency far outside the
    source band: every file holds its record length, nothing is infinite
    or NaN.
"""
import math
import os
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import farfield_files as ff

ETA = 376.7334


def db(x):
    return 20.0 * math.log10(x)


def pattern(folder, big, F):
    ok = True
    rec = ff.raw_records(ff.raw_file(folder, "EField_Phi_2D"), F)
    power = ff.radiated_power(folder)
    bigPower = ff.radiated_power(big)
    for f in range(F):
        rows = rec[f]
        if len(rows) != 181:
            print("frequency %d: %d directions, 181 expected" % (f, len(rows)))
            return False
        e90 = abs(rows[90][0])
        worst = 0.0
        for t in range(20, 161):
            dev = db(abs(rows[t][0]) / e90) - db(math.sin(math.radians(t)))
            worst = max(worst, abs(dev))
        emax = max(abs(r[0]) for r in rows)
        ephi = max(abs(r[1]) for r in rows)
        cross = db(ephi / emax) if ephi > 0 else -400.0
        e2 = abs(rows[90][0]) ** 2 + abs(rows[90][1]) ** 2
        D = 2.0 * math.pi * e2 / (ETA * power[f])
        Ddb = 10.0 * math.log10(D / 1.5)
        dp = abs(bigPower[f] - power[f]) / power[f]
        print("frequency %d: sin pattern within %.3f dB, E_phi %.1f dB, directivity %.4f (%.3f dBi, %+.3f dB), "
              "P_rad %.6g and %.6g (%.3f %%)" % (f, worst, cross, D, 10 * math.log10(D), Ddb, power[f],
                                                  bigPower[f], 100 * dp))
        ok = ok and worst <= 0.2 and cross <= -40.0 and abs(Ddb) <= 0.1 and dp <= 0.01
    return ok


def workers(one, many, F):
    a = ff.raw_records(ff.raw_file(one, "EField_Phi_2D"), F)
    b = ff.raw_records(ff.raw_file(many, "EField_Phi_2D"), F)
    worst = 0.0
    for f in range(F):
        if len(a[f]) != len(b[f]):
            print("direction counts differ")
            return False
        scale = max(max(abs(r[0]), abs(r[1])) for r in a[f])
        for x, y in zip(a[f], b[f]):
            worst = max(worst, abs(x[0] - y[0]) / scale, abs(x[1] - y[1]) / scale)
    pa, pb = ff.radiated_power(one), ff.radiated_power(many)
    pw = max(abs(x - y) / abs(x) for x, y in zip(pa, pb))
    print("raw records within %.3g, radiated power within %.3g" % (worst, pw))
    return worst <= 1e-5 and pw <= 1e-5


def mirror(whole, half, F):
    a = ff.raw_records(ff.raw_file(whole, "EField_Phi_2D"), F)
    b = ff.raw_records(ff.raw_file(half, "EField_Phi_2D"), F)
    pa, pb = ff.radiated_power(whole), ff.radiated_power(half)
    ok = True
    for f in range(F):
        if len(a[f]) != 181 or len(b[f]) != 181:
            print("frequency %d: %d and %d directions, 181 expected" % (f, len(a[f]), len(b[f])))
            return False
        worst = max(abs(db(abs(b[f][t][0]) / abs(a[f][t][0]))) for t in range(10, 91))
        dp = abs(pb[f] - pa[f]) / pa[f]
        print("frequency %d: upper hemisphere within %.2e dB, P_rad %.8g and %.8g (%.2e %%)"
              % (f, worst, pa[f], pb[f], 100 * dp))
        ok = ok and worst <= 0.1 and dp <= 0.01
    return ok


def downsampling(fine, coarse, F):
    a = ff.raw_records(ff.raw_file(fine, "EField_Phi_2D"), F)
    b = ff.raw_records(ff.raw_file(coarse, "EField_Phi_2D"), F)
    pa, pb = ff.radiated_power(fine), ff.radiated_power(coarse)
    ok = True
    for f in range(F):
        if len(a[f]) != 181 or len(b[f]) != 181:
            print("frequency %d: %d and %d directions, 181 expected" % (f, len(a[f]), len(b[f])))
            return False
        worst = 0.0
        for t in range(20, 161):
            da = 2.0 * math.pi * (abs(a[f][t][0]) ** 2 + abs(a[f][t][1]) ** 2) / (ETA * pa[f])
            dc = 2.0 * math.pi * (abs(b[f][t][0]) ** 2 + abs(b[f][t][1]) ** 2) / (ETA * pb[f])
            worst = max(worst, abs(10.0 * math.log10(dc / da)))
        print("frequency %d: directivity within %.4f dB of the fine samples, P_rad %.9g and %.9g"
              % (f, worst, pa[f], pb[f]))
        ok = ok and worst <= 0.1 and pa[f] == pb[f]
    return ok


def far_call_count(F, directions, mono):
    """Collective calls of process 0 in one far-field evaluation: the
    radiated power (one reduction per frequency and a barrier), per
    frequency a broadcast, five calls per direction and a barrier, then
    five per monostatic direction and frequency."""
    return F + 1 + F * (1 + 5 * directions + 1) + 5 * mono * F


def writers(one, many, F, traces):
    ok = True
    Nt, Np, D, M = 181, 361, 2 * 19, 2
    lengths = ff.record_lengths(F, P=1, Nt=Nt, T=1, Np=Np, D=D, M=M, cross=True)
    for folder in (one, many):
        good, lines = ff.sizes_match(folder, lengths)
        for line in lines:
            print(folder, line)
        bad = ff.all_finite(folder)
        if bad:
            print(folder, "infinity or NaN in", bad)
        ok = ok and good and not bad
        eff = ff.result(folder, "radiation_efficiency.dat")
        dmax = ff.records(folder, "farfield_3d_dir_max.dat", 18)
        gmax = ff.records(folder, "farfield_3d_gain_max.dat", 18)
        grid = ff.records(folder, "farfield_3d_gain_directivity.dat", 12)
        cut = ff.records(folder, "farfield_2d_phi.dat", 21)
        mono = ff.records(folder, "MonoStatic_RCS.dat", 21)
        for f in range(F):
            # The total field's block: value, theta, phi, level, theta, phi.
            d, theta, level = dmax[f][12], dmax[f][13], dmax[f][15]
            g_level = gmax[f][15]
            best = max(grid[f * D:(f + 1) * D], key=lambda r: r[8])
            e = eff[f]
            rel = g_level - (level + 10.0 * math.log10(e))
            print("%s frequency %d: directivity %.4f (%.3f dBi) at theta %.0f, grid %.3f dBi, efficiency %.4f, "
                  "gain %.3f dBi (%+.4f dB)" % (folder, f, d, level, theta, best[9], e, g_level, rel))
            # The grid's best direction lies at theta = 90 (index 9 of each phi
            # row) and stays at or below the maximum of every direction.
            at = grid[f * D:(f + 1) * D].index(best) % 19
            ok = ok and abs(level - 1.761) <= 0.1 and theta == 90.0 and abs(best[9] - 1.761) <= 0.1
            ok = ok and at == 9 and best[9] <= level + 1e-4
            ok = ok and abs(e - 1.0) <= 0.03 and abs(rel) <= 0.05
            # The monostatic records against the phi cut (phi 0, theta 0..180 by 1).
            for m, t in enumerate((90, 45)):
                a, b = mono[m * F + f], cut[f * Nt + t]
                for i in (0, 2, 4, 12, 14, 16):
                    r = abs(a[i] - b[i]) / max(abs(b[i]), 1e-30)
                    if r > 1e-6:
                        print("%s monostatic (%d, %d) value %d: %.7g, the cut %.7g" % (folder, m, f, i, a[i], b[i]))
                        ok = False
    # Process 0's far-field calls: the evaluation starts with the F double
    # reductions of the radiated power, a barrier and the first broadcast.
    n = far_call_count(F, Nt + Np + D, M)
    windows = []
    for name in ("one", "many"):
        lines = [x.strip() for x in open(os.path.join(traces, name, "trace.0")) if x.strip()]
        start = None
        for i in range(len(lines) - n, -1, -1):
            if all(x.startswith("reduce active 1 double") for x in lines[i:i + F]) and \
                    lines[i + F].startswith("barrier") and lines[i + F + 1].startswith("bcast"):
                start = i
                break
        windows.append(lines[start:start + n] if start is not None else None)
    same = windows[0] is not None and windows[0] == windows[1]
    print("process 0's %d far-field calls %s on 1 and on N workers" % (n, "equal" if same else "DIFFER"))
    return ok and same


def outside(folder, F):
    lengths = ff.record_lengths(F, P=1, Nt=181, T=1, Np=361, D=2 * 19, M=2, cross=True)
    good, lines = ff.sizes_match(folder, lengths)
    for line in lines:
        print(folder, line)
    bad = ff.all_finite(folder)
    p_in = ff.result(folder, "farfield_Power_Incident.dat")
    print("input power %s; infinity or NaN in %s" % (p_in, bad if bad else "no file"))
    return good and not bad


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "pattern":
        ok = pattern(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif mode == "mirror":
        ok = mirror(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif mode == "downsampling":
        ok = downsampling(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif mode == "outside":
        ok = outside(sys.argv[2], int(sys.argv[3]))
    elif mode == "writers":
        ok = writers(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    else:
        ok = workers(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    sys.exit(0 if ok else 1)
