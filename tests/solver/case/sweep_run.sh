#!/usr/bin/env bash
# sweep_run.sh <mode> <sweep_case> <tool> <dir> <workers>
#   lists   <tool> is sweep_probe: the sweep case is read (its configuration
#           lists walked parse-only; the second one holds a record of every
#           kind a list passes over) and every process's dump must equal the
#           dump of the plain case with the monitor and the surface at place
#           0; then configurations 1, 2 and 0 are replayed in that order and
#           each dump must equal the plain case of that place.
#   results <tool> is VEXO_Solver: the sweep case and the three plain cases
#           run; every result file of configuration k (point monitor,
#           current on surface, voltage output, excitation) must equal the plain case k's within 1e-6 of
#           the file's peak; a case with the sweep marker and no block runs
#           as the plain case 0.
#   refuse  <tool> is VEXO_Solver: each damaged sweep case must stop on
#           every process with a non-zero status in time and the refusal
#           line naming the record and its offset.
# Every job runs under run_mpi.sh (time limit, collective-call traces).
# Prints "sweep_run: FAIL ..." for every fault and "sweep_run: <mode> ok".
set -u
mode=$1; writer=$(realpath "$2"); tool=$(realpath "$3"); dir=$4; workers=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/sweep_jobs.sh"
sweep_jobs_init sweep_run "$dir" $workers "$tool"

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_case $* did not write"; }

if [ "$mode" = lists ]; then
  write sweep every-kind
  for k in 0 1 2; do write plain$k plain $k; done
  "$run_mpi" $np 60 ok trace -- "$tool" sweep.pcf sweep 1 2 0 > sweep.log 2>&1 || fail "the sweep probe failed"
  for k in 0 1 2; do
    "$run_mpi" $np 60 ok trace -- "$tool" plain$k.pcf plain$k > plain$k.log 2>&1 || fail "the plain probe $k failed"
  done
  same() {  # same <dump> <reference>: equal but for the first line
    if ! diff <(tail -n +2 "$1") <(tail -n +2 "$2") > /dev/null; then
      fail "$1 differs from $2"
      diff <(tail -n +2 "$1") <(tail -n +2 "$2") | head -n 6
    fi
  }
  for r in $(seq 0 $workers); do
    same sweep_read_$r.txt plain0_read_$r.txt
    for k in 1 2 0; do same sweep_${k}_$r.txt plain${k}_read_$r.txt; done
  done
  grep -q "^sweep 1 configurations 3 region 2 2 2 7 7 7" sweep_read_1.txt || fail "the block's values: $(head -n 1 sweep_read_1.txt)"
  grep -q "^point probe" sweep_read_1.txt || fail "no point monitor in the dump"
  grep -q "^voltage vout [1-9]" sweep_read_1.txt || fail "no voltage output path in the dump"
  finish "lists ok"
fi

if [ "$mode" = results ]; then
  write_cases sweep plain
  for k in 0 1 2; do compare_indexed $k 0 -path '*/Output/*' -name '*_0_0*'; done
  [ $compared -ge 12 ] || fail "only $compared result files compared"
  # A sweep marker without a block runs the one configuration as a plain
  # case.
  write marker marker-only
  place marker
  run_case marker
  grep -q "parameter configuration" marker/run.log && fail "the marker-only case ran as a sweep"
  while read -r f; do
    python3 "$compare" "$f" "marker/${f#plain0/}" > /dev/null || fail "marker/${f#plain0/} differs from $f"
    compared=$((compared + 1))
  done < <(find plain0 -type f -path '*/Output/*' -name '*_0_0*')
  finish "results ok ($compared files)"
fi

if [ "$mode" = refuse ]; then
  refuse_table <<'TABLE'
damaged-marker damaged marker \(byte 127 instead of 255 at offset [0-9]+\) after the block's kind \(record 193, parameter-sweep block, at byte offset [0-9]+\)
unknown-code record code 77 cannot stand in a configuration's record list \(record 77, unknown record, at byte offset [0-9]+ in parameter configuration 2\)
long-name a parameter name of 1048576 bytes \(at most 256\) \(record 193, parameter-sweep block, at byte offset [0-9]+\)
negative-count the parameter count -1 is out of range \(0 to 4096\) \(record 193, parameter-sweep block, at byte offset [0-9]+\)
negative-frequencies the frequency count -3 is out of range .*record 142, current-on-surface output, at byte offset [0-9]+
unknown-output configuration 2 names current-on-surface output "nowhere", which the case does not hold \(record 142
truncated the file ends inside the configuration's record list \(record 193, parameter-sweep block, at byte offset [0-9]+ in parameter configuration 3\)
region-min the parameter region runs from cell -2147483648 to cell 7 along x, not within 0 to 10 .*\(record 193, parameter-sweep block
region-max the parameter region runs from cell 2 to cell 2147483647 along x, not within 0 to 10 .*\(record 193, parameter-sweep block
region-minus1 the parameter region runs from cell -1 to cell 7 along y, not within 0 to 10 .*\(record 193, parameter-sweep block
region-inverted the parameter region runs from cell 7 to cell 2 along z, not within 0 to 10 .*\(record 193, parameter-sweep block
region-outside the parameter region runs from cell 2 to cell 11 along x, not within 0 to 10 .*\(record 193, parameter-sweep block
resistor-unknown configuration 2 names resistor "nowhere", which the case does not hold \(record 145, lumped element \(resistor\), at byte offset [0-9]+
resistor-inverted the box of element "load" is inverted along z \(start node 5 above end node 4\) \(record 145, lumped element \(resistor\), at byte offset [0-9]+
TABLE
  # The workers name the region's refusal too, never the refusal marker
  # as a record code.
  grep -Eq "Worker 1: case file record 193 \(parameter-sweep block\) at byte offset [0-9]+ refused: the parameter region runs from cell -2147483648" region-min/run.log ||
    fail "region-min: the workers did not report the refusal"
  grep -q "record -2147483648" region-min/run.log && fail "region-min: the refusal marker printed as a record code"
  # The workers report the refusals of the block and the list too.
  grep -Eq "Worker 0: case file record 77 \(unknown record\) at byte offset [0-9]+ in parameter configuration 2 refused" unknown-code/run.log ||
    fail "unknown-code: the workers did not report the refusal"
  finish "refuse ok"
fi
echo "sweep_run: unknown mode $mode"
exit 2
