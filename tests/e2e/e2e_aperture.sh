#!/usr/bin/env bash
# e2e_aperture.sh DIR PLANEWAVE_CASE SOLVER WORKERS
# A plane wave through the flat total-field/scattered-field sheet (theta 30,
# phi 0, 1 mm cells, a short pulse without a static part, 40 dB down at
# 30 GHz) crosses a Huygens box in vacuum that asks for the aperture fields
# of its six faces; the grid is long along x so that what the sheet's ends,
# which run into the layers, send back reaches the box only after the pulse.  The same case runs on one and on WORKERS workers, each as a user
# starts it, under run_mpi.sh (timeout, collective traces compared); then
# aperture_check.py reads the zmin face's file of both.
set -u
dir=$1; writer=$2; solver=$3; workers=$4
here=$(cd "$(dirname "$0")" && pwd)
case_options="--layout box --cells 240 8 28 --planewave 18 30 0 --modulated --fmax 3e10 --huygens 108 2 6 132 6 14"
case_options="$case_options --huygens-hz 1e10 --huygens-aperture"
rm -rf "$dir"
mkdir -p "$dir" || exit 1
run() {  # run NAME WORKERS
  local name=$1 w=$2
  mkdir -p "$dir/$name" && cd "$dir/$name" || exit 1
  # shellcheck disable=SC2086
  "$writer" case.pcf --info case.info $case_options || { echo "e2e_aperture: planewave_case failed" >&2; exit 1; }
  local steps
  steps=$(awk '$1 == "steps" { print $2 }' case.info)
  VEXO_TEST_NAME=$name "$here/../support/run_mpi.sh" $((w + 1)) 1500 ok trace -- "$solver" case.pcf -s "$steps" \
    > run.log 2>&1 || { tail -n 5 run.log; echo "e2e_aperture: the run $name failed, see $dir/$name/run.log" >&2; exit 1; }
}
(run one 1) &
first=$!
(run many "$workers") &
second=$!
wait $first || exit 1
wait $second || exit 1
python3 "$here/aperture_check.py" "$dir/one" "$dir/many" 108 2 24 4 1 1e10 30 0.01 0.005 || exit 1
echo "e2e_aperture: as predicted on 1 and $workers workers"
