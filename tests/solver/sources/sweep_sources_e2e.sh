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
run_mpi="$here/../../support/run_mpi.sh"
compare="$here/../case/sweep_compare.py"
np=$((workers + 1))
faults=0
fail() { echo "sweep_sources_e2e: FAIL $*"; faults=$((faults + 1)); }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export OMP_NUM_THREADS=1

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_sources_case $* did not write"; }

if [ "$mode" = results ]; then
  write sweep ${set}sweep
  for k in 0 1 2; do write plain$k ${set}plain $k; done
  for c in sweep plain0 plain1 plain2; do
    mkdir -p $c && mv $c.pcf $c/case.pcf
    (cd $c && "$run_mpi" $np 300 ok trace -- "$tool" case.pcf > run.log 2>&1) || { fail "$c did not run"; tail -n 5 $c/run.log; }
  done
  compared=0
  for k in 0 1 2; do
    while read -r f; do
      swept=$(echo "$f" | sed -E "s#^plain$k/#sweep/#; s#_0_([0-9]+)([._])#_${k}_\\1\\2#")
      [ -f "$swept" ] || { fail "no $swept beside $f"; continue; }
      python3 "$compare" "$f" "$swept" || fail "$swept differs from $f"
      compared=$((compared + 1))
    done < <(find plain$k -type f \( -path '*Field_at_Point*' -o -path '*Current/*' -o -path '*Excitation*' \) -name '*_0_[0-9]*')
  done
  [ $compared -ge 12 ] || fail "only $compared result files compared"
  [ $faults -eq 0 ] && echo "sweep_sources_e2e: results ok ($compared files)"
  exit $((faults > 0))
fi

if [ "$mode" = refuse ]; then
  while read -r refusal expected; do
    write $refusal $refusal
    mkdir -p $refusal && mv $refusal.pcf $refusal/case.pcf
    (cd $refusal && "$run_mpi" $np 60 fail trace -- "$tool" case.pcf > run.log 2>&1 < /dev/null)
    [ $? -eq 0 ] || { fail "$refusal: the job did not stop with a non-zero status in time, or the traces differ"; continue; }
    grep -Eq -- "$expected" $refusal/run.log || { fail "$refusal: no line /$expected/"; grep -E "Case file" $refusal/run.log | head -n 3; continue; }
    grep -q "Simulation completed" $refusal/run.log && { fail "$refusal: a result claims success"; continue; }
    echo "ok  $refusal: $(grep -E -- "$expected" $refusal/run.log | head -n 1)"
  done <<'TABLE'
unknown-source the configuration renews the voltage source "elsewhere", which the case does not have \(record 113, voltage excitation, at byte offset [0-9]+\)
unknown-probe the configuration renews the current output "elsewhere", which the case does not have \(record 130, current output, at byte offset [0-9]+\)
unknown-group the configuration gives the voltage source "v" the excitation group 7, which the case does not have \(record 113, voltage excitation, at byte offset [0-9]+\)
table-size the sample table of sheet "sheet" has 2 x 2 positions but 3 samples \(record 117, planar excitation, at byte offset [0-9]+\)
TABLE
  [ $faults -eq 0 ] && echo "sweep_sources_e2e: refuse ok"
  exit $((faults > 0))
fi
echo "sweep_sources_e2e: unknown mode $mode"
exit 2
