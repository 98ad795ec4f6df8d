#!/usr/bin/env bash
# case_damage_run.sh table <family> <case_damage> <VEXO_Solver> <dir>
#   Runs the family's valid case (it must finish), then every row of the
#   family's damage table: the solver must stop on every process with a
#   non-zero status within the time limit, print the row's refusal line and
#   leave no result that claims success (no "Simulation completed", no
#   finish.win saying "Finish.").  The collective-call traces of each job
#   are compared by run_mpi.sh.
# case_damage_run.sh stability - <case_damage> <VEXO_Solver> <dir>
#   Cases at 0.99 times the grid's stability limit run 10000 steps (three
#   dimensions) and 2000 steps (two dimensions: above the limit of the same
#   cells in three), and their point monitor stays finite and bounded; a case at 1.2 times the limit runs with -f 0.3, whose reduction
#   of the time step comes before the check.
# case_damage_run.sh watchdog - <case_damage> <VEXO_Solver> <dir>
#   A case with an unstable dispersive pole (a pole its permittivity does
#   not include) is refused before the time loop, naming the case file, the
#   record-80 material and its growth per step, with a non-zero status and
#   no result claiming success, for a long and a short run alike; the same
#   case with a stable pole runs.  (The divergence watchdog that stopped
#   these runs in the time loop has its own probes.)
# Prints "case_damage_run: FAIL ..." for every fault.
set -u
mode=$1; family=$2; tool=$(realpath "$3"); solver=$(realpath "$4"); dir=$5
here=$(cd "$(dirname "$0")" && pwd)
run_mpi="$here/../../support/run_mpi.sh"
np=3
rm -rf "$dir"
mkdir -p "$dir" || exit 1
faults=0

fail() {
  echo "case_damage_run: FAIL $*"
  faults=$((faults + 1))
}

# run <folder> <expect ok|fail> <limit> [solver args...]: runs the solver on
# <folder>/case.pcf inside the folder; the output goes to <folder>/run.log.
run() {
  local where=$1 expect=$2 limit=$3
  shift 3
  # mpirun reads standard input: keep it off the table being read.
  (cd "$where" && "$run_mpi" $np "$limit" "$expect" trace -- "$solver" case.pcf "$@" > run.log 2>&1 < /dev/null)
}

claims_success() {
  grep -q "Simulation completed" "$1/run.log" || [ "$(cat "$1/finish.win" 2>/dev/null)" = "Finish." ]
}

if [ "$mode" = "table" ]; then
  mkdir -p "$dir/valid"
  "$tool" write "$family" - none "$dir/valid/case.pcf" || { fail "$family: no valid case written"; exit 1; }
  if ! run "$dir/valid" ok 60 -s 20 || ! claims_success "$dir/valid"; then
    fail "$family: the valid case does not run (see $dir/valid/run.log)"
    tail -n 5 "$dir/valid/run.log"
    exit 1
  fi
  rows=0
  while read -r row damage; do
    rows=$((rows + 1))
    where="$dir/$row.$damage"
    mkdir -p "$where"
    expected=$("$tool" write "$family" "$row" "$damage" "$where/case.pcf") || { fail "$row $damage: not written"; continue; }
    run "$where" fail 60
    status=$?
    if [ $status -ne 0 ]; then
      fail "$row $damage: the job did not stop with a non-zero status in time, or the traces differ"
      tail -n 5 "$where/run.log"
      continue
    fi
    if ! grep -Eq -- "$expected" "$where/run.log"; then
      fail "$row $damage: no line /$expected/"
      grep -E "Case file|abort" "$where/run.log" | head -n 3
      continue
    fi
    if claims_success "$where"; then fail "$row $damage: a result claims success"; continue; fi
    if grep -q "run_mpi: exit status 0 " "$where/run.log"; then fail "$row $damage: exit status 0"; continue; fi
    echo "ok  $row $damage: $(grep -E -- "$expected" "$where/run.log" | head -n 1)"
  done < <("$tool" list "$family")
  [ $rows -gt 0 ] || fail "$family: the table is empty"
  [ $faults -eq 0 ] && echo "case_damage_run: $rows rows refused as expected"
  exit $((faults > 0))
