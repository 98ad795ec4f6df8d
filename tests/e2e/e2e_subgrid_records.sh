#!/usr/bin/env bash
# e2e_subgrid_records.sh DIR CASEFORGE PROBE
# A fine-mesh region (ratio 3, one overlap layer on every side, processor
# "5") around a dielectric brick of permittivity 4 in a 10 x 12 x 14 mm PEC
# cavity, through caseforge, read back on 2 workers by subgrid_probe
# (run_mpi.sh: traces compared, time limit): both workers hold the record
# field by field (owner 5 modulo 2 workers = 1, inner box 8..12, 10..14, 12..16,
# margins 1, ratios 3, outer cells 6, fine cells 12), only worker 1 owns it,
# the box straddles the two workers (shared), the owner's fine tables hold
# the brick (permittivity 4 at the box's centre, some fine edges of every
# direction dielectric, none metal) and its widths are in metres.  Then
# damaged copies of the case stop every process with the record named:
# an even ratio, a ratio above 9, a negative owner, more records 224 than
# record 208 declares, fewer (none under a count of 1, one under a count of
# 2), the region twice (two sub-grids on the same cells), a line block with
# an unknown entry kind, and a dielectric entry of the region's lines given
# a dispersive model (a region has none).  Last, the
# divergence watchdog finds a value that is not a number planted in the
# built sub-grid's H on its owner and stops the job naming it.
set -u
dir=$1; caseforge=$2; probe=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
python3 "$here/subgrid_scene.py" cavity region.scn --region 8,10,12,12,14,16 --processor 5 \
  --brick 9.2,11.2,13.2,10.8,12.8,14.8 || exit 1
"$caseforge" region.scn case.pcf > caseforge.log 2>&1 || { tail -3 caseforge.log; echo "e2e_subgrid_records: FAIL caseforge"; exit 1; }
"$here/../support/run_mpi.sh" 3 120 ok trace -- "$probe" case.pcf > probe.log 2>&1 ||
  { tail -5 probe.log; echo "e2e_subgrid_records: FAIL the probe run"; exit 1; }
python3 - <<'PY' || exit 1
import re, sys
text = open("probe.log").read()
def fail(m):
    print("e2e_subgrid_records: FAIL " + m); sys.exit(1)
def line(w, what):
    m = re.search(r"^worker %d sub-grid 0 %s (.*)$" % (w, what), text, re.M)
    if not m: fail("no %s line of worker %d" % (what, w))
    return m.group(1).split()
for w in (0, 1):
    if line(w, "input") != "owner 1 ratios 3 3 3 inner 8 12 10 14 12 16 margins 1 1 1 1 1 1".split():
        fail("worker %d holds the input record %s" % (w, " ".join(line(w, "input"))))
    rec = line(w, "record")
    want = ("owner 1 isOwner %d shared 1 touches 1 cells 6 6 6 fine 12 12 12" % (w == 1)).split()
    if rec != want: fail("worker %d holds the record %s, not %s" % (w, " ".join(rec), " ".join(want)))
fine = line(1, "fine")
diel = [int(x) for x in fine[1:4]]; metal = [int(x) for x in fine[5:8]]
if min(diel) <= 0 or max(metal) != 0: fail("the owner's fine edges: %s" % " ".join(fine))
centre = line(1, "centre")
if [float(x) for x in centre[1:4]] != [4.0, 4.0, 4.0]: fail("the fine material at the centre: %s" % " ".join(centre))
widths = [float(x) for x in line(1, "widths")[0:3] + line(1, "widths")[4:7]]
if any(abs(a - b) > 1e-9 for a, b in zip(widths, [1e-3] * 3 + [1e-3 / 3] * 3)): fail("widths %s" % widths)
if re.search(r"^worker 0 sub-grid 0 fine", text, re.M): fail("worker 0 built fine tables it does not own")
print("e2e_subgrid_records: the region's records read back field by field (%s dielectric fine edges)" % fine[1:4])
PY
# Damaged copies: each must stop every process, naming record 224.
python3 - <<'PY' || exit 1
b = bytearray(open("case.pcf", "rb").read())
p = b.find(bytes([224, 0, 5, 225]))
q = b.find(bytes([208, 0, 1, 255, 255]))
if p < 0 or q < 0 or b[p + 40] not in (81, 82, 83):
    raise SystemExit("e2e_subgrid_records: FAIL the region record is not where the builder puts it")
