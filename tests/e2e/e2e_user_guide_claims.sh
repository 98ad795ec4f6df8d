#!/usr/bin/env bash
# e2e_user_guide_claims.sh CLAIM GUIDE DIR CASEFORGE SOLVER
# One group of the user guide's statements (user_guide_claims.py: the
# claims convergence, port, sheets, order, terminator, files) checked on runs: the
# example scene is copied out of GUIDE as e2e_user_guide.sh does, the
# variants the claim needs are written from it (and from
# wr90_terminator.scn), each goes through caseforge and the solver with two
# workers in DIR/<variant> (run_mpi.sh: time limit, collective-call
# traces), and user_guide_claims.py checks the claim on their files.
set -u
claim=$1; guide=$2; dir=$3; caseforge=$4; solver=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_user_guide_claims: FAIL $*"; exit 1; }
case "$claim" in
convergence) variants="conv_fixed conv_stop conv_default steps_arg steps_arg_conv s_option db_option s_short" ;;
port) variants="plain port_reversed" ;;
sheets) variants="plain arm_off sheet_on sheet_off" ;;
order) variants="plain order_under order_over" ;;
terminator) variants="term_right term_wrong" ;;
files) variants="plain nostore sampled_window sampled_list" ;;
*) fail "no claim $claim" ;;
esac
rm -rf "$dir" && mkdir -p "$dir" || fail "cannot make $dir"
python3 "$here/user_guide_claims.py" guide-scene "$guide" "$dir/guide.scn" || fail "no scene between the markers in $guide"
cp "$guide" "$dir/guide.md"
python3 "$here/user_guide_claims.py" scenes "$dir/guide.scn" "$here/wr90_terminator.scn" "$dir" ||
  fail "the variants could not be written"
for v in steps_arg s_option s_short; do cp "$dir/plain.scn" "$dir/$v.scn"; done
for v in steps_arg_conv db_option; do cp "$dir/conv_stop.scn" "$dir/$v.scn"; done
s_option="-s 500"; sed -i 's|<TimeStep enabled="1" value="400"/><Convergence enabled="0"|<TimeStep enabled="0" value="400"/><Convergence enabled="1"|' "$dir/s_option.scn"
for v in $variants; do
  # nostore's case lies in a folder of its own (nostore_case) and the
  # solver runs in another: the results go to the working folder.
  cases="$dir/$v"; pcf=case.pcf
  [ "$v" = nostore ] && { cases="$dir/nostore_case"; pcf=../nostore_case/case.pcf; }
  mkdir -p "$dir/$v" "$cases" && cp "$dir/$v.scn" "$cases/scene.scn"
  steps=""
  case "$v" in steps_arg) steps=300 ;; steps_arg_conv) steps=200 ;; esac
  (cd "$cases" && "$caseforge" scene.scn case.pcf $steps > caseforge.log 2>&1) ||
    { cat "$cases/caseforge.log"; fail "caseforge failed on $v"; }
  case "$v" in
  nostore) extra=--not_store_at_end ;;
  s_option) extra=$s_option ;;
  db_option) extra="-db 60" ;;
  s_short) extra="-s 100" ;;
  *) extra="" ;;
  esac
  (cd "$dir/$v" && "$here/../support/run_mpi.sh" 3 300 ok trace -- "$solver" $pcf $extra > run.log 2>&1) ||
    { tail -n 5 "$dir/$v/run.log"; fail "the solver run of $v failed, see $dir/$v/run.log"; }
  [ "$(cat "$dir/$v/finish.win" 2>/dev/null)" = "Finish." ] || fail "$v: finish.win does not say Finish."
done
if [ "$claim" = sheets ]; then
  # The wire moved off its line in both coordinates: caseforge only.
  mkdir -p "$dir/arm_off_both" && cp "$dir/arm_off_both.scn" "$dir/arm_off_both/scene.scn"
  (cd "$dir/arm_off_both" && "$caseforge" scene.scn case.pcf > caseforge.log 2>&1) ||
    { cat "$dir/arm_off_both/caseforge.log"; fail "caseforge failed on arm_off_both"; }
fi
if [ "$claim" = files ]; then
  # A second job in the same folder: the summary keeps the first one's.
  (cd "$dir/plain" && "$here/../support/run_mpi.sh" 3 300 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    fail "the second run of plain failed"
fi
if [ "$claim" = files ]; then
  # A number attribute holding a name, and an expression naming no
  # parameter: caseforge stops and writes no case.
  for v in value_text value_name; do
    mkdir -p "$dir/$v" && cp "$dir/$v.scn" "$dir/$v/scene.scn"
    (cd "$dir/$v" && "$caseforge" scene.scn case.pcf > caseforge.log 2>&1) && fail "caseforge accepted $v"
    [ ! -e "$dir/$v/case.pcf" ] || fail "caseforge wrote a case for $v"
  done
  # A mesh-data file that does not match (the case with the mesh-data
  # file's first bytes): caseforge says so and writes the same case.
  mkdir -p "$dir/pmd" && cp "$dir/plain.scn" "$dir/pmd/scene.scn" &&
    { printf PMD; tail -c +4 "$dir/plain/case.pcf"; } > "$dir/pmd/mesh.pmd" || fail "cannot write the mesh-data file"
  (cd "$dir/pmd" && "$caseforge" scene.scn case.pcf mesh.pmd > caseforge.log 2>&1) ||
    { cat "$dir/pmd/caseforge.log"; fail "caseforge failed with a mesh-data file"; }
  # The guide's FSS cell, and the same with its square lifted off the slab.
  mkdir -p "$dir/fss" "$dir/fss_gap" &&
    python3 "$here/user_guide_claims.py" guide-fss "$guide" "$dir/fss/cell.fss" || fail "no FSS cell in $guide"
  sed 's|<RefPoint x="2.5" ux="3" y="2.5" uy="3" z="1.6" uz="3"/>|<RefPoint x="2.5" ux="3" y="2.5" uy="3" z="2" uz="3"/>|' \
    "$dir/fss/cell.fss" > "$dir/fss_gap/cell.fss"
  (cd "$dir/fss" && "$caseforge" cell.fss > fss.log 2>&1) || { cat "$dir/fss/fss.log"; fail "caseforge refused the FSS cell"; }
  (cd "$dir/fss_gap" && "$caseforge" cell.fss > "$dir/fss/gap.log" 2>&1) && fail "caseforge accepted the lifted FSS cell"
fi
python3 "$here/user_guide_claims.py" check "$claim" "$dir" || fail "the guide's $claim statements do not hold"
echo "e2e_user_guide_claims: ok $claim"
