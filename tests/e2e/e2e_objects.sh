#!/usr/bin/env bash
# e2e_objects.sh MODE DIR CASEFORGE SOLVER TOOL: a scene with sources and
# monitors goes through caseforge into a case file, which the solver runs
# on two workers (mpirun -n 3 VEXO_Solver case.pcf under run_mpi.sh, which
# compares the collective-call traces).
#   cavity  TOOL is examples/point_signal. A PEC box of 20 x 24 x 28 mm with
#           1 mm mesh lines, a voltage source on the line (3, 3, 3)-(3, 3, 6)
#           mm and an E point monitor at (7, 9, 11) mm, 8000 steps: the
#           monitor's spectrum holds TM110 at 9.7525 GHz and TM111 at
#           11.1272 GHz (the grid's values for the case's time step
#           1.916203958e-12 s) within 1e-4.
#   divider TOOL is lumped_check.py. A 10 x 10 x 2 mm parallel-plate box
#           (PEC plates, PMC side walls, 1 mm lines), a 50 ohm lumped port
#           on the column from (5, 5, 0) to (5, 5, 2) mm and a resistor of
#           25, 50 or 100 ohm (LOAD) on the column at (8, 5), 1500 steps:
#           S11 at 50 and 100 MHz is (R - 50) / (R + 50) within 0.01 (its
#           phase within 5 degrees), at 200 MHz within 0.02, and Re Z = R
#           within 3 %.
#   sheet   TOOL is objects_check.py. A 16 mm PEC box (lowest resonance near
#           13 GHz), 500 steps, a current
#           source sheet of 2 x 2 mm normal to z and a current-probe sheet
#           one cell larger on every side around it in the same plane; run
#           once with the probe's "positive" flag set and once cleared.
#           Below 5 GHz the probe's current spectrum equals the source's
#           current within 1 % and changes sign with the flag.
#           Not registered: the sheet is a current element one cell long,
#           whose current returns as displacement current right around
#           it, through the probe's ring of cells. A hard source reads
#           -0.68 of its current on its own loop (the probe averages the H
#           layers on both sides of its plane), -0.44 one cell out, -0.32
#           two cells out; a soft source adds its value to H every step and
#           reads about -0.44 dt dI/dt.
#   rod     TOOL is objects_check.py. The sheet set-up with the current
#           going on: the same box, 1500 steps of a 0 .. 3 GHz pulse, a
#           PEC rod of 2 x 2 mm from floor to lid under the source sheet,
#           a hard source (it sets the loop's H to the current), the probe
#           one cell larger around it in the same plane, its flag set and
#           cleared. The probe reads the rod's current plus the displacement
#           current through its ring of cells beside the source's gap, which
#           grows as f^2 (about 1.1 % at 1 GHz, 12 % at 3 GHz here): up to
#           0.75 GHz the probe's spectrum is within 1 % of the source's
#           current. Its sign: a source with its flag set drives its current
#           along the face's normal (+z here); a probe with its flag set
#           counts the current through its face against the normal (its
#           value is minus the loop integral of H over the loop that the
#           flag orients), so it reads -1 times the source, +1 with its flag
#           cleared, and its record changes sign step by step.
#   thinbox TOOL is examples/point_signal. A box one cell tall made of
#           sheets (PEC plates 20 x 24 mm at z = 1 and 2 mm, four side
#           walls one cell high) in a PEC domain of 22 x 26 x 3 cells, a soft
#           source and an E point monitor inside it 0.4 mm above the floor,
#           3000 steps: the inside stays free, and the monitor's spectrum
#           holds TM110 at 9.752542 GHz and TM120 at 14.550858 GHz (the
#           grid's values, as for the cavity) within 1e-4.
set -u
mode=$1; dir=$2; caseforge=$3; solver=$4; tool=$5
# divider: the load resistance as the sixth argument.
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1

