#!/usr/bin/env bash
# e2e_surface_names.sh DIR CAVITY_CASE SOLVER
# A small dipole case on one worker whose surface-current output is named
# "../odd/rod", run once per excitation group (a second source in a group of
# its own): the output's folder is made inside Output/SurfaceCurrent under
# a safe name, with one folder per group and frequency holding the worker's
# file, nothing is made outside it, and the output index names the output
# as the case does.
set -u
dir=$1; writer=$2; solver=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir/run" && cd "$dir/run" || exit 1
"$writer" case.pcf --info case.info --cells 12 12 16 --faces cpml --no-monitor --dipole 5 5 4 12 8 \
  --surface "../odd/rod" 3 3 2 9 9 14 --group-source 2 2 2 --steps 60 --frequencies 2 ||
  { echo "e2e_surface_names: cavity_case failed" >&2; exit 1; }
"$here/../support/run_mpi.sh" 2 480 ok trace -- "$solver" case.pcf > run.log 2>&1 ||
  { echo "e2e_surface_names: the solver run failed, see $dir/run/run.log" >&2; exit 1; }
fail() { echo "e2e_surface_names: $1" >&2; exit 1; }
[ "$(ls "$dir")" = "run" ] || fail "something was made beside the run folder: $(ls "$dir")"
[ "$(ls Output/SurfaceCurrent)" = "___odd_rod" ] || fail "Output/SurfaceCurrent holds: $(ls Output/SurfaceCurrent)"
tree=$(cd Output/SurfaceCurrent/___odd_rod && find . -mindepth 1 | sort | tr '\n' ' ')
echo "e2e_surface_names: folders $tree"
for g in groupId_0 groupId_1; do
  for f in $(cd Output/SurfaceCurrent/___odd_rod/$g && ls -d Freq*GHz); do
    [ -f "Output/SurfaceCurrent/___odd_rod/$g/$f/SurfaceJ_0.sur" ] || fail "no file in $g/$f"
  done
  [ "$(cd Output/SurfaceCurrent/___odd_rod/$g && ls -d Freq*GHz | wc -l)" = 2 ] || fail "$g has not two frequency folders"
done
grep -q '<SurfaceCurrent subDirectory="___odd_rod" objectname="../odd/rod">' Output_Index.oix ||
  fail "the index does not name the output as the case does"
echo "e2e_surface_names: the output stays inside its folder and keeps its name in the index"
