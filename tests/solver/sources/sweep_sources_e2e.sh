#!/usr/bin/env bash
# sweep_sources_e2e.sh MODE WRITER SOLVER DIR WORKERS
#   results  the swept case and the three plain cases of sweep_sources_case
#            on WORKERS workers; every result file of plain case K (point
#            monitor, current probe, source reports) must agree with the
#            swept case's file of configuration K within 1e-6 of its peak
#   refuse   each refused configuration record must stop every process with
#            a non-zero status in time, the refusal naming the record
# Every job runs under run_mpi.sh (time limit, collective-call traces).
# Prints "sweep_sources_e2e: FAIL ..." for every fault and
# "sweep_sources_e2e: <mode> ok".
set -u
mode=$1; writer=$(realpath "$2"); tool=$(realpath "$3"); dir=$4; workers=$5
set=${6:-}  # "groups-": the cases in two excitation groups
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/sweep_jobs.sh"
sweep_jobs_init sweep_sources_e2e "$dir" $workers "$tool"

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_sources_case $* did not write"; }

if [ "$mode" = results ]; then
  write_cases ${set}sweep ${set}plain
  for k in 0 1 2; do
    compare_indexed $k '[0-9]+' \( -path '*Field_at_Point*' -o -path '*Current/*' -o -path '*Excitation*' \) -name '*_0_[0-9]*'
  done
  [ $compared -ge 12 ] || fail "only $compared result files compared"
  finish "results ok ($compared files)"
fi

if [ "$mode" = refuse ]; then
  refuse_table <<'TABLE'
unknown-source the configuration renews the voltage source "elsewhere", which the case does not have \(record 113, voltage excitation, at byte offset [0-9]+\)
unknown-probe the configuration renews the current output "elsewhere", which the case does not have \(record 130, current output, at byte offset [0-9]+\)
unknown-group the configuration gives the voltage source "v" the excitation group 7, which the case does not have \(record 113, voltage excitation, at byte offset [0-9]+\)
table-size the sample table of sheet "sheet" has 2 x 2 positions but 3 samples \(record 117, planar excitation, at byte offset [0-9]+\)
TABLE
  finish "refuse ok"
fi
echo "sweep_sources_e2e: unknown mode $mode"
exit 2
