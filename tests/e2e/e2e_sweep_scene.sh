#!/usr/bin/env bash
# e2e_sweep_scene.sh [--exact] [--steps N] [--fixed KEY=VALUE]... CASEFORGE SOLVER DIR WORKERS SCENE PARAM V1 V2 ...
# A project scene with one optimised parameter through the user's path:
# SCENE is a scene file whose line "@ARGUMENTS@" stands for its Arguments
# element.  The script writes
#   sweep.scn   PARAM optimised over V1 V2 ... (its current value V1),
#   plainK.scn  PARAM fixed at the K-th value (K = 0, 1, ...),
# builds each with caseforge, runs each with WORKERS workers
# (mpirun -n WORKERS+1 VEXO_Solver case.pcf under run_mpi.sh: a time
# limit, the collective-call traces compared) and compares every result
# file of plain run K with configuration K of the swept run
# (sweep_scene_check.py: within 1e-6 of each file's peak, or byte for byte
# with --exact).  --steps N gives caseforge a step count in place of the
# scene's; --fixed KEY=VALUE adds the parameter KEY, not optimised, to the
# Arguments of every scene.  Prints "e2e_sweep_scene: FAIL ..." for every
# fault and "e2e_sweep_scene: ok ..." at the end.
set -u
exact=""; steps=""; fixed=""
while [ $# -gt 0 ]; do
  case "$1" in
  --exact) exact=--exact; shift ;;
  --steps) steps=$2; shift 2 ;;
  --fixed) fixed="$fixed<Argument key=\"${2%%=*}\" value=\"${2#*=}\"/>"; shift 2 ;;
  *) break ;;
  esac
done
[ $# -ge 7 ] || { echo "e2e_sweep_scene: FAIL usage: $0 [--exact] [--steps N] [--fixed KEY=VALUE]... CASEFORGE SOLVER DIR WORKERS SCENE PARAM V1 V2 ..."; exit 2; }
caseforge=$(realpath "$1"); solver=$(realpath "$2"); dir=$3; workers=$4; scene=$(realpath "$5"); param=$6
shift 6
values=("$@")
here=$(cd "$(dirname "$0")" && pwd)
run_mpi="$here/../support/run_mpi.sh"
np=$((workers + 1))
limit=${E2E_RUN_LIMIT:-300}
faults=0
fail() { echo "e2e_sweep_scene: FAIL $*"; faults=$((faults + 1)); }
grep -q '^@ARGUMENTS@$' "$scene" || { fail "$scene has no line @ARGUMENTS@"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export OMP_NUM_THREADS=1

# write SCENE_OUT ARGUMENTS_ELEMENT
write() { awk -v a="$2" '$0 == "@ARGUMENTS@" { print a; next } { print }' "$scene" > "$1"; }
opt=""
for v in "${values[@]}"; do opt="$opt<OptValue value=\"$v\"/>"; done
write sweep.scn "<Arguments enabled=\"1\"><Argument key=\"$param\" value=\"${values[0]}\" optimize=\"1\">$opt</Argument>$fixed</Arguments>"
plains=()
for k in "${!values[@]}"; do
  write plain$k.scn "<Arguments enabled=\"0\"><Argument key=\"$param\" value=\"${values[$k]}\"/>$fixed</Arguments>"
  plains+=(plain$k)
done

for c in sweep "${plains[@]}"; do
  mkdir -p $c
  start=$(date +%s)
  (cd $c && "$caseforge" ../$c.scn case.pcf $steps > caseforge.log 2>&1) ||
    { fail "caseforge refused $c.scn"; tail -n 5 $c/caseforge.log; continue; }
  (cd $c && "$run_mpi" $np "$limit" ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { fail "$c did not run on $workers workers, see $dir/$c/run.log"; tail -n 5 $c/run.log; continue; }
  [ "$(cat $c/finish.win 2>/dev/null)" = "Finish." ] || fail "$c/finish.win does not say Finish."
  echo "e2e_sweep_scene: $c built and run in $(( $(date +%s) - start ))s"
done
n=$(grep -c "^Simulating [0-9]* of ${#values[@]} parameter configuration" sweep/run.log)
[ "$n" -eq "${#values[@]}" ] || fail "the swept run simulated $n configurations, not ${#values[@]}"
[ $faults -eq 0 ] || exit 1

python3 "$here/sweep_scene_check.py" $exact sweep "${plains[@]}" || fail "the configurations differ from the plain runs"
[ $faults -eq 0 ] && echo "e2e_sweep_scene: ok ($param over ${values[*]} on $workers workers)"
exit $((faults > 0))
