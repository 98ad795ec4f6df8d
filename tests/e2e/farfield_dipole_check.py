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
"""
import math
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


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "pattern":
        ok = pattern(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif mode == "mirror":
        ok = mirror(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        ok = workers(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    sys.exit(0 if ok else 1)
