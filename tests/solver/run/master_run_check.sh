#!/usr/bin/env bash
# master_run_check.sh SCENARIO NP SOLVER CASE_WRITER
#
# Runs one whole job of the solver on a small vacuum box with perfectly
# conducting walls, in a fresh working folder, through run_mpi.sh (timeout,
# collective traces), and checks what the run driver leaves behind:
#   finish      the job runs to its end: "finish.win" holds "Finish."
#   subset      four processes started, "-np 2": the surplus leave at once
#   term0       termination.txt 0 while stepping: the run ends after that step
#   term1       termination.txt 1: all loops are left at once, finish.win still written
#   term2       termination.txt 2: an intermediate write; the run goes on
#   timestep    timestep.txt: the run ends exactly at the requested step
#   converge    without -s the run stops at its first convergence check
#   threshold   convergence.txt with a negative threshold: the run (with a
#               source, whose window no threshold below 0 passes) is extended
#               up to its transit limit instead
#   store       store.txt is read and removed
#   groups      two excitation groups, one run each, saved after each run
#   badcase     a truncated case: the job fails quickly with a message
#   fifocase    a FIFO named as the case file: refused at once, no hang
#   killworker  a worker is killed while stepping: the job fails, no hang
#   periodic_fixed, periodic_extend, periodic_converge, periodic_store
#               the periodic loops of process 0 and the workers (periodic x
#               and y faces): a fixed end step; extended up to the transit
#               limit; converged at the first step (convergence.txt with a
#               threshold above every measure); a save at the first step
#   periodic_term0, periodic_term2, periodic_timestep
#               term0, term2 and timestep in the periodic loops (control
#               codes 1, 3 and 4)
#   lostpulse, periodic_lostpulse
#               Output/Pulse.dat is a link to /dev/full, whose every write
#               fails (ENOSPC): the file is named once, the job says that its
#               results are incomplete and ends with a non-zero status after
#               the same collective calls on every process (whole traces)
# The scenarios whose steps do not depend on the machine's load also compare
# the run driver's console and summary texts with master_run_texts/SCENARIO.txt.
set -u
scenario=$1; np=$2; solver=$3; writer=$4
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../support/run_mpi.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The protocol of the driver is under test, not the kernels: one thread per
# process keeps a loaded machine responsive.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
# A worker pinned to a NUMA node takes the node's CPU count as its thread
# count; idle threads must not spin on a loaded machine.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}

fail() { echo "master_run_check $scenario: $*" >&2; echo "--- summary:" >&2; cat VEXOSummary.txt >&2 2>/dev/null; exit 1; }
steps_done() { sed -n 's/^Number of time steps: *<< *\([0-9]*\).*/\1/p' VEXOSummary.txt | tail -1; }
expect_finish() {
  [ -f finish.win ] || fail "finish.win is missing"
  [ "$(cat finish.win)" = "Finish." ] || fail "finish.win holds '$(cat finish.win)'"
}
# Waits until the status file has at least $1 log rows (the header is row 1).
wait_rows() {
  local want=$1 i
  for i in $(seq 1 600); do
    [ -f VEXO_Status.txt ] && [ "$(wc -l < VEXO_Status.txt)" -ge "$want" ] && return 0
    kill -0 "$job" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The run driver's texts from the start of the simulation on: process 0's
# console lines and the time summary of the summary file, as cat -A shows
# them (line ends "$", carriage returns "^M", here followed by a line
# break), with the clock readings and the end date masked.
expect_texts() {
  local want="$here/master_run_texts/${scenario}.txt"
  {
    sed -n '/^Start project simulation/,/^VEXO Solver end at/p' output.txt
    echo "--- summary"
    sed -n '/^VEXO Solver simulation time summary/,/^VEXO Solver end at/p' VEXOSummary.txt
  } | sed -E 's/<< [ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9] /<< hh:mm:ss /g; s/^(VEXO Solver end at : ).*/\1(date)/' |
    sed "s|$work/|(work)/|g" |
    cat -A | sed 's/\^M/^M\n/g' > texts.txt
  if ! diff -u "$want" texts.txt > texts.diff; then
    cat texts.diff >&2
    fail "the console or summary texts differ from $(basename "$want")"
  fi
}
# The index counts the steps run, as the summary does (a run stopped on
# convergence ends one step after the end step it set).
expect_index_steps() {
  local n; n=$(steps_done)
  grep -q "timeStep=\"$n\"" Output_Index.oix ||
    fail "the index's $(grep -o 'timeStep="[0-9]*"' Output_Index.oix) against $n steps run"
}
last_logged_step() { tail -1 VEXO_Status.txt | awk '{print $1}'; }
# The solver processes of this job: descendants of the runner whose name is
# the solver's.
job_ranks() {
  local pids="$job" all=() p c
  while [ -n "$pids" ]; do
    local next=""
    for p in $pids; do
      for c in $(ps -o pid= --ppid "$p" 2>/dev/null); do all+=("$c"); next="$next $c"; done
    done
    pids=$next
  done
  for p in "${all[@]}"; do
    [ "$(ps -o comm= -p "$p" 2>/dev/null)" = "$(basename "$solver" | cut -c1-15)" ] && echo "$p"
  done
}
# A request file appears whole: the solver polls every step and must not
# find it created but still empty.
request() { echo "$2" > "$1.part" && mv -f "$1.part" "$1"; }
run_background() {
  "$runner" "$np" 240 "$1" trace -- "$solver" box.pcf "${@:2}" > output.txt 2>&1 &
  job=$!
}
finish_background() {
  wait "$job"
  status=$?
  cat output.txt
  return $status
}

cap=50
kind=pecbox
case "$scenario" in
  threshold|periodic_extend) cap=3 ;;
