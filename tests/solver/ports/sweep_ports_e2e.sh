#!/usr/bin/env bash
# sweep_ports_e2e.sh MODE WRITER SOLVER DIR WORKERS [groups-]
#   results  the swept case and the three plain cases of sweep_ports_case
#            on WORKERS workers; every port result file of plain case K
#            (port outputs, port excitations, and its S-parameter file,
#            which the swept job writes once per configuration, one after
#            the other) must agree with the swept case's file of
#            configuration K within 1e-6 of its peak
#   refuse   each refused port record must stop every process with a
#            non-zero status in time, the refusal naming the record and the
#            port
# Every job runs under run_mpi.sh (time limit, collective-call traces).
# Prints "sweep_ports_e2e: FAIL ..." for every fault and
# "sweep_ports_e2e: <mode> ok".
set -u
mode=$1; writer=$(realpath "$2"); tool=$(realpath "$3"); dir=$4; workers=$5
set=${6:-}  # "groups-": two driven ports in two excitation groups; "boxed-": terminated ports
here=$(cd "$(dirname "$0")" && pwd)
run_mpi="$here/../../support/run_mpi.sh"
compare="$here/../case/sweep_compare.py"
np=$((workers + 1))
faults=0
fail() { echo "sweep_ports_e2e: FAIL $*"; faults=$((faults + 1)); }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export OMP_NUM_THREADS=1

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_ports_case $* did not write"; }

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
    done < <(find plain$k -type f \( -path '*Port_Output/Port_Output_*' -o -path '*Excitation/port_excitation_*' \) -name '*_0_[0-9]*')
    # The S-parameters (and a port scan's matrix): one block per
    # configuration in the swept job's file.
    for s in plain$k/Output/Port_Output/Port_S_Para_Output.dat plain$k/Output/Optimization/S_para_opt.dat; do
      [ -f "$s" ] || { [ -n "$set" ] || [[ "$s" == *Optimization* ]] || fail "no $s"; continue; }
      size=$(stat -c %s "$s")
      swept=sweep/${s#plain$k/}
      [ "$(stat -c %s $swept 2>/dev/null)" = "$((3 * size))" ] || { fail "$swept does not hold three blocks of $size bytes"; continue; }
      block=block_${k}_$(basename "$s")
      dd if=$swept of=$block bs=$size skip=$k count=1 2> /dev/null
      python3 "$compare" "$s" $block || fail "block $k of $swept differs from $s"
      compared=$((compared + 1))
    done
  done
  [ $compared -ge 9 ] || fail "only $compared result files compared"
  [ $faults -eq 0 ] && echo "sweep_ports_e2e: results ok ($compared files)"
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
unknown-port the configuration renews the waveguide port "nosuch", which the case does not have \(record 115, [a-z -]+, at byte offset [0-9]+\)
unknown-output the configuration renews the output port "nosuch", which the case does not have \(record 131, [a-z -]+, at byte offset [0-9]+\)
driven-output the configuration measures the driven port "p1" as a passive output port; every port stays driven or passive as the case has it \(record 131
output-driven the configuration drives the passive output port "p2"; every port stays driven or passive as the case has it \(record 115
tabulated the configuration renews the tabulated port "p1"; only a port whose mode the solver computes \(a rectangular or circular guide\) may change between configurations \(record 115
shape the guide shape of port "p1" is 3.*\(record 115
modes the configuration gives the output port "p2" 2 modes, the case 1; the mode count stays \(record 131
terminator the configuration ends the waveguide port "p1" in a PML terminator box, which the case does not \(record 115
group the configuration gives the waveguide port "p1" the excitation group 5, which the case does not have \(record 115
TABLE
  [ $faults -eq 0 ] && echo "sweep_ports_e2e: refuse ok"
  exit $((faults > 0))
fi
echo "sweep_ports_e2e: unknown mode $mode"
exit 2
