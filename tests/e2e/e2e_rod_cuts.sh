#!/usr/bin/env bash
# e2e_rod_cuts.sh DIR ROD_CASE SOLVER: the dipole of rod_case with its
# "cuts" output (points on the rod at every node height, where the planes
# that divide the grid between workers cross the rod, the source gap's
# faces included) on 1, 2, 3 and 4 workers (run_mpi.sh: traces compared,
# time limit).  Every point must be written once, sampled as on one
# worker: the results of 2, 3 and 4 workers equal those of 1 worker within
# 1e-6 of their peak, and the mesh parts are identical.
set -u
dir=$1; writer=$2; solver=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_rod_cuts: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf mesh.txt --cuts --steps 1200 > writer.log 2>&1 || fail "rod_case failed"
for w in 1 2 3 4; do
  mkdir -p w$w && cp case.pcf w$w/ || exit 1
  (cd w$w && "$here/../support/run_mpi.sh" $((w + 1)) 480 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 w$w/run.log >&2; fail "the run on $w worker(s) failed"; }
done
python3 - <<'PY' || exit 1
import struct, sys
def load(w):
    b = open("w%d/Output/CurrentOnSurface/cuts_0_0.dat" % w, "rb").read()
    n, t = struct.unpack(">2i", b[:8])
    mesh = 8 + 24 * n + 12 * t
    vals = struct.unpack(">%df" % ((len(b) - mesh) // 4), b[mesh:])
    return b[:mesh], vals, n
mesh1, one, n = load(1)
if len(one) != 3 * n:
    print("e2e_rod_cuts: FAIL the file of 1 worker holds %d values, not 3 x %d" % (len(one), n)); sys.exit(1)
peak = max(abs(v) for v in one)
if not peak > 0:
    print("e2e_rod_cuts: FAIL no current on 1 worker"); sys.exit(1)
report = []
bad = False
for w in (2, 3, 4):
    mesh, vals, _ = load(w)
    if mesh != mesh1 or len(vals) != len(one):
        print("e2e_rod_cuts: FAIL the file of %d workers has another mesh part or length" % w); sys.exit(1)
    d = [abs(a - b) for a, b in zip(vals, one)]
    worst = max(range(len(d)), key=lambda i: d[i])
    report.append("%d workers %.2e" % (w, d[worst] / peak))
    if d[worst] > 1e-6 * peak:
        bad = True
        print("e2e_rod_cuts: FAIL %d workers: point %d at frequency %d differs by %.3g of the peak (%g, 1 worker %g)"
              % (w, worst % n, worst // n, d[worst] / peak, vals[worst], one[worst]))
if bad:
    sys.exit(1)
print("e2e_rod_cuts: %d points on the cut planes equal on 1 .. 4 workers (largest difference over the peak: %s)"
      % (n, ", ".join(report)))
PY
