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
# earlier runs.  With E2E_STORE_RUN=K the store request waits for run K
# likewise (a job resumed in a later run).  E2E_SAVES=N asks for N saves
# before the stop, a few steps apart (they alternate set A, set B, ...).
# E2E_SPOIL_OTHER=1 then overwrites the files of the set that
# ResumeSetting.txt does not name with cut-short data, as a job killed
# while writing that set leaves them: the resume must not notice.
# E2E_KILL_SAVE=K kills every process of the job with SIGKILL once save K
# has begun (its "Simulation saved at" line), before it has ended: the
# resume comes from save K - 1.  E2E_BLOCK_SAVE=K makes save K fail: its
# group folder of the checkpoint tree is replaced by a plain file while
# that save runs; the job must name the file it could not write, leave
# ResumeSetting.txt as it was and go on, and the next save must succeed.
# E2E_INDEX_MASK is a sed -E script applied to both output indexes before
# they are compared (values that by design restart after a resume).
# E2E_OUTPUT_ONLY_BYTES=B: the worker files named by the checkpoint the
# resume starts from hold B bytes each (a save of the outputs only).
# In every case the resumed run's own save at its end writes the set that
# was not restored.
# The workers' temporary files go to DIR/tmp (TMPDIR), which must be empty
# once a run has ended (the killed run excepted).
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
store_run=${E2E_STORE_RUN:-}
kill_save=${E2E_KILL_SAVE:-}
block_save=${E2E_BLOCK_SAVE:-}
export TMPDIR=$dir/tmp
mkdir -p "$TMPDIR"
tmp_empty() {
  [ -z "$(ls -A "$TMPDIR" | grep '^resumeData_')" ] || fail "$1 left temporary files: $(ls "$TMPDIR" | tr '\n' ' ')"
}
active() { awk '$1 == "Current_Active_FileIndex" { print $3 }' "$1"; }

(cd full && "$run_mpi" $np 600 ok trace -- "$solver" case.pcf -s "$steps" $first > run.log 2>&1) ||
  { tail -n 20 full/run.log >&2; fail "the uninterrupted run failed"; }
tmp_empty "the uninterrupted run"

cd cut
# The job is held (resume_pace.py) while the script looks at its files and
# writes its requests, and runs between two looks only until its status
# shows the step the script waits for or its summary or ResumeSetting.txt
# changes: however fast the machine, the job acts on a request a step or two
# after the step the script saw.  Each process of
# the job leaves its process id in pids/ and stops itself before it starts
# the solver (with the same command line).
mkdir -p pids
"$run_mpi" $np 600 ok trace -- bash -c 'echo $$ > "$0/$$" && kill -STOP $$ && exec "$@"' "$dir/cut/pids" \
  "$solver" case.pcf -s "$steps" $first > run1.log 2>&1 &
job=$!
# A script that fails leaves no process of the job stopped.
trap 'for p in $(ls "$dir/cut/pids" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; done' EXIT
coproc PACE { exec python3 "$here/resume_pace.py" pids $np "$job" VEXO_Status.txt VEXOSummary.txt \
  ResumeSetting.txt; }
