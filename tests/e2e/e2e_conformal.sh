#!/usr/bin/env bash
# e2e_conformal.sh MODE DIR CASEFORGE SOLVER POINT_SIGNAL: a scene with
# material or PEC bodies goes through caseforge into a case file with its
# conformal sections, which the solver runs on two workers (mpirun -n 3
# VEXO_Solver case.pcf under run_mpi.sh, which compares the collective-call
# traces); the lowest resonance of an E point monitor is checked by
# conformal_check.py.
#   layered  a PEC cavity of 20 x 24 x 28 mm with 1 mm lines, a brick of
#            permittivity 4 over 0 <= x <= 10 mm, the voltage source on
#            (3, 3, 12)-(3, 3, 16) mm and the monitor at (7, 9, 14) mm, both
#            on the mid-plane z = 14 mm, so that the hybrid modes whose Ez
#            is odd in z (the lowest near 5.15 GHz) stay unexcited: the
#            lowest resonance, the Ez mode uniform in z, within 2e-4 of the
#            grid's value and within 0.1 % of the continuous one.
#   voxel    the same cavity filled with a voxel model: a file of
#            20 x 24 x 28 voxels of 1 mm, all label 1, whose material has
#            permittivity 4; the voltage source on (3, 3, 5)-(3, 3, 9) mm,
#            centred on z = 7 mm where the Ez of the modes with two half
#            waves along z changes sign, so that TM112 (7.2336 GHz, 35 MHz
#            below TM120 and not separable from it in the record) stays
#            unexcited; the monitor at (7, 9, 11) mm.  The three lowest
#            resonances TM110, TM111 and TM120 within 1e-4 of the grid's
#            values (4.87417, 5.56049 and 7.26845 GHz).
#   graded   a PEC cavity of 20 x 16 x 10 mm, 1 mm lines in x and y, z lines
#            0, 0.5, ..., 4, 5, ..., 10 mm (ZLINES), a slab of permittivity 3
#            over 0 <= z <= 4 mm: its face lies where 0.5 mm cells meet 1 mm
#            cells; three sources and the monitor at (13, 11, 2) mm off the
#            symmetry planes.  The lowest resonance within 2e-5 of the grid's
#            value with the edges in the face averaged over their dual faces
#            (9.512397 GHz, from an eigen-solve of the same cells; the plain
#            mean of the four cells gives 9.483714 GHz, 0.3 % low).
#   sphere   a spherical cavity of radius 10 mm made as a PEC box minus a
#            sphere, 1 mm lines: TM101 within 0.5 % of 13.0907 GHz.  A sixth
#            argument F runs the solver with "-f F" (the smallest conformal
#            face area as a fraction of the full face; below 0.5 the solver
#            shortens the time step, 0.7 x for F above 0.1).
# WORKERS (default 2) sets the number of workers of the solver runs.
#   speed    only the case of a PEC sphere of radius 10 mm in a 60 mm cube
#            with 1 mm lines and 8 PML padding cells per face; prints the
#            time caseforge took (SOLVER and POINT_SIGNAL are not used).
set -u
mode=$1; dir=$2; caseforge=$3; solver=$4; signal=$5; factor=${6:-}
solverOptions=()
[ -n "$factor" ] && solverOptions=(-f "$factor")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1

