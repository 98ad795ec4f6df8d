#!/usr/bin/env bash
# e2e_resume_twojobs.sh DIR SOLVER STEPS WRITER [writer arguments...]
# Two jobs started in the same second on this host, with one temporary
# folder (TMPDIR), keep their checkpoint data apart.  The writer's
# arguments name case.pcf; the second job's case gets "--source-volts 2"
# on top, so that its field state differs.  Each job runs on 2 workers
# (under run_mpi.sh: time limit, collective-call traces) with a store
# request waiting before it starts (a save at its first step) and the save
# at its end.  Checks:
#   - the temporary names recorded in the two ResumeSetting.txt differ, and
#     the stamp part of them is the same when the jobs made their names in
#     the same second (the test tries up to four times to get that);
#   - the temporary folder is empty once both jobs have ended;
#   - every worker file each job's checkpoint holds equals that of the same
#     job run alone.
set -u
dir=$1; solver=$2; steps=$3; shift 3
here=$(cd "$(dirname "$0")" && pwd)
run_mpi=$here/../support/run_mpi.sh
fail() { echo "e2e_resume_twojobs: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/alone_a" "$dir/alone_b" && cd "$dir" || exit 1
(cd alone_a && "$@" > writer.log 2>&1) || fail "the case writer failed"
(cd alone_b && "$@" --source-volts 2 > writer.log 2>&1) || fail "the case writer failed"
export TMPDIR=$dir/tmp
mkdir -p "$TMPDIR"
run() { (cd "$1" && echo 1 > store.txt && "$run_mpi" 3 600 ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1); }
run alone_a || fail "job a alone failed"
run alone_b || fail "job b alone failed"
names() { awk '$1 ~ /^fileName_at_Node/ { print $3 }' "$1/ResumeSetting.txt"; }
# The stamp in "resumeData_<stamp>_<worker>_<host>_<pid>.dat".
stamp() { names "$1" | head -1 | sed -E 's|.*/resumeData_([0-9A-F_]{14})_.*|\1|'; }
same=""
for attempt in 1 2 3 4; do
  rm -rf a b && cp -r alone_a a && cp -r alone_b b || exit 1
  (cd a && rm -rf ResumeDataDir ResumeSetting.txt Output Output_Index.oix run.log)
  (cd b && rm -rf ResumeDataDir ResumeSetting.txt Output Output_Index.oix run.log)
  run a & ja=$!
  run b & jb=$!
  wait $ja || fail "job a failed (see $dir/a/run.log)"
  wait $jb || fail "job b failed (see $dir/b/run.log)"
  [ "$(grep -c "Simulation saved end" a/run.log)" -ge 1 ] || fail "job a saved nothing"
  [ "$(grep -c "Simulation saved end" b/run.log)" -ge 1 ] || fail "job b saved nothing"
  [ -z "$(ls -A "$TMPDIR" | grep "^resumeData_")" ] || fail "temporary files left: $(ls "$TMPDIR" | tr '\n' ' ')"
  for w in a b; do [ "$(names $w | wc -l)" = 2 ] || fail "job $w recorded no two temporary names"; done
  if [ -n "$(names a | sort -u | comm -12 - <(names b | sort -u))" ]; then
    fail "the two jobs recorded the same temporary name: $(names a | tr '\n' ' ')"
  fi
  if [ "$(stamp a)" = "$(stamp b)" ]; then same=$attempt; break; fi
done
[ -n "$same" ] || fail "the jobs never made their names in the same second in four tries"
for w in a b; do
  n=0
  for f in $(cd alone_$w && find ResumeDataDir -name 'DataForResume_*.dat' | sort); do
    cmp -s "alone_$w/$f" "$w/$f" || fail "job $w: $f differs from the job run alone"
    n=$((n + 1))
  done
  [ $n -ge 3 ] || fail "job $w: only $n checkpoint files"
done
cmp -s a/ResumeDataDir/geo_0/group_0/DataForResume_A0.dat b/ResumeDataDir/geo_0/group_0/DataForResume_A0.dat &&
  fail "the two jobs' worker files are the same: the cases do not tell them apart"
echo "e2e_resume_twojobs: try $same: stamp $(stamp a) in both jobs, names $(names a | xargs -n1 basename | tr '\n' ' ')and $(names b | xargs -n1 basename | tr '\n' ' ')kept apart; every checkpoint file as the job run alone"
