#!/usr/bin/env bash
# e2e_models.sh MODEL DIR WORKERS CASEFORGE SOLVER POINT_SIGNAL [TOLERANCE]:
# runs the example model script examples/models/MODEL.sh (scene ->
# caseforge -> solver -> figures read through the output index) in DIR on
# WORKERS workers; the solver jobs go through run_mpi.sh, which limits
# their time and compares the collective-call traces.  The script runs with
# its own default bounds, so a script and its test cannot drift apart;
# TOLERANCE, when given, goes to the script as its TOLERANCE (only the
# disabled stricter brick-cavity test passes one).
set -u
model=$1; dir=$2; workers=$3
here=$(cd "$(dirname "$0")" && pwd)
export CASEFORGE=$4 SOLVER=$5 POINT_SIGNAL=$6 WORKERS=$workers MODEL_RUN_MPI=$here/../support/run_mpi.sh
[ $# -ge 7 ] && export TOLERANCE=$7
rm -rf "$dir"
"$here/../../examples/models/$model.sh" "$dir"
status=$?
[ $status -eq 0 ] && echo "e2e_models: $model ok on $workers worker(s)" || echo "e2e_models: FAIL $model on $workers worker(s)"
exit $status
