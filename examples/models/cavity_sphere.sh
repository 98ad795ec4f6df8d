#!/usr/bin/env bash
# cavity_sphere.sh [DIR]: the PEC cavity of 20 x 24 x 28 mm with the PEC
# sphere of radius 6 mm (cavity_sphere.scn, 1 mm lines) through caseforge
# and the solver, twice: with the conformal cells the builder cut (the
# solver's default) and as a staircase of the same lines (solver option
# "--cthreshold 2": every face keeps its whole area).  Prints the lowest
# resonance of both beside the reference, the same scene with 0.5 mm
# lines and conformal cells (cavity_sphere.ref; FINE=1 runs it anew), and
# fails unless the conformal one lies closer.  WORKERS (default 2) workers;
# the results stay in DIR (default ./cavity_sphere).
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-cavity_sphere}" && cd "${1:-cavity_sphere}" && pwd)
workers=${WORKERS:-2}
count=3
run_case "$models/cavity_sphere.scn" "$dir/conformal" "$workers"
model_py resonances "$dir/conformal" $count "$point_signal" > "$dir/conformal.f" || { cat "$dir/conformal.f"; exit 1; }
run_case "$models/cavity_sphere.scn" "$dir/staircase" "$workers" --cthreshold 2
model_py resonances "$dir/staircase" $count "$point_signal" > "$dir/staircase.f" || { cat "$dir/staircase.f"; exit 1; }
if [ "${FINE:-0}" = 1 ]; then
  model_py refine "$models/cavity_sphere.scn" "$dir/fine.scn" 2
  run_case "$dir/fine.scn" "$dir/fine" "$workers"
  model_py resonances "$dir/fine" $count "$point_signal" > "$dir/reference.f" || { cat "$dir/reference.f"; exit 1; }
else
  grep -v "^#" "$models/cavity_sphere.ref" | head -n $count > "$dir/reference.f"
fi
echo "cavity_sphere: conformal cells (1 mm) against the 0.5 mm reference"
model_py compare "$dir/conformal.f" "$dir/reference.f" 1 "conformal" "0.5 mm" | head -n -1
echo "cavity_sphere: staircase (1 mm) against the 0.5 mm reference"
model_py compare "$dir/staircase.f" "$dir/reference.f" 1 "staircase" "0.5 mm" | head -n -1
model_py closer "$dir/conformal.f" "$dir/staircase.f" "$dir/reference.f" || exit 1
echo "cavity_sphere: ok"