pace() { paced=gone; echo "$1" >&"${PACE[1]}" 2>/dev/null && read -r paced <&"${PACE[0]}"; }
# The job runs on until its status shows a new step (step $1 or later), its
# summary or ResumeSetting.txt changes.
advance() { pace "advance ${1:-0}"; [ "$paced" = held ] || sleep 0.05; }
released=""
release() { [ -n "$released" ] || pace release; released=1; trap - EXIT; }
pace start
[ "$paced" = ready ] || fail "the job's $np processes did not start ($paced)"
last_step() { tail -1 VEXO_Status.txt 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }'; }
ended() { grep -c '^Number of time steps:' VEXOSummary.txt 2>/dev/null || true; }
count() { grep -c "$1" run1.log 2>/dev/null || true; }
# In run K: the runs before it have ended and its status shows a step of
# its own (the run of a group, or of a sweep's configuration of one group,
# or of a group of a sweep's configuration: the group count starts again
# in every configuration).
begun() {
  local g c
  g=$(grep -Ec "updating +[0-9]+ of +[0-9]+ group" VEXOSummary.txt 2>/dev/null)
  c=$(grep -Ec "Simulating [0-9]+ of [0-9]+ parameter" VEXOSummary.txt 2>/dev/null)
  echo $(( ${g:-0} > ${c:-0} ? ${g:-0} : ${c:-0} ))
}
in_run() {
  [ "$(ended)" = "$1" ] && [ "$(begun)" -gt "$1" ]
}
# Every process of the job below PID, deepest first.
descendants() {
  local p
  for p in $(ps -o pid= --ppid "$1" 2>/dev/null); do descendants "$p"; echo "$p"; done
}
request() { echo "1" > store.txt.part && mv -f store.txt.part store.txt; }
setting_sum() { cksum 2>/dev/null < ResumeSetting.txt; }
group_dir=ResumeDataDir/geo_0/group_0
asked=""
entered=""
killed=""
blocked=""
for i in $(seq 1 12000); do
  kill -0 "$job" 2>/dev/null || break
  n=$(last_step)
  if [ -n "$stop_run" ]; then
    if in_run "$stop_run" && [ -n "$n" ] && [ "$n" -ge $((steps / 3)) ] && [ "$n" -lt $((steps - 5)) ]; then
      asked=$n
      break
    fi
  elif [ -n "$store_run" ] && [ -z "$entered" ]; then
    # The status shows a step of run K below a third of its steps first
    # (until then it may still show the last step of the run before).
    in_run "$store_run" && [ -n "$n" ] && [ "$n" -lt $((steps / 3)) ] && entered=1
  elif [ -n "$n" ] && [ "$n" -ge $((steps / 3)) ]; then
    asked=$n
    for k in $(seq 1 "$saves"); do
      if [ "$k" -gt 1 ]; then
        # A few steps after the previous save.
        for j in $(seq 1 6000); do
          m=$(last_step)
          [ -n "$m" ] && [ "$m" -ge $((n + 5)) ] && break
          kill -0 "$job" 2>/dev/null || break
          advance $((n + 5))
        done
        n=$m
      fi
      done_before=$(count "Simulation saved end")
      if [ "$k" = "$block_save" ]; then
        cp ResumeSetting.txt ResumeSetting.before_block
        mv "$group_dir" "$group_dir.aside" && echo "not a folder" > "$group_dir" || fail "cannot block save $k"
      fi
      setting_before=$(setting_sum)
      [ "$k" = "$kill_save" ] || request
      if [ "$k" = "$kill_save" ]; then
        # The workers' temporary files exist only while a save is written.
        # When they appear every process of the job is stopped (SIGSTOP,
        # waited for), and the save is cut when the files are still there
        # and ResumeSetting.txt is still that of the previous save; the
        # job then gets SIGKILL.  Otherwise it goes on and the watch too.
        # The watch starts before the save is asked for.
        cp ResumeSetting.txt ResumeSetting.before_kill
        python3 - "$job" "$TMPDIR" "$k" > kill.log 2>&1 <<'PY' &
import os, signal, sys, time
job, tmp, k = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
def below(p):
    out = []
    try:
        kids = open("/proc/%d/task/%d/children" % (p, p)).read().split()
    except OSError:
        kids = []
    for c in kids:
        out += below(int(c)) + [int(c)]
    return out
def send(pids, s):
    for p in pids:
        try: os.kill(p, s)
        except OSError: pass
def held(p):
    try:
        return open("/proc/%d/stat" % p).read().rsplit(")", 1)[1].split()[0] in "TtZX"
    except OSError:
        return True
def setting():
    try: return open("ResumeSetting.txt", "rb").read()
    except OSError: return None
