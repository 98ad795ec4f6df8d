#!/usr/bin/env bash
# e2e_write_request.sh DIR WORKERS CAVITY_CASE SOLVER RUN [cavity_case options...]
# Writes an example case into the fresh folder DIR and runs the solver on it
# with WORKERS workers (under run_mpi.sh: time limit, collective-call
# traces), as a user would: no thread count, wait policy or binding.  While
# the run RUN (0 for the first excitation group) steps, well past the
# steps in which a write request is refused, the script asks for an
# intermediate write of the frequency-domain results the users' way, with
# "2" in termination.txt, and checks that the run RUN read the request
# (the request file is gone before that run has ended).  After the
# intermediate write, while RUN still steps, the frequency-domain line and
# plane files hold the blocks of runs 0 .. RUN and no more.  At the end of the job each file
# holds the blocks of all runs (groups of the description): its size is
# the groups times the size it had after RUN + 1 runs, and the blocks of
# the runs before RUN, copied once RUN had started, are unchanged.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; run=$5; shift 5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_write_request: cavity_case failed" >&2; exit 1; }
key() { awk -v k="$1" '$1 == k { print $2 }' case.info; }
steps=$(key steps); groups=$(key groups)
fail() { echo "e2e_write_request: $*" >&2; exit 1; }
[ "$run" -lt "$groups" ] || fail "run $run of a case with $groups run(s)"
# The solver refuses a write request within the first two transits of the
# longest axis (a few dozen steps of this box); ask well after them.
ask_after=$(awk -v s="$(key time_step)" -v d="$(key cell_size)" '$1 == "cells" {
  m = $2; if ($3 > m) m = $3; if ($4 > m) m = $4; print int(2 * m * d / (s * 2.99792458e8)) + 100 }' case.info)
[ "$steps" -gt $((2 * ask_after)) ] || fail "$steps steps leave no room for a write request after step $ask_after"

"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1 &
job=$!
ended() { grep -c '^Number of time steps:' VEXOSummary.txt 2>/dev/null || true; }
running() { kill -0 "$job" 2>/dev/null; }
last_step() { tail -1 VEXO_Status.txt 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }'; }
abandon() { echo "1" > termination.txt; wait "$job"; tail -n 20 run.log >&2; fail "$*"; }
files() { ls Output/Field_on_Plane_Freq/*.dat Output/Field_on_Line_Freq/*.dat 2>/dev/null; }

# Run RUN steps past the refused steps: the runs before it have ended, it
# has started (its status file, which every run rewrites from its start, is
# open: the summary announces the group) and shows a step after ask_after.
# A request that waits at the start of a run is read without effect.
started() { [ "$groups" -eq 1 ] || grep -Eq "updating +$((run + 1)) of +$groups group" VEXOSummary.txt 2>/dev/null; }
# Right after a run starts, the status file may still hold the previous
# run's last steps: a step near the end of the run is not taken as this
# run's.  The test is made once, so that the answer cannot change between
# the loop and the check.
stepping() {
  local n
  n=$(last_step)
  [ "$(ended)" = "$run" ] && started && [ -n "$n" ] && [ "$n" -gt "$ask_after" ] &&
    [ "$n" -lt $((steps - ask_after)) ]
}
seen=0
for i in $(seq 1 3000); do
  running || break
  if stepping; then seen=1; break; fi
  sleep 0.05
done
[ $seen -eq 1 ] || abandon "run $run was not seen stepping past step $ask_after"
# The blocks of the earlier runs, written at their ends.
mkdir -p before
for f in $(files); do cp "$f" "before/$(basename "$f")"; done

echo "2" > termination.txt.part && mv -f termination.txt.part termination.txt
asked=$(last_step)
for i in $(seq 1 3000); do
  [ -f termination.txt ] || break
  running || break
  sleep 0.02
done
[ -f termination.txt ] && abandon "the write request was not read"
[ "$(ended)" = "$run" ] || abandon "the write request was read after run $run had ended"
# The write is done within the step that read the request: wait for a later
# logged step of the same run, then take the files' sizes (before the run's
# own write at its end).
read_at=$(last_step)
later() {
  local n
  n=$(last_step)
  [ -n "$n" ] && [ "$n" -gt "$read_at" ]
}
for i in $(seq 1 3000); do
  running || break
  [ "$(ended)" != "$run" ] && break
  later && break
  sleep 0.02
done
declare -A after
for f in $(files); do after[$f]=$(stat -c %s "$f"); done
[ "$(ended)" = "$run" ] && later || abandon "run $run did not go on stepping after the write request"
echo "e2e_write_request: write asked for at step $asked of run $run, read by step $read_at"

wait "$job"
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || fail "the solver run failed, see $dir/run.log"
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || fail "finish.win does not say Finish."
[ "$(ended)" = "$groups" ] || fail "$(ended) runs ended, not $groups"
[ -n "$(files)" ] || fail "no frequency-domain line or plane files"
bad=0
for f in $(files); do
  size=$(stat -c %s "$f")
  mid=${after[$f]:-missing}
  # After RUN + 1 runs the file holds RUN + 1 of its groups blocks.
  if [ "$mid" = missing ] || [ $((mid * groups)) -ne $((size * (run + 1))) ] || [ "$size" -eq 0 ]; then
    echo "e2e_write_request: $f holds $size bytes at the end and $mid after the intermediate write" \
         "(run $run of $groups)" >&2
    bad=1
    continue
  fi
  if [ "$run" -gt 0 ]; then
    head=before/$(basename "$f")
    want=$((size * run / groups))
    if [ "$(stat -c %s "$head")" -ne "$want" ] || ! cmp -s -n "$want" "$head" "$f"; then
      echo "e2e_write_request: the first $run block(s) of $f changed after run $run started" >&2
      bad=1
      continue
    fi
  fi
  echo "e2e_write_request: $f: $size bytes at the end, $mid after the intermediate write"
done
[ $bad -eq 0 ] || exit 1
echo "e2e_write_request: intermediate write in run $run of $groups on $workers worker(s), files complete"
