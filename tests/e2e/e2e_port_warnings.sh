#!/usr/bin/env bash
# e2e_port_warnings.sh DIR CASEFORGE SOLVER GUIDE MODELS
# Every scene of MODELS (examples/models/*.scn) and of the user guide GUIDE
# (its example scene and the variants its claims are run with, from
# user_guide_claims.py) through caseforge and the solver's set-up (two
# workers, one step, under run_mpi.sh: timeout, collective-call traces;
# the run's status is not asked, only that it ended;
# the solver only for the scenes with a lumped port):
# the ports of these scenes work, and neither program may say that one is
# shorted by metal, lies along a wire or is built shorter (the lumped-port
# warnings of both).  A port one cell long between two wire ends, as the
# dipoles have, is closed by no metal.
set -u
dir=$1; caseforge=$2; solver=$3; guide=$4; models=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_port_warnings: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir/scenes" || fail "cannot make $dir"
python3 "$here/user_guide_claims.py" guide-scene "$guide" "$dir/guide.scn" || fail "no scene in $guide"
python3 "$here/user_guide_claims.py" scenes "$dir/guide.scn" "$here/wr90_terminator.scn" "$dir/scenes" ||
  fail "the guide's variants"
mv "$dir/guide.scn" "$dir/scenes/guide.scn"
# Two variants are scenes caseforge refuses (a number attribute holding a
# name): they have no port to judge.
rm -f "$dir/scenes/value_text.scn" "$dir/scenes/value_name.scn"
for m in "$models"/*.scn; do cp "$m" "$dir/scenes/model_$(basename "$m")"; done
cforge='lumped port (lies inside|starts inside|ends inside)|runs along every edge of the lumped port'
solved='every edge of the (lumped port|port) '
count=0
for scene in "$dir"/scenes/*.scn; do
  name=$(basename "$scene" .scn)
  mkdir -p "$dir/$name" && cd "$dir/$name" || exit 1
  "$caseforge" "$scene" case.pcf > caseforge.log 2>&1 || { tail -n 5 caseforge.log; fail "caseforge refused $name"; }
  ! grep -aE "$cforge" caseforge.log || fail "$name: caseforge warned about a lumped port"
  # A scene without a lumped port has nothing the solver could warn about.
  grep -q "<LumpedPort" "$scene" || { echo "e2e_port_warnings: $name quiet (caseforge; no lumped port)"; continue; }
  count=$((count + 1))
  # One step says nothing of the results (their spectra may not be finite
  # numbers, and the solver then ends with status 1): the run only has to
  # pass its set-up and end.
  "$here/../support/run_mpi.sh" 3 300 any trace -- "$solver" case.pcf -s 1 < /dev/null > run.log 2>&1 ||
    { tail -n 5 run.log; fail "$name: the run failed or the traces differ (see $dir/$name/run.log)"; }
  grep -aq "^VEXO Solver end at" run.log || { tail -n 5 run.log; fail "$name: the run did not end"; }
  ! grep -aE "$solved" run.log || fail "$name: the solver warned about a port"
  echo "e2e_port_warnings: $name quiet"
done
[ $count -ge 3 ] || fail "only $count scene(s) with a lumped port"
echo "e2e_port_warnings: ok ($count scenes with a lumped port)"