def save(name, change):
    c = bytearray(b); change(c); open(name, "wb").write(c)
save("even.pcf", lambda c: c.__setitem__(slice(p + 30, p + 32), bytes([0, 2])))
# Ratios whose coupling set-up would run for minutes (11) or hours (139).
save("ratio11.pcf", lambda c: c.__setitem__(slice(p + 34, p + 36), bytes([0, 11])))
save("ratio139.pcf", lambda c: c.__setitem__(slice(p + 32, p + 34), bytes([0, 139])))
save("owner.pcf", lambda c: c.__setitem__(slice(p + 1, p + 3), bytes([255, 255])))
save("count.pcf", lambda c: c.__setitem__(slice(q + 1, q + 3), bytes([0, 0])))
save("line.pcf", lambda c: c.__setitem__(p + 46, 9))
# The region's record (224 up to the 239 after its closing 95 FF FF): left
# out under a count of 1, alone under a count of 2, twice under a count of
# 2 (two identical regions).
e = b.find(bytes([95, 255, 255, 239]), p) + 4
if e < 4:
    raise SystemExit("e2e_subgrid_records: FAIL the region record has no end where the builder puts it")
def count(c, n): c[q + 1:q + 3] = bytes([0, n])
save("none.pcf", lambda c: c.__delitem__(slice(p, e)))
save("fewer.pcf", lambda c: count(c, 2))
save("twice.pcf", lambda c: (count(c, 2), c.__setitem__(slice(e, e), b[p:e])))
# The first dielectric entry of the region's lines given dispersive model 0.
r = p + 40
while b[r] in (81, 82, 83):
    r += 6
    while b[r] != 3 and not (b[r] == 1 and b[r + 7] == 0 and b[r + 16:r + 18] == bytes([255, 255])
                               and b[r + 8:r + 12] != bytes([0x3F, 0x80, 0, 0])):
        r += 27 if b[r] == 1 else 8
    if b[r] == 1:
        break
    r += 4
if b[r] != 1:
    raise SystemExit("e2e_subgrid_records: FAIL no dielectric entry in the region's lines")
save("dispersive.pcf", lambda c: c.__setitem__(slice(r + 16, r + 18), bytes([0, 0])))
PY
status=0
check() {
  local name=$1 regex=$2
  RUN_MPI_OUTPUT_REGEX="$regex" "$here/../support/run_mpi.sh" 3 60 fail trace -- "$probe" $name.pcf > $name.log 2>&1
  if [ $? -eq 0 ]; then echo "e2e_subgrid_records: $name refused"; else tail -4 $name.log; echo "e2e_subgrid_records: FAIL $name"; status=1; fi
}
check even "the refinement ratio along x is 2, not a positive odd number \(record 224"
check owner "the owner of the sub-grid is -1, not a worker index \(record 224"
check ratio11 "the refinement ratio along z is 11, above 9, the largest refinement ratio of a sub-grid \(record 224"
check ratio139 "the refinement ratio along y is 139, above 9, the largest refinement ratio of a sub-grid \(record 224"
check count "sub-grid record 1 is more than the 0 that record 208 declared.*record 224"
check line "material line 0 of the sub-grid is 9, not an entry kind.*\(record 224"
check none "record 208 declares 1 sub-grids, but the case holds 0 sub-grid records \(224\) \(record 240"
check fewer "record 208 declares 2 sub-grids, but the case holds 1 sub-grid record \(224\) \(record 240"
check twice "the box of sub-grid 2 \(cells 7\.\.12, 9\.\.14, 11\.\.16 with its overlap layers\) shares cells with the box of sub-grid 1 .*\(record 224"
check dispersive "the dispersive model of entry [0-9]+ of sub-grid line [0-9]+ is 0, but a sub-grid models no dispersive material \(record 224"
RUN_MPI_OUTPUT_REGEX="The fields diverged after 200 steps \(in the time loop\): the sub-grid H of worker 1 is not a finite number" \
  "$here/../support/run_mpi.sh" 3 120 fail trace -- "$probe" case.pcf --watchdog > watchdog.log 2>&1
