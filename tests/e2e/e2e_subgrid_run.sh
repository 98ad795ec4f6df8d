#!/usr/bin/env bash
# e2e_subgrid_run.sh MODE DIR CASEFORGE SOLVER POINT_SIGNAL
# Scenes of subgrid_scene.py through caseforge and the solver (run_mpi.sh:
# traces compared, time limit; one thread per process).
#   cavity  a 10 x 12 x 14 mm PEC cavity (1 mm lines, 4000 steps) with and
#           without an empty fine-mesh region (ratio 3, one overlap layer,
#           inner box 3..7 x 4..8 x 5..9 mm): the five lowest resonances of
#           the bare cavity's point monitor, each paired with the nearest
#           one of the run with the region, within 0.2 % (measured +0.077,
#           +0.138, +0.090, 0.000, +0.162 %; within 0.01 % of the 8000-step
#           figures).  The implicit step's own time dispersion alone moves
#           them by -0.011 .. -0.173 % (a ratio-1 region; the analytic
#           -eta (w dt)^2 / 8, eta the mode's magnetic energy inside the
#           inner box, gives -0.010 .. -0.139 %), so a 0.05 % bound is out
#           of reach of a region this large a share of the cavity.
#   cavity_small  the five lowest resonances within 0.05 % with a region
#           of 3 coarse cells a side (inner box 8..11 x 10..13 x 12..15 mm,
#           ratio 3) in a 20 x 24 x 28 mm cavity (4000 steps): the shifts
#           scale with the region's share of each mode's magnetic energy
#           (worst measured +0.020 % here, +0.046 % for the same region in
#           15 x 18 x 21 mm, +0.121 % in 10 x 12 x 14 mm).
#   brick   the same cavity with a brick of permittivity 4 (1.6 mm a side,
#           off the lines) inside that region: the lowest resonance of the
#           run with the region lies at least three times closer to the run
#           with every line split in 3 than the run without the region
#           does (1500 coarse steps each; against 3000 steps the lowest
#           resonance moves by 0.10 % without the region and 0.01 % in the
#           other two runs, and the distances to the refined run's become
#           0.52 % and 0.080 % from 0.43 % and 0.078 %); the processor times
#           of the three runs are printed.
#   sphere  a PEC ball of 1 mm radius at the field maximum of the lowest
#           mode of a flat 43 x 45 x 16 mm cavity (centre 21.5, 22.5, 5.5
#           mm) inside a region of 3 coarse cells a side (inner box
#           20..23 x 21..24 x 4..7 mm, 0.087 % of the cells), 1500 coarse
#           steps: the lowest resonance (4.82 GHz) of the run with the
#           region at least 1.2 times closer to the run with every line
#           split in 3 than the run without the region (measured 1.43
#           times: the region's ball is made of whole fine metal edges, and
#           a fine edge that the ball's surface cuts counts as open over
#           its whole length, where the refined grid shortens it to its
#           open part).  A flat cavity keeps the coarse grid's own
#           dispersion (0.026 % at 9.3 GHz in 21 x 25 x 28 mm) small beside
#           the coarse ball's error.  What the region saves in processor
#           time against the refined run is a benchmark's figure, not this
#           test's: bench/subgrid_criteria tables --only f43x16-ball10
#           prints it for this scene (0.13 - 0.19 of the refined run's time
#           measured).
#   cube    the same flat cavity and region with a 1 mm cube of
#           permittivity 4 on the coarse lines (21..22 x 22..23 x 5..6 mm)
#           instead of the ball, 2000 coarse steps: the region's lowest
#           resonance at least three times closer to the refined run's than
#           the run without the region (6.7 times measured, 0.0013 %
#           against 0.0089 %; 3.4 - 3.6 times after 1500 or 1750 steps,
#           where the other modes' leakage into the spectrum's peak is of
#           the size of the region's error); its processor time against
#           the refined run's is printed by bench/subgrid_criteria tables
#           --only f43x16-cube (0.14 - 0.18 measured).
#   same    a 20 x 24 x 28 mm cavity with two regions, one inside the first
#           of two workers and one across their boundary (300 steps): the
#           point-monitor files of 2 and of 4 workers equal that of 1 worker
#           within 1e-6 of its largest value.
#   source  the cavity's feed inside a region (inner box 2..4 x 2..4 x 3..9
#           mm around the feed line x = y = 3 mm, z 4..8 mm), so that the
#           region's own voltage source drives the run (1500 steps): the
#           lowest Ez resonance at the probe, against the run without the
#           region, within 0.25 % in frequency and 5 % in amplitude (the
#           region's fine source carries the coarse edge's current); the
#           run with every line split in 3 agrees once its amplitude is
#           times 3 (the builder's soft source adds the same field per
#           step on cells of a ninth of the section, a third of the time
#           step: a third of the current).  Then a current loop alone
#           (1 mm square normal to z, at 4.5, 5.5, 6.5 mm), both ways
#           round, inside a region (inner box 3..7 x 4..8 x 5..9 mm) and
#           without it: the same lowest Ez resonance within 0.25 % in
#           frequency, 5 % in amplitude and 15 degrees in phase.
#   scatter a 24 mm box closed by an 8-layer convolutional PML on every
#           face, the feed near one corner (x = y = 3 mm, z 4..8 mm) and an
#           empty region (inner box 9..15 mm on each axis) on the way to the
#           far probe (21, 20, 19 mm), with two more probes: near the feed
#           (what the region sends back) and above the region (400 steps):
#           at every probe the difference from the run without the region
#           (the field the region scatters) stays 35 dB below the largest
#           field of that run there (measured -39.4, -55.6 and -43.2 dB).
#   energy  a flat 20 x 24 x 10 mm PEC cavity (pulse up to 12 GHz, so that
#           only modes with one zero index ring, none of them two of one
#           frequency that the region would split into a slow beat), four
#           E point monitors, with the smallest region (2 coarse cells a
#           side, inner box 9..11 x 11..13 x 4..6 mm, ratio 3) and without
#           it, 30000 steps: the field's energy after the source ends stays
#           within 1 % (the ratio of each resonance's and of the static
#           field's squared amplitudes at the monitors, fitted in the first
#           and the last 8192 steps, which bound the ratio of the energies:
#           measured within 0.045 %; the run without the region, whose
#           scheme keeps its energy, shows the fit's own error, 0.062 %);
#           and the static field the feed's charge leaves, at a fifth
#           monitor inside the region, within 0.05 % (measured 0.001 %;
#           solving for the whole new E every step let it drift by 0.23 %).
#           bench/subgrid_criteria energy runs the same scene for 10^5
#           steps.
#   refused the refusals of a run with a region (2 workers, each job under
#           a time limit with its traces compared over the calls every
#           process reached): a parameter sweep (every process prints the
#           refusal naming the case file), magnetic materials (the builder
#           refuses them with a region, so a copy of a region case gets the
#           magnetic flag and an empty magnetic material record: process 0
#           refuses record 224 naming the file), the feed on an edge of
#           two overlap layers, which the region would overwrite every step
#           (every process names the source, the edge and the region; the
#           run stopped with every field zero), a current source on the
#           refined box's high x face, where the region writes H back from
#           its own field and drives no copy of the loop (every process
#           names the loop, the H sample and the region), a lumped
#           resistor inside the refined box, which the region's fine
#           material does not hold (every process names the resistor, the
#           edge and the region), and a region whose set-up
#           needs more memory than an address-space limit of 4 GiB leaves
#           (ratio 9: refused before the build, which ran out of memory in
#           the linear-algebra library's allocator and hung there).
set -u
mode=$1; dir=$2; caseforge=$3; solver=$4; point_signal=$5
here=$(cd "$(dirname "$0")" && pwd)
models=$here/../../examples/models
export OMP_NUM_THREADS=1
mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "e2e_subgrid_run: FAIL $*"; exit 1; }
# run NAME WORKERS scene-options...: the scene, the case and the run in NAME.
run() {
  local name=$1 workers=$2
  shift 2
  rm -rf "$name" && mkdir -p "$name" || exit 1
  python3 "$here/subgrid_scene.py" cavity "$name/s.scn" "$@" || fail "subgrid_scene.py $*"
  (cd "$name" && "$caseforge" s.scn case.pcf > caseforge.log 2>&1) || fail "caseforge on $name"
  # The processor time of the job (user + system of every process).
  (cd "$name" && RUN_MPI_CPU_FILE=cpu.txt "$here/../support/run_mpi.sh" $((workers + 1)) 1500 ok trace -- \
      "$solver" case.pcf > run.log 2>&1) || { tail -n 5 "$name/run.log"; fail "the solver run $name"; }
  grep -h "^Sub-grids" "$name/run.log"
}
resonances() { python3 "$models/model.py" resonances "$1" "$2" "$point_signal" > "$1/f.txt" || { cat "$1/f.txt"; fail "resonances of $1"; }; }
# shifts NONE REGION BOUND MODE: the five lowest resonances of NONE, each
# paired with the nearest of REGION's, within BOUND (relative).  The region
# also brings out modes the bare cavity's probe hardly sees (near 18.4,
# 24.8, 26.1 and 27.1 GHz in the small cavity): each resonance of the bare
# cavity is paired with the nearest one of twelve.
shifts() {
  python3 - "$@" <<'PY'
import sys
none_dir, region_dir, bound, mode = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
def numbers(p): return [float(x) for x in open(p).read().split()]
none, empty = numbers(none_dir + "/f.txt"), numbers(region_dir + "/f.txt")
print("  mode  no region (GHz)  region (GHz)  difference")
worst = 0.0
for i, f in enumerate(none[:5]):
    g = min(empty, key=lambda x: abs(x - f))
    d = (g - f) / f
    worst = max(worst, abs(d))
    print("  %4d  %15.6f  %12.6f  %+9.4f %%" % (i + 1, f * 1e-9, g * 1e-9, 100 * d))
if worst > bound:
    print("e2e_subgrid_run: FAIL a resonance moves by more than %g %%" % (100 * bound)); sys.exit(1)
print("e2e_subgrid_run: %s ok (largest shift %.4f %%)" % (mode, 100 * worst))
PY
}
small="--size 10,12,14 --fmax 40"
region="--region 3,4,5,7,8,9 --ratio 3 --overlap 1"
brick="--brick 4.2,5.2,6.2,5.8,6.8,7.8"
case "$mode" in
  cavity)
    run none 1 $small --steps 4000
    run empty 1 $small --steps 4000 $region
    resonances none 8
    resonances empty 12
    shifts none empty 0.002 cavity || exit 1
    ;;
  cavity_small)
    # A 3 mm region in a 20 x 24 x 28 mm cavity (0.2 % of the cells).
    large="--size 20,24,28 --fmax 40 --steps 4000"
    run none 1 $large
    run empty 1 $large --region 8,10,12,11,13,15
    resonances none 8
    resonances empty 12
    shifts none empty 0.0005 cavity_small || exit 1
    ;;
  brick)
    run coarse 1 $small --steps 1500 $brick
    run region 1 $small --steps 1500 $brick $region
    run fine 1 $small --steps 1500 $brick --refine 3
    for r in coarse region fine; do resonances $r 1; done
    python3 - <<'PY' || exit 1
