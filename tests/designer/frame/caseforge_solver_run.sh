#!/usr/bin/env bash
# caseforge_solver_run.sh DIR SCENE CASEFORGE SOLVER NP: caseforge writes
# the case file of SCENE into the fresh folder DIR, then NP processes run the
# solver on it as users do (mpirun -n NP VEXO_Solver case.pcf, under
# run_mpi.sh with the collective-call traces compared); finish.win must say
# "Finish.".
set -u
dir=$1; scene=$2; caseforge=$3; solver=$4; np=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$caseforge" "$scene" "$dir/case.pcf" > build.log 2>&1
status=$?
[ $status -eq 0 ] && [ -s case.pcf ] || { cat build.log; echo "caseforge_solver_run: FAIL caseforge ended with $status" >&2; exit 1; }
"$here/../../support/run_mpi.sh" "$np" 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 2 run.log
[ $status -eq 0 ] || { echo "caseforge_solver_run: FAIL the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "caseforge_solver_run: FAIL finish.win does not say Finish." >&2; exit 1; }
echo "caseforge_solver_run: ran to Finish. on $((np - 1)) workers"
