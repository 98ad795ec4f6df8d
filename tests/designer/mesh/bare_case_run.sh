#!/usr/bin/env bash
# bare_case_run.sh DIR KIND BARE_CASE SOLVER: the case builder's thread
# writes the bare project KIND into the fresh folder DIR, the solver runs it
# on two workers under run_mpi.sh (with the collective-call traces
# compared), and finish.win must say "Finish.".
set -u
dir=$1; kind=$2; writer=$3; solver=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" "$dir/case.pcf" "$kind" 200 > write.log 2>&1 || { cat write.log; echo "bare_case_run: FAIL the builder refused the case" >&2; exit 1; }
"$here/../../support/run_mpi.sh" 3 240 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 2 run.log
[ $status -eq 0 ] || { echo "bare_case_run: FAIL the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "bare_case_run: FAIL finish.win does not say Finish." >&2; exit 1; }
echo "bare_case_run: $kind ran to Finish. on 2 workers"