def files():
    return sorted(f for f in os.listdir(tmp) if f.startswith("resumeData_"))
before = open("ResumeSetting.before_kill", "rb").read()
pids = below(job)  # the job runs: its processes are all there
print("watching", len(pids), "processes", flush=True)
end = time.time() + 600
seen = ""
while time.time() < end and not seen:
    if files():
        send(pids, signal.SIGSTOP)
        wait = time.time() + 10
        while time.time() < wait and not all(held(p) for p in pids):
            time.sleep(0.001)
        mine = files()
        if mine and setting() == before:
            seen = "temporary files " + " ".join(mine)
            break
        if setting() != before:
            seen = "a completed save"
            break
        send(pids, signal.SIGCONT)
    elif not os.path.exists("/proc/%d" % job):
        break
send(pids, signal.SIGSTOP)
print("stopped on", seen or "nothing")
send(pids, signal.SIGKILL)
PY
        watcher=$!
        for j in $(seq 1 3000); do
          grep -q '^watching' kill.log 2>/dev/null && break
          sleep 0.01
        done
        request
        release
        wait "$watcher"
        wait "$job" 2>/dev/null
        cmp -s ResumeSetting.txt ResumeSetting.before_kill && killed=cut || killed=late
        left=$(cd ResumeDataDir/geo_0/group_0 && for f in *B*.dat; do [ -f "$f" ] && printf '%s %s B, ' "$f" "$(stat -c %s "$f")"; done)
        left="$left$(ls "$TMPDIR" | grep -c '^resumeData_') temporary file(s)$( [ -f ResumeSetting.txt.part ] && echo ", ResumeSetting.txt.part")"
        # The killed job's temporary files stay: the next job removes them.
        stale=$(ls "$TMPDIR" | grep '^resumeData_')
        break
      fi
      for j in $(seq 1 6000); do
        [ "$(count "Simulation saved end")" -gt "$done_before" ] && break
        [ "$k" = "$block_save" ] && [ "$(count "previous checkpoint is kept")" -ge 1 ] && break
        kill -0 "$job" 2>/dev/null || break
        # A save that has written ResumeSetting.txt is reported soon after:
        # the job stays held a little while its console line may be on its
        # way.
        if [ $((j % 10)) != 0 ] && [ "$(setting_sum)" != "$setting_before" ]; then sleep 0.01; else advance; fi
      done
      cp ResumeSetting.txt "ResumeSetting.save$k" 2>/dev/null
      if [ "$k" = "$block_save" ]; then
        rm -f "$group_dir" && mv "$group_dir.aside" "$group_dir" || fail "cannot restore the folder of save $k"
        [ "$(count "Simulation saved end")" = "$done_before" ] || fail "save $k was reported although it failed"
        grep -q "cannot write the checkpoint file .*$group_dir/DataForResume_" run1.log ||
          fail "the failed save $k named no file it could not write"
        cmp -s ResumeSetting.txt ResumeSetting.before_block || fail "the failed save $k changed ResumeSetting.txt"
        blocked=$(grep -o "cannot write the checkpoint file [^ ]*" run1.log | head -1)
      fi
    done
    break
  fi
  # Until then only a status step of a third of the steps or later can
  # call for a request (a new run shows in the summary), once the store
  # run has been entered.
  if [ -n "$store_run" ] && [ -z "$entered" ]; then advance; else advance $((steps / 3)); fi
done
if [ -n "$killed" ]; then
  [ -n "$asked" ] || fail "the first run ended before it could be killed"
  [ "$killed" = cut ] ||
    fail "the kill came after save $kill_save had been completed ($(cat kill.log)); make the case larger"
  saved=$(grep -o "Simulation saved at n = [0-9]*" run1.log | sed -n "$((kill_save - 1))p" | awk '{ print $NF }')
  saved="step $saved (save $kill_save killed, $(cat kill.log); left: $left)"
