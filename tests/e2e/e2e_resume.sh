#!/usr/bin/env bash
# e2e_resume.sh DIR WORKERS SOLVER STEPS WRITER [writer arguments...]
# Continuity of a checkpointed job.  Runs the case writer (its arguments
# name the case file case.pcf) in DIR and runs the case three times with
# WORKERS workers (under run_mpi.sh: time limit, collective-call traces),
# as a user would:
#   full/  one uninterrupted run of STEPS steps;
#   cut/   the same run, asked to save by store.txt once it has passed a
#          third of its steps and, once saved, to stop at once (1 in
#          termination.txt), then started again with -r.
# Every result file and the output index of cut/ must equal those of full/
# byte for byte.  E2E_SOLVER_ARGS are extra solver options of every run.
# With E2E_STOP_RUN=K the job is stopped without a store request in its run
# K (counted from 0) once that run has passed a third of its steps: the
# resume then starts from the checkpoints written at the ends of the
# earlier runs.  E2E_SAVES=2 asks for two saves before the stop (they must
# write set A, then set B).  E2E_SPOIL_OTHER=1 then overwrites the files of
# the set that ResumeSetting.txt does not name with cut-short data, as a job
# killed while writing that set leaves them: the resume must not notice.
# In every case the resumed run's own save at its end writes the set that
# was not restored.
set -u
dir=$1; workers=$2; solver=$3; steps=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
run_mpi=$here/../support/run_mpi.sh
np=$((workers + 1))
fail() { echo "e2e_resume: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/full" "$dir/cut" && cd "$dir" || exit 1
"$@" > writer.log 2>&1 || fail "the case writer failed"
cp case.pcf full/ && cp case.pcf cut/
first=${E2E_SOLVER_ARGS:-}
stop_run=${E2E_STOP_RUN:-}
saves=${E2E_SAVES:-1}
active() { awk '$1 == "Current_Active_FileIndex" { print $3 }' "$1"; }

(cd full && "$run_mpi" $np 600 ok trace -- "$solver" case.pcf -s "$steps" $first > run.log 2>&1) ||
  { tail -n 20 full/run.log >&2; fail "the uninterrupted run failed"; }

cd cut
"$run_mpi" $np 600 ok trace -- "$solver" case.pcf -s "$steps" $first > run1.log 2>&1 &
job=$!
last_step() { tail -1 VEXO_Status.txt 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }'; }
ended() { grep -c '^Number of time steps:' VEXOSummary.txt 2>/dev/null || true; }
asked=""
for i in $(seq 1 12000); do
  kill -0 "$job" 2>/dev/null || break
  n=$(last_step)
  if [ -n "$stop_run" ]; then
    # Run K steps: the runs before it have ended and its status shows a
    # step of its own.
    if [ "$(ended)" = "$stop_run" ] && grep -Eq "updating +$((stop_run + 1)) of" VEXOSummary.txt &&
       [ -n "$n" ] && [ "$n" -ge $((steps / 3)) ] && [ "$n" -lt $((steps - 5)) ]; then
      asked=$n
      break
    fi
  elif [ -n "$n" ] && [ "$n" -ge $((steps / 3)) ]; then
    echo "1" > store.txt.part && mv -f store.txt.part store.txt
    asked=$n
    if [ "$saves" -gt 1 ]; then
      # The second request once the first save is complete.
      for j in $(seq 1 6000); do
        [ "$(grep -c "Simulation saved end" run1.log 2>/dev/null)" -ge 1 ] && break
        kill -0 "$job" 2>/dev/null || break
        sleep 0.05
      done
      cp ResumeSetting.txt ResumeSetting.save1 2>/dev/null
      # A few steps later.
      for j in $(seq 1 6000); do
        m=$(last_step)
        [ -n "$m" ] && [ "$m" -ge $((n + 5)) ] && break
        kill -0 "$job" 2>/dev/null || break
        sleep 0.05
      done
      echo "1" > store.txt.part && mv -f store.txt.part store.txt
      for j in $(seq 1 6000); do
        [ "$(grep -c "Simulation saved end" run1.log 2>/dev/null)" -ge 2 ] && break
        kill -0 "$job" 2>/dev/null || break
        sleep 0.05
      done
    fi
    break
  fi
  sleep 0.05
done
# Once the save is complete, the job is stopped at once (1 in
# termination.txt leaves every run without its end-of-run writes).
for i in $(seq 1 6000); do
  [ -n "$stop_run" ] && break
  kill -0 "$job" 2>/dev/null || break
  [ "$(grep -c "Simulation saved end" run1.log 2>/dev/null)" -ge "$saves" ] && break
  sleep 0.05
done
echo "1" > termination.txt.part && mv -f termination.txt.part termination.txt
wait "$job" || { tail -n 20 run1.log >&2; fail "the stopped run failed"; }
[ -n "$asked" ] || fail "the first run ended before it could be stopped"
if [ -z "$stop_run" ]; then
  grep -q "Simulation saved at n = " run1.log || fail "the first run did not save (see $dir/cut/run1.log)"
  grep -q "Simulation saved end" run1.log || fail "the first run did not complete its save"
  saved=$(grep -o "Simulation saved at n = [0-9]*" run1.log | tail -1 | awk '{ print $NF }')
  [ "$saved" -lt $((steps - 1)) ] || fail "the save came at step $saved, too late to test a resume"
  saved="step $saved"
else
  grep -q "Output saved end" run1.log || fail "no run was saved at its end (see $dir/cut/run1.log)"
  [ "$(ended)" = "$stop_run" ] || fail "the job was not stopped in run $stop_run"
  saved="the end of run $((stop_run - 1)), stopped in run $stop_run at step $asked"
fi
[ -f ResumeSetting.txt ] || fail "no ResumeSetting.txt"
if [ "$saves" -gt 1 ]; then
  [ "$(active ResumeSetting.save1)" = 0 ] || fail "the first save did not write set A"
  [ "$(active ResumeSetting.txt)" = 1 ] || fail "the second save did not write set B"
fi
cp ResumeSetting.txt ResumeSetting.first
restored=$(active ResumeSetting.txt)
if [ "${E2E_SPOIL_OTHER:-0}" = 1 ]; then
  other=$([ "$restored" = 0 ] && echo B || echo A)
  for f in ResumeDataDir/geo_*/group_*/DataForResume_*${other}*.dat; do
    [ -f "$f" ] || continue
    head -c $(( $(stat -c %s "$f") / 2 )) /dev/urandom > "$f"
  done
fi
mkdir -p first && cp -r Output first/ 2>/dev/null

"$run_mpi" $np 600 ok trace -- "$solver" case.pcf -s "$steps" $first -r > run2.log 2>&1 ||
  { tail -n 20 run2.log >&2; fail "the resumed run failed"; }
grep -q "Invalid stamp\|was written for\|Resume data was lost" run2.log && fail "the resume was refused"
if [ -z "$stop_run" ]; then
  # The resumed run's save writes the other set; a later run of the job,
  # not restored itself, starts again with set A (0) and saves there.
  resaves=$(grep -c "Simulation saved end" run2.log)
  [ "$resaves" -ge 1 ] || fail "the resumed job saved nothing"
  if [ "$resaves" -eq 1 ]; then want=$((1 - restored)); else want=0; fi
  [ "$(active ResumeSetting.txt)" = "$want" ] ||
    fail "the resumed run's save wrote the set it was restored from"
fi
cd ..

bad=0
count=0
while IFS= read -r f; do
  count=$((count + 1))
  if ! cmp -s "full/$f" "cut/$f"; then
    echo "e2e_resume: $f differs between the uninterrupted and the resumed job" >&2
    bad=1
  fi
done < <(cd full && { find Output -type f; echo Output_Index.oix; } | sort)
[ $count -gt 1 ] || fail "no result files"
for f in $(cd cut && find Output -type f | sort); do
  [ -f "full/$f" ] || { echo "e2e_resume: $f exists only in the resumed job" >&2; bad=1; }
done
[ $bad -eq 0 ] || exit 1
echo "e2e_resume: saved at $saved ($steps steps), resumed on $workers worker(s): $count files identical"
