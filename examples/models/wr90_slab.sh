#!/usr/bin/env bash
# wr90_slab.sh [DIR]: the WR-90 guide with the dielectric slab of
# permittivity 2.2 (wr90_slab.scn: two terminated TE10 waveguide ports,
# 1 mm lines along the guide) through caseforge and the solver; prints
# |S11| and |S21| over 8 .. 12 GHz beside the TE10 transfer matrix, the
# grid's own transfer matrix and openEMS's figures for the same guide on the
# same lines (wr90_slab.ref and, for the fine lines, wr90_slab_fine.ref,
# written by openems_wr90_slab.py), and fails
# unless each lies within TOLERANCE (default 0.02) of the transfer matrix
# and the phases, referred to the drawn port planes, within 1 degree of the
# grid's own transfer matrix (wr90_slab.py check).
# FINE=1 also runs the same scene with every cell cut in two (0.5 mm along
# the guide, 44 x 20 cells across) and checks it the same way.  OPENEMS=1
# runs openEMS here (openems_wr90_slab.py, one thread) instead of reading
# wr90_slab.ref, and prints the two programs' run times.  WORKERS
# (default 2) workers; the results stay in DIR (default ./wr90_slab): the
# run in DIR/coarse (DIR/fine), the figures in DIR/coarse.s (DIR/fine.s).
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-wr90_slab}" && cd "${1:-wr90_slab}" && pwd)
workers=${WORKERS:-2}
tol=${TOLERANCE:-0.02}
wr90_py() { python3 "$models/wr90_slab.py" "$@"; }
# run NAME SCENE DX NY: the run, its grid for the grid's transfer matrix,
# its figures and its wall time (DIR/NAME.seconds).
run() {
  local start=$(date +%s.%N)
  run_case "$2" "$dir/$1" "$workers"
  echo "$(date +%s.%N) - $start" | bc > "$dir/$1.seconds"
  printf "dx %s\nny %s\n" "$3" "$4" > "$dir/$1/wr90_slab.info"
  wr90_py sparams "$dir/$1" > "$dir/$1.s" || { cat "$dir/$1.s"; exit 1; }
}
run coarse "$models/wr90_slab.scn" 0.001 22
if [ "${FINE:-0}" = 1 ]; then
  model_py refine "$models/wr90_slab.scn" "$dir/fine.scn" 2
  run fine "$dir/fine.scn" 0.0005 44
fi
reference=$models/wr90_slab.ref
if [ "${OPENEMS:-0}" = 1 ]; then
  /usr/bin/python3 "$models/openems_wr90_slab.py" "$dir/openems" 1 > "$dir/openems.log" 2>&1 ||
    { tail -n 5 "$dir/openems.log"; echo "wr90_slab: FAIL openEMS" >&2; exit 1; }
  reference=$dir/openems/openems.s
fi
status=0
echo "wr90_slab: 1 mm lines ($workers worker(s), $(cat "$dir/coarse.seconds") s)"
wr90_py check "$dir/coarse.s" "$tol" "$reference" openEMS || status=1
if [ "${OPENEMS:-0}" = 1 ]; then
  seconds=$(sed -n 's/^# openems_seconds //p' "$reference")
  echo "wr90_slab: run time: ours $(cat "$dir/coarse.seconds") s (caseforge and solver, $workers worker(s)), openEMS $seconds s (one thread); ratio $(echo "scale=3; $(cat "$dir/coarse.seconds") / $seconds" | bc)"
fi
if [ "${FINE:-0}" = 1 ]; then
  if [ "${OPENEMS:-0}" = 1 ]; then
    /usr/bin/python3 "$models/openems_wr90_slab.py" "$dir/openems_fine" 2 > "$dir/openems_fine.log" 2>&1 ||
      { tail -n 5 "$dir/openems_fine.log"; echo "wr90_slab: FAIL openEMS" >&2; exit 1; }
    fine_ref=$dir/openems_fine/openems.s
  else
    fine_ref=$models/wr90_slab_fine.ref
  fi
  echo "wr90_slab: 0.5 mm lines ($workers worker(s), $(cat "$dir/fine.seconds") s)"
  wr90_py check "$dir/fine.s" "$tol" "$fine_ref" openEMS || status=1
  if [ "${OPENEMS:-0}" = 1 ]; then
    seconds=$(sed -n 's/^# openems_seconds //p' "$fine_ref")
    echo "wr90_slab: run time: ours $(cat "$dir/fine.seconds") s, openEMS $seconds s; ratio $(echo "scale=3; $(cat "$dir/fine.seconds") / $seconds" | bc)"
  fi
fi
[ $status -eq 0 ] && echo "wr90_slab: ok"
exit $status
