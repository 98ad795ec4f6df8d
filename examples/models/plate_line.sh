#!/usr/bin/env bash
# plate_line.sh [DIR]: the 50 ohm parallel-plate line of plate_line.scn
# (30 mm long, PEC plates 0.13272 mm apart, PMC side walls 1 mm apart, a
# 50 ohm lumped port at one end) ended by a lumped resistor of 25, 50 and
# 100 ohm in turn, each through caseforge and the solver.  Prints |S11| at
# 0.1 .. 3 GHz beside the closed form |R - Z0| / (R + Z0) and beside
# openEMS's for the same line (plate_line.ref, written by
# openems_plate_line.py) and fails unless each lies within TOLERANCE
# (default 0.02) of both.  FINE=1 also runs the scene with every mesh
# interval halved and prints it against the closed form and against
# FINE_REFERENCE when that names openEMS figures of the halved lines
# (REFINE=2 openems_plate_line.py).  OPENEMS=1 first runs
# openems_plate_line.py (REFINE=2 of it too with FINE=1) into DIR/openems
# and compares with its figures instead of the stored ones.  Ends with the
# run times of both programs and their ratio (the solver's include the
# start of mpirun).  WORKERS (default 2) workers; the
# results stay in DIR (default ./plate_line): DIR/R25/ ... the runs,
# DIR/R25.s11 ... the figures ("FREQUENCY_HZ |S11|"), DIR/times the
# wall-clock seconds of each run.
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-plate_line}" && cd "${1:-plate_line}" && pwd)
workers=${WORKERS:-2}
tol=${TOLERANCE:-0.02}
line_py() { python3 "$models/plate_line.py" "$@"; }
reference=$models/plate_line.ref
fine_reference=${FINE_REFERENCE:-$models/plate_line.ref}
if [ "${OPENEMS:-0}" = 1 ]; then
  /usr/bin/python3 "$models/openems_plate_line.py" "$dir/openems" > "$dir/openems.log" 2>&1 ||
    { tail -n 5 "$dir/openems.log"; echo "model: FAIL openems_plate_line.py failed" >&2; exit 1; }
  reference=$dir/openems/openems_s11.txt
  if [ "${FINE:-0}" = 1 ]; then
    REFINE=2 /usr/bin/python3 "$models/openems_plate_line.py" "$dir/openems_fine" > "$dir/openems_fine.log" 2>&1 ||
      { tail -n 5 "$dir/openems_fine.log"; echo "model: FAIL openems_plate_line.py failed" >&2; exit 1; }
    fine_reference=$dir/openems_fine/openems_s11.txt
  fi
fi
status=0
: > "$dir/times"
# run_one R NAME LINES REFERENCE LABEL: runs DIR/NAME.scn into DIR/NAME,
# times it, reads |S11| into DIR/NAME.s11 and compares it with REFERENCE.
run_one() {
  local R=$1 name=$2 start
  start=$(date +%s.%N)
  run_case "$dir/$name.scn" "$dir/$name" "$workers"
  echo "$name $(echo "$(date +%s.%N) - $start" | bc)" >> "$dir/times"
  line_py s11 "$dir/$name" > "$dir/$name.s11" || { cat "$dir/$name.s11"; exit 1; }
  echo "plate_line: R = $R ohm, $3 lines, against the closed form and $5"
  line_py table "$R" "$dir/$name.s11" "$4" "$tol" || status=1
}
for R in 25 50 100; do
  line_py load "$models/plate_line.scn" "$dir/R$R.scn" $R || exit 1
  run_one $R "R$R" "0.5 mm" "$reference" openEMS
  if [ "${FINE:-0}" = 1 ]; then
    model_py refine "$dir/R$R.scn" "$dir/R${R}_fine.scn" 2
    run_one $R "R${R}_fine" "0.25 mm" "$fine_reference" "$fine_reference"
  fi
done
echo "plate_line: run times, 0.5 mm lines ($workers worker(s) against one openEMS thread)"
line_py times "$dir/times" "$reference"
if [ "${FINE:-0}" = 1 ]; then
  echo "plate_line: run times, 0.25 mm lines"
  line_py times "$dir/times" "$fine_reference" _fine
fi
[ $status -eq 0 ] && echo "plate_line: ok"
exit $status
