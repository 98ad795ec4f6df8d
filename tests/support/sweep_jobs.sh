# sweep_jobs.sh: shell functions shared by the drivers that run a swept case
# beside its plain cases and compare their result files, or run damaged
# cases that the solver must refuse.  Source it, then call
#   sweep_jobs_init NAME DIR WORKERS TOOL
# NAME prefixes every line ("NAME: FAIL ...", "NAME: ... ok"), DIR is
# emptied and becomes the working folder, the jobs run TOOL on WORKERS + 1
# processes under run_mpi.sh (time limit, collective-call traces).
# write_cases and refuse_case call the driver's own function
#   write NAME ARGUMENTS...   (writes NAME.pcf, calls fail when it cannot)
# Globals: np, faults, compared, tool, run_mpi, compare.
sweep_jobs_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run_mpi="$sweep_jobs_support/run_mpi.sh"
compare="$sweep_jobs_support/../solver/case/sweep_compare.py"

sweep_jobs_init() {  # NAME DIR WORKERS TOOL
  sweep_jobs_name=$1
  np=$(($3 + 1)); tool=$4
  faults=0; compared=0
  rm -rf "$2" && mkdir -p "$2" && cd "$2" || exit 1
  export OMP_NUM_THREADS=1
}

fail() { echo "$sweep_jobs_name: FAIL $*"; faults=$((faults + 1)); }

# finish TEXT: prints "NAME: TEXT" when nothing failed; exits 1 on a fault.
finish() {
  [ $faults -eq 0 ] && echo "$sweep_jobs_name: $*"
  exit $((faults > 0))
}

# place CASE: CASE.pcf moves into the folder CASE as case.pcf.
place() { mkdir -p "$1" && mv "$1.pcf" "$1/case.pcf"; }

# run_case CASE: runs CASE/case.pcf in its folder (300 s, exit status 0,
# traces compared); the output goes to CASE/run.log.
run_case() {
  (cd "$1" && "$run_mpi" $np 300 ok trace -- "$tool" case.pcf > run.log 2>&1) ||
    { fail "$1 did not run"; tail -n 5 "$1/run.log"; }
}

# write_cases SWEEP-KIND PLAIN-KIND: writes the swept case and the plain
# cases of configurations 0, 1 and 2, then runs each in its folder (sweep,
# plain0, plain1, plain2).
write_cases() {
  local k c
  write sweep "$1"
  for k in 0 1 2; do write plain$k "$2" $k; done
  for c in sweep plain0 plain1 plain2; do place $c; run_case $c; done
}

# compare_indexed K GROUP FIND-TESTS...: every file under plainK that the
# find tests select is compared with the swept run's file of configuration
# K: the name's "_0_<group>" ("<group>" matching the extended regular
# expression GROUP, followed by "." or "_") becomes "_K_<group>".
compare_indexed() {
  local k=$1 group=$2 f swept
  shift 2
  while read -r f; do
    swept=$(echo "$f" | sed -E "s#^plain$k/#sweep/#; s#_0_($group)([._])#_${k}_\\1\\2#")
    [ -f "$swept" ] || { fail "no $swept beside $f"; continue; }
    python3 "$compare" "$f" "$swept" || fail "$swept differs from $f"
    compared=$((compared + 1))
  done < <(find plain$k -type f "$@")
}

# compare_part K FILE: FILE of plainK against the K-th of the three equal
# parts of the swept run's file of the same name (a file that holds one
# block per configuration, one after the other).
compare_part() {
  local k=$1 f=$2 swept size
  swept="sweep/${f#plain$k/}"
  [ -f "$swept" ] || { fail "no $swept beside $f"; return; }
  size=$(stat -c %s "$f")
  [ "$(stat -c %s "$swept")" -eq $((3 * size)) ] || { fail "$swept is not three times $f ($size bytes)"; return; }
  dd if="$swept" of="$swept.$k" bs="$size" skip=$k count=1 status=none
  python3 "$compare" "$f" "$swept.$k" || fail "configuration $k of $swept differs from $f"
  compared=$((compared + 1))
}

# refuse_case NAME EXPECTED: writes the damaged case NAME and runs it (60 s);
# every process must stop with a non-zero status in time (traces compared
# over the calls all reached), the output must hold a line matching the
# extended regular expression EXPECTED and no "Simulation completed".
refuse_case() {
  local name=$1 expected=$2
  write $name $name
  place $name
  (cd $name && "$run_mpi" $np 60 fail trace -- "$tool" case.pcf > run.log 2>&1 < /dev/null)
  [ $? -eq 0 ] || { fail "$name: the job did not stop with a non-zero status in time, or the traces differ"; return; }
  grep -Eq -- "$expected" $name/run.log || { fail "$name: no line /$expected/"; grep -E "Case file|refused" $name/run.log | head -n 3; return; }
  grep -q "Simulation completed" $name/run.log && { fail "$name: a result claims success"; return; }
  echo "ok  $name: $(grep -E -- "$expected" $name/run.log | head -n 1)"
}

# refuse_table [PREFIX]: refuse_case for every "NAME EXPECTED" line of the
# standard input; with PREFIX only the names whose part before the first
# "-" is PREFIX.
refuse_table() {
  local name expected
  while read -r name expected; do
    [ -z "${1:-}" ] || [ "${name%%-*}" = "$1" ] || continue
    refuse_case "$name" "$expected"
  done
}
