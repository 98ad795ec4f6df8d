#!/usr/bin/env bash
# e2e_run.sh DIR WORKERS CAVITY_CASE SOLVER [cavity_case options...]
# Writes an example case into the fresh folder DIR, runs the solver on it
# with WORKERS workers (one more process for process 0) under run_mpi.sh,
# which also compares the collective-call traces, and checks that the point
# monitors' result file holds one record per step.  The solver is launched
# as a user would: no thread count, wait policy or binding is set here (the
# workers share the host's CPUs between them).  A run takes seconds on
# an idle machine; the time limit leaves room for a machine that runs the
# whole test suite at once.  E2E_SOLVER_ARGS, when set, holds more options
# for the solver (split at spaces); E2E_RUN_LIMIT, when set, the time limit
# in seconds (default 480).
set -u
dir=$1; workers=$2; writer=$3; solver=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_run: cavity_case failed" >&2; exit 1; }
steps=$(awk '$1 == "steps" { print $2 }' case.info)
floats=$(awk '$1 == "record_floats" { print $2 }' case.info)
"$here/../support/run_mpi.sh" $((workers + 1)) "${E2E_RUN_LIMIT:-480}" ok trace -- "$solver" case.pcf -s "$steps" ${E2E_SOLVER_ARGS:-} > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_run: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_run: finish.win does not say Finish." >&2; exit 1; }
file=Output/Field_at_Point/field_at_point_0_0.dat
size=$(stat -c %s "$file" 2>/dev/null || echo missing)
want=$((steps * floats * 4))
if [ "$size" != "$want" ]; then
  echo "e2e_run: $dir/$file holds $size bytes, not $want ($steps steps of $floats values)" >&2
  exit 1
fi
echo "e2e_run: $steps steps on $workers worker(s), $file complete"