lines() { # AXIS LAST: mesh lines 0, 1, ..., LAST mm
  printf '<MeshPoints direction="%s">' "$1"
  for i in $(seq 0 "$2"); do printf '<MeshPoint value="%s"/>' "$i"; done
  printf '</MeshPoints>\n'
}
point() { printf '<%s x="%s" ux="3" y="%s" uy="3" z="%s" uz="3"/>' "$1" "$2" "$3" "$4"; }
faces() { # HX HY HZ DISTANCE CONDITION [Z_CONDITION]
  local t zc=${6:-$5}
  for t in X0 Y0; do printf '<%s value="0" unit="3" distance="%s" condition="%s"/>' $t "$4" "$5"; done
  printf '<Z0 value="0" unit="3" distance="%s" condition="%s"/>' "$4" "$zc"
  printf '<X1 value="%s" unit="3" distance="%s" condition="%s"/>' "$1" "$4" "$5"
  printf '<Y1 value="%s" unit="3" distance="%s" condition="%s"/>' "$2" "$4" "$5"
  printf '<Z1 value="%s" unit="3" distance="%s" condition="%s"/>' "$3" "$4" "$zc"
}
# scene FILE STEPS FMAX_GHZ HX HY HZ DISTANCE CONDITION MODELS OPERATIONS
#       [Z_CONDITION [EXTRA]]: EXTRA is more top-level elements
scene() {
  {
    printf '<Document type="scene" version="1.00.00">\n<Stamp value="objects"/>\n'
    printf '<Environment><Units><Unit name="length" value="3"/></Units></Environment>\n'
    printf '<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/>'
    printf '<Max value="%s" unit="3"/></Frequency>\n' "$3"
    printf '<PCFSetting><TimeStep enabled="1" value="%s"/>' "$2"
    printf '<Convergence enabled="0" checkInterval="100" checkAccuracy="-30"/></PCFSetting>\n'
    printf '<Domain autoaddspace="0" pmlAuto="0" pmlLayer="4" pmlK="1" pmlAlpha="0">'
    faces "$4" "$5" "$6" "$7" "$8" "${11:-}"
    printf '</Domain>\n'
    if [ -n "${12:-}" ]; then printf '%s\n' "${12}"; fi
    printf '<Coordinates><Coordinate name="global" id="0">%s%s%s</Coordinate></Coordinates>\n' \
      "$(point Origin 0 0 0)" "$(point AxisX 1 0 0)" "$(point AxisY 0 1 0)"
    printf '<Models>%s</Models>\n<Operations>%s</Operations>\n' "$9" "${10}"
    lines X "$4"; lines Y "$5"; lines Z "$6"
    printf '</Document>\n'
  } > "$1"
}
op() { # NAME ID MODEL CHILDREN [ATTRIBUTES]
  printf '<Operation name="%s" id="%s" relativeCS="0" %s><Sources><Source id="%s"/></Sources><Targets/>%s</Operation>' \
    "$1" "$2" "${5:-}" "$3" "$4"
}
model() { # NAME ID ACCESSORY
  printf '<Single name="%s" id="%s">%s<Operations><Operation id="%s"/></Operations></Single>' "$1" "$2" "$3" "$2"
}
rectangle() { # ID MODEL X Y Z SIZE: a square normal to +z
  op CreateRectangle "$1" "$2" "<Width value=\"$6\" unit=\"3\"/><Height value=\"$6\" unit=\"3\"/>$(point RefPoint "$3" "$4" "$5")" 'axis="2"'
}

resonances() { # FOLDER STEPS WHAT RESONANCE...: the point probe of FOLDER rings at these modes within 1e-4
  local folder=$1 steps=$2 what=$3
  shift 3
  { printf 'time_step 1.916203958e-12\nsteps %s\npulse_peak 4e9\nrecord_floats 3\n' "$steps"; printf '%s\n' "$@"; } >"$folder/case.info"
  "$tool" resonances "$folder/Output/Field_at_Point/field_at_point_0_0.dat" "$folder/case.info" --count $# --tolerance 1e-4 ||
    { echo "e2e_objects: FAIL the $what's resonances are off" >&2; exit 1; }
}