lines() { # AXIS LAST
  printf '<MeshPoints direction="%s">' "$1"
  for i in $(seq 0 "$2"); do printf '<MeshPoint value="%s"/>' "$i"; done
  printf '</MeshPoints>\n'
}
point() { printf '<%s x="%s" ux="3" y="%s" uy="3" z="%s" uz="3"/>' "$1" "$2" "$3" "$4"; }
value() { printf '<%s value="%s" unit="3"/>' "$1" "$2"; }
# scene FILE STEPS HX HY HZ MATERIALS MODELS OPERATIONS
scene() {
  {
    printf '<Document type="scene" version="1.00.00">\n<Stamp value="conformal"/>\n'
    printf '<Environment><Units><Unit name="length" value="3"/></Units></Environment>\n'
    printf '<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/>'
    printf '<Max value="20" unit="3"/></Frequency>\n'
    printf '<PCFSetting><TimeStep enabled="1" value="%s"/>' "$2"
    printf '<Convergence enabled="0" checkInterval="100" checkAccuracy="-30"/></PCFSetting>\n'
    printf '<Domain autoaddspace="0" pmlAuto="0" pmlLayer="4" pmlK="1" pmlAlpha="0">'
    local pad=${PADDING:-0} cond=${CONDITION:-0}
    for t in X0 Y0 Z0; do printf '<%s value="0" unit="3" distance="%s" condition="%s"/>' $t $pad $cond; done
    printf '<X1 value="%s" unit="3" distance="%s" condition="%s"/>' "$3" $pad $cond
    printf '<Y1 value="%s" unit="3" distance="%s" condition="%s"/>' "$4" $pad $cond
    printf '<Z1 value="%s" unit="3" distance="%s" condition="%s"/>' "$5" $pad $cond
    printf '</Domain>\n'
    printf '<Coordinates><Coordinate name="global" id="0">%s%s%s</Coordinate></Coordinates>\n' \
      "$(point Origin 0 0 0)" "$(point AxisX 1 0 0)" "$(point AxisY 0 1 0)"
    printf '<Materials>%s</Materials>\n<Models>%s</Models>\n<Operations>%s</Operations>\n' "$6" "$7" "$8"
    lines X "$3"; lines Y "$4"
    if [ -n "${ZLINES:-}" ]; then
      printf '<MeshPoints direction="Z">'
      for z in $ZLINES; do printf '<MeshPoint value="%s"/>' "$z"; done
      printf '</MeshPoints>\n'
    else
      lines Z "$5"
    fi
    printf '</Document>\n'
  } > "$1"
}
op() { # NAME ID SOURCE TARGETS CHILDREN
  printf '<Operation name="%s" id="%s" relativeCS="0"><Sources><Source id="%s"/></Sources><Targets>%s</Targets>%s</Operation>' \
    "$1" "$2" "$3" "$4" "$5"
}
model() { # NAME ID OPERATION_IDS ATTRIBUTES CHILDREN
  local ops="" o
  for o in $3; do ops="$ops<Operation id=\"$o\"/>"; done
  printf '<Single name="%s" id="%s" %s>%s<Operations>%s</Operations></Single>' "$1" "$2" "$4" "$5" "$ops"
}
cuboid() { # ID MODEL X Y Z W D H
  op CreateCuboid "$1" "$2" "" "$(value Width "$6")$(value Depth "$7")$(value Height "$8")$(point RefPoint "$3" "$4" "$5")"
}
feed() { model feed "$1" "$1" "" '<VoltageExcitation positive="1"><Voltage value="1" unit="1"/></VoltageExcitation>'; }
soft() { model "source$1" "$1" "$1" "" '<VoltageExcitation positive="1"><Voltage value="1" unit="1"/></VoltageExcitation>'; }
probe() { model probe "$1" "$1" "" '<FieldOnPointOutput><TimeDomain tdEnabled="3"/></FieldOnPointOutput>'; }
feedLine() { op CreateLine "$1" "$1" "" "<Positions>$(point Position $2 $3 $4)$(point Position $5 $6 $7)</Positions>"; }
probePoint() { op CreatePoint "$1" "$1" "" "$(point Position $2 $3 $4)"; }

