#!/usr/bin/env bash
# dipole.sh [DIR]: the half-wave dipole (dipole.scn, 5 mm lines, an 8-layer
# PML on every face, a Huygens box) through caseforge and the solver; prints
# its resonance (zero reactance of the port), the input resistance there,
# the directivity at broadside and the pattern's deviation from
# cos(pi/2 cos theta) / sin theta over 30 .. 150 degrees beside openEMS's
# resonance and resistance for the same mesh lines, port and PML
# (dipole.ref, written by openems_dipole.py) and the half-wave dipole's
# closed forms; fails unless the resonance lies within 2 % of openEMS's,
# the resistance within 10 %, the directivity within 0.15 dB of 2.15 dBi and
# the pattern within 0.3 dB; prints the port's S11 and impedance every 50 MHz
# besides.  WORKERS (default 2) workers; the results stay
# in DIR (default ./dipole), the run in DIR/coarse, its figures in
# DIR/coarse.fig.
# FINE=1 also runs the scene with 2.5 mm lines (and twice the padding
# cells, so the same lengths) and checks it against openEMS's figures of
# those lines.  OPENEMS=1 runs openEMS (openems_dipole.py, one thread) on
# each scene run here instead of reading dipole.ref, and prints both
# programs' figures side by side with the ratio of their run times.
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-dipole}" && cd "${1:-dipole}" && pwd)
workers=${WORKERS:-2}
dipole_py() { python3 "$models/dipole.py" "$@"; }
now() { date +%s.%N; }
status=0
grades="coarse"
cp "$models/dipole.scn" "$dir/coarse.scn"
if [ "${FINE:-0}" = 1 ]; then
  dipole_py refine "$models/dipole.scn" "$dir/fine.scn" 2
  grades="coarse fine"
fi
for grade in $grades; do
  start=$(now)
  run_case "$dir/$grade.scn" "$dir/$grade" "$workers"
  end=$(now)
  seconds=$(python3 -c "print('%.1f' % ($end - $start))")
  dipole_py figures "$dir/$grade" "$dir/$grade.scn" > "$dir/$grade.fig" || { cat "$dir/$grade.fig"; exit 1; }
  echo "dipole: $grade lines, the port (50 ohm) every 50 MHz"
  dipole_py impedance "$dir/$grade" 10
  if [ "${OPENEMS:-0}" = 1 ]; then
    /usr/bin/python3 "$models/openems_dipole.py" "$dir/$grade.scn" "$dir/openems_$grade" > "$dir/openems_$grade.log" 2>&1 ||
      { tail -n 5 "$dir/openems_$grade.log"; echo "model: FAIL openEMS on $dir/$grade.scn" >&2; exit 1; }
    cp "$dir/openems_$grade/openems.figures" "$dir/reference_$grade.fig"
    echo "dipole: $grade lines, ours (caseforge and the solver) against openEMS (one thread)"
    dipole_py table "$dir/$grade.fig" "$dir/reference_$grade.fig" "$seconds" "$workers worker(s)"
  else
    dipole_py reference "$models/dipole.ref" "$grade" "$dir/reference_$grade.fig"
  fi
  echo "dipole: $grade lines against openEMS and the closed forms"
  dipole_py check "$dir/$grade.fig" "$dir/reference_$grade.fig" "$grade" || status=1
done
[ $status -eq 0 ] && echo "dipole: ok"
exit $status
