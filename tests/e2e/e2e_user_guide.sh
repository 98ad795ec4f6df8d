#!/usr/bin/env bash
# e2e_user_guide.sh GUIDE DIR CASEFORGE SOLVER
# Copies the example scene out of the user guide (between the marker
# comments "guide-scene: begin" and "guide-scene: end", without the code
# fences) into DIR/guide.scn and runs it as the guide says: caseforge
# guide.scn case.pcf, then the solver with two workers in DIR (under
# run_mpi.sh: timeout, collective-call traces).  caseforge must say
# "Validation OK." without a warning, followed by the time-step line the
# guide quotes; user_guide_check.py then reads the
# result files with the layouts the guide gives.
set -u
guide=$1; dir=$2; caseforge=$3; solver=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_user_guide: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" || fail "cannot make $dir"
python3 "$here/user_guide_claims.py" guide-scene "$guide" "$dir/guide.scn" || fail "no scene between the markers in $guide"
cd "$dir" || exit 1
"$caseforge" guide.scn case.pcf > caseforge.log 2>&1 || { cat caseforge.log; fail "caseforge failed"; }
grep -q '^Validation OK\.$' caseforge.log || { cat caseforge.log; fail "caseforge did not say Validation OK."; }
! grep -q '^Warning' caseforge.log || { grep '^Warning' caseforge.log; fail "caseforge warned about the guide's scene"; }
# The time-step line the guide quotes is the one caseforge prints after the
# verdict.
timing=$(grep -m1 '^    Time step (DeltaT) ' "$guide" | sed 's/^    //')
[ -n "$timing" ] || fail "the guide quotes no time-step line"
[ "$(grep -A1 '^Validation OK\.$' caseforge.log | tail -n 1)" = "$timing" ] ||
  { cat caseforge.log; fail "caseforge's time-step line is not the guide's [$timing]"; }
[ -f case.pcf ] || fail "no case file"
"$here/../support/run_mpi.sh" 3 300 ok trace -- "$solver" case.pcf > run.log 2>&1 ||
  { tail -n 5 run.log; fail "the solver run failed, see $dir/run.log"; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || fail "finish.win does not say Finish."
python3 "$here/user_guide_check.py" . guide.scn || fail "the result files differ from the guide"
echo "e2e_user_guide: ok"
