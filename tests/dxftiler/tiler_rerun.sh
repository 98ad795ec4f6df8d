#!/usr/bin/env bash
# tiler_rerun.sh SCENARIO DXFTILER FOLDER
#
# Runs the tiler twice in a copy of FOLDER (make_tiler_jobs.py's rerun/),
# both times through run_mpi.sh on 2 processes (timeout, collective traces):
# first on board.dxf, a square over the tiles 0-0 and 1-0, then
#   refused   on board_cut.dxf, the drawing cut short: the job is refused,
#             every tile says that the file of the first run is kept, and
#             the tile files are those of the first run, byte for byte
#   emptied   on board_small.dxf, whose square lies in tile 0-0 only: tile
#             0-0 is written, and the file of tile 1-0 is removed and named
#   smaller   on a grid of one tile: tile 0-0 is written, and the file of
#             tile 1-0, which this grid does not hold, is named and kept
set -u
scenario=$1; tiler=$2; folder=$3
runner="$(cd "$(dirname "$0")" && pwd)/../support/run_mpi.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "tiler_rerun $scenario: $*" >&2; exit 1; }
cp -r "$folder"/. "$work"/ && cd "$work" || exit 1
"$runner" 2 60 ok trace -- "$tiler" || fail "the first run failed"
for t in 0-0 1-0; do
  [ -f board_$t.step ] || fail "the first run wrote no board_$t.step"
  cp board_$t.step first_$t.step
done
# The second run: its output in second.txt; the files are checked before
# the messages.
second() {
  "$runner" 2 60 "$1" trace -- "$tiler" > second.txt 2>&1
  local status=$?
  cat second.txt
  [ $status -eq 0 ] || fail "the second run did not end as expected"
}
said() { grep -Eq -- "$1" second.txt || fail "the output does not say /$1/"; }
case $scenario in
  refused)
    cp board_cut.dxf board.dxf
    second fail
    for t in 0-0 1-0; do
      cmp board_$t.step first_$t.step || fail "board_$t.step of the first run was not kept as it was"
    done
    for t in 0-0 1-0; do
      said "tile $t of board.dxf, layer TOP, not written \(.*/board_$t.step; the file of an earlier run is kept as it was\): the drawing board.dxf ends at line"
    done
    ;;
  emptied)
    cp board_small.dxf board.dxf
    second ok
    [ -e board_1-0.step ] && fail "board_1-0.step of the first run is still there"
    [ -f board_0-0.step ] || fail "board_0-0.step is missing"
    said "Tile 1-0 of board.dxf, layer TOP: nothing of the layer lies in its window; no tile file \(the file of an earlier run, .*/board_1-0.step, is removed\)\."
    ;;
  smaller)
    printf '0 20 1 0\n0 10 1 0\n' > division.txt
    second ok
    cmp board_1-0.step first_1-0.step || fail "board_1-0.step of the first run was not kept as it was"
    cmp -s board_0-0.step first_0-0.step && fail "board_0-0.step was not written again"
    said "warning: the tile file .*/board_1-0.step is not a tile of this run's grid of 1 x 1 tiles \(\"input.txt\" line 1, board.dxf, layer TOP\): it was written by an earlier run, not by this one, and is kept as it was"
    ;;
  *) fail "no such scenario" ;;
esac
exit 0
