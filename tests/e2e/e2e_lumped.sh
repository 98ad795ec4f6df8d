#!/usr/bin/env bash
# e2e_lumped.sh DIR WORKERS LUMPED_CASE SOLVER KIND [lumped_case options...]
# Writes a lumped_case case of KIND into the fresh folder DIR and runs the
# solver on it with WORKERS workers under run_mpi.sh (time limit, the
# collective-call traces compared), as a user would.  E2E_TIME_LIMIT (in
# seconds, default 480) bounds the run.  lumped_check.py
# reads the results afterwards.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; kind=$5; shift 5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf "$kind" "$@" || { echo "e2e_lumped: lumped_case failed" >&2; exit 1; }
steps=$(awk '$1 == "steps" { print $2 }' case.pcf.info)
"$here/../support/run_mpi.sh" $((workers + 1)) "${E2E_TIME_LIMIT:-480}" ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_lumped: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_lumped: finish.win does not say Finish." >&2; exit 1; }
echo "e2e_lumped: $kind, $steps steps on $workers worker(s)"