run() { # SCENE FOLDER
  mkdir -p "$2" && (cd "$2" &&
    { s0=$(date +%s.%N); "$caseforge" "../$1" case.pcf > caseforge.log 2>&1 ||
      { cat caseforge.log; echo "e2e_conformal: FAIL caseforge refused $1" >&2; exit 1; }
      echo "e2e_conformal: caseforge wrote $2/case.pcf in $(echo "$(date +%s.%N) - $s0" | bc) s"; } &&
    "$here/../support/run_mpi.sh" $((${WORKERS:-2} + 1)) 1400 ok trace -- "$solver" case.pcf ${solverOptions[@]+"${solverOptions[@]}"} > run.log 2>&1 ||
      { tail -n 3 run.log; echo "e2e_conformal: FAIL the solver run of $1 failed, see $dir/$2/run.log" >&2; exit 1; }
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_conformal: FAIL $2/finish.win does not say Finish." >&2; exit 1; })
}
# found FOLDER PREDICTED_HZ DT STEPS: the lowest resonance of the monitor
found() {
  cat > "$1/case.info" <<EOF
time_step $3
steps $4
pulse_peak 4e9
record_floats 3
resonance 0 0 1 $2
EOF
  "$signal" resonances "$1/Output/Field_at_Point/field_at_point_0_0.dat" "$1/case.info" --count 1 --tolerance 0.5 \
    > "$1/signal.log" 2>&1
  cat "$1/signal.log" >&2
  awk '$1 == "(0,0,1)" { printf "%.9e\n", $3 * 1e9; exit }' "$1/signal.log"
}

# resonances_hold FOLDER COUNT TOLERANCE WHAT: the monitor's COUNT lowest
# resonances within TOLERANCE of those FOLDER/case.info predicts
resonances_hold() {
  "$signal" resonances "$1/Output/Field_at_Point/field_at_point_0_0.dat" "$1/case.info" --count "$2" --tolerance "$3" \
    > "$1/signal.log" 2>&1
  local status=$?
  cat "$1/signal.log"
  [ $status -eq 0 ] || { echo "e2e_conformal: FAIL the $4" >&2; exit 1; }
}

dt=1.916203958e-12
case "$mode" in
layered)
  steps=8000
  scene layered.scn $steps 20 24 28 \
    '<Material name="eps4" id="1" isotropic="1"><Epsilon x="4" y="4" z="4"/><Mu x="1" y="1" z="1"/></Material>' \
    "$(model brick 0 0 'material="1"' '')$(feed 1)$(probe 2)" \
    "$(cuboid 0 0 0 0 0 10 24 28)$(feedLine 1 3 3 12 3 3 16)$(probePoint 2 7 9 14)"
  run layered.scn layered || exit 1
  f=$(found layered 5.8069e9 $dt $steps)
  [ -n "$f" ] || { echo "e2e_conformal: FAIL no resonance found" >&2; exit 1; }
  python3 "$here/conformal_check.py" layered "$f" $dt || { echo "e2e_conformal: FAIL the layered cavity's resonance" >&2; exit 1; }
  echo "e2e_conformal: layered cavity resonance found"
  ;;
voxel)
  steps=${VOXEL_STEPS:-12000} # fewer only for a quick look: the 1e-4 check needs the full record
  python3 -c 'import sys; sys.stdout.buffer.write(bytes([1]) * (20 * 24 * 28))' > cavity.raw
  mkdir -p voxel && cp cavity.raw voxel/ # the solver reads it from its working folder
  tissue=$(op CreateBiology 0 0 "" '<File name="cavity.raw" id="1"/><RefPoint x="0" ux="3" y="0" uy="3" z="0" uz="3"/><Dimension x="20" y="24" z="28"/><Delta x="1" ux="3" y="1" uy="3" z="1" uz="3"/><Downsampling x="1" y="1" z="1"/>')
  scene voxel.scn $steps 20 24 28 \
    '<Material name="eps4" id="1" isotropic="1"><Epsilon x="4" y="4" z="4"/><Mu x="1" y="1" z="1"/></Material>' \
    "$(model tissue 0 0 'material="1"' '')$(feed 1)$(probe 2)" \
    "$tissue$(feedLine 1 3 3 5 3 3 9)$(probePoint 2 7 9 11)"
  run voxel.scn voxel || exit 1
  cat > voxel/case.info <<EOF
