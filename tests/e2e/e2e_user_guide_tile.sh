#!/usr/bin/env bash
# e2e_user_guide_tile.sh GUIDE DIR CASEFORGE SOLVER DXFTILER DXF_PYTHON
# The user guide's way to import a dxftiler tile (CreateCustom's satName,
# relative to the scene's folder): DXF_PYTHON (a python with ezdxf) draws
# the outline of the guide example's block (3.3 x 6.5 mm from (3.1, -3.2)
# mm) on layer TOP of board.dxf, dxftiler cuts it into one tile 9.1 mm
# thick standing on z = -4.4 mm (board_0-0.step), and the example scene
# with that tile in place of the block's CreateCuboid goes through
# caseforge and the solver (two workers, run_mpi.sh: time limit, traces).
# Its S-parameters must equal the example's within 1e-5 of their peak, and
# differ from those of the example without the block.
set -u
guide=$1; dir=$2; caseforge=$3; solver=$4; tiler=$5; dxfpy=$6
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_user_guide_tile: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir/tile" "$dir/plain" "$dir/bare" || fail "cannot make $dir"
python3 "$here/user_guide_claims.py" guide-scene "$guide" "$dir/plain/scene.scn" || fail "no scene between the markers in $guide"
cuboid='<Operation name="CreateCuboid" id="3" relativeCS="0"><Sources><Source id="3"/></Sources><Targets/><Width value="3.3" unit="3"/><Depth value="6.5" unit="3"/><Height value="9.1" unit="3"/><RefPoint x="3.1" ux="3" y="-3.2" uy="3" z="-4.4" uz="3"/></Operation>'
custom='<Operation name="CreateCustom" id="3" relativeCS="0" satName="board_0-0.step"><Sources><Source id="3"/></Sources><Targets/></Operation>'
grep -qF "$cuboid" "$dir/plain/scene.scn" || fail "the guide's scene has no block $cuboid"
awk -v a="$cuboid" -v b="$custom" '{ i = index($0, a); if (i) $0 = substr($0, 1, i - 1) b substr($0, i + length(a)); print }' \
  "$dir/plain/scene.scn" > "$dir/tile/scene.scn"
grep -v 'name="block"' "$dir/plain/scene.scn" > "$dir/bare/scene.scn"
cd "$dir/tile" || exit 1
"$dxfpy" - <<'EOF' || fail "the drawing could not be written"
import ezdxf
doc = ezdxf.new("R2004")
doc.header["$INSUNITS"] = 4
doc.layers.add("TOP")
doc.modelspace().add_lwpolyline([(3.1, -3.2), (6.4, -3.2), (6.4, 3.3), (3.1, 3.3)], close=True,
                                dxfattribs={"layer": "TOP"})
doc.saveas("board.dxf")
EOF
printf '0 10 1 1\n-5 5 1 1\n' > division.txt
echo "board.dxf TOP 9.1 -4.4" > input.txt
"$here/../support/run_mpi.sh" 2 120 ok trace -- "$tiler" > tiler.log 2>&1 || { cat tiler.log; fail "dxftiler failed"; }
[ -s board_0-0.step ] || fail "dxftiler wrote no board_0-0.step"
for v in tile plain bare; do
  cd "$dir/$v" || exit 1
  "$caseforge" scene.scn case.pcf > caseforge.log 2>&1 || { cat caseforge.log; fail "caseforge failed on $v"; }
  ! grep -q '^Warning\|^Error' caseforge.log || { grep '^Warning\|^Error' caseforge.log; fail "caseforge warned on $v"; }
  "$here/../support/run_mpi.sh" 3 300 ok trace -- "$solver" case.pcf > run.log 2>&1 ||
    { tail -n 5 run.log; fail "the solver run of $v failed"; }
done
python3 - "$dir" <<'EOF' || fail "the tile is not the block"
import struct, sys
d = sys.argv[1]
def s(v):
    b = open("%s/%s/Output/LumpedWavePort/S_para.dat" % (d, v), "rb").read()
    return struct.unpack(">%df" % (len(b) // 4), b)
t, p, b = s("tile"), s("plain"), s("bare")
peak = max(map(abs, p))
dev = max(abs(x - y) for x, y in zip(t, p)) / peak
bare = max(abs(x - y) for x, y in zip(b, p)) / peak
print("e2e_user_guide_tile: the tile against the block %.2e, the bare scene %.2e of the peak" % (dev, bare))
sys.exit(0 if len(t) == len(p) and dev <= 1e-5 and bare > 1e-3 else 1)
EOF
echo "e2e_user_guide_tile: ok"
