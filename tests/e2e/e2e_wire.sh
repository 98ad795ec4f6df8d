#!/usr/bin/env bash
# e2e_wire.sh SHAPE DIR WORKERS CASEFORGE SOLVER: writes the small wire
# antenna SHAPE (wire_scene.py) into the fresh folder DIR, turns it into a
# case with caseforge ("Validation OK.") and runs the solver on it with
# WORKERS workers under run_mpi.sh (time limit, the collective-call traces
# compared), as a user would.  examples/models/wire.py reads the results
# afterwards.
set -u
shape=$1; dir=$2; workers=$3; caseforge=$4; solver=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_wire: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || fail "cannot make $dir"
python3 "$here/wire_scene.py" "$shape" wire.scn || fail "wire_scene.py $shape"
"$caseforge" wire.scn case.pcf > caseforge.log 2>&1 || { tail -n 5 caseforge.log; fail "caseforge refused the $shape scene"; }
grep -q '^Validation OK\.$' caseforge.log || { cat caseforge.log; fail "caseforge did not say Validation OK."; }
"$here/../support/run_mpi.sh" $((workers + 1)) "${E2E_TIME_LIMIT:-480}" ok trace -- "$solver" case.pcf > run.log 2>&1 ||
  { tail -n 5 run.log; fail "the solver run failed, see $dir/run.log"; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || fail "finish.win does not say Finish."
echo "e2e_wire: $shape on $workers worker(s)"
