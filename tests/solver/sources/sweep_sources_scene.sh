#!/usr/bin/env bash
# sweep_sources_scene.sh CASEFORGE SOLVER DIR WORKERS
# A scene with one optimised parameter p (values 3 and 6 mm) goes through
# caseforge into a swept case; the same scene with p fixed at each value
# goes into two plain cases.  p places a voltage source (the line x = p),
# a current loop and the current probe around it (their corner at x = p)
# and sets the width of a sheet source (p - 1 mm).  The solver runs all
# three on WORKERS workers under run_mpi.sh (collective-call traces
# compared); every result file of plain case K (point monitor, probe,
# source reports) must agree with the swept case's file of configuration K
# within 1e-6 of its peak.  Prints "sweep_sources_scene: FAIL ..." for
# every fault and "sweep_sources_scene: ok".
set -u
caseforge=$(realpath "$1"); solver=$(realpath "$2"); dir=$3; workers=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/sweep_jobs.sh"
sweep_jobs_init sweep_sources_scene "$dir" $workers "$solver"

# A coordinate or length that is an expression goes into its s-attribute.
num() { # ATTRIBUTE TEXT
  if [[ $2 =~ ^-?[0-9.]+$ ]]; then printf '%s="%s"' "$1" "$2"; else printf '%s="0" s%s="%s"' "$1" "$1" "$2"; fi
}
point() { printf '<%s %s ux="3" %s uy="3" %s uz="3"/>' "$1" "$(num x "$2")" "$(num y "$3")" "$(num z "$4")"; }
op() { # NAME ID MODEL CHILDREN [ATTRIBUTES]
  printf '<Operation name="%s" id="%s" relativeCS="0" %s><Sources><Source id="%s"/></Sources><Targets/>%s</Operation>' \
    "$1" "$2" "${5:-}" "$3" "$4"
}
model() { # NAME ID ACCESSORY
  printf '<Single name="%s" id="%s">%s<Operations><Operation id="%s"/></Operations></Single>' "$1" "$2" "$3" "$2"
}
rectangle() { # ID MODEL X Y Z WIDTH HEIGHT: a rectangle normal to +z
  op CreateRectangle "$1" "$2" "<Width $(num value "$6") unit=\"3\"/><Height $(num value "$7") unit=\"3\"/>$(point RefPoint "$3" "$4" "$5")" 'axis="2"'
}
lines() { # AXIS COUNT
  printf '<MeshPoints direction="%s">' "$1"
  for ((n = 0; n <= $2; ++n)); do printf '<MeshPoint value="%s"/>' $n; done
  printf '</MeshPoints>\n'
}
# scene FILE ARGUMENTS
scene() {
  {
    printf '<Document type="scene" version="1.00.00">\n<Stamp value="sweep_sources"/>\n'
    printf '<Environment><Units><Unit name="length" value="3"/></Units></Environment>\n%s\n' "$2"
    printf '<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/>'
    printf '<Max value="20" unit="3"/></Frequency>\n'
    printf '<PCFSetting><TimeStep enabled="1" value="300"/>'
    printf '<Convergence enabled="0" checkInterval="100" checkAccuracy="-30"/></PCFSetting>\n'
    printf '<Domain autoaddspace="0" pmlAuto="0" pmlLayer="4" pmlK="1" pmlAlpha="0">'
    for t in X0 Y0 Z0; do printf '<%s value="0" unit="3" distance="0" condition="0"/>' $t; done
    for t in X1 Y1 Z1; do printf '<%s value="12" unit="3" distance="0" condition="0"/>' $t; done
    printf '</Domain>\n'
    printf '<Coordinates><Coordinate name="global" id="0">%s%s%s</Coordinate></Coordinates>\n' \
      "$(point Origin 0 0 0)" "$(point AxisX 1 0 0)" "$(point AxisY 0 1 0)"
    printf '<Models>%s%s%s%s%s</Models>\n' \
      "$(model feed 0 '<VoltageExcitation positive="1"><Voltage value="1" unit="1"/></VoltageExcitation>')" \
      "$(model loop 1 '<CurrentExcitation positive="1"><Current value="0.02" unit="1"/></CurrentExcitation>')" \
      "$(model probe 2 '<CurrentOutput positive="1"/>')" \
      "$(model sheet 3 '<PlaneExcitation direction="0" shape="0" field="0" amplitude="0.5"/>')" \
      "$(model m 4 '<FieldOnPointOutput><TimeDomain tdEnabled="3"/></FieldOnPointOutput>')"
    printf '<Operations>%s%s%s%s%s</Operations>\n' \
      "$(op CreateLine 0 0 "<Positions>$(point Position p 3 3)$(point Position p 3 6)</Positions>")" \
      "$(rectangle 1 1 p 6 6 2 2)" "$(rectangle 2 2 p-1 5 6 4 4)" "$(rectangle 3 3 2 2 9 p-1 2)" \
      "$(op CreatePoint 4 4 "$(point Position 8 8 8)")"
    lines X 12; lines Y 12; lines Z 12
    printf '</Document>\n'
  } > "$1"
}
values=(3 6)
scene sweep.scn '<Arguments enabled="1"><Argument key="p" value="3" optimize="1"><OptValue value="3"/><OptValue value="6"/></Argument></Arguments>'
for k in 0 1; do
  scene plain$k.scn "<Arguments enabled=\"0\"><Argument key=\"p\" value=\"${values[$k]}\"/></Arguments>"
done
for c in sweep plain0 plain1; do
  mkdir -p $c
  (cd $c && "$caseforge" ../$c.scn case.pcf > caseforge.log 2>&1) || { fail "caseforge refused $c.scn"; tail -n 5 $c/caseforge.log; continue; }
  run_case $c
done
for k in 0 1; do
  compare_indexed $k '[0-9]+' \( -path '*Field_at_Point*' -o -path '*Current/*' -o -path '*Excitation*' \) -name '*_0_[0-9]*'
done
[ $compared -ge 10 ] || fail "only $compared result files compared"
finish "ok ($compared files)"
