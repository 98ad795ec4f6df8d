#!/usr/bin/env bash
# object_case_run.sh MODE DIR OBJECT_CASE SOLVER TOOL NP: the case builder's
# thread writes object_case's project into the fresh folder DIR, NP
# processes run the solver on it as a user does (mpirun -n NP VEXO_Solver
# case.pcf, under run_mpi.sh, which compares the collective-call traces).
#   cavity  TOOL is examples/point_signal: it finds the grid's TM110 and TM111
#           resonances in the point monitor's record within 1e-4.
#   sheet   the current-sheet project runs twice, with the probe's
#           "positive" flag set and cleared; TOOL is tests/e2e/objects_check.py:
#           the probe's current changes sign with the flag, step by step.
set -u
mode=$1; dir=$2; writer=$3; solver=$4; tool=$5; np=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1

run() { # KIND FOLDER
  mkdir -p "$2" && (cd "$2" &&
    "$writer" "$dir/$2/case.pcf" "$1" case.info > write.log 2>&1 ||
      { cat write.log; echo "object_case_run: FAIL the builder refused the $1 case" >&2; exit 1; }
    "$here/../../support/run_mpi.sh" "$np" "${E2E_RUN_LIMIT:-480}" ok trace -- "$solver" case.pcf > run.log 2>&1 ||
      { tail -n 2 run.log; echo "object_case_run: FAIL the solver run failed, see $dir/$2/run.log" >&2; exit 1; }
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] ||
      { echo "object_case_run: FAIL $2/finish.win does not say Finish." >&2; exit 1; })
}

case "$mode" in
cavity)
  run cavity cavity || exit 1
  file=cavity/Output/Field_at_Point/field_at_point_0_0.dat
  steps=$(awk '$1 == "steps" { print $2 }' cavity/case.info)
  size=$(stat -c %s "$file" 2>/dev/null || echo missing)
  [ "$size" = "$((steps * 12))" ] || { echo "object_case_run: FAIL $file holds $size bytes, not $((steps * 12))" >&2; exit 1; }
  "$tool" resonances "$file" cavity/case.info --count 2 --tolerance 1e-4 ||
    { echo "object_case_run: FAIL the resonances are off" >&2; exit 1; }
  echo "object_case_run: cavity resonances found on $((np - 1)) workers"
  ;;
sheet)
  run sheet positive || exit 1
  run sheet-negative negative || exit 1
  python3 "$tool" flip positive negative || { echo "object_case_run: FAIL the probe's sign" >&2; exit 1; }
  echo "object_case_run: the probe's current follows its flag on $((np - 1)) workers"
  ;;
*)
  echo "object_case_run: FAIL unknown mode $mode" >&2; exit 1 ;;
esac
