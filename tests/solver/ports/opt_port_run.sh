#!/usr/bin/env bash
# opt_port_run.sh <mode> <opt_port_case> <VEXO_Solver> <dir> <workers> <scene>
#   results  the sweep case of the scene and its three plain cases run; every
#            port result file of configuration k (the voltage and current
#            samples, and configuration k's records of S_para.dat) must equal
#            the plain case k's within 1e-6 of the file's peak.
#   refuse   each refusal of the scene's table must stop the job on every
#            process with a non-zero status in time, with the line naming the
#            port.
# Every job runs under run_mpi.sh (time limit, collective-call traces).
# Prints "opt_port_run: FAIL ..." for every fault and "opt_port_run: <mode> ok".
set -u
mode=$1; writer=$(realpath "$2"); tool=$(realpath "$3"); dir=$4; workers=$5; scene=$6
here=$(cd "$(dirname "$0")" && pwd)
run_mpi="$here/../../support/run_mpi.sh"
compare="$here/../case/sweep_compare.py"
np=$((workers + 1))
faults=0
fail() { echo "opt_port_run: FAIL $*"; faults=$((faults + 1)); }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export OMP_NUM_THREADS=1

write() { "$writer" "$1.pcf" $scene "${@:2}" --workers $workers || fail "opt_port_case $scene $* did not write"; }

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
      swept=$(echo "$f" | sed -E "s#^plain$k/#sweep/#; s#_0_([0-9])([._])#_${k}_\\1\\2#")
      [ -f "$swept" ] || { fail "no $swept beside $f"; continue; }
      python3 "$compare" "$f" "$swept" || fail "$swept differs from $f"
      compared=$((compared + 1))
    done < <(find plain$k -type f -path '*/Output/*' -name '*_0_[0-9][._]*')
    # S_para.dat (and S_para_opt.dat) holds the records of one
    # configuration after another: the sweep's k-th part against the plain
    # case's file.
    while read -r f; do
      swept="sweep/${f#plain$k/}"
      [ -f "$swept" ] || { fail "no $swept beside $f"; continue; }
      size=$(stat -c %s "$f")
      [ "$(stat -c %s "$swept")" -eq $((3 * size)) ] || { fail "$swept is not three times $f ($size bytes)"; continue; }
      dd if="$swept" of="$swept.$k" bs="$size" skip=$k count=1 status=none
      python3 "$compare" "$f" "$swept.$k" || fail "configuration $k of $swept differs from $f"
      compared=$((compared + 1))
    done < <(find plain$k -type f -path '*/Output/*' -name 'S_para*.dat')
  done
  [ $compared -ge 6 ] || fail "only $compared result files compared"
  grep -q "Simulating 3 of 3 parameter configuration" sweep/run.log || fail "the sweep did not run its three configurations"
  [ $faults -eq 0 ] && echo "opt_port_run: results ok ($compared files)"
  exit $((faults > 0))
fi

if [ "$mode" = refuse ]; then
  while read -r damage expected; do
    [ "${damage%%-*}" = "$scene" ] || continue
    write $damage $damage
    mkdir -p $damage && mv $damage.pcf $damage/case.pcf
    (cd $damage && "$run_mpi" $np 60 fail trace -- "$tool" case.pcf > run.log 2>&1 < /dev/null)
    [ $? -eq 0 ] || { fail "$damage: the job did not stop with a non-zero status in time, or the traces differ"; continue; }
    grep -Eq -- "$expected" $damage/run.log || { fail "$damage: no line /$expected/"; grep -E "Case file|refused" $damage/run.log | head -n 3; continue; }
    grep -q "Simulation completed" $damage/run.log && { fail "$damage: a result claims success"; continue; }
    echo "ok  $damage: $(grep -E -- "$expected" $damage/run.log | head -n 1)"
  done <<'TABLE'
lumped-passive the configuration makes the lumped port "feed" passive; a port driven in the case stays driven .*\(record 177, 
lumped-driven the configuration makes the lumped port "load" driven; .*\(record 177, 
lumped-unknown the configuration renews the lumped port "elsewhere", which the case does not have \(record 177, 
scan-group the configuration moves the port "load" from excitation group 1 to group 0; the groups cannot change between configurations \(record 177, 
lumped-nopoints Invalid current in port "load": its current loop has no points \(record 177, 
wave-passive the configuration makes the wave port "w1" passive; .*\(record 178, 
wave-driven the configuration makes the wave port "w2" driven; .*\(record 178, 
wave-kind the configuration drives by a current the voltage source of the wave port "w1" \(record 178, 
wave-four the configuration asks for four probes instead of the voltage and current outputs of the wave port "w1" \(record 178, 
current-kind the configuration drives by a voltage the current source of the wave port "w1" \(record 178, 
wave-point The source w1 is invalid, program exit: its voltage path has no length \(record 178, 
TABLE
  [ $faults -eq 0 ] && echo "opt_port_run: refuse ok"
  exit $((faults > 0))
fi
echo "opt_port_run: unknown mode $mode"
exit 2