run() { # SCENE FOLDER
  mkdir -p "$2" && (cd "$2" &&
    "$caseforge" "../$1" case.pcf > caseforge.log 2>&1 || { cat caseforge.log; echo "e2e_objects: FAIL caseforge refused $1" >&2; exit 1; }
    "$here/../support/run_mpi.sh" 3 "${E2E_RUN_LIMIT:-480}" ok trace -- "$solver" case.pcf > run.log 2>&1 ||
      { tail -n 3 run.log; echo "e2e_objects: FAIL the solver run of $1 failed, see $dir/$2/run.log" >&2; exit 1; }
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_objects: FAIL $2/finish.win does not say Finish." >&2; exit 1; })
}

case "$mode" in
cavity)
  scene cavity.scn 8000 20 20 24 28 0 0 \
    "$(model feed 0 '<VoltageExcitation positive="1"><Voltage value="1" unit="1"/></VoltageExcitation>')$(model probe 1 '<FieldOnPointOutput><TimeDomain tdEnabled="3"/></FieldOnPointOutput>')" \
    "$(op CreateLine 0 0 "<Positions>$(point Position 3 3 3)$(point Position 3 3 6)</Positions>")$(op CreatePoint 1 1 "$(point Position 7 9 11)")"
  run cavity.scn cavity || exit 1
  resonances cavity 8000 cavity "resonance 1 1 0 9.75254201e9" "resonance 1 1 1 1.11272244e10"
  echo "e2e_objects: cavity TM110 and TM111 found"
  ;;
thinbox)
  sheet() { # ID AXIS X Y Z W H: a rectangle across AXIS (W, H along y and z, z and x, x and y)
    op CreateRectangle "$1" "$1" "<Width value=\"$6\" unit=\"3\"/><Height value=\"$7\" unit=\"3\"/>$(point RefPoint "$3" "$4" "$5")" "axis=\"$2\""
  }
  pec() { printf '<Single name="%s" id="%s" pec="1"><Operations><Operation id="%s"/></Operations></Single>' "$1" "$2" "$2"; }
  scene thinbox.scn 3000 20 22 26 3 0 0 \
    "$(model feed 0 '<VoltageExcitation hard="0" positive="1"><Voltage value="1" unit="1"/></VoltageExcitation>')$(model probe 1 '<FieldOnPointOutput><TimeDomain tdEnabled="3"/></FieldOnPointOutput>')$(pec bot 2)$(pec top 3)$(pec wx0 4)$(pec wx1 5)$(pec wy0 6)$(pec wy1 7)" \
    "$(op CreateLine 0 0 "<Positions>$(point Position 4 4 1)$(point Position 4 4 2)</Positions>")$(op CreatePoint 1 1 "$(point Position 8 10 1.4)")$(sheet 2 2 1 1 1 20 24)$(sheet 3 2 1 1 2 20 24)$(sheet 4 0 1 1 1 24 1)$(sheet 5 0 21 1 1 24 1)$(sheet 6 1 1 1 1 1 20)$(sheet 7 1 1 25 1 1 20)"
  run thinbox.scn thinbox || exit 1
  ! grep -q '^Warning' thinbox/caseforge.log || { grep '^Warning' thinbox/caseforge.log; echo "e2e_objects: FAIL caseforge warned" >&2; exit 1; }
  resonances thinbox 3000 "thin box" "resonance 1 1 0 9.75254201e9" "resonance 1 2 0 1.4550858e10"
  echo "e2e_objects: thin box TM110 and TM120 found"
  ;;
