#!/usr/bin/env bash
# e2e_resume_reject.sh DIR SOLVER STEPS WRITER [writer arguments...]
# The checkpoints a resume must refuse.  Writes the case (the writer's
# arguments name case.pcf) into DIR, runs it on 2 workers for STEPS steps
# (saved at its end), then resumes it with -r once per row below from a
# spoiled copy of that checkpoint, each run under run_mpi.sh (time limit,
# collective-call traces):
#   stamp      another case's stamp: "Invalid stamp" and a fresh start
#   unfinished no "success" line: a silent fresh start
#   capital    "Success": a silent fresh start
#   workers    a job started on 4 processes (one host: the solver may run
#              it on fewer workers than 3, never on 2): a message naming
#              both and a fresh start
#   cut        a worker file one byte short: "Resume data was lost, program
#              exit!" and a non-zero exit on every process; the worker names
#              the checkpoint file (not only its temporary copy)
#   foreign    a worker file with bytes of another case after its data: the
#              same
#   master     process 0's file one byte short (or, when it is empty, with
#              bytes after its data): the same
#   flip       one byte of a worker file flipped in its data: "its checksum
#              does not match" and "Resume data was lost", non-zero exit
#   fifo       ResumeSetting.txt replaced by a FIFO: one line says it is not
#              a regular file, and a fresh start (no hang)
#   missing    no ResumeSetting.txt: one line says so, and a fresh start
#   letters    the saved step of the run written as "abc": one line names
#              the line, and a fresh start
#   past_end   the saved step beyond the run's end step: one line, and a
#              fresh start
#   step       the saved step and end step of the run written as "9 10": a
#              step the checkpoint files do not hold (they record their
#              own): one line names the file and both steps, and a fresh
#              start
#   stepless   worker 0's file given the earlier trailer, which records no
#              step: one line names the file and the format, and a fresh
#              start
#   unsaved    the saved flag of the run set to 0 (the job resumes from
#              the first run, -s being given): one line says no run has a
#              saved state, and a fresh start
#   name       the worker name recorded in ResumeSetting.txt edited to
#              point at another file: the resume goes on and that file is
#              neither written nor deleted
# E2E_REJECT_ROWS, when set, names the rows to run (space-separated);
# E2E_CUT_MESSAGE, when set, is a further extended regular expression that
# the output of the cut row must match (the module that found the block
# short).
set -u
dir=$1; solver=$2; steps=$3; shift 3
here=$(cd "$(dirname "$0")" && pwd)
run_mpi=$here/../support/run_mpi.sh
fail() { echo "e2e_resume_reject: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/base" && cd "$dir/base" || exit 1
"$@" > writer.log 2>&1 || fail "the case writer failed"
"$run_mpi" 3 600 ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1 || fail "the first run failed"
[ -f ResumeSetting.txt ] || fail "the first run wrote no ResumeSetting.txt"
set_letter=$(awk '$1 == "Current_Active_FileIndex" { print ($3 == 1) ? "B" : "A" }' ResumeSetting.txt)
worker0=ResumeDataDir/geo_0/group_0/DataForResume_${set_letter}0.dat
master=ResumeDataDir/geo_0/group_0/DataForResume_Connector_${set_letter}.dat
[ -f "$master" ] || fail "no file $master of process 0"
echo "e2e_resume_reject: checkpoint set $set_letter, worker 0 file $(stat -c %s "$worker0") bytes, process 0 file $(stat -c %s "$master") bytes"
[ -s "$worker0" ] || fail "no worker file $worker0"
cd ..

fresh() { grep -q "n = 0," "$1"; }
# flip_byte FILE OFFSET: inverts the bits of one byte in place.
flip_byte() {
  local old
  old=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((255 - old)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
bad=0
row() {  # row NAME EXPECT(ok|fail) NP CHECK -- mutation commands
  local name=$1 expect=$2 np=$3 check=$4
  shift 4
  if [ -n "${E2E_REJECT_ROWS:-}" ] && ! [[ " $E2E_REJECT_ROWS " == *" $name "* ]]; then return; fi
  rm -rf "$name" && cp -r base "$name" && (cd "$name" && rm -f run.log && eval "$*") ||
    { echo "e2e_resume_reject: row $name could not be set up" >&2; bad=1; return; }
  (cd "$name" && "$run_mpi" "$np" 600 "$expect" trace -- "$solver" case.pcf -s "$steps" -r > run.log 2>&1)
  local status=$?
  if [ $status -ne 0 ]; then
    echo "e2e_resume_reject: row $name: the job did not end as expected ($expect), see $dir/$name/run.log" >&2
    bad=1
    return
  fi
  if ! (cd "$name" && eval "$check"); then
    echo "e2e_resume_reject: row $name: check failed: $check" >&2
    bad=1
    return
  fi
  echo "e2e_resume_reject: row $name passed"
}

row stamp ok 3 'grep -q "Invalid stamp, simulation start from the beginning" run.log && fresh run.log' \
  "sed -i 's/^Stamp = .*/Stamp = another case/' ResumeSetting.txt"
row unfinished ok 3 '! grep -q "Invalid stamp\|was written for" run.log && fresh run.log' \
  "sed -i '/^success/,\$d' ResumeSetting.txt"
row capital ok 3 '! grep -q "Invalid stamp\|was written for" run.log && fresh run.log' \
  "sed -i 's/^success/Success/' ResumeSetting.txt"
row workers ok 4 'grep -q "was written for \"Workers = 2 .*this job has \"Workers = [13] " run.log && fresh run.log' true
cut_check='grep -q "Resume data was lost, program exit!" run.log && grep -Eq "^Process 1: the checkpoint data [^ ]*/ResumeDataDir/geo_0/group_0/$(basename $worker0) cannot be used: .* \(read from its copy " run.log'
[ -n "${E2E_CUT_MESSAGE:-}" ] && cut_check="$cut_check && grep -Eq \"\$E2E_CUT_MESSAGE\" run.log"
row cut fail 3 "$cut_check" \
  "truncate -s -1 $worker0"
row foreign fail 3 'grep -q "Resume data was lost, program exit!" run.log' \
  "head -c 64 /dev/urandom >> $worker0"
row master fail 3 'grep -q "Resume data was lost, program exit!" run.log' \
  "if [ -s $master ]; then truncate -s -1 $master; else head -c 64 /dev/urandom >> $master; fi"
row flip fail 3 'grep -q "its checksum does not match its data" run.log && grep -q "Resume data was lost, program exit!" run.log' \
  "flip_byte $worker0 100"
row fifo ok 3 'grep -q "ResumeSetting.txt is not a regular file; simulation start from the beginning" run.log && fresh run.log' \
  "rm ResumeSetting.txt && mkfifo ResumeSetting.txt"
row missing ok 3 'grep -q "ResumeSetting.txt does not exist; simulation start from the beginning" run.log && fresh run.log' \
  "rm ResumeSetting.txt"
row letters ok 3 'grep -q "ResumeSetting.txt cannot be read at line [0-9]* " run.log && fresh run.log' \
  "sed -i '0,/timeStep =  [0-9-]*/s//timeStep =  abc/' ResumeSetting.txt"
row past_end ok 3 'grep -q "holds an index outside this job" run.log && fresh run.log' \
  "sed -i '0,/timeStep =  [0-9-]*/s//timeStep =  1000000/' ResumeSetting.txt"
row step ok 3 'grep -Eq "ResumeSetting.txt gives step 9 for configuration 0, group 0, but the checkpoint file [^ ]+ holds step $((steps - 1)); simulation start from the beginning" run.log && fresh run.log' \
  "sed -i '0,/timeStep =  [0-9-]* [0-9-]*/s//timeStep =  9 10/' ResumeSetting.txt"
row stepless ok 3 'grep -q "names the checkpoint file .*/$(basename $worker0), but it was written in the earlier checkpoint format, which does not record its step; simulation start from the beginning" run.log && fresh run.log' \
  "truncate -s -24 $worker0 && printf VXCHECK1 >> $worker0 && head -c 8 /dev/zero >> $worker0"
row unsaved ok 3 'grep -q "ResumeSetting.txt records no saved state (savedFlag 0) for any run; the job starts from step 0" run.log && fresh run.log' \
  "sed -i 's/savedFlag =  1/savedFlag =  0/' ResumeSetting.txt"
row name ok 3 '[ "$(cat ../victim.txt)" = keep ] && ! fresh run.log' \
  "echo keep > ../victim.txt && sed -i \"s|^fileName_at_Node0 = .*|fileName_at_Node0 = $dir/victim.txt |\" ResumeSetting.txt"
[ $bad -eq 0 ] || exit 1
echo "e2e_resume_reject: every row ended as it must"
