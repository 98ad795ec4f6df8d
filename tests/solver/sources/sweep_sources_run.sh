#!/usr/bin/env bash
# sweep_sources_run.sh NP PROBE
# Runs the probe on NP processes twice under run_mpi.sh (traces compared):
# a plain case with the last configuration's values, then the first case
# with the configuration lists replayed; every worker's dump of the second
# run must equal its dump of the first.
set -u
np=$1; probe=$2
here=$(cd "$(dirname "$0")" && pwd)
dir=sweep_sources_np$np
rm -rf "$dir"; mkdir -p "$dir" && cd "$dir" || exit 1
for mode in plain config; do
  "$here/../../support/run_mpi.sh" "$np" 60 ok trace -- "$probe" "$mode" "$mode" || {
    echo "sweep_sources_run: the $mode run failed"; exit 1; }
done
for ((r = 1; r < np; ++r)); do
  [ -s "plain.$r" ] || { echo "sweep_sources_run: no dump of worker $r"; exit 1; }
  diff "plain.$r" "config.$r" > "diff.$r" || {
    echo "sweep_sources_run: worker $r: the entries differ"; head -n 20 "diff.$r"; exit 1; }
done
echo "sweep_sources_run: $((np - 1)) workers, the configuration's entries as the plain case's"
