#!/usr/bin/env bash
# run_mpi.sh NP TIMEOUT EXPECT TRACE -- program args...
#   NP      process count
#   TIMEOUT seconds before the job is killed (a hang fails the test)
#   EXPECT  "ok" (exit status 0 required), "fail" (non-zero required) or
#           "any" (either; the caller reads the status line)
#   TRACE   "trace" to record and compare the collective-call traces,
#           "notrace" otherwise.  A job expected to fail usually ends by an
#           abort part-way through a call sequence: its traces are compared
#           over the calls that every process reached.
# RUN_MPI_CPU_FILE, when set, names a file that receives the processor time
# of the job, "user system" in seconds (every process of mpirun's, the
# trace check not counted).
# RUN_MPI_OUTPUT_REGEX, when set, is an extended regular expression that the
# job's combined output must match (grep -E, line by line).
# VEXO_TRACE_KEEP, when set, names a folder that receives a copy of the
# traces, in a subfolder named after the test (VEXO_TEST_NAME, else the
# working folder), so that the traces of two builds can be compared; start
# each run with an empty folder.
set -u
np=$1; limit=$2; expect=$3; tracing=$4; shift 4
[ "$1" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1
# Keep Open MPI off the network: shared memory and loopback only.
export OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none
export OMPI_MCA_plm_rsh_agent=false
tracedir=$(mktemp -d)
trap 'rm -rf "$tracedir"' EXIT
if [ "$tracing" = "trace" ]; then export VEXO_TRACE_DIR=$tracedir; else unset VEXO_TRACE_DIR; fi
start=$(date +%s)
outfile="$tracedir/output.txt"
timeout --kill-after=5 "$limit" mpirun --oversubscribe -n "$np" "$@" 2>&1 | tee "$outfile"
status=${PIPESTATUS[0]}
elapsed=$(( $(date +%s) - start ))
if [ -n "${RUN_MPI_CPU_FILE:-}" ]; then
  # The second line of `times`: the children waited for so far, the job's.
  # (times runs in this shell: in a pipeline it would see only its own.)
  times > "$tracedir/times.txt"
  sed -n 2p "$tracedir/times.txt" | awk '{ for (i = 1; i <= 2; ++i) { split($i, t, "m"); sub("s", "", t[2]);
    printf "%s%.3f", (i > 1 ? " " : ""), 60 * t[1] + t[2] } print "" }' > "$RUN_MPI_CPU_FILE"
fi
# 124: timeout ended the job; 137 also when its KILL was needed (a job whose
# process was killed by another hand also ends with 137, but in time).
if [ $status -eq 124 ] || { [ $status -eq 137 ] && [ $elapsed -ge "$limit" ]; }; then
  echo "run_mpi: job did not end within ${limit}s" >&2
  exit 1
fi
echo "run_mpi: exit status $status after ${elapsed}s"
if [ "$expect" = "ok" ] && [ $status -ne 0 ]; then exit 1; fi
if [ "$expect" = "fail" ] && [ $status -eq 0 ]; then
  echo "run_mpi: the job was expected to fail but exited 0" >&2
  exit 1
fi
if [ -n "${RUN_MPI_OUTPUT_REGEX:-}" ] && ! grep -Eq -- "$RUN_MPI_OUTPUT_REGEX" "$outfile"; then
  echo "run_mpi: the output does not contain /$RUN_MPI_OUTPUT_REGEX/" >&2
  exit 1
fi
if [ "$tracing" = "trace" ] && [ -n "${VEXO_TRACE_KEEP:-}" ]; then
  keep="$VEXO_TRACE_KEEP/${VEXO_TEST_NAME:-$(basename "$PWD")}"
  # A test that runs several jobs keeps them as name, name.2, name.3, ...
  k=1; first=$keep
  while [ -e "$keep" ]; do k=$((k + 1)); keep="$first.$k"; done
  mkdir -p "$keep" && cp "$tracedir"/trace.* "$keep"/ 2>/dev/null
fi
if [ "$tracing" = "trace" ]; then
  mode=""
  { [ "$expect" = "fail" ] || { [ "$expect" = "any" ] && [ $status -ne 0 ]; }; } && mode="--prefix"
  python3 "$here/check_traces.py" $mode "$tracedir" || exit 1
fi
exit 0
