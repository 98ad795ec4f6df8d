#!/usr/bin/env bash
# e2e_wave_refused.sh DIR WORKERS WAVE_CASE SOLVER KIND WHAT
# Writes the wave_case case KIND with the fault WHAT (--bad) into the fresh
# folder DIR and runs the solver on it: every process must stop with a
# non-zero status within the time limit (run_mpi.sh compares the traces
# over the calls every process reached), and no port result may be left
# claiming a finished run.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; kind=$5; what=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf "$kind" --bad "$what" || { echo "e2e_wave_refused: wave_case failed" >&2; exit 1; }
"$here/../support/run_mpi.sh" $((workers + 1)) 120 fail trace -- "$solver" case.pcf > run.log 2>&1
status=$?
grep -E "Case file|Invalid current|is invalid|too close" run.log | head -n 3
[ $status -eq 0 ] || { echo "e2e_wave_refused: the job did not stop as a failure, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] && { echo "e2e_wave_refused: finish.win says Finish." >&2; exit 1; }
[ -e Output/LumpedWavePort/S_para.dat ] && { echo "e2e_wave_refused: S_para.dat was written" >&2; exit 1; }
echo "e2e_wave_refused: $what refused on $workers worker(s)"
