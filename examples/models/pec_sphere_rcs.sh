#!/usr/bin/env bash
# pec_sphere_rcs.sh [DIR]: the perfectly conducting sphere of radius 10 mm
# in a plane wave (pec_sphere_rcs.scn, 1 mm lines, the sphere cut into the
# conformal cells by the builder) through caseforge and the solver; prints
# the monostatic radar cross-section at 5 and 10 GHz beside the Mie series
# and beside openEMS on the same mesh (pec_sphere_rcs.ref, stored figures of
# openems_pec_sphere_rcs.py), and fails unless each lies within its
# TOLERANCE of the series (dB, one per frequency; default 0.5,1.0 on the
# 1 mm lines, which give -0.13 and -0.59 dB, and 0.5,0.5 with FINE=1,
# whose 0.5 mm lines give -0.02 and -0.26 dB).
# WORKERS (default 2) workers; FINE=1 runs the scene with every mesh
# interval halved (0.5 mm lines, the padding six cells of 0.5 mm).  The
# results stay in DIR (default ./pec_sphere_rcs): run/ the solver's folder,
# rcs.f the figures ("frequency dBsm" per line), mie.f the series.
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-pec_sphere_rcs}" && cd "${1:-pec_sphere_rcs}" && pwd)
workers=${WORKERS:-2}
freqs=5e9,10e9
radius=0.010
sphere_py() { python3 "$models/pec_sphere_rcs.py" "$@"; }
scene=$models/pec_sphere_rcs.scn
lines="1 mm lines"
tol=${TOLERANCE:-0.5,1.0}
if [ "${FINE:-0}" = 1 ]; then
  tol=${TOLERANCE:-0.5,0.5}
  model_py refine "$scene" "$dir/fine.scn" 2 || exit 1
  scene=$dir/fine.scn
  lines="0.5 mm lines"
fi
run_case "$scene" "$dir/run" "$workers"
sphere_py figures "$dir/run" $freqs > "$dir/rcs.f" || { cat "$dir/rcs.f"; exit 1; }
sphere_py mie $radius $freqs > "$dir/mie.f" || exit 1
echo "pec_sphere_rcs: monostatic cross-section on $workers worker(s), $lines"
reference=()
[ -f "$models/pec_sphere_rcs.ref" ] && [ "${FINE:-0}" != 1 ] && reference=("$models/pec_sphere_rcs.ref" openEMS)
sphere_py table "$dir/rcs.f" "$dir/mie.f" "$tol" "${reference[@]}" || exit 1
echo "pec_sphere_rcs: ok"