import re, sys
f = {r: float(open(r + "/f.txt").read().split()[0]) for r in ("coarse", "region", "fine")}
def cpu(r):
    return sum(float(x) for x in open(r + "/cpu.txt").read().split())
ec, er = abs(f["coarse"] - f["fine"]) / f["fine"], abs(f["region"] - f["fine"]) / f["fine"]
tr, tf, tc = cpu("region"), cpu("fine"), cpu("coarse")
print("  lowest resonance: no region %.6f GHz (%.4f %% off), region %.6f GHz (%.4f %% off), all lines split %.6f GHz"
      % (f["coarse"] * 1e-9, 100 * ec, f["region"] * 1e-9, 100 * er, f["fine"] * 1e-9))
print("  processor time: no region %.1f s, region %.1f s, all lines split %.1f s" % (tc, tr, tf))
if not er * 3 <= ec:
    print("e2e_subgrid_run: FAIL the region's resonance is not three times closer"); sys.exit(1)
# The processor times are printed, not bounded: in a cavity this small the
# implicit step of the region's 1728 fine cells costs more than stepping all
# 45 360 cells of the refined grid explicitly.
print("e2e_subgrid_run: brick ok")
PY
    ;;
  sphere|cube)
    # An object at the field maximum of the lowest mode of a flat cavity,
    # where the coarse grid's dispersion is small beside the error of its
    # object and the magnetic field (whose coupling errs most) is weak: a
    # PEC ball, or a dielectric cube on the coarse lines.
    if [ "$mode" = sphere ]; then
      object="--pec-sphere 21.5,22.5,5.5,1.0"; steps=1500; closer=1.2
    else
      object="--brick 21,22,5,22,23,6 --eps 4"; steps=2000; closer=3
    fi
    flat="--size 43,45,16 --fmax 20 --steps $steps $object"
    ball="--region 20,21,4,23,24,7"
    run coarse 1 $flat
    run region 1 $flat $ball
    run fine 1 $flat --refine 3
    for r in coarse region fine; do resonances $r 1; done
    python3 - "$mode" "$closer" <<'PY' || exit 1
