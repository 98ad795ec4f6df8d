#!/usr/bin/env bash
# e2e_ports_in_metal.sh DIR CASEFORGE SOLVER
# Lumped ports drawn partly or wholly inside a PEC body, and a wire drawn
# over a port (the scenes of ports_in_metal.py, from the fixtures in
# ports_in_metal/), through caseforge and the solver on two workers
# (run_mpi.sh: timeout, collective-call traces):
#   pairs   a port that starts or ends inside a ground block, a block face or
#           a cylinder wall, and the same port drawn from the metal's
#           surface: caseforge warns for the first, naming the port, the
#           body and the length inside, and builds it from its edges
#           outside; the solver warns for neither, and both read the same Z
#           at 0.1 GHz (within 1 %, R within 3 ohm)
#   inside  a port wholly inside a block, a cylinder and a sphere: both
#           programs still say the metal shorts it
#   wire    a PEC wire drawn over a port: both say the port's load takes
#           the wire's place, and neither says the wire shorts it
set -u
dir=$1; caseforge=$2; solver=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_ports_in_metal: FAIL $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir" || fail "cannot make $dir"
python3 "$here/ports_in_metal.py" scenes "$here/ports_in_metal" "$dir/scenes" 1500 || fail "no scenes"
# run NAME [SOLVER OPTIONS]: caseforge, then the solver, in DIR/NAME.
run() {
  local name=$1; shift
  mkdir -p "$dir/$name" && cd "$dir/$name" || exit 1
  "$caseforge" "../scenes/$name.scn" case.pcf > caseforge.log 2>&1 || { cat caseforge.log; fail "caseforge refused $name"; }
  "$here/../support/run_mpi.sh" 3 120 ok trace -- "$solver" case.pcf "$@" < /dev/null > run.log 2>&1 ||
    { tail -n 5 run.log; fail "$name: the run failed or the traces differ (see $dir/$name/run.log)"; }
  cd "$dir" || exit 1
}
said() { grep -a "^Warning" "$dir/$1/$2" | grep -a "$3"; }
metal='is perfect conductor (it lies in metal)'
# inside reference port body length
while read -r inside reference port body length; do
  run "$inside"; run "$reference"
  want="model \"$port\": the lumped port (starts|ends) inside the PEC model \"$body\" \\($length of it,"
  grep -aEq "^Warning: $want" "$dir/$inside/caseforge.log" ||
    { grep -a Warning "$dir/$inside/caseforge.log"; fail "$inside: caseforge does not say [$want]"; }
  grep -aq "built from its edges outside the metal" "$dir/$inside/caseforge.log" || fail "$inside: no word of the port built"
  ! grep -aq "^Warning" "$dir/$reference/caseforge.log" || fail "$reference: caseforge warned"
  for r in "$inside" "$reference"; do
    [ -z "$(said "$r" run.log "lumped port")" ] || fail "$r: the solver warned: $(said "$r" run.log "lumped port")"
  done
  python3 "$here/ports_in_metal.py" pair "$dir/$inside" "$dir/$reference" || fail "$inside and $reference differ"
done <<'ROWS'
probe_through_ground probe_on_ground probe ground 2mm
port_across_block_face port_on_block_face feed block 1mm
port_into_cylinder port_on_cylinder feed cylinder 2mm
ROWS
for row in inside_block:block inside_cylinder:cylinder inside_sphere:sphere; do
  name=${row%%:*}; body=${row#*:}
  run "$name" -s 20
  want="model \"feed\": the lumped port lies inside the PEC model \"$body\": the metal around its edges shorts it"
  grep -aq "^Warning: $want" "$dir/$name/caseforge.log" || fail "$name: caseforge does not say [$want]"
  [ "$(said "$name" run.log "lumped port")" = "Warning: every edge of the lumped port \"feed\" $metal: it sends in and measures nothing." ] ||
    fail "$name: the solver says [$(said "$name" run.log "lumped port")]"
  echo "e2e_ports_in_metal: $name warned by both"
done
run wire_over_port -s 20
grep -aq '^Warning: model "feed": the PEC model "arm" without faces runs along every edge of the lumped port, which does not short it: the port.s load takes the wire.s place there' \
  "$dir/wire_over_port/caseforge.log" || { grep -a Warning "$dir/wire_over_port/caseforge.log"; fail "wire_over_port: caseforge's word"; }
[ "$(said wire_over_port run.log '"feed"')" = "Warning: every edge of the lumped port \"feed\" lies along a wire (perfect conductor with no metal beside it): the port's load takes the wire's place there, so the wire does not short the port and the run reads the port across a gap in the wire (its capacitance)." ] ||
  fail "wire_over_port: the solver says [$(said wire_over_port run.log '"feed"')]"
echo "e2e_ports_in_metal: wire_over_port told by both"
echo "e2e_ports_in_metal: ok"
