#!/usr/bin/env bash
# e2e_pbc_planes.sh DIR CASEFORGE SOLVER RT_CHECK: the periodic
# reflection/transmission planes of a scene that leaves their positions to
# the case builder.  A unit cell of 2 x 2 mm (x and y periodic, 1 mm lines),
# z lines 0 .. 40 mm with 10 padding cells and an 8-layer PML on each z
# face, an eps_r = 4 slab of 10 mm (z 15 .. 25 mm), a periodic plane wave
# at normal incidence from above, results at 2.5, 5 and 7.5 GHz.  Two
# scenes go through caseforge and the solver (one worker, run_mpi.sh):
#   auto   Reflection and Transmission enabled without positions;
#   given  the positions the placement takes: 6 cells beyond the source on
#          its side (reflection, counted from the top) and 6 cells below the
#          first line (transmission), half the padding and one cell more.
# Their case files and "Output/PBC/Near_To_Far_PBC_S_Para.dat" must be the
# same bytes, and the auto run's |R| and |T| those of the Airy formula
# within 0.02 (pbc_rt_check.py slab).  Before the placement placed the
# planes, the auto scene had both on the first mesh line and |R| = |T|.
set -u
dir=$1; caseforge=$2; solver=$3; check=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1

lines() { # AXIS LAST: mesh lines 0, 1, ..., LAST mm
  printf '<MeshPoints direction="%s">' "$1"
  for i in $(seq 0 "$2"); do printf '<MeshPoint value="%s"/>' "$i"; done
  printf '</MeshPoints>\n'
}
scene() { # PLANES: the children of the PBCRTBox element
  cat <<XML
<Document type="scene" version="1.00.00">
<Environment><Units><Unit name="length" value="3"/></Units></Environment>
<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="10" unit="3"/></Frequency>
<PCFSetting><TimeStep enabled="1" value="3000"/><Convergence enabled="0"/></PCFSetting>
<Domain autoaddspace="0" pmlAuto="0" pmlLayer="8" pmlK="1" pmlAlpha="0">
<X0 value="0" unit="3" distance="0" condition="6"/><Y0 value="0" unit="3" distance="0" condition="6"/><Z0 value="0" unit="3" distance="10" condition="4"/>
<X1 value="2" unit="3" distance="0" condition="6"/><Y1 value="2" unit="3" distance="0" condition="6"/><Z1 value="40" unit="3" distance="10" condition="4"/>
</Domain>
<PBCPlaneWave enabled="1"><Angle theta="0" phi="0"/><EValue phi="0" theta="1"/></PBCPlaneWave>
<PBCRTBox enabled="1"><FloquentMode x="0" y="0"/>$1</PBCRTBox>
<PortFreqs from="2.5" to="7.5" num="3" unit="3"/>
<Coordinates><Coordinate name="Global" id="0"/></Coordinates>
<Materials><Material name="eps4" id="1" isotropic="1"><Epsilon x="4" y="4" z="4"/><Mu x="1" y="1" z="1"/></Material></Materials>
<Models><Single name="slab" id="0" material="1"><Operations><Operation id="0"/></Operations></Single></Models>
<Operations><Operation name="CreateCuboid" id="0" relativeCS="0"><Sources><Source id="0"/></Sources><Targets></Targets><Width value="2" unit="3"/><Depth value="2" unit="3"/><Height value="10" unit="3"/><RefPoint x="0" ux="3" y="0" uy="3" z="15" uz="3"/></Operation></Operations>
$(lines X 2)
$(lines Y 2)
$(lines Z 40)
</Document>
XML
}

run() { # NAME PLANES
  mkdir -p "$1" && (
    cd "$1" || exit 1
    scene "$2" > scene.scn
    "$caseforge" scene.scn "$PWD/case.pcf" > build.log 2>&1 && [ -s case.pcf ] || { cat build.log; exit 1; }
    VEXO_TEST_NAME=pbc_planes_$1 "$here/../support/run_mpi.sh" 2 240 ok trace -- "$solver" case.pcf > run.log 2>&1 \
      || exit 1
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || exit 1
  ) || { echo "e2e_pbc_planes: the $1 run failed, see $dir/$1" >&2; exit 1; }
}
run auto '<Reflection enabled="1"/><Transmission enabled="1"/>' || exit 1
run given '<Reflection enabled="1" isTop="1" pos="-6"/><Transmission enabled="1" isTop="0" pos="-6"/>' || exit 1

status=0
cmp auto/case.pcf given/case.pcf || { echo "e2e_pbc_planes: the case files differ"; status=1; }
file=Output/PBC/Near_To_Far_PBC_S_Para.dat
cmp "auto/$file" "given/$file" || { echo "e2e_pbc_planes: the R/T files differ"; status=1; }
python3 "$check" slab auto --eps 4 --thickness 0.010 --theta 0 --tolerance 0.02 --freqs 2.5e9,5e9,7.5e9 || status=1
[ $status = 0 ] && echo "e2e_pbc_planes: the planes left to the builder give the R/T of the planes given"
exit $status