else
  good_saves=$saves
  [ -n "$block_save" ] && good_saves=$((saves - 1))
  # Once the saves are complete, the job is stopped at once (1 in
  # termination.txt leaves every run without its end-of-run writes).
  for i in $(seq 1 6000); do
    [ -n "$stop_run" ] && break
    kill -0 "$job" 2>/dev/null || break
    [ "$(count "Simulation saved end")" -ge "$good_saves" ] && break
    advance
  done
  echo "1" > termination.txt.part && mv -f termination.txt.part termination.txt
  release
  wait "$job" || { tail -n 20 run1.log >&2; fail "the stopped run failed"; }
  [ -n "$asked" ] || fail "the first run ended before it could be stopped"
  tmp_empty "the stopped run"
  if [ -z "$stop_run" ]; then
    grep -q "Simulation saved at n = " run1.log || fail "the first run did not save (see $dir/cut/run1.log)"
    grep -q "Simulation saved end" run1.log || fail "the first run did not complete its save"
    saved=$(grep -o "Simulation saved at n = [0-9]*" run1.log | tail -1 | awk '{ print $NF }')
    [ "$saved" -lt $((steps - 1)) ] || fail "the save came at step $saved, too late to test a resume"
    saved="step $saved"
    [ -n "$store_run" ] && saved="$saved of run $store_run"
    [ -n "$blocked" ] && saved="$saved after a failed save ($blocked)"
  else
    grep -q "Output saved end" run1.log || fail "no run was saved at its end (see $dir/cut/run1.log)"
    [ "$(ended)" = "$stop_run" ] || fail "the job was not stopped in run $stop_run"
    saved="the end of run $((stop_run - 1)), stopped in run $stop_run at step $asked"
  fi
  [ -f ResumeSetting.txt ] || fail "no ResumeSetting.txt"
  if [ "$good_saves" -gt 1 ]; then
    [ "$(active ResumeSetting.save1)" = 0 ] || fail "the first save did not write set A"
    [ "$(active ResumeSetting.txt)" = $(((good_saves - 1) % 2)) ] ||
      fail "the saves did not alternate the sets (last set $(active ResumeSetting.txt))"
  fi
fi
cp ResumeSetting.txt ResumeSetting.first
restored=$(active ResumeSetting.txt)
sizes=""
if [ -n "${E2E_OUTPUT_ONLY_BYTES:-}" ]; then
  g=$(awk '$1 == "Current_GroupIdIndex" { print $3 }' ResumeSetting.txt)
  letter=$([ "$restored" = 0 ] && echo A || echo B)
  for w in $(seq 0 $((workers - 1))); do
    f=ResumeDataDir/geo_0/group_$g/DataForResume_$letter$w.dat
    [ -f "$f" ] || fail "no worker file $f"
    b=$(stat -c %s "$f")
    [ "$b" = "$E2E_OUTPUT_ONLY_BYTES" ] || fail "$f holds $b bytes, not $E2E_OUTPUT_ONLY_BYTES (outputs only)"
    sizes="$sizes $b"
  done
  sizes=", worker files of the outputs-only save:$sizes bytes"
fi
if [ "${E2E_SPOIL_OTHER:-0}" = 1 ]; then
  other=$([ "$restored" = 0 ] && echo B || echo A)
  for f in ResumeDataDir/geo_*/group_*/DataForResume_*${other}*.dat; do
    [ -f "$f" ] || continue
    head -c $(( $(stat -c %s "$f") / 2 )) /dev/urandom > "$f"
  done
fi
mkdir -p first && cp -r Output first/ 2>/dev/null

