#!/usr/bin/env bash
# e2e_nonfinite_results.sh DIR WORKERS CASEFORGE SOLVER SCENE STEPS
# caseforge writes the case of SCENE, run for STEPS steps, into the fresh
# folder DIR ("Validation OK."), and the solver runs it on WORKERS workers.
# The scene's fields grow without bound but stay below the solver's
# divergence watch, while its Poynting box's power overflows: the job must
# end with a non-zero status within the time limit (run_mpi.sh compares the
# traces), name each power file of the box once as holding values that are
# not finite, say that its results are incomplete (and the summary too),
# and never say "Simulation completed".
set -u
dir=$1; workers=$2; caseforge=$3; solver=$4; scene=$5; steps=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "e2e_nonfinite_results: FAIL $*" >&2; exit 1; }
"$caseforge" "$scene" "$dir/case.pcf" "$steps" > caseforge.log 2>&1 || { cat caseforge.log; fail "caseforge failed"; }
grep -q '^Validation OK\.$' caseforge.log || { cat caseforge.log; fail "caseforge did not say Validation OK."; }
"$here/../support/run_mpi.sh" $((workers + 1)) 120 fail trace -- "$solver" case.pcf > run.log 2>&1 ||
  fail "the job did not end with a non-zero status in time, or the traces differ (see $dir/run.log)"
grep -q "diverged" run.log && fail "the fields reached the divergence watch: no results were written (see $dir/run.log)"
named="^VEXO Solver result file $dir/Output/PoyntingVector_Time/PoyntingOut_Time_Aper_[xyz](min|max)0\\.dat holds values that are not finite numbers \\(NaN or infinity\\): its results are not valid$"
count=$(grep -Ec "$named" run.log)
[ "$count" -ge 1 ] || fail "no power file of the box is named (see $dir/run.log)"
[ "$(grep -E "$named" run.log | sort | uniq -d | wc -l)" = 0 ] || fail "a file is named twice (see $dir/run.log)"
grep -Eq "^The results of this job are incomplete: $count result files? holds? values that are not finite numbers:$" run.log ||
  fail "the job does not say that its $count named files are incomplete"
grep -Eq "^  $dir/Output/PoyntingVector_Time/PoyntingOut_Time_Aper_[xyz](min|max)0\\.dat$" VEXOSummary.txt ||
  fail "the summary does not name the power files"
grep -q "Simulation completed" run.log && fail "the job says Simulation completed"
echo "e2e_nonfinite_results: $count power files named on $workers worker(s)"