esac
case "$scenario" in
  badcase) kind=truncated ;;
  groups) kind=twogroups ;;
  threshold) kind=pecsource ;;
  periodic_*) kind=pbcbox ;;
esac
"$writer" box.pcf "$kind" 6 6 6 "$cap" || fail "cannot write the case"

case "$scenario" in
  finish)
    "$runner" "$np" 120 ok trace -- "$solver" box.pcf -s 60 > output.txt 2>&1 || { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ "$(steps_done)" = 60 ] || fail "$(steps_done) steps instead of 60"
    grep -q "Simulation completed. " output.txt || fail "no completion line"
    grep -q "VEXO Solver end at : " VEXOSummary.txt || fail "no end line in the summary"
    grep -q "^      59	   100.00%" VEXO_Status.txt || fail "no closing log row"
    expect_texts
    ;;
  subset)
    "$runner" "$np" 120 ok trace -- "$solver" box.pcf -s 20 -np 2 > output.txt 2>&1 || { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ "$(steps_done)" = 20 ] || fail "$(steps_done) steps instead of 20"
    expect_texts
    ;;
  term0|term1|term2|timestep|periodic_term0|periodic_term2|periodic_timestep)
    run_background ok -s 200000
    wait_rows 3 || { finish_background; fail "the run did not start stepping"; }
    action=${scenario#periodic_}
    case "$action" in
      term0) request termination.txt 0 ;;
      term1) request termination.txt 1 ;;
      term2)
        request termination.txt 2
        for i in $(seq 1 300); do [ -f termination.txt ] || break; sleep 0.1; done
        [ -f termination.txt ] && { request termination.txt 0; finish_background; fail "the write request was not read"; }
        [ -f finish.win ] && { finish_background; fail "the job ended on a write request"; }
        request termination.txt 0
        ;;
      timestep)
        target=$(( $(last_logged_step) + 20000 ))
        request timestep.txt "$target"
        ;;
    esac
    finish_background || fail "the job failed"
    expect_finish
    [ -f termination.txt ] && fail "termination.txt was not removed"
    [ -f timestep.txt ] && fail "timestep.txt was not removed"
    case "$action" in
      term0|term2)
        n=$(steps_done)
        [ -n "$n" ] && [ "$n" -lt 200000 ] || fail "the run was not ended early ($n steps)"
        grep -q "Simulation completed. " output.txt || fail "no completion line"
        ;;
      term1)
        [ -z "$(steps_done)" ] || fail "the run's end was not skipped"
        grep -q "Total running time" VEXOSummary.txt && fail "a total time line after leaving at once"
        grep -q "Simulation completed. " output.txt && fail "a completion line after leaving at once"
        grep -q "VEXO Solver end at : " VEXOSummary.txt || fail "no end line"
        ;;
      timestep)
        [ "$(steps_done)" = "$target" ] || fail "$(steps_done) steps instead of $target"
        ;;
    esac
    ;;
  converge|threshold)
    [ "$scenario" = threshold ] && request convergence.txt -1
    "$runner" "$np" 180 ok trace -- "$solver" box.pcf > output.txt 2>&1 || { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ -f convergence.txt ] && fail "convergence.txt was not removed"
    if [ "$scenario" = converge ]; then
      grep -q "Convergent solution reached." VEXOSummary.txt || fail "no convergence"
      expect_index_steps
    else
      grep -q "Update stopped , 3 loops reached." VEXOSummary.txt || fail "the run was not extended to its limit"
    fi
    expect_texts
    ;;
  store)
    request store.txt 1
    "$runner" "$np" 120 ok trace -- "$solver" box.pcf -s 20 --not_store_at_end > output.txt 2>&1 ||
      { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ -f store.txt ] && fail "store.txt was not removed"
    [ -d ResumeDataDir/geo_0/group_0 ] || fail "no checkpoint folder"
    expect_texts
    ;;
  groups)
    "$runner" "$np" 120 ok trace -- "$solver" box.pcf -s 20 --not_store_at_end > output.txt 2>&1 ||
      { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ "$(grep -c "^Number of time steps: *<<  20 " VEXOSummary.txt)" = 2 ] || fail "not two runs of 20 steps"
    expect_texts
    ;;
  periodic_fixed|periodic_extend|periodic_converge|periodic_store)
    args=()
    case "$scenario" in
      periodic_fixed) args=(-s 5) ;;
      periodic_converge) request convergence.txt 2 ;;
      periodic_store) request store.txt 1; args=(-s 6 --not_store_at_end) ;;
    esac
    "$runner" "$np" 120 ok trace -- "$solver" box.pcf "${args[@]}" > output.txt 2>&1 ||
      { cat output.txt; fail "the job failed"; }
    cat output.txt
    expect_finish
    [ -f convergence.txt ] && fail "convergence.txt was not removed"
    [ -f store.txt ] && fail "store.txt was not removed"
    grep -q "Initializing Near_To_Far_PBC" output.txt || fail "not the periodic loop"
    [ "$scenario" = periodic_converge ] && expect_index_steps
    expect_texts
    ;;
  lostpulse|periodic_lostpulse)
    mkdir -p Output traces && ln -s /dev/full Output/Pulse.dat || fail "cannot link Pulse.dat to /dev/full"
    VEXO_TRACE_KEEP="$work/traces" VEXO_TEST_NAME=job "$runner" "$np" 120 fail trace -- "$solver" box.pcf -s 6 \
      > output.txt 2>&1 || { cat output.txt; fail "the job did not end with a non-zero status"; }
    cat output.txt
    python3 "$here/../../support/check_traces.py" "$work/traces/job" || fail "the whole traces differ"
    expect_finish
    [ "$(grep -c "^VEXO Solver cannot write file $work/Output/Pulse.dat: No space left on device$" output.txt)" = 1 ] ||
      fail "Pulse.dat is not named once on the console"
    grep -q "^The results of this job are incomplete: 1 result file could not be written:$" VEXOSummary.txt ||
      fail "the summary does not say that the results are incomplete"
    expect_texts
    ;;
  fifocase)
    mkfifo fifo.pcf || fail "cannot make a FIFO"
    RUN_MPI_OUTPUT_REGEX="fifo\.pcf is not a regular file" "$runner" "$np" 30 fail trace -- "$solver" fifo.pcf -s 20 ||
      fail "the job did not refuse the FIFO"
    [ -f finish.win ] && fail "finish.win after a failed job"
    ;;
  badcase)
    RUN_MPI_OUTPUT_REGEX="Case file .*box\.pcf" "$runner" "$np" 60 fail trace -- "$solver" box.pcf -s 20 ||
      fail "the job did not fail as expected"
    [ -f finish.win ] && fail "finish.win after a failed job"
    ;;
  killworker)
    run_background fail -s 200000
    wait_rows 3 || { finish_background; fail "the run did not start stepping"; }
    victim=""
    for p in $(job_ranks); do
      rank=$(tr '\0' '\n' < /proc/"$p"/environ 2>/dev/null | sed -n 's/^OMPI_COMM_WORLD_RANK=//p')
      [ -n "$rank" ] && [ "$rank" != 0 ] && { victim=$p; break; }
    done
    [ -n "$victim" ] || { request termination.txt 0; finish_background; fail "no worker process found"; }
    kill -KILL "$victim"
    finish_background || fail "the job did not end with a failure"
    [ -f finish.win ] && fail "finish.win after a failed job"
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "master_run_check $scenario with $np processes: as expected"