import sys
mode, closer = sys.argv[1], float(sys.argv[2])
f = {r: float(open(r + "/f.txt").read().split()[0]) for r in ("coarse", "region", "fine")}
ec, er = abs(f["coarse"] - f["fine"]) / f["fine"], abs(f["region"] - f["fine"]) / f["fine"]
print("  lowest resonance: no region %.6f GHz (%.4f %% off), region %.6f GHz (%.4f %% off), all lines split %.6f GHz"
      % (f["coarse"] * 1e-9, 100 * ec, f["region"] * 1e-9, 100 * er, f["fine"] * 1e-9))
print("  %.1f times closer" % (ec / er if er > 0 else float("inf")))
if not er * closer <= ec:
    print("e2e_subgrid_run: FAIL the region's resonance is not %g times closer" % closer); sys.exit(1)
print("e2e_subgrid_run: %s ok" % mode)
PY
    ;;
  same)
    big="--size 20,24,28 --fmax 20 --steps 300 --region 8,10,3,12,14,7 --region 8,10,12,12,14,16"
    run one 1 $big
    run two 2 $big
    run four 4 $big
    python3 - <<'PY' || exit 1
import os, struct, sys, xml.etree.ElementTree as ET
def signal(run):
    d = ET.parse(run + "/Output_Index.oix").getroot().find("Field_at_Points")
    b = open(os.path.join(run, d.get("directory"), d.get("fileName") + "_0_0.dat"), "rb").read()
    return struct.unpack(">%df" % (len(b) // 4), b)
a = signal("one")
top = max(abs(x) for x in a) if a else 0.0
for name, w in (("two", 2), ("four", 4)):
    b = signal(name)
    if len(a) != len(b) or not a: print("e2e_subgrid_run: FAIL the files hold %d and %d values" % (len(a), len(b))); sys.exit(1)
    worst = max(abs(x - y) for x, y in zip(a, b)) / top
    print("  %d workers against 1: largest difference %.3g of the largest value %.3g" % (w, worst, top))
    if not top > 0 or worst > 1e-6: print("e2e_subgrid_run: FAIL the runs differ"); sys.exit(1)
print("e2e_subgrid_run: same ok")
PY
    ;;
  source)
    run none 1 $small --steps 1500
    run region 1 $small --steps 1500 --region 1,1,2,5,5,10
    run fine 1 $small --steps 1500 --refine 3
    python3 - "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[1])
from subgrid_signal import peak
# The lowest mode with Ez (TM110 of 10 x 12 mm: 19.5 GHz).
fn, an = peak("none", 17e9, 22e9)
fr, ar = peak("region", 17e9, 22e9)
ff, af = peak("fine", 17e9, 22e9)
an, ar, af = abs(an), abs(ar), abs(af)
print("  lowest Ez resonance: no region %.4f GHz %.4g, region %.4f GHz %.4g, all lines split %.4f GHz %.4g (x3 %.4g)"
      % (fn * 1e-9, an, fr * 1e-9, ar, ff * 1e-9, af, 3 * af))
df, da, dfine = (fr - fn) / fn, ar / an - 1, 3 * af / an - 1
print("  region against no region: %+.4f %% in frequency, %+.2f %% in amplitude; all lines split x3: %+.2f %%"
      % (100 * df, 100 * da, 100 * dfine))
if abs(df) > 0.0025 or abs(da) > 0.05 or abs(dfine) > 0.05:
    print("e2e_subgrid_run: FAIL the region's source does not drive the cavity as the coarse one does"); sys.exit(1)
PY
    # A current loop alone, both ways round, inside a region and without it.
    loop="$small --steps 1500 --no-feed --loop 4.5,5.5,6.5,1"
    run loop_none 1 $loop
    run loop_region 1 $loop --region 3,4,5,7,8,9
    run back_none 1 $loop --loop-back
    run back_region 1 $loop --loop-back --region 3,4,5,7,8,9
    python3 - "$here" <<'PY' || exit 1
import cmath, math, sys
sys.path.insert(0, sys.argv[1])
from subgrid_signal import peak
bad = False
for way in ("loop", "back"):
    fn, an = peak(way + "_none", 17e9, 22e9)
    fr, ar = peak(way + "_region", 17e9, 22e9)
    df, da = (fr - fn) / fn, abs(ar) / abs(an) - 1
    turn = math.degrees(cmath.phase(ar / an))
    print("  current loop (%s): lowest Ez resonance %.4f GHz without the region, %+.4f %% in frequency, %+.2f %% in "
          "amplitude, %+.1f degrees in phase with it" % (way, fn * 1e-9, 100 * df, 100 * da, turn))
    # The loop's copy in the region once drove H mu0 / dt times too strongly,
    # the back loop the wrong way round, and half a step late.
    bad = bad or abs(df) > 0.0025 or abs(da) > 0.05 or abs(turn) > 15
if bad:
    print("e2e_subgrid_run: FAIL the region's copy of a current loop does not drive the cavity as the coarse loop does")
    sys.exit(1)
print("e2e_subgrid_run: source ok")
PY
    ;;
  scatter)
    open="--size 24,24,24 --cpml 8 --fmax 20 --steps 400 --probe 6,6,8 --probe 12,12,20"
    run none 1 $open
    run region 1 $open --region 8,8,8,16,16,16
    python3 - <<'PY' || exit 1
