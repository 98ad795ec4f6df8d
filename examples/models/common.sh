# common.sh: sourced by the model scripts.  run_case SCENE FOLDER WORKERS
# [SOLVER OPTIONS...] turns the scene into FOLDER/case.pcf with caseforge and
# runs the solver on it with WORKERS workers (one more process, the master).
# BUILD_DIR names the build folder (default build under the project root);
# CASEFORGE, SOLVER and POINT_SIGNAL may name the three programs instead.
# MODEL_RUN_MPI, when set, names the tests' run_mpi.sh, which then starts
# the job (under a time limit, with the collective-call traces compared).
set -u
models=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$models/../.." && pwd)
build=${BUILD_DIR:-$root/build}
caseforge=${CASEFORGE:-$build/designer/caseforge}
solver=${SOLVER:-$build/solver/VEXO_Solver}
point_signal=${POINT_SIGNAL:-$build/examples/point_signal}
for tool in "$caseforge" "$solver" "$point_signal"; do
  [ -x "$tool" ] || { echo "model: FAIL $tool is missing (build the project first)" >&2; exit 1; }
done
if [ "$(id -u)" -eq 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
model_py() { python3 "$models/model.py" "$@"; }
run_case() {
  local scene=$1 folder=$2 workers=$3
  shift 3
  rm -rf "$folder" && mkdir -p "$folder" || exit 1
  "$caseforge" "$scene" "$folder/case.pcf" > "$folder/caseforge.log" 2>&1 ||
    { tail -n 5 "$folder/caseforge.log"; echo "model: FAIL caseforge refused $scene" >&2; exit 1; }
  local np=$((workers + 1))
  if [ -n "${MODEL_RUN_MPI:-}" ]; then
    (cd "$folder" && "$MODEL_RUN_MPI" $np 1400 ok trace -- "$solver" case.pcf "$@" > run.log 2>&1)
  else
    (cd "$folder" && mpirun --oversubscribe -n $np "$solver" case.pcf "$@" > run.log 2>&1)
  fi || { tail -n 3 "$folder/run.log"; echo "model: FAIL the solver run in $folder failed" >&2; exit 1; }
  [ "$(cat "$folder/finish.win" 2>/dev/null)" = "Finish." ] ||
    { echo "model: FAIL $folder/finish.win does not say Finish." >&2; exit 1; }
}