time_step $dt
steps $steps
pulse_peak 4e9
record_floats 3
resonance 1 1 0 4.874169599e9
resonance 1 1 1 5.560490807e9
resonance 1 2 0 7.268447855e9
EOF
  resonances_hold voxel 3 1e-4 "voxel-filled cavity's resonances"
  echo "e2e_conformal: voxel cavity resonances found"
  ;;
graded)
  steps=4000
  ZLINES="0 0.5 1 1.5 2 2.5 3 3.5 4 5 6 7 8 9 10" scene graded.scn $steps 20 16 10 \
    '<Material name="eps3" id="1" isotropic="1"><Epsilon x="3" y="3" z="3"/><Mu x="1" y="1" z="1"/></Material>' \
    "$(model slab 0 0 'material="1"' '')$(feed 1)$(soft 2)$(soft 3)$(probe 4)" \
    "$(cuboid 0 0 0 0 0 20 16 4)$(feedLine 1 7 5 1 7 5 2)$(feedLine 2 13 4 7 13 5 7)$(feedLine 3 4 11 3 5 11 3)$(probePoint 4 13 11 2)"
  run graded.scn graded || exit 1
  # The time step of the 0.5 mm cells as the case holds it.
  cat > graded/case.info <<EOF
time_step 1.3549608483820474e-12
steps $steps
pulse_peak 15e9
record_floats 3
resonance 0 0 1 9.512397e9
EOF
  resonances_hold graded 1 2e-5 "graded slab cavity's lowest resonance"
  echo "e2e_conformal: graded slab cavity resonance found"
  ;;
sphere)
  steps=8000
  # A box of 23 mm minus a sphere of radius 10 mm off the grid's nodes.
  scene sphere.scn $steps 23 23 23 '' \
    "$(model wall 0 '0 3' 'pec="1"' '')$(model hole 1 1 '' '')$(feed 2)$(probe 4)" \
    "$(cuboid 0 0 0 0 0 23 23 23)$(op CreateSphere 1 1 "" "$(value Radius 10)$(point Center 11.3 11.2 11.1)")$(op Subtract 3 0 '<Target id="1"/>' '')$(feedLine 2 11 11 9 11 11 13)$(probePoint 4 13 14 12)"
  run sphere.scn sphere || exit 1
  if [ -n "$factor" ]; then # the solver's time step for that factor, in single precision
    dt=$(python3 -c 'import struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
f = f32(float(sys.argv[2]))
k = 1.0 if f >= 0.5 else 0.7 if f > 0.1 else 0.6 if f > 0.03 else 0.5 if f > 0.01 else 1.0
print("%.10e" % f32(f32(float(sys.argv[1])) * f32(k)))' $dt "$factor")
    echo "e2e_conformal: solver option -f $factor, time step $dt s"
  fi
  f=$(found sphere 13.0907e9 $dt $steps)
  [ -n "$f" ] || { echo "e2e_conformal: FAIL no resonance found" >&2; exit 1; }
  python3 "$here/conformal_check.py" sphere "$f" || { echo "e2e_conformal: FAIL the spherical cavity's resonance" >&2; exit 1; }
  echo "e2e_conformal: spherical cavity resonance found"
  ;;
speed)
  PADDING=8 CONDITION=4 scene speed.scn 10 60 60 60 '' "$(model ball 0 0 'pec="1"' '')$(feed 1)$(probe 2)" \
    "$(op CreateSphere 0 0 "" "$(value Radius 10)$(point Center 30 30 30)")$(feedLine 1 5 5 5 5 5 8)$(probePoint 2 50 50 50)"
  mkdir -p speed && cd speed || exit 1
  s0=$(date +%s.%N)
  "$caseforge" ../speed.scn case.pcf > caseforge.log 2>&1 || { tail -n 3 caseforge.log; echo "e2e_conformal: FAIL caseforge refused speed.scn" >&2; exit 1; }
  echo "e2e_conformal: caseforge wrote the 61-line sphere case in $(echo "$(date +%s.%N) - $s0" | bc) s"
  ;;
*)
  echo "e2e_conformal: FAIL unknown mode $mode" >&2; exit 1 ;;
esac