import math, os, struct, sys, xml.etree.ElementTree as ET
def load(run):
    d = ET.parse(run + "/Output_Index.oix").getroot().find("Field_at_Points")
    rec = int(d.get("distance")) // 4
    b = open(os.path.join(run, d.get("directory"), d.get("fileName") + "_0_0.dat"), "rb").read()
    v = struct.unpack(">%df" % (len(b) // 4), b)
    n = len(v) // rec
    return {p.get("objectname"): [[v[i * rec + int(p.get("offset")) // 4 + c] for i in range(n)] for c in range(3)]
            for p in d.findall("Field_at_Point")}
a, b = load("none"), load("region")
if sorted(a) != ["probe", "probe0", "probe1"] or sorted(b) != sorted(a):
    print("e2e_subgrid_run: FAIL the probes %s and %s" % (sorted(a), sorted(b))); sys.exit(1)
worst = -1e9
for name, where in (("probe0", "near the feed"), ("probe1", "above the region"), ("probe", "beyond the region")):
    inc = max(abs(x) for c in a[name] for x in c)
    sc = max(abs(x - y) for c in range(3) for x, y in zip(a[name][c], b[name][c]))
    db = 20 * math.log10(sc / inc) if sc > 0 else -400.0
    worst = max(worst, db)
    print("  %s: largest field %.4g, scattered %.4g (%.1f dB)" % (where, inc, sc, db))
if not worst <= -35.0:
    print("e2e_subgrid_run: FAIL the region scatters more than -35 dB"); sys.exit(1)
print("e2e_subgrid_run: scatter ok (worst %.1f dB)" % worst)
PY
    ;;
  energy)
    flat="--size 20,24,10 --fmax 12 --steps 30000 --probe 5,17,7 --probe 14,6,3 --probe 12,15,8 --probe 10.5,12.5,5.5"
    run none 1 $flat
    run region 1 $flat --region 9,11,4,11,13,6
    python3 - "$here" <<'PY' || exit 1
import math, sys
sys.path.insert(0, sys.argv[1])
from subgrid_signal import energy_ratios, static_field
bad = False
# The static field the feed's charge leaves, inside the region.
rows = static_field("region", "probe3", 8192)
a, b = math.sqrt(sum(x * x for x, y in rows)), math.sqrt(sum(y * y for x, y in rows))
print("  static field inside the region: %.6g -> %.6g (%+.4f %%)" % (a, b, 100 * (b / a - 1)))
if not a > 0 or abs(b / a - 1) > 5e-4:
    print("e2e_subgrid_run: FAIL the static field inside the region drifts by more than 0.05 %"); bad = True
for run, bound in (("none", 0.002), ("region", 0.01)):
    dt, first, last, rows = energy_ratios(run, 8192)
    print("  %s: amplitudes at steps %d.. and %d.. (8192 each), ratio of squares" % (run, first, last))
    for f, a, b, r in rows:
        print("    %8.4f GHz  %.5g -> %.5g  %.6f" % (f * 1e-9, a, b, r))
    worst = max(abs(r - 1) for f, a, b, r in rows)
    print("  %s: the energy keeps within %.4f %% (%d resonances and the static field)"
          % (run, 100 * worst, len(rows) - 1))
    if len(rows) < 4 or worst > bound:
        print("e2e_subgrid_run: FAIL the energy of the run %s moves by more than %g %%" % (run, 100 * bound))
        bad = True
if bad: sys.exit(1)
print("e2e_subgrid_run: energy ok")
PY
    ;;
  refused)
    # name | scene options | regex of the refusal | lines of it at least
    rows=(
      "sweep|$small --region 3,4,5,7,8,9 --sweep|A parameter sweep cannot run a case with sub-grids: .*\\(the case case\\.pcf sweeps its parameters and has 1 sub-grids\\)|3"
      "magnetic|$small --region 3,4,5,7,8,9|Case file mag\\.pcf: a sub-grid in a case with magnetic materials \\(sub-grids take electric materials only\\) \\(record 224|1"
      "overlap|$small --region 3,4,5,7,8,9 --overlap 2|[WP][orkces]+ [01]: the voltage source 1 \"feed\" runs along the coarse edge from \\(3, 3, 4\\) to \\(3, 3, 5\\), inside sub-grid 0,|3"
      "loop|$small --region 3,4,5,7,8,9 --loop 6.5,5.5,6.5,1|[WP][orkces]+ [01]: the current source 1 \"loop\" drives the coarse Hx at \\(7, 5, 6\\), inside sub-grid 0,|3"
      "resistor|$small --region 3,4,5,7,8,9 --resistor 5,6,6,8|[WP][orkces]+ [01]: the lumped resistor 1 \"load\" lies on the coarse edge from \\(5, 6, 6\\) to \\(5, 6, 7\\), inside sub-grid 0,|3"
      "memory|--size 20,24,28 --region 4,4,4,14,14,14 --ratio 9|There is not enough memory to run VEXO Solver, process 1 needs [0-9.]+MB, more than the [0-9.]+MB its address-space limit leaves|1"
    )
    status=0
    for row in "${rows[@]}"; do
      IFS='|' read -r name options regex least <<< "$row"
      rm -rf "$name" && mkdir -p "$name" || exit 1
      # shellcheck disable=SC2086
      python3 "$here/subgrid_scene.py" cavity "$name/s.scn" --steps 100 $options || fail "subgrid_scene.py $name"
      (cd "$name" && "$caseforge" s.scn case.pcf > caseforge.log 2>&1) || fail "caseforge on $name"
      file=case.pcf limit=""
      if [ "$name" = magnetic ]; then
        # The magnetic flag of record 6 (found by its run settings: 100
        # steps) and an empty record 110 before record 224.
        python3 - "$name/case.pcf" "$name/mag.pcf" <<'PY' || fail "the magnetic copy"
import re, sys
b = bytearray(open(sys.argv[1], "rb").read())
six = [m.start() for m in re.finditer(re.compile(b"\x06\x00.\x01..\x00\x00\x00\x64", re.S), b)]
sub = [m.start() for m in re.finditer(bytes([255, 255, 224]), b)]
if len(six) != 1 or len(sub) != 1: raise SystemExit("records 6 and 224 not found once (%d, %d)" % (len(six), len(sub)))
b[six[0] + 1] = 1
b[sub[0] + 2:sub[0] + 2] = bytes([110, 255, 255, ord("o"), 255, 255])
open(sys.argv[2], "wb").write(b)
PY
        file=mag.pcf
      fi
      [ "$name" = memory ] && limit="prlimit --as=4294967296 --"
      start=$(date +%s)
      # shellcheck disable=SC2086
      (cd "$name" && RUN_MPI_OUTPUT_REGEX="$regex" $limit "$here/../support/run_mpi.sh" 3 120 fail trace -- \
        "$solver" $file > run.log 2>&1)
      ok=$?
      lines=$(grep -Ec -- "$regex" "$name/run.log")
      if [ $ok -eq 0 ] && [ "$lines" -ge "$least" ] && ! grep -q "Simulation completed" "$name/run.log"; then
        echo "  $name: refused after $(( $(date +%s) - start )) s, $lines lines: $(grep -Em1 -- "$regex" "$name/run.log")"
      else
        tail -n 5 "$name/run.log"; echo "e2e_subgrid_run: FAIL $name ($lines lines of the refusal)"; status=1
      fi
    done
    [ $status -eq 0 ] && echo "e2e_subgrid_run: refused ok"
    exit $status
    ;;
  *) echo "e2e_subgrid_run: unknown mode $mode"; exit 2 ;;
esac
