#!/usr/bin/env bash
# e2e_run.sh DIR WORKERS CAVITY_CASE SOLVER [cavity_case options...]
# Writes an example case into the fresh folder DIR, runs the solver on it
# with WORKERS workers (one more process for process 0) under run_mpi.sh,
# which also compares the collective-call traces, and checks that the point
# monitors' result file holds one record per step.  A run takes seconds on
# an idle machine; the time limit leaves room for a machine that runs the
# whole test suite at once.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_run: cavity_case failed" >&2; exit 1; }
steps=$(awk '$1 == "steps" { print $2 }' case.info)
floats=$(awk '$1 == "record_floats" { print $2 }' case.info)
# The workers share the machine's cores with each other and with other tests.
export OMP_NUM_THREADS=${E2E_THREADS:-1}
# Waiting processes give their CPU up instead of polling: process 0 always
# runs on CPU 0, and a worker may be pinned there too.
export OMPI_MCA_mpi_yield_when_idle=1
# Workers are pinned to NUMA nodes when no host runs more of them than it
# has nodes (a lone worker on a one-node machine, say); a pinned worker runs
# one OpenMP thread per CPU of its node, whatever OMP_NUM_THREADS says, and
# on a busy machine every parallel region then waits for the busiest of
# those CPUs.  A lone worker's CPU set is narrowed to one CPU (not CPU 0 when
# there is another), which gives it one thread.
launch=()
if [ "$workers" -eq 1 ] && command -v taskset > /dev/null; then
  launch=(taskset -c $(( $(nproc) > 1 ? 1 : 0 )))
fi
"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "${launch[@]}" "$solver" case.pcf -s "$steps" > run.log 2>&1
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
