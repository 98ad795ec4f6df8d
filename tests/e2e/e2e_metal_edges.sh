#!/usr/bin/env bash
# e2e_metal_edges.sh DIR METAL_CASE SOLVER
# The cases of metal_case, run on 1 and 2 workers (run_mpi.sh compares the
# traces): with the source, the voltage probe and the point probe "pin" on
# edges inside the PEC block ("in") the solver warns
# once for each, by name, on the console and in the summary, and for
# nothing else; with them on the edge above the block ("out") it warns
# for none; with the lumped ports "feed" (driven) and "tap" (passive)
# inside the block and "above" on the edge above it ("ports") it warns for
# the two inside.  Every run ends normally.
set -u
dir=$1; writer=$2; solver=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_metal_edges: FAIL $*"; exit 1; }
rm -rf "$dir"
expected='Warning: every edge of the voltage source "vsrc" is perfect conductor (it lies in metal): it drives no field.
Warning: every edge of the voltage probe "vprobe" is perfect conductor (it lies in metal): it reads 0.
Warning: every edge of the point probe "pin" is perfect conductor (it lies in metal): its electric field reads 0.'
ports='Warning: every edge of the lumped port "feed" is perfect conductor (it lies in metal): it sends in and measures nothing.
Warning: every edge of the port "tap" is perfect conductor (it lies in metal): its voltage reads 0.'
for where in in out ports; do
  for workers in 1 2; do
    run="$dir/$where-w$workers"
    mkdir -p "$run" && cd "$run" || exit 1
    "$writer" case.pcf "$where" || fail "metal_case $where failed"
    "$here/../support/run_mpi.sh" $((workers + 1)) 60 ok trace -- "$solver" case.pcf > run.log 2>&1 ||
      fail "$where on $workers worker(s): the run failed or the traces differ (see $run/run.log)"
    said=$(grep -a "perfect conductor (it lies in metal)" run.log)
    summary=$(grep -a "perfect conductor (it lies in metal)" VEXOSummary.txt)
    if [ "$where" != out ]; then
      want=$expected; [ "$where" = ports ] && want=$ports
      [ "$said" = "$want" ] || fail "$where on $workers worker(s): the console says [$said]"
      [ "$summary" = "$want" ] || fail "$where on $workers worker(s): the summary says [$summary]"
    else
      [ -z "$said$summary" ] || fail "out on $workers worker(s): warned [$said]"
    fi
    echo "e2e_metal_edges: $where on $workers worker(s): $(printf '%s\n' "$said" | grep -c Warning) warning(s)"
  done
done
echo "e2e_metal_edges: ok"
