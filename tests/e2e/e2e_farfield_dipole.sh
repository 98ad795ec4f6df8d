#!/usr/bin/env bash
# e2e_farfield_dipole.sh DIR CAVITY_CASE SOLVER MODE WORKERS
# A short z dipole (a voltage source along two cells) in vacuum inside an
# 8-layer CPML, 20 cells per wavelength at 15 GHz, with a Huygens box 6
# cells away (a second box 7 cells away) and a cut at phi = 0; every run as a user starts it, under
# run_mpi.sh (timeout, collective traces compared).
#   MODE pattern: the pattern, cross-polar level and directivity of the
#     small box, and the radiated power of a second, larger box (WORKERS
#     workers each).
#   MODE workers: the small box on 1 and on WORKERS workers; the raw
#     records and the radiated power agree within 1e-5.
#   MODE mirror: the upper half of the case above a PEC mirror face on the
#     dipole's centre plane, fed by one cell at half the voltage, against
#     the whole case: the upper-hemisphere cut within 0.1 dB and, with the
#     mirror doubling, the same radiated power within 1 %.
#   MODE writers: the small box at three frequencies with a 3-D grid, a
#     theta cut, cross-polarisation and two monostatic directions, on 1
#     and on WORKERS workers: the written directivity, efficiency and gain,
#     every file's size, no infinity or NaN, the monostatic records against
#     the cut, and the far-field calls of process 0 the same on both.
#   MODE downsampling: the small box with face samples 0.1 of the
#     shortest wavelength apart (6 x 6 x 7 coarse samples) against one
#     sample per cell, both on WORKERS workers: the directivity of the cut
#     within 0.1 dB, the radiated power (always from the cells) the same.
#   MODE outside: the same request at a far-field frequency far above the
#     pulse's band (almost no input power) on WORKERS workers: every file
#     holds its record length and no value is infinite or NaN.
set -u
dir=$1; writer=$2; solver=$3; mode=$4; workers=$5
here=$(cd "$(dirname "$0")" && pwd)
common="--cells 18 18 20 --faces cpml --pml-layers 8 --no-monitor --source 9 9 9 --source-z 2 --huygens-hz 1.5e10,1e10 --steps 220"
small="--huygens 3 3 3 15 15 17 2"
large="--huygens 2 2 2 16 16 18 2"
rm -rf "$dir"
mkdir -p "$dir" || exit 1
run() {  # run NAME WORKERS BOX...
  local name=$1 w=$2
  shift 2
  mkdir -p "$dir/$name" && cd "$dir/$name" || exit 1
  # shellcheck disable=SC2086
  "$writer" case.pcf --info case.info $common "$@" || { echo "e2e_farfield_dipole: cavity_case failed" >&2; exit 1; }
  VEXO_TEST_NAME=$name "$here/../support/run_mpi.sh" $((w + 1)) 1200 ok trace -- "$solver" case.pcf > run.log 2>&1 ||
    { tail -n 5 run.log; echo "e2e_farfield_dipole: the run $name failed, see $dir/$name/run.log" >&2; exit 1; }
}
case "$mode" in
  pattern)
    # The two boxes run side by side.
    # shellcheck disable=SC2086
    (run small "$workers" $small) &
    first=$!
    # shellcheck disable=SC2086
    (run large "$workers" $large) &
    second=$!
    wait $first || exit 1
    wait $second || exit 1
    python3 "$here/farfield_dipole_check.py" pattern "$dir/small" "$dir/large" 2 || exit 1
    ;;
  workers)
    # shellcheck disable=SC2086
    (run one 1 $small) &
    first=$!
    # shellcheck disable=SC2086
    (run many "$workers" $small) &
    second=$!
    wait $first || exit 1
    wait $second || exit 1
    python3 "$here/farfield_dipole_check.py" workers "$dir/one" "$dir/many" 2 || exit 1
    ;;
  mirror)
    (run whole "$workers" $small) &
    first=$!
    # The upper half: z nodes 10..20 of the whole case, the mirror on node 10.
    # shellcheck disable=SC2086
    (run half "$workers" --cells 18 18 10 --mirror-zmin --source 9 9 0 --source-z 1 --source-volts 0.5 \
      --huygens 3 3 0 15 15 7 2) &
    second=$!
    wait $first || exit 1
    wait $second || exit 1
    python3 "$here/farfield_dipole_check.py" mirror "$dir/whole" "$dir/half" 2 || exit 1
    ;;
  writers)
    writers="--huygens-hz 1.5e10,1.2e10,1e10 --huygens-3d 0 90 90 0 180 10 --huygens-theta-cut 90 --huygens-cross"
    writers="$writers --huygens-mono 0 90 --huygens-mono 0 45"
    export VEXO_TRACE_KEEP=$dir/traces
    # shellcheck disable=SC2086
    (common=${common/--huygens-hz 1.5e10,1e10/}; run one 1 $small $writers) &
    first=$!
    # shellcheck disable=SC2086
    (common=${common/--huygens-hz 1.5e10,1e10/}; run many "$workers" $small $writers) &
    second=$!
    wait $first || exit 1
    wait $second || exit 1
    python3 "$here/farfield_dipole_check.py" writers "$dir/one" "$dir/many" 3 "$dir/traces" || exit 1
    ;;
  downsampling)
    # shellcheck disable=SC2086
    (run fine "$workers" $small) &
    first=$!
    # shellcheck disable=SC2086
    (run coarse "$workers" $small --huygens-downsample 0.1) &
    second=$!
    wait $first || exit 1
    wait $second || exit 1
    python3 "$here/farfield_dipole_check.py" downsampling "$dir/fine" "$dir/coarse" 2 || exit 1
    ;;
  outside)
    request="--huygens-hz 3e12 --huygens-3d 0 90 90 0 180 10 --huygens-theta-cut 90 --huygens-cross"
    request="$request --huygens-mono 0 90 --huygens-mono 0 45"
    # shellcheck disable=SC2086
    (common=${common/--huygens-hz 1.5e10,1e10/}; run far "$workers" $small $request) || exit 1
    python3 "$here/farfield_dipole_check.py" outside "$dir/far" 1 || exit 1
    ;;
  *) echo "e2e_farfield_dipole: unknown mode $mode" >&2; exit 2 ;;
esac
echo "e2e_farfield_dipole: $mode as predicted on $workers worker(s)"
