#!/usr/bin/env bash
# memory_limit_check.sh NP SOLVER SIZE_CASE EXPECT REGEX -- SIZE_CASE_ARGS...
#
# Writes a case with size_case, then runs the solver on NP processes under
# an address-space limit of 4 GiB (prlimit), through run_mpi.sh (timeout,
# collective traces).  EXPECT "fail": the job must stop within run_mpi.sh's
# time limit of 60 s (a hang is a failure) with a non-zero status and print
# REGEX, and no process may have grown beyond 1 GiB resident (the refusal
# comes before the big tables; how fast it comes is not bounded); "ok": the job
# must run to its end; "stop": the job must reach its time loop, where an
# end-step request (timestep.txt) ends it, and stay below 1 GiB resident.
set -u
np=$1; solver=$2; writer=$3; expect=$4; regex=$5; shift 5
[ "$1" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export OMP_NUM_THREADS=1 OMP_WAIT_POLICY=passive
"$writer" case.pcf "$@" || { echo "memory_limit_check: size_case failed" >&2; exit 1; }
start=$(date +%s)
mode=$expect
[ "$expect" = "stop" ] && mode=ok
RUN_MPI_OUTPUT_REGEX=$regex prlimit --as=4294967296 -- \
  /usr/bin/time -f "peak of mpirun's largest child: %M KB" -o time.txt \
  "$here/../../support/run_mpi.sh" "$np" 60 "$mode" trace -- "$solver" case.pcf > run.log 2>&1 &
job=$!
if [ "$expect" = "stop" ]; then
  for i in $(seq 1 600); do
    grep -q "^n = 0," run.log && break
    kill -0 $job 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^n = 0," run.log || echo "memory_limit_check: the job did not reach its time loop" >&2
  echo 20 > timestep.txt
fi
wait $job
status=$?
cat run.log
cat time.txt 2>/dev/null
elapsed=$(( $(date +%s) - start ))
[ $status -eq 0 ] || exit 1
if [ "$expect" != "ok" ]; then
  # The refusal must come before anything big: the solver's processes stay
  # small (GNU time reports the largest resident set among the waited-for
  # processes, the solver's included).
  kb=$(sed -n 's/^peak of .*: \([0-9]*\) KB/\1/p' time.txt)
  if [ -n "$kb" ] && [ "$kb" -gt 1048576 ]; then
    echo "memory_limit_check: a process reached $kb KB before the refusal" >&2
    exit 1
  fi
fi
echo "memory_limit_check: $expect as expected after ${elapsed}s"
