#!/usr/bin/env bash
# output_index_run.sh NP SOLVER CASE_WRITER
#
# Runs a whole job on the small conducting box with four point monitors and
# reads its output index back with a DOM parser: the document is well
# formed, its head holds the run's values, no temporary document is left
# behind, Pulse.dat, which the index names, holds the case's four waveform
# samples, and the point section names the point file of the run, which
# holds one record of `distance` bytes per step.
set -u
np=$1; solver=$2; writer=$3
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../support/run_mpi.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}

fail() { echo "output_index_run: $*" >&2; exit 1; }
"$writer" box.pcf || fail "the case writer failed"
"$runner" "$np" 120 ok trace -- "$solver" box.pcf -s 40 > output.txt 2>&1 || { cat output.txt; fail "the job failed"; }
[ -f finish.win ] || fail "finish.win is missing"
[ -e Output_Index.oix.tmp ] && fail "a temporary index was left behind"
python3 - <<'PY' || fail "the index does not read back"
import os, struct, sys
from xml.dom import minidom
doc = minidom.parse("Output_Index.oix")
root = doc.documentElement
def need(cond, what):
    if not cond:
        print("output_index_run: " + what, file=sys.stderr)
        sys.exit(1)
need(root.tagName == "Document", "root is " + root.tagName)
need(root.getAttribute("Solver") == "VEXO Simulator 7.90.01", "Solver attribute")
need(root.getAttribute("type") == "Output" and root.getAttribute("platform") == "X86", "type/platform")
need(root.getAttribute("timeStep") == "40", "timeStep is " + root.getAttribute("timeStep"))
dt = root.getAttribute("deltaTime")
need("E" in dt and len(dt.split("E")[0].split(".")[1]) == 6, "deltaTime form " + dt)
pulses = root.getElementsByTagName("Pulse")
need(len(pulses) == 1, "one Pulse element")
p = pulses[0]
path = os.path.join(p.getAttribute("directory"), p.getAttribute("fileName"))
need(os.path.isfile(path), path + " does not exist")
data = open(path, "rb").read()
need(len(data) == 16, "Pulse.dat holds %d bytes" % len(data))
values = struct.unpack(">4f", data)
need(all(abs(v) < 1e6 for v in values), "Pulse.dat values %r" % (values,))
sections = root.getElementsByTagName("Field_at_Points")
need(len(sections) == 1, "one Field_at_Points section")
s = sections[0]
need(s.getAttribute("distance") == "72", "distance is " + s.getAttribute("distance"))
points = s.getElementsByTagName("Field_at_Point")
need([q.getAttribute("objectname") for q in points] == ["P1", "P2 <a&b>", "P3", "P4"], "monitor names")
need([q.getAttribute("offset") for q in points] == ["0", "24", "36", "48"], "offsets")
flags = [[c.tagName for c in q.getElementsByTagName("Flag")[0].childNodes if c.nodeType == c.ELEMENT_NODE]
         for q in points]
need(flags == [["Ex", "Ey", "Ez", "Hx", "Hy", "Hz"], ["Ex", "Ey", "Ez"], ["Hx", "Hy", "Hz"], []], "flags %r" % (flags,))
pos = points[0].getElementsByTagName("Position")[0]
need([pos.getAttribute(a) for a in ("xIndex", "yIndex", "zIndex")] == ["2", "3", "4"], "position of P1")
pointFile = os.path.join(s.getAttribute("directory"), s.getAttribute("fileName") + "_0_0.dat")
need(os.path.isfile(pointFile), pointFile + " does not exist")
need(os.path.getsize(pointFile) == 40 * 72, "%s holds %d bytes" % (pointFile, os.path.getsize(pointFile)))
with open("Output_Index.oix", "rb") as f:
    raw = f.read()
need(raw.startswith(b'<?xml version="1.0" encoding="ISO-8859-1" ?>\n<Document '), "declaration")
need(raw.endswith(b"\n</Document>"), "end of the document")
PY
echo "output_index_run with $np processes: as expected"