if [ $? -eq 0 ] && grep -q "^Worker 1: the sub-grid H is nan at unknown 1 of sub-grid 0 after 200 steps" watchdog.log; then
  echo "e2e_subgrid_records: the watchdog stops the job on the planted sub-grid value"
else
  tail -4 watchdog.log; echo "e2e_subgrid_records: FAIL the watchdog"; status=1
fi
# A brick whose faces lie on the region's fine lines between the coarse
# ones (9 1/3 .. 10 2/3, 11 1/3 .. 12 2/3, 13 1/3 .. 14 2/3 mm, written to 12
# digits: the low faces fall just below their lines, which the builder
# writes as small negative offsets): the owner's fine edges of every
# direction inside the brick hold 4, those on its faces 2.5 and those on
# its edges 1.75, as on the lines of a grid whose every line is split in 3,
# and nowhere else anything but vacuum.
python3 "$here/subgrid_scene.py" cavity faces.scn --region 8,10,12,12,14,16 --processor 5 \
  --brick 9.333333333333,11.333333333333,13.333333333333,10.666666666667,12.666666666667,14.666666666667 || exit 1
"$caseforge" faces.scn faces.pcf > faces_caseforge.log 2>&1 || { tail -3 faces_caseforge.log; echo "e2e_subgrid_records: FAIL caseforge faces"; exit 1; }
"$here/../support/run_mpi.sh" 3 120 ok trace -- "$probe" faces.pcf --dump > faces.log 2>&1 ||
  { tail -5 faces.log; echo "e2e_subgrid_records: FAIL the probe run of faces.pcf"; exit 1; }
python3 - <<'PY' || status=1
import re, sys
got = {}
for d, i, j, k, e, g in re.findall(r"^worker 1 sub-grid 0 edge ([xyz]) (\d+) (\d+) (\d+) eps (\S+) sigma (\S+)$",
                                  open("faces.log").read(), re.M):
    got[(d, int(i), int(j), int(k))] = (float(e), float(g))
# The brick spans fine nodes 4 .. 8 on every axis of the inner box.
want = {}
for a, d in enumerate("xyz"):
    for p in range(4, 8):
        for u in range(4, 9):
            for v in range(4, 9):
                n = [0, 0, 0]
                n[a], n[(a + 1) % 3], n[(a + 2) % 3] = p, u, v
                on = (u in (4, 8)) + (v in (4, 8))
                want[(d,) + tuple(n)] = ([4.0, 2.5, 1.75][on], 0.0)
bad = sorted(set(got) ^ set(want)) + sorted(k for k in want if k in got and got[k] != want[k])
if bad:
    for k in bad[:8]:
        print("  edge %s %d %d %d: %s, not %s" % (k + (got.get(k), want.get(k))))
    print("e2e_subgrid_records: FAIL the fine edges of the brick on the fine lines (%d of %d differ)" % (len(bad), len(want)))
    sys.exit(1)
print("e2e_subgrid_records: a brick on the fine lines gives its %d fine edges 4, 2.5 on its faces, 1.75 on its edges" % len(want))
# A crossing further below its line than the builder's cell rule puts one
# is refused: the first negative offset of the region's lines set to -1e-3.
import struct
b = bytearray(open("faces.pcf", "rb").read())
p = b.find(bytes([224, 0, 5, 225])) + 40
done = False
while b[p] in (81, 82, 83) and not done:
    p += 6
    while b[p] != 3:
        kind = b[p]
        if kind == 1 and struct.unpack(">f", b[p + 3:p + 7])[0] < 0:
            b[p + 3:p + 7] = struct.pack(">f", -1e-3)
            done = True
            break
        p += 27 if kind == 1 else 8
    if not done:
        p += 4
if not done:
    print("e2e_subgrid_records: FAIL no negative offset in the region's lines of faces.pcf"); sys.exit(1)
open("below.pcf", "wb").write(b)
PY
[ $status -eq 0 ] && check below "the crossing of entry [0-9]+ of sub-grid line [0-9]+ is -0.001, not a finite number from.*\(record 224"
[ $status -eq 0 ] && echo "e2e_subgrid_records: ok"
exit $status
