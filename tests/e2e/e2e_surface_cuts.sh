#!/usr/bin/env bash
# e2e_surface_cuts.sh DIR CASEFORGE ROD_CASE SOLVER: currents on model
# surfaces whatever planes divide the grid between workers.  Two bodies:
# the cylinder of surface_cylinder.scn (axis off the nodes, built by
# caseforge with its conformal faces) and the dipole of rod_case (a rod of
# 2 x 2 cells, its "cuts" output on the node planes).  Each runs on 1
# worker and on 2, 3, 4 and 5 workers divided along x, along y and along z
# at node planes through the body (one-cell subdomains among them), the
# cylinder also on 4 and 5 workers divided by the solver (run_mpi.sh:
# traces compared, time limit).  Every current-on-surface file holds the
# mesh of the 1-worker file and values within 1e-6 of that file's peak.
set -u
dir=$1; caseforge=$2; writer=$3; solver=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_surface_cuts: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1

# "name workers axis planes": axis "-" with no planes lets the solver divide.
cylinder_runs="w1 1 -
x2 2 x 12
x3 3 x 11,13
x4 4 x 10,12,14
x5 5 x 11,12,13,14
y2 2 y 12
y3 3 y 11,13
y4 4 y 9,12,14
y5 5 y 10,11,12,13
z2 2 z 20
z3 3 z 13,21
z4 4 z 6,20,21
z5 5 z 10,20,21,34
a4 4 -
a5 5 -"
rod_runs="w1 1 -
x2 2 x 12
x3 3 x 11,13
x4 4 x 11,12,13
x5 5 x 10,11,12,13
y2 2 y 12
y3 3 y 11,13
y4 4 y 11,12,13
y5 5 y 10,11,12,13
z2 2 z 16
z3 3 z 11,17
z4 4 z 6,16,17
z5 5 z 10,16,17,27"

# The scene's Parallel element for planes along one axis (line indices):
# the division and its boxes, which the builder keeps as written.
division() {
  local axis=$1 planes=$2 text="<Parallel><Division>" areas="" a n p from to
  local -A size=([X]=24 [Y]=24 [Z]=40)
  axis=$(echo "$axis" | tr xyz XYZ)
  for a in X Y Z; do
    text="$text<$a><Pos value=\"0\"/>"
    [ "$a" = "$axis" ] && for p in ${planes//,/ }; do text="$text<Pos value=\"$p\"/>"; done
    text="$text<Pos value=\"${size[$a]}\"/></$a>"
  done
  from=0
  for to in ${planes//,/ } ${size[$axis]}; do
    local -A lo=([X]=0 [Y]=0 [Z]=0) hi=([X]=24 [Y]=24 [Z]=40)
    lo[$axis]=$from; hi[$axis]=$to
    areas="$areas<Area x1=\"${lo[X]}\" y1=\"${lo[Y]}\" z1=\"${lo[Z]}\" x2=\"${hi[X]}\" y2=\"${hi[Y]}\" z2=\"${hi[Z]}\"/>"
    from=$to
  done
  echo "$text</Division><Areas>$areas</Areas></Parallel>"
}

run() {  # body name workers axis
  (cd "$1/$2" && "$here/../support/run_mpi.sh" $(($3 + 1)) 300 ok trace -- "$solver" case.pcf > run.log 2>&1 < /dev/null) ||
    { tail -n 5 "$1/$2/run.log" >&2; fail "the $1 run $2 on $3 worker(s) failed"; }
  [ "$4" = "-" ] && return 0
  # The division asked for, not one the solver made.
  local -A parts=([x]=1 [y]=1 [z]=1)
  parts[$4]=$3
  grep -q "Auto parallel setting = false" "$1/$2/VEXOSummary.txt" &&
    grep -q "Parallel division: X direction = ${parts[x]}, Y direction = ${parts[y]}, Z direction = ${parts[z]}" \
      "$1/$2/VEXOSummary.txt" || fail "the $1 run $2 was not divided as asked"
}

while read -r name workers axis planes; do
  mkdir -p "cylinder/$name" || exit 1
  parallel=""
  [ "$axis" = "-" ] || parallel=$(division "$axis" "$planes")
  sed "s|<!-- PARALLEL -->|$parallel|" "$here/surface_cylinder.scn" > "cylinder/$name/case.scn"
  (cd "cylinder/$name" && "$caseforge" case.scn case.pcf > caseforge.log 2>&1 < /dev/null) ||
    { tail -n 5 "cylinder/$name/caseforge.log" >&2; fail "caseforge failed on the cylinder $name"; }
  run cylinder "$name" "$workers" "$axis"
done <<< "$cylinder_runs"

while read -r name workers axis planes; do
  mkdir -p "rod/$name" || exit 1
  split=""
  [ "$axis" = "-" ] || split="--split $axis $planes"
  # shellcheck disable=SC2086
  "$writer" "rod/$name/case.pcf" "rod/$name/mesh.txt" --cuts --steps 200 $split > "rod/$name/writer.log" 2>&1 < /dev/null ||
    fail "rod_case failed for $name"
  run rod "$name" "$workers" "$axis"
done <<< "$rod_runs"

python3 - <<'PY' || exit 1
import glob, os, struct, sys

def load(path):
    b = open(path, "rb").read()
    n, t = struct.unpack(">2i", b[:8])
    mesh = 8 + 24 * n + 12 * t
    return b[:mesh], struct.unpack(">%df" % ((len(b) - mesh) // 4), b[mesh:]), n

bad = False
report = []
for body in ("cylinder", "rod"):
    files = sorted(glob.glob(body + "/w1/Output/CurrentOnSurface/*.dat"))
    worst = 0.0
    points = 0
    for path in files:
        mesh1, one, n = load(path)
        if one:
            points += n
            peak = max(abs(v) for v in one)
            if not peak > 0:
                print("e2e_surface_cuts: FAIL no current in %s" % path); sys.exit(1)
        for run in sorted(os.listdir(body)):
            if run == "w1":
                continue
            other = path.replace("/w1/", "/%s/" % run)
            mesh, vals, _ = load(other)
            if mesh != mesh1 or len(vals) != len(one):
                print("e2e_surface_cuts: FAIL %s has another mesh part or length" % other); sys.exit(1)
            if not one:
                # An output without points or frequencies: on every division
                # the same mesh part and nothing more.
                continue
            d = [abs(a - b) for a, b in zip(vals, one)]
            i = max(range(len(d)), key=lambda k: d[k])
            worst = max(worst, d[i] / peak)
            if d[i] > 1e-6 * peak:
                bad = True
                off = sum(1 for p in range(n) if any(d[f * n + p] > 1e-6 * peak for f in range(len(d) // n)))
                print("e2e_surface_cuts: FAIL %s: %d of %d points differ, point %d at frequency %d by %.3g of the peak"
                      " (%g, 1 worker %g)" % (other, off, n, i % n, i // n, d[i] / peak, vals[i], one[i]))
    if not points:
        print("e2e_surface_cuts: FAIL the 1-worker run of the %s wrote no current-on-surface values" % body)
        sys.exit(1)
    report.append("%s %d points %.2e" % (body, points, worst))
if bad:
    sys.exit(1)
print("e2e_surface_cuts: the cylinder and the rod equal on 1 .. 5 workers divided along x, y and z"
      " (largest difference over the peak: %s)" % ", ".join(report))
PY
