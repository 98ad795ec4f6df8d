#!/usr/bin/env bash
# sweep_ports_e2e.sh MODE WRITER SOLVER DIR WORKERS [groups-]
#   results  the swept case and the three plain cases of sweep_ports_case
#            on WORKERS workers; every port result file of plain case K
#            (port outputs, port excitations, and its S-parameter file,
#            which the swept job writes once per configuration, one after
#            the other) must agree with the swept case's file of
#            configuration K within 1e-6 of its peak
#   refuse   each refused port or terminator record must stop every
#            process with a non-zero status in time, the refusal naming the
#            record and the port or terminator
# Every job runs under run_mpi.sh (time limit, collective-call traces).
# Prints "sweep_ports_e2e: FAIL ..." for every fault and
# "sweep_ports_e2e: <mode> ok".
set -u
mode=$1; writer=$(realpath "$2"); tool=$(realpath "$3"); dir=$4; workers=$5
# "groups-": two driven ports in two excitation groups; "boxed-": terminated
# ports; "terminator-": also two stand-alone terminators, one of them moving
set=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/sweep_jobs.sh"
sweep_jobs_init sweep_ports_e2e "$dir" $workers "$tool"

write() { "$writer" "$1.pcf" "${@:2}" --workers $workers || fail "sweep_ports_case $* did not write"; }

if [ "$mode" = results ]; then
  write_cases ${set}sweep ${set}plain
  for k in 0 1 2; do
    compare_indexed $k '[0-9]+' \( -path '*Port_Output/Port_Output_*' -o -path '*Excitation/port_excitation_*' \) -name '*_0_[0-9]*'
    # The S-parameters (and a port scan's matrix): one block per
    # configuration in the swept job's file.
    # The terminator's power: the far field's dissipated power.
    for s in plain$k/Output/Port_Output/Port_S_Para_Output.dat plain$k/Output/Optimization/S_para_opt.dat \
      plain$k/Output/FarField_Freq/farfield_Power_Dissipation.dat; do
      [ -f "$s" ] || { [ -n "$set" ] || [[ "$s" != *Port_Output* ]] || fail "no $s"; continue; }
      compare_part $k "$s"
    done
  done
  [ "$set" != terminator- ] || [ -f plain0/Output/FarField_Freq/farfield_Power_Dissipation.dat ] ||
    fail "the terminator's power was not written"
  [ $compared -ge 9 ] || fail "only $compared result files compared"
  finish "results ok ($compared files)"
fi

if [ "$mode" = refuse ]; then
  refuse_table <<'TABLE'
unknown-port the configuration renews the waveguide port "nosuch", which the case does not have \(record 115, [a-z -]+, at byte offset [0-9]+\)
unknown-output the configuration renews the output port "nosuch", which the case does not have \(record 131, [a-z -]+, at byte offset [0-9]+\)
driven-output the configuration measures the driven port "p1" as a passive output port; every port stays driven or passive as the case has it \(record 131
output-driven the configuration drives the passive output port "p2"; every port stays driven or passive as the case has it \(record 115
tabulated the configuration renews the tabulated port "p1"; only a port whose mode the solver computes \(a rectangular or circular guide\) may change between configurations \(record 115
shape the guide shape of port "p1" is 3.*\(record 115
modes the configuration gives the output port "p2" 2 modes, the case 1; the mode count stays \(record 131
terminator the configuration ends the waveguide port "p1" in a PML terminator box, which the case does not \(record 115
group the configuration gives the waveguide port "p1" the excitation group 5, which the case does not have \(record 115
terminator-unknown the configuration renews the terminator "nosuch", which the case does not have \(record 116, [A-Za-z -]+, at byte offset [0-9]+\)
terminator-portbox the configuration describes the PML terminator box of port "p1" as a terminator of its own; the port's record describes its box \(record 116
terminator-power-added the configuration asks for the power through the terminator "quiet", which the case does not \(record 116
terminator-power-taken the configuration takes the power box of the terminator "end" away \(record 116
terminator-twice the case has more than one terminator named "quiet"; a configuration cannot tell which one it renews \(record 116
terminator-plane the plane along x of terminator "end" .*44.*\(record 116
TABLE
  finish "refuse ok"
fi
echo "sweep_ports_e2e: unknown mode $mode"
exit 2
