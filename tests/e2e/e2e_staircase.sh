#!/usr/bin/env bash
# e2e_staircase.sh NAME DIR CASEFORGE [WRITING:KIND ...]: builds
# staircase/NAME_exact.scn and staircase/NAME_WRITING.scn for each writing
# (one zero-thickness wire, written on the mesh lines and otherwise) in the
# fresh folder DIR.  All must say "Validation OK."; the exact writing warns
# nothing about the wire.  KIND says what a writing must give:
#   moved  the warning, on the console and in the report the case carries,
#          that vertices of the wire are moved onto the mesh lines, and the
#          same bytes after that report record as the exact writing;
#   same   no warning at all, and the same bytes after the report record;
#   lost   a warning that names the wire and the length of cell edges it
#          loses.
# Without writings: rounded:moved seven:moved (7-9 and 7 significant digits).
set -u
name=$1; dir=$2; caseforge=$3; shift 3
writings=("$@")
[ ${#writings[@]} -gt 0 ] || writings=(rounded:moved seven:moved)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_staircase: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || fail "cannot make $dir"
build() {
  mkdir -p $1 && (cd $1 && "$caseforge" "$here/staircase/${name}_$1.scn" case.pcf > caseforge.log 2>&1) ||
    { tail -n 5 $1/caseforge.log; fail "caseforge refused ${name}_$1.scn"; }
  grep -q '^Validation OK\.$' $1/caseforge.log || { cat $1/caseforge.log; fail "${name}_$1.scn: no Validation OK."; }
}
build exact
moved='a conductor without thickness; [0-9]+ of its vertices lie within [^ ]+ \(or a millionth of the coordinate, where larger\) of mesh lines and are moved onto them'
lost='a conductor without thickness; [0-9]+ of its pieces parallel to mesh lines lose [0-9.e+-]+mm of the [0-9.e+-]+mm of cell edges'
grep -Eq "^Warning: model \"[a-z]+\": a conductor without thickness" exact/caseforge.log &&
  fail "${name}_exact.scn: warns about the wire"
for spec in "${writings[@]}"; do
  w=${spec%%:*}; kind=${spec#*:}
  build $w
  case $kind in
    moved) grep -Eq "^Warning: model \"[a-z]+\": $moved" $w/caseforge.log ||
             fail "${name}_$w.scn: no warning that vertices are moved onto the mesh lines";;
    same) ! grep -q '^Warning' $w/caseforge.log || { grep '^Warning' $w/caseforge.log; fail "${name}_$w.scn: warns"; };;
    lost) grep -Eq "^Warning: model \"[a-z]+\": $lost" $w/caseforge.log ||
            { grep '^Warning' $w/caseforge.log; fail "${name}_$w.scn: no warning naming the wire and the length it loses"; }
          said=$(grep -Eo "model \"[a-z]+\": $lost" $w/caseforge.log | head -n 1)
          echo "e2e_staircase: ${name}_$w: $said"
          python3 - exact/case.pcf $w/case.pcf "$here/staircase/${name}_exact.scn" "$said" <<'PY' ||
import re, struct, sys
# The nodes the crossings of record 94 mark (the nearer end of the cell
# edge, the lower of two as near), from the mesh lines and padding of the
# scene; then the cell edges between two nodes marked in the exact case
# that are not both marked in this one.
scene = open(sys.argv[3]).read()
lines = {}
for d, body in re.findall(r'<MeshPoints direction="(\w)">(.*?)</MeshPoints>', scene):
    lines["XYZ".index(d)] = [float(v) for v in re.findall(r'value="([^"]+)"', body)]
pad = [int(re.search(r'<%s0 [^>]*distance="(\d+)"' % a, scene).group(1)) for a in "XYZ"]
def marked(path):
    data = open(path, "rb").read()
    for m in re.finditer(re.escape(b"\x5e\xff\xff"), data):
        p, nodes = m.end(), set()
        try:
            while data[p] != 0x5F:
                axis = data[p] - 0x51
                assert 0 <= axis <= 2 and data[p + 5] == 0xFF
                t = struct.unpack(">hh", data[p + 1:p + 5])
                p += 6
                while data[p] != 3:
                    assert data[p] in (1, 2, 4)
                    e, off = struct.unpack(">hf", data[p + 1:p + 7])
                    if data[p] == 1:
                        p += 27
                        continue
                    p += 8
                    A, c = lines[axis], e - pad[axis]
                    if 0 <= c < len(A) - 1:
                        w = A[c + 1] - A[c]
                        node = [0, 0, 0]
                        node[axis] = c + 1 if w - off < off else c
                        node[(axis + 1) % 3] = t[0] - pad[(axis + 1) % 3]
                        node[(axis + 2) % 3] = t[1] - pad[(axis + 2) % 3]
                        nodes.add(tuple(node))
                p += 4
            return nodes
        except (AssertionError, IndexError, struct.error):
            continue
    sys.exit(path + ": no electric material lines")
exact, written = marked(sys.argv[1]), marked(sys.argv[2])
lost = 0.0
for n in exact:
    for a in range(3):
        m = list(n); m[a] += 1; m = tuple(m)
        if m in exact and not (n in written and m in written):
            lost += lines[a][m[a]] - lines[a][n[a]]
said = float(re.search(r"lose ([0-9.e+-]+)mm", sys.argv[4]).group(1))
print("e2e_staircase: the case loses %.5g mm of the exact case's cell edges" % lost)
if abs(lost - said) > 1e-3:
    sys.exit("the warning says %g mm are lost, the case loses %g mm" % (said, lost))
PY
            fail "${name}_$w: the warning does not give the cell edges the case loses"
          continue;;
    *) fail "unknown kind $kind";;
  esac
  python3 - exact/case.pcf $w/case.pcf "$kind" "$moved" <<'PY' || fail "${name}: the cases differ ($w)"
import re, struct, sys
def split(path):
    data = open(path, "rb").read()
    # the 8-byte header, then the report record: tag 3, its length in
    # characters (2 bytes), the UTF-16 text with its byte count, FF FF
    assert data[8] == 3, path + ": no report record after the header"
    size = struct.unpack(">I", data[11:15])[0]
    end = 15 + size + 2
    return data[15:15 + size].decode("utf-16-be"), data[end:]
exact_report, exact = split(sys.argv[1])
report, written = split(sys.argv[2])
if sys.argv[3] == "moved" and (not re.search(sys.argv[4], report) or "Warning" not in report):
    sys.exit("the report of this writing lists no such warning")
if exact != written:
    first = next((i for i, (a, b) in enumerate(zip(exact, written)) if a != b), min(len(exact), len(written)))
    sys.exit("after the report: %d against %d bytes, first difference at byte %d of the rest"
             % (len(exact), len(written), first))
print("e2e_staircase: %d bytes after the report alike" % len(exact))
PY
done
echo "e2e_staircase: $name written every way gives its case"
