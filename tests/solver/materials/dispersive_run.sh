#!/usr/bin/env bash
# dispersive_run.sh DIR WORKERS SLAB_TOOL SOLVER MODEL [case options...]
# Writes the slab case of dispersive_slab (MODEL, options passed on) into
# the fresh folder DIR and runs the solver on it with WORKERS workers (one
# more process for process 0) under run_mpi.sh, which compares the
# collective-call traces; the run must end with "Finish.".
set -u
dir=$1; workers=$2; tool=$3; solver=$4; model=$5; shift 5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$tool" case case.pcf "$model" "$@" || { echo "dispersive_run: the case writer failed" >&2; exit 1; }
"$here/../../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "dispersive_run: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "dispersive_run: finish.win does not say Finish." >&2; exit 1; }
echo "dispersive_run: $model on $workers worker(s) done"