divider)
  load=${6:-50}
  scene divider.scn 1500 3 10 10 2 0 2 \
    "$(model port 0 '<LumpedPort positive="1" excitedMode="1"><Resistance value="50" unit="0"/><Voltage value="1" unit="1"/></LumpedPort>')$(model load 1 "<Resistor direction=\"2\"><Resistance value=\"$load\" unit=\"0\"/></Resistor>")" \
    "$(op CreateLine 0 0 "<Positions>$(point Position 5 5 0)$(point Position 5 5 2)</Positions>")$(op CreateLine 1 1 "<Positions>$(point Position 8 5 0)$(point Position 8 5 2)</Positions>")" \
    0 '<PortFreqs from="50" to="200" num="4" unit="2"><List><Node value="50"/><Node value="100"/><Node value="200"/></List></PortFreqs>'
  run divider.scn divider || exit 1
  printf 'ports 1\nfrequencies 5e7 1e8 2e8\n' > divider/case.pcf.info
  s11=$(python3 -c "print(($load - 50.0) / ($load + 50.0))")
  mag=${s11#-}
  phase=0; case "$s11" in -*) phase=180 ;; 0.0) phase=any ;; esac
  # At 200 MHz the columns' own reactance turns the phase by up to 8
  # degrees and adds 0.016 to |S11|.
  for check in "5e7 $phase 0.01" "1e8 $phase 0.01" "2e8 any 0.02"; do
    set -- $check
    "$tool" sparam divider 0 0 "$1" "$mag" "$2" "$3" --rez "$load" --reztol 0.03 ||
      { echo "e2e_objects: FAIL the port's S11 with a $load ohm load" >&2; exit 1; }
  done
  echo "e2e_objects: the lumped port sees its $load ohm load"
  ;;
sheet)
  for flag in 1 0; do
    scene sheet_$flag.scn 500 10 16 16 16 0 0 \
      "$(model source 0 '<CurrentExcitation positive="1"><Current value="1" unit="2"/></CurrentExcitation>')$(model probe 1 "<CurrentOutput positive=\"$flag\"/>")" \
      "$(rectangle 0 0 7 7 8 2)$(rectangle 1 1 6 6 8 4)"
    run sheet_$flag.scn sheet_$flag || exit 1
  done
  # The source's loop runs one cell outside the 2 x 2 mm sheet: 4 x 3 mm.
  "$tool" sheet sheet_1 sheet_0 1.916203958e-12 5e9 0.01 0.012 || { echo "e2e_objects: FAIL the probe's current" >&2; exit 1; }
  echo "e2e_objects: the probe's current follows the sheet source and its flag"
  ;;
rod)
  # The sheet lies on the cross-section of a PEC rod that joins the box's
  # floor and lid, so the source's current goes on along the rod.
  rodmodel='<Single name="rod" id="2" pec="1"><Operations><Operation id="2"/></Operations></Single>'
  rodop=$(op CreateCuboid 2 2 "<Width value=\"2\" unit=\"3\"/><Depth value=\"2\" unit=\"3\"/><Height value=\"16\" unit=\"3\"/>$(point RefPoint 7 7 0)")
  for flag in 1 0; do
    scene rod_$flag.scn 1500 3 16 16 16 0 0 \
      "$(model source 0 '<CurrentExcitation positive="1" hard="1"><Current value="1" unit="2"/></CurrentExcitation>')$(model probe 1 "<CurrentOutput positive=\"$flag\"/>")$rodmodel" \
      "$(rectangle 0 0 7 7 8 2)$(rectangle 1 1 6 6 8 4)$rodop"
    run rod_$flag.scn rod_$flag || exit 1
  done
  # The source's loop runs half a cell outside the sheet: 3 x 3 mm, 12 mm.
  "$tool" sheet rod_1 rod_0 1.916203958e-12 0.75e9 0.01 0.012 -1 || { echo "e2e_objects: FAIL the probe's current" >&2; exit 1; }
  echo "e2e_objects: the probe around the rod reads the source's current and follows its flag"
  ;;
*)
  echo "e2e_objects: FAIL unknown mode $mode" >&2; exit 1 ;;
esac
