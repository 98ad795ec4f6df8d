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
source "$here/../../support/sweep_jobs.sh"
sweep_jobs_init opt_port_run "$dir" $workers "$tool"

write() { "$writer" "$1.pcf" $scene "${@:2}" --workers $workers || fail "opt_port_case $scene $* did not write"; }

if [ "$mode" = results ]; then
  write_cases sweep plain
  for k in 0 1 2; do
    compare_indexed $k '[0-9]' -path '*/Output/*' -name '*_0_[0-9][._]*'
    # S_para.dat (and S_para_opt.dat) holds the records of one
    # configuration after another: the sweep's k-th part against the plain
    # case's file.
    while read -r f; do compare_part $k "$f"; done < <(find plain$k -type f -path '*/Output/*' -name 'S_para*.dat')
  done
  [ $compared -ge 6 ] || fail "only $compared result files compared"
  grep -q "Simulating 3 of 3 parameter configuration" sweep/run.log || fail "the sweep did not run its three configurations"
  finish "results ok ($compared files)"
fi

if [ "$mode" = refuse ]; then
  refuse_table $scene <<'TABLE'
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
  finish "refuse ok"
fi
echo "opt_port_run: unknown mode $mode"
exit 2
