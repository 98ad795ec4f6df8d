#!/usr/bin/env bash
# e2e_pbc_refused.sh DIR WORKERS PLANEWAVE_CASE SOLVER [planewave_case options...]
# Writes a periodic case the solver must refuse into the fresh folder DIR
# and runs the solver on it: every process must stop with a non-zero status
# within the time limit (run_mpi.sh compares the traces over the calls
# every process reached), and no end marker may claim a finished run.  The
# test's pass pattern checks the message.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" > /dev/null || { echo "e2e_pbc_refused: planewave_case failed" >&2; exit 1; }
"$here/../support/run_mpi.sh" $((workers + 1)) 120 fail trace -- "$solver" case.pcf > run.log 2>&1
status=$?
grep -E "Case file|PBC planewave" run.log | head -n 2
[ $status -eq 0 ] || { echo "e2e_pbc_refused: the job did not stop as a failure, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] && { echo "e2e_pbc_refused: finish.win says Finish." >&2; exit 1; }
echo "e2e_pbc_refused: refused on $workers worker(s)"
