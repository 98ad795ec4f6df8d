#!/usr/bin/env bash
# object_case_run.sh DIR OBJECT_CASE SOLVER POINT_SIGNAL NP: the case
# builder's thread writes the cavity with its voltage source and point
# monitor into the fresh folder DIR, NP processes run the solver on it as a
# user does (mpirun -n NP VEXO_Solver case.pcf, under run_mpi.sh, which
# compares the collective-call traces), and the spectrum tool finds the
# grid's TM110 and TM111 resonances in the monitor's record within 1e-4.
set -u
dir=$1; writer=$2; solver=$3; spectrum=$4; np=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" "$dir/case.pcf" cavity case.info > write.log 2>&1 || { cat write.log; echo "object_case_run: FAIL the builder refused the case" >&2; exit 1; }
"$here/../../support/run_mpi.sh" "$np" 480 ok trace -- "$solver" case.pcf > run.log 2>&1
status=$?
tail -n 2 run.log
[ $status -eq 0 ] || { echo "object_case_run: FAIL the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "object_case_run: FAIL finish.win does not say Finish." >&2; exit 1; }
file=Output/Field_at_Point/field_at_point_0_0.dat
steps=$(awk '$1 == "steps" { print $2 }' case.info)
size=$(stat -c %s "$file" 2>/dev/null || echo missing)
[ "$size" = "$((steps * 12))" ] || { echo "object_case_run: FAIL $file holds $size bytes, not $((steps * 12))" >&2; exit 1; }
"$spectrum" resonances "$file" case.info --count 2 --tolerance 1e-4 || { echo "object_case_run: FAIL the resonances are off" >&2; exit 1; }
echo "object_case_run: cavity resonances found on $((np - 1)) workers"