live=""
if [ -n "${stale:-}" ]; then
  # The files carry host and process id ("..._<host>_<pid>.dat"): once the
  # killed processes are gone the resumed job removes them, but not the
  # twin of a process that still runs (this shell) on the same host.
  for f in $stale; do
    pid=$(echo "$f" | sed -E 's/.*_([0-9]+)(_in)?\.dat$/\1/')
    for j in $(seq 1 1000); do [ -e "/proc/$pid" ] || break; sleep 0.01; done
  done
  live=$(echo "$stale" | head -1 | sed -E "s/_[0-9]+((_in)?\.dat)$/_$$\1/")
  echo x > "$TMPDIR/$live"
fi
# E2E_RESUME_OWN_STEPS=1: the resume runs the case's own step count (which
# must be STEPS), without -s, and so starts in the run it was saved in.
resume_steps="-s $steps"
[ -n "${E2E_RESUME_OWN_STEPS:-}" ] && resume_steps=""
"$run_mpi" $np 600 ok trace -- "$solver" case.pcf $resume_steps $first -r > run2.log 2>&1 ||
  { tail -n 20 run2.log >&2; fail "the resumed run failed"; }
if [ -n "$live" ]; then
  [ -f "$TMPDIR/$live" ] || fail "the resumed run removed $live, a file of a process that still runs"
  rm -f "$TMPDIR/$live"
  saved="$saved, $(echo "$stale" | wc -l) left file(s) removed by the resumed job"
fi
tmp_empty "the resumed run"
grep -q "Invalid stamp\|was written for\|Resume data was lost\|start from the beginning" run2.log && fail "the resume was refused"
if [ -z "$stop_run" ]; then
  # The resumed run's save writes the other set; a later run of the job,
  # not restored itself, starts again with set A (0) and saves there.  (A
  # resume with -s starts again from the first run, restoring every run
  # that was saved.)
  resaves=$(grep -c "Simulation saved end" run2.log)
  [ "$resaves" -ge 1 ] || fail "the resumed job saved nothing"
  runs=$(grep -c "updating .* of .* group" run2.log)
  group=$(awk '$1 == "Current_GroupIdIndex" { print $3 }' ResumeSetting.first)
  if [ "$runs" = 0 ]; then
    # A sweep of one group: its runs are the configurations.
    runs=$(grep -c "Simulating [0-9]* of [0-9]* parameter" run2.log)
    group=$(awk '$1 == "Current_GeoIndex" { print $3 }' ResumeSetting.first)
  fi
  if [ "$runs" -le 1 ] || [ "$group" = $((runs - 1)) ]; then want=$((1 - restored)); else want=0; fi
  [ "$(active ResumeSetting.txt)" = "$want" ] ||
    fail "the resumed run's save wrote the set it was restored from"
fi
cd ..

bad=0
count=0
masked=""
while IFS= read -r f; do
  count=$((count + 1))
  if [ "$f" = Output_Index.oix ] && [ -n "${E2E_INDEX_MASK:-}" ]; then
    # Index values that by design restart after a resume are masked.
    if ! cmp -s <(sed -E "$E2E_INDEX_MASK" "full/$f") <(sed -E "$E2E_INDEX_MASK" "cut/$f"); then
      echo "e2e_resume: $f differs between the uninterrupted and the resumed job (masked: $E2E_INDEX_MASK)" >&2
      bad=1
    fi
    cmp -s "full/$f" "cut/$f" || masked=", the index equal with $(diff <(cat "full/$f") <(cat "cut/$f") | grep -c '^<') line(s) masked"
  elif ! cmp -s "full/$f" "cut/$f"; then
    echo "e2e_resume: $f differs between the uninterrupted and the resumed job" >&2
    bad=1
  fi
done < <(cd full && { find Output -type f; echo Output_Index.oix; } | sort)
[ $count -gt 1 ] || fail "no result files"
for f in $(cd cut && find Output -type f | sort); do
  [ -f "full/$f" ] || { echo "e2e_resume: $f exists only in the resumed job" >&2; bad=1; }
done
[ $bad -eq 0 ] || exit 1
echo "e2e_resume: saved at $saved ($steps steps), resumed on $workers worker(s): $count files identical$sizes$masked"
