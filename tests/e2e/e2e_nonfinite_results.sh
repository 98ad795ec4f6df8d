#!/usr/bin/env bash
# e2e_nonfinite_results.sh DIR WORKERS LUMPED_CASE SOLVER WHAT
# Writes the divider case WHAT (lumped_case --bad) whose run gives result
# values that are not finite numbers into the fresh folder DIR and runs the
# solver on it: the job must end with a non-zero status within the time
# limit (run_mpi.sh compares the traces), name S_para.dat once as holding
# such values, say that its results are incomplete, and never say
# "Simulation completed".
set -u
dir=$1; workers=$2; writer=$3; solver=$4; what=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "e2e_nonfinite_results: FAIL $*" >&2; exit 1; }
"$writer" case.pcf divider --bad "$what" || fail "lumped_case failed"
"$here/../support/run_mpi.sh" $((workers + 1)) 120 fail trace -- "$solver" case.pcf > run.log 2>&1 ||
  fail "the job did not end with a non-zero status in time, or the traces differ (see $dir/run.log)"
named="^VEXO Solver result file $dir/Output/LumpedWavePort/S_para.dat holds values that are not finite numbers \\(NaN or infinity\\): its results are not valid$"
[ "$(grep -Ec "$named" run.log)" = 1 ] || fail "S_para.dat is not named once (see $dir/run.log)"
grep -Eq "^The results of this job are incomplete: [0-9]+ result files? holds? values that are not finite numbers:$" run.log ||
  fail "the job does not say that its results are incomplete"
grep -Eq "^  $dir/Output/LumpedWavePort/S_para.dat$" VEXOSummary.txt || fail "the summary does not name S_para.dat"
grep -q "Simulation completed" run.log && fail "the job says Simulation completed"
echo "e2e_nonfinite_results: $what named on $workers worker(s)"
