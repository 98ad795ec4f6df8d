#!/usr/bin/env bash
# sweep_run.sh <mode> <sweep_case> <tool> <dir> <workers>
#   lists   <tool> is sweep_probe: the sweep case is read (its configuration
#           lists walked parse-only) and every process's dump must equal the
#           dump of the plain case with the monitor and the surface at place
#           0; then configurations 1, 2 and 0 are replayed in that order and
#           each dump must equal the plain case of that place.
#   results <tool> is VEXO_Solver: the sweep case and the three plain cases
#           run; every result file of configuration k (point monitor,
#           current on surface) must equal the plain case k's within 1e-6 of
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
run_mpi="$here/../../support/run_mpi.sh"
np=$((workers + 1))
faults=0
fail() { echo "sweep_run: FAIL $*"; faults=$((faults + 1)); }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export OMP_NUM_THREADS=1

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_case $* did not write"; }

if [ "$mode" = lists ]; then
  write sweep sweep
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
  [ $faults -eq 0 ] && echo "sweep_run: lists ok"
  exit $((faults > 0))
fi

if [ "$mode" = results ]; then
  write sweep sweep
  for k in 0 1 2; do write plain$k plain $k; done
  for c in sweep plain0 plain1 plain2; do
    mkdir -p $c && mv $c.pcf $c/case.pcf
    (cd $c && "$run_mpi" $np 300 ok trace -- "$tool" case.pcf > run.log 2>&1) || { fail "$c did not run"; tail -n 5 $c/run.log; }
  done
  compared=0
  for k in 0 1 2; do
    while read -r f; do
      swept=$(echo "$f" | sed -E "s#^plain$k/#sweep/#; s#_0_0([._])#_${k}_0\\1#")
      [ -f "$swept" ] || { fail "no $swept beside $f"; continue; }
      python3 "$here/sweep_compare.py" "$f" "$swept" || fail "$swept differs from $f"
      compared=$((compared + 1))
    done < <(find plain$k -type f \( -path '*Field_at_Point*' -o -path '*CurrentOnSurface*' \) -name '*_0_0*')
  done
  [ $compared -ge 6 ] || fail "only $compared result files compared"
  # A sweep marker without a block runs the one configuration as a plain
  # case.
  write marker marker-only
  mkdir -p marker && mv marker.pcf marker/case.pcf
  (cd marker && "$run_mpi" $np 300 ok trace -- "$tool" case.pcf > run.log 2>&1) || { fail "marker did not run"; tail -n 5 marker/run.log; }
  grep -q "parameter configuration" marker/run.log && fail "the marker-only case ran as a sweep"
  while read -r f; do
    python3 "$here/sweep_compare.py" "$f" "marker/${f#plain0/}" > /dev/null || fail "marker/${f#plain0/} differs from $f"
    compared=$((compared + 1))
  done < <(find plain0 -type f \( -path '*Field_at_Point*' -o -path '*CurrentOnSurface*' \) -name '*_0_0*')
  [ $faults -eq 0 ] && echo "sweep_run: results ok ($compared files)"
  exit $((faults > 0))
fi

if [ "$mode" = refuse ]; then
  while read -r damage expected; do
    write $damage $damage
    mkdir -p $damage && mv $damage.pcf $damage/case.pcf
    (cd $damage && "$run_mpi" $np 60 fail trace -- "$tool" case.pcf > run.log 2>&1 < /dev/null)
    [ $? -eq 0 ] || { fail "$damage: the job did not stop with a non-zero status in time, or the traces differ"; continue; }
    grep -Eq -- "$expected" $damage/run.log || { fail "$damage: no line /$expected/"; grep -E "Case file|refused" $damage/run.log | head -n 3; continue; }
    grep -q "Simulation completed" $damage/run.log && { fail "$damage: a result claims success"; continue; }
    echo "ok  $damage: $(grep -E -- "$expected" $damage/run.log | head -n 1)"
  done <<'TABLE'
damaged-marker damaged marker \(byte 127 instead of 255 at offset [0-9]+\) after the block's kind \(record 193, parameter-sweep block, at byte offset [0-9]+\)
unknown-code record code 77 cannot stand in a configuration's record list \(record 77, unknown record, at byte offset [0-9]+ in parameter configuration 2\)
long-name a parameter name of 1048576 bytes \(at most 256\) \(record 193, parameter-sweep block, at byte offset [0-9]+\)
negative-count the parameter count -1 is out of range \(0 to 4096\) \(record 193, parameter-sweep block, at byte offset [0-9]+\)
negative-frequencies the frequency count -3 is out of range .*record 142, current-on-surface output, at byte offset [0-9]+
unknown-output configuration 2 names current-on-surface output "nowhere", which the case does not hold \(record 142
truncated the file ends inside the configuration's record list \(record 193, parameter-sweep block, at byte offset [0-9]+ in parameter configuration 3\)
TABLE
  # The workers report the refusals of the block and the list too.
  grep -Eq "Worker 0: case file record 77 \(unknown record\) at byte offset [0-9]+ in parameter configuration 2 refused" unknown-code/run.log ||
    fail "unknown-code: the workers did not report the refusal"
  [ $faults -eq 0 ] && echo "sweep_run: refuse ok"
  exit $((faults > 0))
fi
echo "sweep_run: unknown mode $mode"
exit 2
