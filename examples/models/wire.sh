#!/usr/bin/env bash
# wire.sh [DIR]: the three wire antennas fed by a 120 ohm lumped port on
# 3 mm cells (wire_mono.scn: straight up from the port's top node over a
# PEC ground disc; wire_hook.scn: first 8.57 mm sideways at the top node,
# then up; wire_dipole.scn: no ground, wires above and below the port)
# through caseforge and the solver; prints the port's impedance and the
# radiated over the accepted power at the far-field frequencies (2.3, 2.4,
# 2.5 GHz) and fails unless that ratio lies within 2 % of 1 and Re Z above
# 0 (wire.py balance).  When openEMS is installed (the system's
# /usr/bin/python3 imports it; OPENEMS=0 skips it), openems_wire.py runs
# each scene on the same cells and edges, its impedance is printed beside
# ours, and Re Z of each must lie within 5 % of openEMS's at every
# far-field frequency (the hook's wire runs one cell above the ground: the
# edges between the two stay open, as in openEMS).  WORKERS
# (default 2) workers; the runs stay in DIR (default ./wire).
. "$(dirname "$0")/common.sh"
dir=$(mkdir -p "${1:-wire}" && cd "${1:-wire}" && pwd)
workers=${WORKERS:-2}
wire_py() { python3 "$models/wire.py" "$@"; }
with_openems=${OPENEMS:-}
if [ -z "$with_openems" ]; then
  /usr/bin/python3 -c "import openEMS" > /dev/null 2>&1 && with_openems=1 || with_openems=0
fi
status=0
for shape in mono hook dipole; do
  scene=$models/wire_$shape.scn
  run_case "$scene" "$dir/$shape" "$workers"
  ref=
  if [ "$with_openems" = 1 ]; then
    /usr/bin/python3 "$models/openems_wire.py" "$scene" "$dir/openems_$shape" > "$dir/openems_$shape.log" 2>&1 ||
      { tail -n 5 "$dir/openems_$shape.log"; echo "model: FAIL openEMS on $scene" >&2; exit 1; }
    ref=$dir/openems_$shape/openems.z
  fi
  echo "wire: wire_$shape.scn, ours${ref:+ beside openEMS on the same cells}"
  wire_py table "wire_$shape" "$dir/$shape" "$scene" $ref
  wire_py balance "$dir/$shape" "$scene" || status=1
  if [ -n "$ref" ]; then
    wire_py compare "$dir/$shape" "$scene" "$ref" 0.05 || status=1
  fi
done
[ $status -eq 0 ] && echo "wire: all ok"
exit $status
