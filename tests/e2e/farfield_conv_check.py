"""farfield_conv_check.py MODE ...: process 0's far-field convergence notes.

A traced run notes, in process 0's trace file, the reduced maxima of every
sampled step ("# farfield maxima N: A_0 .. A_F-1 B_0 .. B_F-1") and, at
every tested window end, the measure the other tests left, the far field's
own term, the measure afterwards and whether the excitation's decay test
still holds the run ("# farfield window N: before X term Y after Z
excitation E").

  maxima TRACE1 TRACEN: the two runs noted the same sampled steps, and
    every maximum of TRACEN equals that of TRACE1 within 1e-6 relative.
  converges TRACE THRESHOLD LOG: the first window end's far-field term is
    2, the run ended by the convergence test (LOG says so) at the first
    window end whose measure fell below THRESHOLD, before its step limit;
    at some window end before it the other tests were already below
    THRESHOLD and only the far field's term kept the run going.
  never TRACE THRESHOLD LOG: the first window end's far-field term is 2
    and the run did not converge; where the far field's term fell below
    THRESHOLD the excitation's decay test still held the run.  The far field's term of every window end
    is printed: its measure is the running maximum of the surface-current
    transforms since the run's start, which stops rising in a ringing
    cavity once the transforms' beats have passed their largest value, so
    some window ends see a term of 0 there; the run is held by the
    excitation's decay test.
  A run ending by convergence must end before the step count LIMIT (the
    case's initial end step), given after LOG, and its maxima must have been
    noted at exactly the sampled steps (the DFT interval of INFO, its case
    information file, given last).
  earlier TRACE THRESHOLD SUMMARY SUMMARY_NOBOX: the same case without its
    Huygens box ran exactly up to the last window end at which, in the run
    with it, only the far field's term stood above THRESHOLD (the step
    counts of the two summaries, "Number of time steps").
"""
import re
import sys


def notes(path, kind):
    out = []
    for line in open(path):
        w = line.split()
        if len(w) >= 3 and w[0] == "#" and w[1] == "farfield" and w[2] == kind:
            out.append((int(w[3].rstrip(":")), w[4:]))
    return out


def windows(path):
    rows = []
    for n, w in notes(path, "window"):
        rows.append((n, float(w[1]), float(w[3]), float(w[5]), int(w[7])))
    return rows


def maxima(one, many):
    a, b = notes(one, "maxima"), notes(many, "maxima")
    if not a or [n for n, _ in a] != [n for n, _ in b]:
        print("farfield_conv_check: sampled steps differ (%d and %d notes)" % (len(a), len(b)))
        return False
    worst, largest = 0.0, 0.0
    for (n, x), (_, y) in zip(a, b):
        if len(x) != len(y):
            print("farfield_conv_check: step %d holds %d and %d values" % (n, len(x), len(y)))
            return False
        for u, v in zip(map(float, x), map(float, y)):
            largest = max(largest, abs(u))
            scale = max(abs(u), abs(v))
            if scale > 0:
                worst = max(worst, abs(u - v) / scale)
    print("farfield_conv_check: %d sampled steps of %d maxima, largest %.6g, worst relative difference %.3g"
          % (len(a), len(a[0][1]), largest, worst))
    return largest > 0 and worst <= 1e-6


def sampled_steps(trace, info):
    """The maxima were noted at exactly the sampled steps: every multiple of
    the case's DFT interval up to the last step run."""
    M = 1
    for line in open(info):
        w = line.split()
        if len(w) >= 2 and w[0] == "dft_interval":
            M = int(w[1])
    steps = [n for n, _ in notes(trace, "maxima")]
    want = list(range(0, steps[-1] + 1, M)) if steps else []
    print("farfield_conv_check: maxima noted at %d steps, one every %d steps from 0 to %s" %
          (len(steps), M, steps[-1] if steps else "none"))
    return bool(steps) and steps == want


def converges(trace, threshold, log, limit, info):
    sampled = sampled_steps(trace, info)
    rows = windows(trace)
    text = open(log).read()
    reached = "Convergent solution reached." in text
    for n, before, term, after, active in rows:
        print("farfield_conv_check: window end %d: other tests %.4g, far field %.4g, measure %.4g, excitation %s"
              % (n, before, term, after, "active" if active else "decayed"))
    if not rows:
        print("farfield_conv_check: no window end noted")
        return False
    first = abs(rows[0][2] - 2.0) <= 1e-6
    stop = next((i for i, r in enumerate(rows) if r[3] < threshold), None)
    decided = stop is not None and any(b < threshold <= t and not e for _, b, t, _, e in rows[:stop])
    last = rows[-1][0]
    print("farfield_conv_check: first term %.7g; converged %s; measure below %g first at step %s, last window end %d; "
          "the far field alone kept the run going: %s"
          % (rows[0][2], reached, threshold, rows[stop][0] if stop is not None else "never", last, decided))
    print("farfield_conv_check: the run ended at window end %d, its initial end step %d" % (last, limit))
    return sampled and first and reached and stop == len(rows) - 1 and decided and last + 1 < limit


def never(trace, threshold, log):
    rows = windows(trace)
    reached = "Convergent solution reached." in open(log).read()
    for n, before, term, after, active in rows:
        print("farfield_conv_check: window end %d: other tests %.4g, far field %.4g, measure %.4g, excitation %s"
              % (n, before, term, after, "active" if active else "decayed"))
    below = [n for n, _, t, _, _ in rows if t < threshold]
    held = all(e for n, _, t, _, e in rows if t < threshold)
    print("farfield_conv_check: %d window ends, the far field's term below %g at %d of them (%s), the excitation "
          "active at all of those: %s; converged %s"
          % (len(rows), threshold, len(below), " ".join(map(str, below)) or "none", held, reached))
    return bool(rows) and abs(rows[0][2] - 2.0) <= 1e-6 and held and not reached


def step_count(summary):
    found = re.findall(r"Number of time steps:\s*<<\s*(\d+)", open(summary, errors="replace").read())
    return int(found[-1]) if found else None


def earlier(trace, threshold, summary, nobox):
    rows = windows(trace)
    held = [n for n, b, t, _, e in rows if b < threshold <= t and not e]
    a, b = step_count(summary), step_count(nobox)
    print("farfield_conv_check: %s steps with the Huygens box, %s without; the far field alone held the run at "
          "window end(s) %s" % (a, b, " ".join(map(str, held)) or "none"))
    return bool(held) and a is not None and b is not None and b == held[-1] + 1 and a > b


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "maxima":
        ok = maxima(sys.argv[2], sys.argv[3])
    elif mode == "earlier":
        ok = earlier(sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif mode == "converges":
        ok = converges(sys.argv[2], float(sys.argv[3]), sys.argv[4], int(sys.argv[5]), sys.argv[6])
    else:
        ok = never(sys.argv[2], float(sys.argv[3]), sys.argv[4])
    print("farfield_conv_check: %s" % ("as predicted" if ok else "FAIL"))
    sys.exit(0 if ok else 1)