fi

if [ "$mode" = "stability" ]; then
  # check_bounded <file>: the point monitor's floats (big-endian) are finite
  # and the last tenth of the run stays within ten times the largest value
  # of the first tenth.
  check_bounded() {
    python3 - "$1" <<'EOF'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 4
v = struct.unpack(">%df" % n, data[: 4 * n])
if n == 0 or not all(math.isfinite(x) for x in v):
    print("not finite or empty (%d values)" % n); sys.exit(1)
tenth = max(1, n // 10)
first = max(abs(x) for x in v[:tenth]); last = max(abs(x) for x in v[-tenth:])
print("%d values, largest %.3g in the first tenth, %.3g in the last" % (n, first, last))
sys.exit(0 if first > 0 and last <= 10 * first else 1)
EOF
  }
  for shape in 3d 2d; do
    where="$dir/below_$shape"
    steps=10000
    [ $shape = 2d ] && steps=2000
    mkdir -p "$where"
    "$tool" stable "$shape" 0.99 $steps "$where/case.pcf" || { fail "$shape: not written"; continue; }
    start=$(date +%s)
    if ! run "$where" ok 300 || ! claims_success "$where"; then
      fail "$shape: the case at 0.99 times the limit does not run"
      tail -n 5 "$where/run.log"
      continue
    fi
    echo "case_damage_run: $shape, $steps steps at 0.99 times the limit in $(( $(date +%s) - start )) s"
    file="$where/Output/Field_at_Point/field_at_point_0_0.dat"
    check_bounded "$file" || fail "$shape: the point monitor of the 0.99 case is not bounded"
  done
  where="$dir/reduced"
  mkdir -p "$where"
  "$tool" stable 3d 1.2 20 "$where/case.pcf" > /dev/null || fail "reduced: not written"
  if ! run "$where" ok 60 -f 0.3 || ! claims_success "$where"; then
    fail "a case at 1.2 times the limit does not run with -f 0.3 (time step 0.84 times the limit)"
    tail -n 5 "$where/run.log"
  fi
  [ $faults -eq 0 ] && echo "case_damage_run: stable runs bounded"
  exit $((faults > 0))
fi
if [ "$mode" = "watchdog" ]; then
  # <row> <chi> <steps> <where the watchdog stops it, or "runs">
  while read -r row chi steps at; do
    where="$dir/$row"
    mkdir -p "$where"
    "$tool" diverge "$chi" "$steps" "$where/case.pcf" || { fail "$row: not written"; continue; }
    if [ "$at" = runs ]; then
      if ! run "$where" ok 120 || ! claims_success "$where"; then
        fail "$row: the stable pole does not run"
        tail -n 5 "$where/run.log"
      fi
      continue
    fi
    run "$where" fail 120 || { fail "$row: no non-zero exit in time, or the traces differ"; tail -n 5 "$where/run.log"; continue; }
    line="Case file [^ ]*case\\.pcf: the poles along y of dispersive material 0 \\(record 80\\) are not stable in the material of their edges \\(relative permittivity [^ ]+, conductivity [^ ]+ S/m, dispersive share [^ ]+\\): its field grows by a factor [0-9.e+]+ a step"
    grep -Eq -- "$line" "$where/run.log" || { fail "$row: no line /$line/"; tail -n 5 "$where/run.log"; continue; }
    grep -q "^n = " "$where/run.log" && { fail "$row: the time loop ran"; continue; }
    if claims_success "$where"; then fail "$row: a result claims success"; continue; fi
    echo "ok  $row: $(grep -E -- "$line" "$where/run.log" | head -n 1)"
  done <<'ROWS'
stable 0 400 runs
loop 10000 1000 refused
end 10000 150 refused
small 0.01 150 refused
ROWS
  [ $faults -eq 0 ] && echo "case_damage_run: divergence stopped"
  exit $((faults > 0))
fi
echo "usage: case_damage_run.sh table|stability|watchdog <family> <case_damage> <VEXO_Solver> <dir>" >&2
exit 2
