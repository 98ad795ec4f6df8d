#!/usr/bin/env bash
# e2e_staircase.sh NAME DIR CASEFORGE: builds staircase/NAME_exact.scn,
# staircase/NAME_rounded.scn and staircase/NAME_seven.scn (one
# zero-thickness wire on the mesh lines, its vertices written with 11-12,
# with 7-9 and with 7 significant digits) in the fresh folder DIR.  All
# must say "Validation OK."; the rounded writings warn, on the console and
# in the report the case carries, that vertices of the wire are moved onto
# the mesh lines, the exact one does not; and the cases must hold the same
# bytes after that report record.
set -u
name=$1; dir=$2; caseforge=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_staircase: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || fail "cannot make $dir"
for w in exact rounded seven; do
  mkdir -p $w && (cd $w && "$caseforge" "$here/staircase/${name}_$w.scn" case.pcf > caseforge.log 2>&1) ||
    { tail -n 5 $w/caseforge.log; fail "caseforge refused ${name}_$w.scn"; }
  grep -q '^Validation OK\.$' $w/caseforge.log || { cat $w/caseforge.log; fail "${name}_$w.scn: no Validation OK."; }
done
moved='a conductor without thickness; [0-9]+ of its vertices lie within [^ ]+ \(or a millionth of the coordinate, where larger\) of mesh lines and are moved onto them'
for w in rounded seven; do
  grep -Eq "^Warning: model \"[a-z]+\": $moved" $w/caseforge.log ||
    fail "${name}_$w.scn: no warning that vertices are moved onto the mesh lines"
done
grep -Eq "$moved" exact/caseforge.log && fail "${name}_exact.scn: warns that vertices are moved"
for w in rounded seven; do
python3 - exact/case.pcf $w/case.pcf "$moved" <<'PY' || fail "${name}: the cases differ ($w)"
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
rounded_report, rounded = split(sys.argv[2])
if not re.search(sys.argv[3], rounded_report) or "Warning" not in rounded_report:
    sys.exit("the rounded writing's report lists no such warning")
if exact != rounded:
    first = next((i for i, (a, b) in enumerate(zip(exact, rounded)) if a != b), min(len(exact), len(rounded)))
    sys.exit("after the report: %d against %d bytes, first difference at byte %d of the rest"
             % (len(exact), len(rounded), first))
print("e2e_staircase: %d bytes after the report alike" % len(exact))
PY
done
echo "e2e_staircase: $name written both ways gives one case"
