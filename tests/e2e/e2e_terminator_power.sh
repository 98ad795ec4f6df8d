#!/usr/bin/env bash
# e2e_terminator_power.sh DIR CASEFORGE SOLVER STEPS TOLERANCE: the WR-90
# guide of wr90_terminator.scn (a slab, fed by the port "feed", ended by
# the absorbing terminator object "end" that asks for its power) through
# caseforge and the solver on 2 workers (run_mpi.sh: traces compared, time
# limit), once with the Huygens box and once without.  Checks: both runs
# end; their S-parameter files agree within 1e-5; with the box, the
# terminator's power (the far field's dissipated power: no material loss
# here) and the far field's accepted power agree with the port's forward
# power x (1 - |S11|^2) within TOLERANCE at every far-field frequency, and
# nothing radiates out of the closed guide.
set -u
dir=$1; caseforge=$2; solver=$3; steps=$4; tol=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_terminator_power: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
for run in box:1 nobox:0; do
  name=${run%%:*}
  mkdir -p $name
  sed -e "s/HUYGENS/${run##*:}/" -e "s/STEPS/$steps/" "$here/wr90_terminator.scn" > $name/scene.scn
  "$caseforge" $name/scene.scn $name/case.pcf > $name/caseforge.log 2>&1 || fail "caseforge refused the $name scene"
  (cd $name && "$here/../support/run_mpi.sh" 3 900 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 $name/run.log >&2; fail "the $name run failed (see $dir/$name/run.log)"; }
  [ "$(cat $name/finish.win 2>/dev/null)" = "Finish." ] || fail "$name/finish.win does not say Finish."
done
python3 - "$tol" <<'PY' || exit 1
import struct, sys
tol = float(sys.argv[1])
def floats(path):
    b = open(path, "rb").read()
    return struct.unpack(">%df" % (len(b) // 4), b)
def fail(text):
    print("e2e_terminator_power: FAIL " + text)
    sys.exit(1)
s = floats("box/Output/Port_Output/Port_S_Para_Output.dat")
s0 = floats("nobox/Output/Port_Output/Port_S_Para_Output.dat")
if len(s) != len(s0) or not s:
    fail("the S-parameter files differ in length")
worst = max(abs(a - b) for a, b in zip(s, s0))
if worst > 1e-5:
    fail("the S-parameters with and without the Huygens box differ by %g" % worst)
ff = "box/Output/FarField_Freq/"
P = {n: floats(ff + "farfield_Power_" + n + ".dat") for n in ("Accepted", "Forward", "Dissipation", "Radiation")}
F = len(P["Accepted"])
if F != 3 or len(s) != 15:
    fail("%d far-field frequencies and %d S-parameter values, 3 and 15 wanted" % (F, len(s)))
lines = []
for k in range(F):
    s11 = s[5 * k]
    want = P["Forward"][k] * (1.0 - s11 * s11)
    term, acc, rad = P["Dissipation"][k], P["Accepted"][k], P["Radiation"][k]
    if not want > 0:
        fail("no forward power at frequency %d" % k)
    for label, v in (("terminator", term), ("accepted", acc)):
        if abs(v / want - 1.0) > tol:
            fail("frequency %d: the %s power %g is not P_fwd (1 - |S11|^2) = %g within %g" % (k, label, v, want, tol))
    if abs(rad) > 1e-3 * want:
        fail("frequency %d: %g radiates out of the closed guide" % (k, rad))
    lines.append("%.4f/%.4f" % (term / want - 1.0, acc / want - 1.0))
print("e2e_terminator_power: S-parameters with and without the box within %.1e; terminator/accepted power against "
      "P_fwd (1 - |S11|^2): %s" % (worst, ", ".join(lines)))
PY
