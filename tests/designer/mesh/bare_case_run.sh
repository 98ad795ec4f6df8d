#!/usr/bin/env bash
# bare_case_run.sh MODE DIR KIND BARE_CASE PROGRAM NP: the case builder's
# thread writes the bare project KIND into the fresh folder DIR, then NP
# processes run PROGRAM on it under run_mpi.sh (with the collective-call
# traces compared).
#   run    PROGRAM is the solver: finish.win must say "Finish.";
#   probe  PROGRAM is the solver's case probe (scenario builder_KIND): every
#          process must hold the values the scenario predicts.
set -u
mode=$1; dir=$2; kind=$3; writer=$4; program=$5; np=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
# 200 steps for the probe (its scenarios predict them), 50 for a run: the
# tiny grid runs in a second on an idle machine.
steps=200; [ "$mode" = run ] && steps=50
"$writer" "$dir/case.pcf" "$kind" "$steps" > write.log 2>&1 || { cat write.log; echo "bare_case_run: FAIL the builder refused the case" >&2; exit 1; }
if [ "$mode" = probe ]; then
  "$here/../../support/run_mpi.sh" "$np" 120 ok trace -- "$program" "builder_$kind" "$dir/case.pcf" > probe.log 2>&1
  status=$?
  grep -E "as predicted|MISMATCH|expected|traces" probe.log | sort | uniq | head -20
  [ $status -eq 0 ] || { echo "bare_case_run: FAIL the probe found differences, see $dir/probe.log" >&2; exit 1; }
  echo "bare_case_run: $kind read as predicted by $np processes"
  exit 0
fi
"$here/../../support/run_mpi.sh" "$np" 480 ok trace -- "$program" case.pcf > run.log 2>&1
status=$?
tail -n 2 run.log
[ $status -eq 0 ] || { echo "bare_case_run: FAIL the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "bare_case_run: FAIL finish.win does not say Finish." >&2; exit 1; }
echo "bare_case_run: $kind ran to Finish. on $((np - 1)) workers"
