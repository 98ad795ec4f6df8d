#!/usr/bin/env bash
# farfield_index_run.sh SOLVER CAVITY_CASE
#
# A whole job of a conducting box with a source in each of two excitation
# groups (the run set-up adds the all-excited group) and a Huygens box
# whose far field is written for every group (cuts at phi = 0 and
# theta = 90 and a 3-D grid at two frequencies), run under run_mpi.sh
# (time limit, collective traces compared).  Its output index is read back
# with a DOM parser, independently of the solver's file table: each file
# the far-field section names exists in the folder it gives and holds
# singleSize bytes per configuration (the sizes already count the
# groups); the phase-centre file, which has no fixed record length (singleSize 0), holds one
# placeholder of three doubles per frequency and evaluated group.
set -u
solver=$1; writer=$2
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../support/run_mpi.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
fail() { echo "farfield_index_run: $*" >&2; exit 1; }
"$writer" case.pcf --faces cpml --cells 10 10 10 --pml-layers 4 --group-source 2 5 3 \
  --huygens 2 2 2 8 8 8 2 --huygens-3d 0 90 90 0 180 45 --huygens-theta-cut 90 --huygens-each \
  --steps 120 > writer.log 2>&1 || fail "the case writer failed"
"$runner" 3 300 ok trace -- "$solver" case.pcf > run.log 2>&1 || { tail -n 20 run.log; fail "the job failed"; }
python3 - <<'PY' || fail "the far-field section does not match the files"
import os, sys
from xml.dom import minidom
def need(cond, what):
    if not cond:
        print("farfield_index_run: " + what, file=sys.stderr)
        sys.exit(1)
root = minidom.parse("Output_Index.oix").documentElement
sections = root.getElementsByTagName("FarField")
need(len(sections) == 1, "%d FarField sections" % len(sections))
freq = sections[0].getElementsByTagName("FarField_Freq")
need(len(freq) == 1, "%d FarField_Freq elements" % len(freq))
freq = freq[0]
need(freq.getAttribute("eachExcitationOutputFlag") == "1", "eachExcitationOutputFlag")
need(freq.getAttribute("domain") == "1", "domain")
folder = freq.getAttribute("directory")
need(folder == "Output/FarField_Freq", "directory " + folder)
configurations, groups, frequencies = 1, 3, 2
named = set()
for e in freq.childNodes:
    if e.nodeType != e.ELEMENT_NODE or not e.hasAttribute("fileName"):
        continue
    name, single = e.getAttribute("fileName"), int(e.getAttribute("singleSize"))
    path = os.path.join(folder, name)
    need(os.path.isfile(path), "%s names %s, which does not exist" % (e.tagName, name))
    size = os.path.getsize(path)
    named.add(name)
    if single == 0:
        need(e.tagName == "FarField_Phase_Center", "%s has singleSize 0" % e.tagName)
        need(size == 24 * frequencies * groups * configurations, "%s holds %d bytes" % (name, size))
    else:
        need(size == single * configurations, "%s holds %d bytes, singleSize %d" % (name, size, single))
    print("farfield_index_run: %-36s singleSize %7d  file %7d bytes" % (name, single, size))
need(len(named) >= 14, "only %d files named" % len(named))
print("farfield_index_run: %d far-field files as the index gives them" % len(named))
PY
echo "farfield_index_run: every far-field file as the index gives it"
