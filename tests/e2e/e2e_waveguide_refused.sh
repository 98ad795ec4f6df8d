#!/usr/bin/env bash
# e2e_waveguide_refused.sh DIR WORKERS WAVEGUIDE_CASE SOLVER WHAT
# Writes the waveguide S-parameter case with the faulty output port WHAT
# (waveguide_case refuse-WHAT) into the fresh folder DIR and runs the solver
# on it: every process must stop with a non-zero status within the time
# limit (run_mpi.sh compares the traces over the calls every process
# reached), and no port result may be written.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; what=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf "refuse-$what" || { echo "e2e_waveguide_refused: waveguide_case failed" >&2; exit 1; }
"$here/../support/run_mpi.sh" $((workers + 1)) 120 fail trace -- "$solver" case.pcf > run.log 2>&1
status=$?
grep -E "Case file" run.log | head -n 3
[ $status -eq 0 ] || { echo "e2e_waveguide_refused: the job did not stop as a failure, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] && { echo "e2e_waveguide_refused: finish.win says Finish." >&2; exit 1; }
[ -e Output/Port_Output/Port_S_Para_Output.dat ] && { echo "e2e_waveguide_refused: Port_S_Para_Output.dat was written" >&2; exit 1; }
echo "e2e_waveguide_refused: $what refused on $workers worker(s)"
