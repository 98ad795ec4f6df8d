#!/usr/bin/env bash
# cavity_brick.sh [DIR]: the PEC cavity of 20 x 24 x 28 mm with the
# dielectric brick (cavity_brick.scn, 1 mm lines) through caseforge and the
# solver; prints its three lowest resonances beside openEMS's for the same
# cavity with mesh lines on the brick's faces (cavity_brick.ref, written by
# openems_cavity_brick.py) and fails unless each lies within TOLERANCE
# (default 0.005: the 1 mm lines give +0.20, +0.43 and +0.26 %; the brick's
# faces along the edges sit at the nearest half cell between two lines).
# FINE=1 also runs the same scene with 0.5 mm lines and prints it beside the
# 1 mm run; TOLERANCE (default 0.002: the 0.5 mm lines give +0.01, -0.05
# and +0.02 %) then bounds the 0.5 mm run and COARSE_TOLERANCE (default
# 0.005) the 1 mm run.  WORKERS (default 2) workers; the results stay in
# DIR (default ./cavity_brick), the run in DIR/coarse (DIR/fine).
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-cavity_brick}" && cd "${1:-cavity_brick}" && pwd)
workers=${WORKERS:-2}
count=3
tol=${TOLERANCE:-0.005}
coarse_tol=$tol
if [ "${FINE:-0}" = 1 ]; then
  coarse_tol=${COARSE_TOLERANCE:-0.005}
  tol=${TOLERANCE:-0.002}
fi
run_case "$models/cavity_brick.scn" "$dir/coarse" "$workers"
model_py resonances "$dir/coarse" $count "$point_signal" > "$dir/coarse.f" || { cat "$dir/coarse.f"; exit 1; }
status=0
if [ "${FINE:-0}" = 1 ]; then
  model_py refine "$models/cavity_brick.scn" "$dir/fine.scn" 2
  run_case "$dir/fine.scn" "$dir/fine" "$workers"
  model_py resonances "$dir/fine" $count "$point_signal" > "$dir/fine.f" || { cat "$dir/fine.f"; exit 1; }
  echo "cavity_brick: 1 mm lines against 0.5 mm lines"
  model_py compare "$dir/coarse.f" "$dir/fine.f" "$coarse_tol" "1 mm" "0.5 mm" || status=1
fi
grep -v "^#" "$models/cavity_brick.ref" | head -n $count > "$dir/reference.f"
echo "cavity_brick: 1 mm lines against openEMS"
model_py compare "$dir/coarse.f" "$dir/reference.f" "$coarse_tol" "1 mm" "openEMS" || status=1
if [ "${FINE:-0}" = 1 ]; then
  echo "cavity_brick: 0.5 mm lines against openEMS"
  model_py compare "$dir/fine.f" "$dir/reference.f" "$tol" "0.5 mm" "openEMS" || status=1
fi
[ $status -eq 0 ] && echo "cavity_brick: ok"
exit $status
