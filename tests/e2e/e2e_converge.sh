#!/usr/bin/env bash
# e2e_converge.sh DIR WORKERS CAVITY_CASE SOLVER [cavity_case options...]
# Writes an example case with convergence on (the options must include
# --convergence T) into the fresh folder DIR, runs the solver on it with
# WORKERS workers and no step count, as a user would, under run_mpi.sh
# (timeout, collective-call traces), and lets convergence_predict.py check
# from the written excitation and point-monitor files that the run stopped
# at the step the convergence rules give.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_converge: cavity_case failed" >&2; exit 1; }
grep -q '^convergence ' case.info || { echo "e2e_converge: the case has no convergence threshold" >&2; exit 1; }
"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_converge: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_converge: finish.win does not say Finish." >&2; exit 1; }
python3 "$here/convergence_predict.py" . || exit 1
echo "e2e_converge: as predicted on $workers worker(s)"
