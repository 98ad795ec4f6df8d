#!/usr/bin/env bash
# e2e_surfaces_run.sh DIR WORKERS CAVITY_CASE SOLVER [cavity_case options...]
# Writes an example case with surface-current outputs into the fresh folder
# DIR and runs the solver on it with WORKERS workers under run_mpi.sh (which
# compares the collective-call traces), as a user runs it.  The run must
# finish and leave one .sur file per worker in every frequency folder.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info "$@" || { echo "e2e_surfaces_run: cavity_case failed" >&2; exit 1; }
steps=$(awk '$1 == "steps" { print $2 }' case.info)
"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_surfaces_run: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_surfaces_run: finish.win does not say Finish." >&2; exit 1; }
for name in $(awk '$1 == "surface" { print $2 }' case.info); do
  for folder in Output/SurfaceCurrent/"$name"/Freq*GHz; do
    count=$(ls "$folder" | grep -c '^SurfaceJ_[0-9]*\.sur$')
    [ "$count" = "$workers" ] || { echo "e2e_surfaces_run: $folder holds $count files, not $workers" >&2; exit 1; }
  done
done
echo "e2e_surfaces_run: $steps steps on $workers worker(s), surface-current files complete"
