#!/usr/bin/env bash
# e2e_periodic.sh DIR WORKERS CAVITY_CASE SOLVER
# Time-domain plane monitors in a run whose source is a sine (periodic): no
# side samples, gathers, reduces or waits for them step by step.  The cavity
# runs 200 and 400 steps with two planes that ask for every step (one
# normal to z, one normal to y with every group) and without them, each
# under run_mpi.sh (traces compared, time limit).  The planes' files stay
# empty, every run finishes, and the calls the planes add to each process's
# trace are the same for both step counts (set-up and end of run only).
# The same four runs with the pulse show that the count does see per-step
# calls: there the planes add calls in proportion to the steps.
set -u
dir=$1; workers=$2; writer=$3; solver=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
planes="--plane-time probe 0 0 7 20 24 7 0xF --plane-time all 3 12 2 17 12 26 0xFF"
export VEXO_TRACE_KEEP=$PWD/traces
# run NAME STEPS WRITER-OPTIONS...: one job in the folder NAME.
run() {
  local name=$1 steps=$2
  shift 2
  mkdir -p "$name" && (
    cd "$name" || exit 1
    "$writer" case.pcf --info case.info --steps "$steps" "$@" > /dev/null || exit 1
    VEXO_TEST_NAME=$name "$here/../support/run_mpi.sh" $((workers + 1)) 240 ok trace -- \
      "$solver" case.pcf -s "$steps" > run.log 2>&1 || exit 1
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || exit 1
  ) || { echo "e2e_periodic: run $name failed, see $dir/$name/run.log" >&2; exit 1; }
}
for wave in sine pulse; do
  opt=""
  [ $wave = sine ] && opt=--sine
  for steps in 200 400; do
    run ${wave}_planes_$steps $steps $opt $planes || exit 1
    run ${wave}_bare_$steps $steps $opt || exit 1
  done
done
# The calls of one process's trace (comment lines left out).
calls() { grep -vc '^#' "traces/$1/trace.$2"; }
status=0
for k in 0 1; do
  size=$(stat -c %s sine_planes_400/Output/Field_on_Plane_Time/Field_on_Plane_Time$k.dat 2>/dev/null || echo missing)
  if [ "$size" != 0 ]; then
    echo "e2e_periodic: the plane file $k of the sine run holds $size bytes"
    status=1
  fi
done
for rank in $(seq 0 "$workers"); do
  s200=$(( $(calls sine_planes_200 $rank) - $(calls sine_bare_200 $rank) ))
  s400=$(( $(calls sine_planes_400 $rank) - $(calls sine_bare_400 $rank) ))
  p200=$(( $(calls pulse_planes_200 $rank) - $(calls pulse_bare_200 $rank) ))
  p400=$(( $(calls pulse_planes_400 $rank) - $(calls pulse_bare_400 $rank) ))
  echo "e2e_periodic: process $rank: the planes add $s200 and $s400 calls to the sine runs of 200 and 400 steps," \
       "$p200 and $p400 to the pulse runs"
  [ "$s200" = "$s400" ] || status=1
  # Every step of the pulse run: 32 reductions and a barrier per plane.
  [ $((p400 - p200)) -ge $((200 * 2 * 33)) ] || status=1
done
[ $status = 0 ] && echo "e2e_periodic: a periodic run exchanges nothing per step for the planes and finishes"
exit $status
