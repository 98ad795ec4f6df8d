#!/usr/bin/env bash
# e2e_farfield.sh DIR WORKERS CAVITY_CASE SOLVER MODE [cavity_case options...]
# Writes an example case with a Huygens box (the options must include
# --huygens) into the fresh folder DIR and runs the solver on it with
# WORKERS workers, as a user would, under run_mpi.sh (timeout, collective
# traces compared and kept in DIR/traces).
#   MODE lockstep: a fixed step count; process 0 must have made exactly two
#     reductions of F floats (F far-field frequencies) per sampled step of
#     the running DFTs, the interval computed from case.info as the solver
#     does (0.2 / f_high / dt in single precision, at least 1).
#   MODE converges: convergence on; the run must end with "Convergent
#     solution reached." at the first window end whose measure fell below
#     the threshold, the far field's term of the first window end must be 2,
#     and at some earlier window end the far field's term alone must have
#     kept the run going (process 0's trace notes, farfield_conv_check.py);
#     the same case without its Huygens box stops at that earlier window
#     end.
#   MODE never: convergence on; the first window end's far-field term is 2
#     and the run ends without convergence (the far field's term of every
#     window end is printed).
set -u
dir=$1; workers=$2; writer=$3; solver=$4; mode=$5; shift 5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_farfield: cavity_case failed" >&2; exit 1; }
export VEXO_TRACE_KEEP="$dir/traces" VEXO_TEST_NAME=run
"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_farfield: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_farfield: finish.win does not say Finish." >&2; exit 1; }
case "$mode" in
  lockstep)
    python3 - "$@" <<'PY' || exit 1
import struct, sys
def f32(x): return struct.unpack("<f", struct.pack("<f", x))[0]
info = {}
for line in open("case.info"):
    w = line.split()
    if len(w) >= 2: info[w[0]] = w[1:]
args = sys.argv[1:]
F = int(args[args.index("--huygens") + 7])
dt = f32(float(info["time_step"][0])); fh = f32(float(info["frequency_high"][0]))
q = f32(f32(0.2) * f32(1.0 / fh)); q = f32(q / dt)
M = max(1, int(q))
steps = int(info["steps"][0])
want = 2 * len([n for n in range(steps) if n % M == 0])
got = 0
for line in open("traces/run/trace.0"):
    w = line.split()
    if len(w) >= 4 and w[0] == "reduce" and w[2] == str(F) and "float" in w[3]: got += 1
print("e2e_farfield: %d reductions of %d floats, %d expected (interval %d, %d steps)" % (got, F, want, M, steps))
sys.exit(0 if got == want else 1)
PY
    ;;
  converges|never)
    threshold=$(awk '$1 == "convergence" { print $2 }' case.info)
    limit=$(awk '$1 == "steps" { print $2 }' case.info)
    python3 "$here/farfield_conv_check.py" "$mode" traces/run/trace.0 "$threshold" run.log "$limit" case.info || exit 1
    if [ "$mode" = converges ]; then
      # The same case without its Huygens box (the option and its seven
      # values left out) must stop at the window end where the far field's
      # term alone kept the first run going.
      args=()
      while [ $# -gt 0 ]; do
        if [ "$1" = --huygens ]; then shift 8; else args+=("$1"); shift; fi
      done
      mkdir -p nobox && cd nobox || exit 1
      "$writer" case.pcf --info case.info "${args[@]}" || { echo "e2e_farfield: cavity_case failed" >&2; exit 1; }
      VEXO_TEST_NAME=nobox "$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf \
        > run.log 2>&1 || { echo "e2e_farfield: the run without a Huygens box failed, see $dir/nobox/run.log" >&2; exit 1; }
      cd .. || exit 1
      python3 "$here/farfield_conv_check.py" earlier traces/run/trace.0 "$threshold" VEXOSummary.txt \
        nobox/VEXOSummary.txt || exit 1
    fi ;;
  *) echo "e2e_farfield: unknown mode $mode" >&2; exit 2 ;;
esac
echo "e2e_farfield: $mode as predicted on $workers worker(s)"
