#!/usr/bin/env python3
"""user_guide_claims.py guide-scene GUIDE OUT
   user_guide_claims.py guide-fss GUIDE OUT
   user_guide_claims.py scenes GUIDE_SCENE TERMINATOR_SCENE OUT
   user_guide_claims.py check CLAIM DIR

"guide-scene" copies the example scene out of the guide GUIDE (the lines
between the marker comments "guide-scene: begin" and "guide-scene: end",
without the code fences) into OUT, and fails when there is none;
"guide-fss" likewise copies the FSS cell (markers "guide-fss").

The statements of docs/user-guide.md that a run can contradict, each as a
variant of the guide's example scene (or of tests/e2e/wr90_terminator.scn)
and a check of its run.  "scenes" writes OUT/<variant>.scn; "check" reads
the runs in DIR/<variant>/ (run by e2e_user_guide_claims.sh) and checks one
claim:

  convergence  TimeStep and Convergence enabled: exactly the 400 steps,
               "Update procedure completed." in the summary;
               TimeStep disabled: the run stops on convergence (after 351
               steps, "Convergent solution reached.", the index's
               timeStep the records); no Convergence
               element: the same stop; caseforge's third argument sets
               the step count without enabling it; the solver's -s 500
               runs 500 steps of the converging case, -db 60 stops it
               later, below 1e-3; -s 100 (no check window ended) gives
               the summary's 0.00e+00 and 1.0000 on every line of
               VEXO_Status.txt, 300 steps 1.12e-01 and 1.0000; the -60 dB
               run extended once, with the guide's line between the
               progress lines it quotes; VEXO_Status.txt's last measure
               and the summary's total at -30 and -60 dB as the guide
               gives them, the total the larger of the time signals' line
               and that measure.
  port         a lumped port with positive="0": the same S-parameters,
               voltage and current record, the probe's field negated, the
               index's Startpoint and Endpoint swapped.
  sheets       a PEC wire moved 0.5 mm off its line acts as the wire on
               it, and moved 0.5 mm in x and 0.3 mm in y gives its case
               (caseforge only, without a warning); a swept PEC patch on a mesh plane whose edge moves
               between two lines 2 mm apart (0.2, 0.9, 1.1, 2.0 mm) acts
               as its edge moved to the nearest line; the same patch
               0.6 mm off the plane acts on the nearest plane with only
               the edges it covers whole (0.2, 1.9, 2.0 mm); the
               patch lies one cell below the end of the lower arm and
               stays apart from it: the port's impedance at the first port
               frequency within 5 % of the example's without the patch
               (measured 1.0 .. 1.1 %; 32 .. 35 % while the edge between
               the two became metal).  Both swept
               runs' files as the guide's "Swept cases" says: the time
               signals one file per configuration, the frequency-domain
               files size / singleSize records of the index's singleSize,
               the far field's raw files one set named by the group; the
               index naming configuration 0's excitation file, the
               console counting the configurations from 1.
  order        a PEC sheet on a face of the block (renamed "substrate")
               listed before the block is no metal: the same S-parameters
               as the example without it, and caseforge prints the
               guide's warning for it word for word; listed after the
               block it is metal (other S-parameters) and nothing is said.
  terminator   the terminator on the right side (positive="0" at the end
               of a guide that lies below its plane) against the wrong
               one: |S11| at the first port frequency below 0.7 against
               above 0.99, and no warning for the wrong side; the
               modulated Gaussian's spectrum (Pulse.dat) at 1/sqrt(2) of
               its peak at Modulated +- TridB; the right side's |S11|
               within 0.02 of the slab's own reflection (0.54).
  files        the example's files: every entry of its folder in the
               guide's table of files, VEXO_Status.txt (header, one line per
               1 %, the far-field frequencies), the summary's memory
               block (one a job) and convergence line, the efficiencies at
               4 GHz, the checkpoint's files and
               size, none with --not_store_at_end, and an index that holds
               no far-field frequencies or angles; value="pw" and
               svalue="pw" (no such parameter) refused with the guide's
               messages; nostore (with a line and a plane monitor) run
               in a folder other than its case's: the results in the
               working folder, every file read in the byte order of the
               guide's table, the line and plane layouts; the source
               record's terms and the port voltage; a mesh-data file that
               does not match refused with the guide's message; the
               guide's FSS cell ("guide-fss" copies it out) accepted with
               the files and the raster the guide gives, and refused with
               its square lifted off the slab; the plane's Et blocks the
               magnitude at the cell centres (time and frequency files);
               sampled_window and sampled_list (the guide's FieldTimes
               examples) recording nostore's planes of the steps the guide
               names, nostore every second step; nostore's FrequencyDomain
               without unit a note; the index's Voltate_Current; the
               efficiency below 0.5 and G below D - 3 dB, and the files the
               guide names for the gains relative to the accepted and the
               forward power.
"""
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

PATCH = ('<Operation name="CreateRectangle" id="5" relativeCS="0" axis="2"><Sources><Source id="5"/></Sources>'
         '<Targets/><Width value="4.4" svalue="w" unit="3"/><Height value="8" unit="3"/>'
         '<RefPoint x="-4" ux="3" y="-4" uy="3" z="%s" uz="3"/></Operation>\n')
UPPER_ARM = ('<Position x="0" ux="3" y="0" uy="3" z="1" uz="3"/>'
             '<Position x="0" ux="3" y="0" uy="3" z="9" uz="3"/>')
STEPS = '<TimeStep enabled="1" value="400"/><Convergence enabled="0"'
# Patch widths from x = -4 mm, lines every 2 mm: the edge at 0.2, 0.9, 1.1
# and 2.0 mm on the plane z = -11 mm, at 0.2, 1.9 and 2.0 mm 0.6 mm off it.
SHEET_ON = ["4.2", "4.9", "5.1", "6"]
SHEET_OFF = ["4.2", "5.9", "6"]
# A sheet on the block's face x = 3.1 mm, the whole face.
FACE_SHEET = ('<Operation name="CreateRectangle" id="5" relativeCS="0" axis="0"><Sources><Source id="5"/></Sources>'
              '<Targets/><Width value="6.5" unit="3"/><Height value="9.1" unit="3"/>'
              '<RefPoint x="3.1" ux="3" y="-3.2" uy="3" z="-4.4" uz="3"/></Operation>\n')
FACE_MODEL = '<Single name="patch" id="5" pec="1"><Operations><Operation id="5"/></Operations></Single>\n'
BLOCK = '<Single name="block" id="3" material="1">'
# A line monitor of 6 cells along x and a plane monitor of 6 x 6 cells
# normal to z, both above the block, for the files' layouts and byte order.
MONITORS = ('<Single name="line" id="5"><FieldOnLineOutput><TimeDomain tdEnabled="1"/><FrequencyDomain fdEnabled="1"/>'
            '</FieldOnLineOutput><Operations><Operation id="5"/></Operations></Single>\n'
            '<Single name="plane" id="6"><FieldOnPlaneOutput><TimeDomain tdEnabled="1"/><FrequencyDomain fdEnabled="1"/>'
            '</FieldOnPlaneOutput><Operations><Operation id="6"/></Operations></Single>\n</Models>')
MONITOR_OPS = ('<Operation name="CreateLine" id="5" relativeCS="0"><Sources><Source id="5"/></Sources><Targets/><Positions>'
               '<Position x="-6" ux="3" y="2" uy="3" z="5" uz="3"/><Position x="6" ux="3" y="2" uy="3" z="5" uz="3"/>'
               '</Positions></Operation>\n'
               '<Operation name="CreateRectangle" id="6" relativeCS="0" axis="2"><Sources><Source id="6"/></Sources>'
               '<Targets/><Width value="12" unit="3"/><Height value="12" unit="3"/>'
               '<RefPoint x="-6" ux="3" y="-6" uy="3" z="5" uz="3"/></Operation>\n</Operations>\n<!--')

# FieldTimes of the guide's two sampling examples.
SAMPLED_WINDOW = '<FieldTimes><TimeSampling from="0.1" to="1.2" nsampling="12" unit="1"/></FieldTimes>'
SAMPLED_LIST = ('<FieldTimes><TimeSampling from="0" to="-1" step="0.01" unit="1"><List><Node value="1"/>'
                '<Node value="0.1"/><Node value="0.5"/><Node value="0.5001"/></List></TimeSampling></FieldTimes>')


def fail(text):
    print("user_guide_claims: FAIL " + text)
    sys.exit(1)


def need(cond, text):
    if not cond:
        fail(text)


def replace(text, old, new):
    need(old in text, "the scene has no %r" % old[:50])
    return text.replace(old, new)


def swept(text, values, z):
    opt = "".join('<OptValue value="%s"/>' % v for v in values)
    text = replace(text, '<Stamp value="guide_dipole"/>',
                   '<Stamp value="guide_dipole"/><Arguments enabled="1"><Argument key="w" value="%s" '
                   'optimize="1">%s</Argument></Arguments>' % (values[0], opt))
    text = replace(text, '</Models>', '<Single name="patch" id="5" pec="1"><Operations><Operation id="5"/>'
                   '</Operations></Single>\n</Models>')
    return replace(text, '</Operations>\n<!--', PATCH % z + '</Operations>\n<!--')


def guide_scene(guide, out, marker="guide-scene"):
    text = open(guide).read()
    m = re.search(r"<!-- %s: begin -->\n(.*?)<!-- %s: end -->" % (marker, marker), text, re.S)
    scene = [line for line in (m.group(1) if m else "").splitlines(True) if not line.startswith("```")]
    need("".join(scene).strip(), "no scene between the markers in %s" % guide)
    with open(out, "w") as f:
        f.writelines(scene)


def scenes(guide, terminator, out):
    g = open(guide).read()
    t = open(terminator).read()
    os.makedirs(out, exist_ok=True)
    conv = replace(g, STEPS, '<TimeStep enabled="0" value="400"/><Convergence enabled="1"')
    v = {
        "plain": g,
        "conv_fixed": replace(g, STEPS, '<TimeStep enabled="1" value="400"/><Convergence enabled="1"'),
        "conv_stop": conv,
        "conv_default": re.sub(r'<Convergence [^>]*/>', '', conv),
        "port_reversed": replace(g, '<LumpedPort positive="1"', '<LumpedPort positive="0"'),
        "arm_off": replace(g, UPPER_ARM, UPPER_ARM.replace('x="0"', 'x="0.5"')),
        "arm_off_both": replace(g, UPPER_ARM, UPPER_ARM.replace('x="0"', 'x="0.5"').replace('y="0"', 'y="0.3"')),
        "sheet_on": swept(g, SHEET_ON, "-11"),
        "sheet_off": swept(g, SHEET_OFF, "-10.4"),
        "value_text": replace(g, '<Width value="3.3" unit="3"/>', '<Width value="pw" unit="3"/>'),
        "value_name": replace(g, '<Width value="3.3" unit="3"/>', '<Width value="3.3" svalue="pw" unit="3"/>'),
        "nostore": replace(replace(g, '</Models>', MONITORS), '</Operations>\n<!--', MONITOR_OPS),
    }
    # The monitors of nostore sampled by a window and by a list of times.
    for name, times in (("sampled_window", SAMPLED_WINDOW), ("sampled_list", SAMPLED_LIST)):
        v[name] = replace(v["nostore"], '<PortFreqs ', times + '\n<PortFreqs ')
    faced = replace(replace(g, BLOCK, BLOCK.replace('"block"', '"substrate"')), '</Operations>\n<!--',
                    FACE_SHEET + '</Operations>\n<!--')
    v["order_under"] = replace(faced, '<Single name="substrate"', FACE_MODEL + '<Single name="substrate"')
    v["order_over"] = replace(faced, '</Models>', FACE_MODEL + '</Models>')
    # Without the Huygens box the padding needs only the absorbing layers,
    # and 2000 steps see the echo of either terminator.
    t = t.replace("HUYGENS", "0").replace("STEPS", "2000").replace('distance="12"', 'distance="6"')
    need('<Terminator positive="0"' in t, "the terminator scene has no positive=\"0\" terminator")
    v["term_right"] = t
    v["term_wrong"] = t.replace('<Terminator positive="0"', '<Terminator positive="1"')
    for name, text in v.items():
        with open(os.path.join(out, name + ".scn"), "w") as f:
            f.write(text)


def floats(path):
    data = open(path, "rb").read()
    need(len(data) % 4 == 0, "%s: not whole floats" % path)
    return struct.unpack(">%df" % (len(data) // 4), data)


def records(run, rel, width):
    return len(open(os.path.join(run, rel), "rb").read()) // (4 * width)


def guide_says(d, pattern):
    """The figure the guide (DIR/guide.md) gives where pattern (white space
    matching any run of it) has its group."""
    m = re.search(pattern.replace(" ", r"\s+"), open(os.path.join(d, "guide.md")).read())
    need(m, "the guide has no statement /%s/" % pattern)
    return " ".join(m.group(1).split())


def log(run, name="run.log"):
    return open(os.path.join(run, name), errors="replace").read()


def index(run):
    return ET.parse(os.path.join(run, "Output_Index.oix")).getroot()


POINT = "Output/Field_at_Point/field_at_point_0_0.dat"
SPARA = "Output/LumpedWavePort/S_para.dat"


def check_convergence(d):
    fixed, stop, default = (os.path.join(d, n) for n in ("conv_fixed", "conv_stop", "conv_default"))
    n = records(fixed, POINT, 3)
    need(n == 400, "TimeStep and Convergence enabled: %d steps recorded, 400 wanted" % n)
    need("Convergent solution reached." not in log(fixed), "a fixed run of 400 steps says it converged")
    fixed_summary = log(fixed, "VEXOSummary.txt")
    need("Update procedure completed." in fixed_summary and "loops reached" not in fixed_summary,
         "a fixed run of 400 steps: the summary does not say \"Update procedure completed.\"")
    for run in (stop, default):
        m = records(run, POINT, 3)
        need("Convergent solution reached." in log(run), "%s: the run did not stop on convergence" % run)
        need(0 < m < 400, "%s: %d steps recorded, fewer than 400 wanted" % (run, m))
        steps = int(index(run).get("timeStep"))
        need(steps == m, "%s: the index's timeStep %d, %d records" % (run, steps, m))
        need(re.search(r"Number of time steps:\s*<<\s*%d\b" % m, log(run, "VEXOSummary.txt")),
             "%s: the summary does not give %d steps" % (run, m))
    need(records(stop, POINT, 3) == records(default, POINT, 3),
         "no Convergence element: another stop than Convergence enabled")
    need(records(stop, POINT, 3) == 351, "the guide says the run stops after 351 steps, it ran %d"
         % records(stop, POINT, 3))
    # caseforge's third argument replaces the step count without enabling
    # it; the solver's -s N runs N steps with the stop off; -db X moves the
    # level to -X dB.
    arg, arg_conv, s_opt, db = (os.path.join(d, n) for n in ("steps_arg", "steps_arg_conv", "s_option", "db_option"))
    need(records(arg, POINT, 3) == 300, "caseforge's third argument 300: %d steps" % records(arg, POINT, 3))
    need(records(arg_conv, POINT, 3) == 351, "caseforge's third argument enabled the step count")
    need(records(s_opt, POINT, 3) == 500 and "Convergent solution reached." not in log(s_opt),
         "-s 500 on a converging case: %d steps" % records(s_opt, POINT, 3))
    m = re.search(r"Time domain signal convergency:\s*<<\s*([0-9.e+-]+)", log(db, "VEXOSummary.txt"))
    need(records(db, POINT, 3) > 351 and "Convergent solution reached." in log(db) and m
         and float(m.group(1)) < 1e-3, "-db 60 does not stop later, below 1e-3: %d steps" % records(db, POINT, 3))
    # The guide's advice: the example at -60 dB stops after its figure of
    # steps, with |S11| within its figure of the run at -30 dB.
    steps60 = int(guide_says(d, r"at -60 dB it stops after ([0-9]+) steps, and its"))
    bound = float(guide_says(d, r"\|S11\| differs from that at -30 dB by less than ([0-9]+e-[0-9]+)"))
    a30, a60 = floats(os.path.join(stop, SPARA)), floats(os.path.join(db, SPARA))
    change = max(abs(x - y) for x, y in zip(a30[0::5], a60[0::5]))
    need(records(db, POINT, 3) == steps60 and len(a30) == len(a60) and change < bound,
         "-60 dB: %d steps and |S11| %.2g from -30 dB's, the guide says %d and below %g"
         % (records(db, POINT, 3), change, steps60, bound))
    # What the summary and VEXO_Status.txt say of a run with no check
    # window (-s 100) and of one checked while the S-parameters move (300
    # steps), with the guide's figures.
    short = guide_says(d, r"\(the example with `-s 100`\) is never checked: its summary reads ([0-9.e+-]+) and its")
    checked = guide_says(d, r"After 300 steps the example has been checked: the summary reads ([0-9.e+-]+) while")
    for run, said_ in ((os.path.join(d, "s_short"), short), (arg, checked)):
        m = re.search(r"Time domain signal convergency:\s*<<\s*([0-9.e+-]+)", log(run, "VEXOSummary.txt"))
        rows = [r.split() for r in open(os.path.join(run, "VEXO_Status.txt")).read().splitlines()[1:]
                if re.match(r"\s*[0-9]+\s+[0-9.]+%", r)]
        need(m and m.group(1) == said_ and len(rows) == 100 and all(r[2] == "1.0000" for r in rows),
             "%s: the summary's measure %s and VEXO_Status.txt's %s, the guide says %s and 1.0000 on every line"
             % (run, m and m.group(1), sorted({r[2] for r in rows}), said_))
    # The extension of the -60 dB run: the guide's line between the
    # progress lines it quotes.
    said = [guide_says(d, r'the example at -60 dB \(`-db 60`\) prints "([^"]+)", then'),
            guide_says(d, r'prints "[^"]+", then "(The run has not converged [^"]+)", then'),
            guide_says(d, r'it is extended to [0-9]+ steps\.", then "([^"]+)"')]
    lines = [" ".join(line.split()) for line in log(db).splitlines() if line.strip()]
    k = next((i for i, line in enumerate(lines) if line == " ".join(said[1].split())), -1)
    need(k > 0 and lines[k - 1:k + 2] == [" ".join(x.split()) for x in said],
         "-60 dB: the run's lines around its extension are %s, the guide says %s" % (lines[k - 1:k + 2], said))
    need(sum("it is extended to" in line for line in lines) == 1 and
         not any("it is extended to" in line for line in log(stop).splitlines()),
         "-60 dB: not one extension line, or an extension line in the -30 dB run")
    # What VEXO_Status.txt ends on and what the summary's total holds, at
    # -30 and at -60 dB.
    figures = {
        "-30": (guide_says(d, r"0\.0216 at -30 dB \(as at the end of the example's run\)()"),
                guide_says(d, r"([0-9.e+-]+) for the example at -30 dB \(the mark")),
        "-60": (guide_says(d, r"the example stopped at -60 dB \(`-db 60`\) ends on ([0-9.]+)\."),
                guide_says(d, r"([0-9.e+-]+) at -60 dB \(the time signals' line")),
    }
    for level, run, status_said in (("-30", stop, "0.0216"), ("-60", db, figures["-60"][0])):
        summary = log(run, "VEXOSummary.txt")
        signal = re.search(r"Time domain signal convergency:\s*<<\s*([0-9.e+-]+)", summary)
        total = re.search(r"Total convergency:\s*<<\s*([0-9.e+-]+)", summary)
        rows = [r.split() for r in open(os.path.join(run, "VEXO_Status.txt")).read().splitlines()[1:]
                if re.match(r"\s*[0-9]+\s+[0-9.]+%", r)]
        last = rows[-1][2]
        need(signal and total and last == status_said and total.group(1) == figures[level][1],
             "%s dB: VEXO_Status.txt ends on %s and the total is %s, the guide says %s and %s"
             % (level, last, total and total.group(1), status_said, figures[level][1]))
        need(abs(float(total.group(1)) - max(float(signal.group(1)), float(last))) <= 5e-3 * float(total.group(1)),
             "%s dB: the total %s is not the larger of the time signals' %s and the status's %s"
             % (level, total.group(1), signal.group(1), last))
    print("user_guide_claims: convergence: 400 steps fixed, stopped after %d steps, %d at -60 dB (extended once)"
          % (records(stop, POINT, 3), records(db, POINT, 3)))


def check_port(d):
    plain, rev = os.path.join(d, "plain"), os.path.join(d, "port_reversed")
    a, b = floats(os.path.join(plain, SPARA)), floats(os.path.join(rev, SPARA))
    peak = max(abs(x) for x in a)
    need(len(a) == len(b) and max(abs(x - y) for x, y in zip(a, b)) <= 1e-6 * peak,
         "positive=\"0\" changes the S-parameters")
    vi = "Output/LumpedWavePort/Voltage_Current_0_0.dat"
    u, w = floats(os.path.join(plain, vi)), floats(os.path.join(rev, vi))
    need(len(u) == len(w) and max(abs(x - y) for x, y in zip(u, w)) <= 1e-6 * max(map(abs, u)),
         "positive=\"0\" changes the port's voltage and current record")
    p, q = floats(os.path.join(plain, POINT)), floats(os.path.join(rev, POINT))
    need(len(p) == len(q) and all(x == -y for x, y in zip(p, q)) and max(map(abs, p)) > 0,
         "positive=\"0\" does not negate the probe's field")

    def ends(run):
        e = index(run).find("LumpedWavePorts/LumpedWavePort/Position")
        return [tuple(e.find(k).get(a) for a in "xyz") for k in ("Startpoint", "Endpoint")]
    need(ends(plain) == ends(rev)[::-1], "the index's Startpoint and Endpoint are not swapped")
    print("user_guide_claims: port: positive=\"0\" negates the fields, keeps S-parameters and V, I")


def parts(run, rel, count):
    data = open(os.path.join(run, rel), "rb").read()
    need(len(data) % count == 0, "%s: %d bytes do not split into %d" % (rel, len(data), count))
    n = len(data) // count
    return [data[k * n:(k + 1) * n] for k in range(count)]


def check_stacked(run, count):
    """The swept run's files as the guide's "Swept cases" says."""
    doc = index(run)
    need(doc.get("parameterOptFlag") == "1", "%s: the index does not mark the case as swept" % run)
    # The index names configuration 0's excitation file; the others carry
    # their index in its place.
    exc = doc.find("Excitation_Power/Voltage_Excitations")
    need(exc is not None and exc.get("fileName") == "voltage_excitation_0_0.dat",
         "%s: the index names the excitation file %s" % (run, exc is not None and exc.get("fileName")))
    need(re.search(r"\bSimulating 1 of %d parameter configuration" % count, log(run)) and
         guide_says(os.path.dirname(run), r'"Simulating 1 of 4" writes the files `(_0)_<group>`') == "_0" and
         not re.search(r"\bSimulating 0 of", log(run)), "%s: the console does not count from 1" % run)
    sizes = {}
    for e in doc.iter():
        if e.get("fileName") and e.get("singleSize"):
            sizes[e.get("fileName")] = int(e.get("singleSize"))
    named = stacked = raw = 0
    for base, _, names in os.walk(os.path.join(run, "Output")):
        for name in names:
            rel = os.path.relpath(os.path.join(base, name), run)
            size = os.path.getsize(os.path.join(base, name))
            m = re.match(r"(.*)_([0-9]+)_([0-9]+)\.dat$", name)
            if "/Original/" in rel:
                # Named by the excitation group only: every configuration
                # rewrites the same files.
                need(m and (m.group(2), m.group(3)) == ("0", "0"),
                     "%s: %s is not named by the one group" % (run, rel))
                raw += 1
                continue
            if name == "Pulse.dat":
                continue
            if m and "/FarField_Freq/" not in rel:
                for k in range(count):
                    need(os.path.exists(os.path.join(base, "%s_%d_%s.dat" % (m.group(1), k, m.group(3)))),
                         "%s: no file of configuration %d beside %s" % (run, k, rel))
                named += 1
                continue
            need(name in sizes, "%s: %s carries no configuration index and has no singleSize" % (run, rel))
            need(size == count * sizes[name], "%s: %s holds %d bytes, %d x singleSize %d wanted"
                 % (run, rel, size, count, sizes[name]))
            stacked += 1
    # Floors that keep the walk from passing on a folder short of files:
    # the example records three time signals (its source, probe and port;
    # each file checked above for every configuration) and stacks
    # S_para.dat and 15 far-field files.
    need(named >= 3 * count and stacked >= 10 and raw >= 1,
         "%s: %d indexed, %d stacked and %d raw far-field files" % (run, named, stacked, raw))


def after_report(path):
    # The case after the 8-byte header and the report record (tag 3, its
    # length in characters, the UTF-16 text with its byte count, FF FF).
    data = open(path, "rb").read()
    need(data[8] == 3, path + ": no report record after the header")
    return data[15 + struct.unpack(">I", data[11:15])[0] + 2:]


def check_sheets(d):
    plain = os.path.join(d, "plain")
    arm = open(os.path.join(d, "arm_off", SPARA), "rb").read()
    need(arm, "the run with the wire at x = 0.5 mm wrote no S-parameters")
    need(arm == open(os.path.join(plain, SPARA), "rb").read(), "the wire at x = 0.5 mm is not the wire at x = 0")
    both = os.path.join(d, "arm_off_both")
    need("Warning" not in open(os.path.join(both, "caseforge.log")).read(),
         "caseforge warns about the wire at x = 0.5 mm, y = 0.3 mm")
    need(after_report(os.path.join(both, "case.pcf")) == after_report(os.path.join(plain, "case.pcf")),
         "the wire at x = 0.5 mm, y = 0.3 mm does not give the case of the wire at x = 0, y = 0")
    on = parts(os.path.join(d, "sheet_on"), SPARA, len(SHEET_ON))
    off = parts(os.path.join(d, "sheet_off"), SPARA, len(SHEET_OFF))
    need(on[0] == on[1], "on the plane, edges at 0.2 and 0.9 mm differ")
    need(on[2] == on[3], "on the plane, edges at 1.1 and 2.0 mm differ")
    need(on[1] != on[2], "on the plane, edges at 0.9 and 1.1 mm give the same result")
    need(on[0] != open(os.path.join(plain, SPARA), "rb").read(), "the patch changes nothing")
    need(off[0] == off[1] == on[0], "off the plane, edges at 0.2 and 1.9 mm do not act as 0")
    need(off[2] == on[3], "off the plane, the edge on the line at 2.0 mm does not act as on the plane")
    first = lambda data: complex(*struct.unpack(">5f", data[:20])[3:5])
    alone = first(open(os.path.join(plain, SPARA), "rb").read())
    for k, data in enumerate(on + off):
        z = first(data)
        need(abs(z - alone) < 0.05 * abs(alone),
             "patch %d joins the lower arm one cell above it: Z %s ohm, %s without the patch" % (k, z, alone))
    for run, values in (("sheet_on", SHEET_ON), ("sheet_off", SHEET_OFF)):
        check_stacked(os.path.join(d, run), len(values))
    print("user_guide_claims: sheets: edges to the nearest line on the plane, covered edges off it")


def check_order(d):
    guide = " ".join(open(os.path.join(d, "guide.md")).read().split())
    m = re.search(r'\("(Warning: model "patch": a conductor without thickness under .*?)"\)', guide)
    need(m, "the guide quotes no warning for a sheet under a later model")
    under = " ".join(log(os.path.join(d, "order_under"), "caseforge.log").split())
    need(m.group(1) in under, "caseforge does not print the guide's warning for the sheet listed before the body")
    need("Warning" not in log(os.path.join(d, "order_over"), "caseforge.log"),
         "caseforge warns about the sheet listed after the body")
    plain = open(os.path.join(d, "plain", SPARA), "rb").read()
    need(plain, "the example wrote no S-parameters")
    need(open(os.path.join(d, "order_under", SPARA), "rb").read() == plain,
         "the sheet listed before the body it lies on changes the S-parameters")
    need(open(os.path.join(d, "order_over", SPARA), "rb").read() != plain,
         "the sheet listed after the body changes nothing")
    print("user_guide_claims: order: the later model wins; a sheet under it is no metal, with the warning")


def s11(run):
    doc = index(run)
    po = doc.find("Port_Output")
    folder = po.get("directory") if po is not None and po.get("directory") else "Output/Port_Output"
    return floats(os.path.join(run, folder, "Port_S_Para_Output.dat"))[0]


def pulse_levels(run, scene):
    text = open(scene).read()
    f3 = float(re.search(r'<TridB value="([^"]+)" unit="3"/>', text).group(1)) * 1e9
    fm = float(re.search(r'<Modulated value="([^"]+)" unit="3"/>', text).group(1)) * 1e9
    dt = float(index(run).get("deltaTime"))
    x = floats(os.path.join(run, "Output", "Pulse.dat"))

    def mag(f):
        re_ = sum(v * math.cos(2 * math.pi * f * dt * i) for i, v in enumerate(x))
        im = sum(v * math.sin(2 * math.pi * f * dt * i) for i, v in enumerate(x))
        return math.hypot(re_, im)
    # The peak lies near the carrier; search it on a fine grid.
    peak = max(mag(fm + f3 * k / 50.0) for k in range(-10, 11))
    return mag(fm - f3) / peak, mag(fm + f3) / peak


def slab_reflection(scene, f):
    """|S11| of the scene's dielectric slab alone in a matched guide (TE10,
    broad side 22.86 mm) at f: the slab's permittivity and its length along
    the guide from the scene."""
    text = open(scene).read()
    eps = float(re.search(r'<Material name="[^"]*" id="1"[^>]*><Epsilon x="([^"]+)"', text).group(1))
    op = re.search(r'<Single name="slab" id="0" material="1">.*?<Operation id="([0-9]+)"/>', text).group(1)
    length = float(re.search(r'<Operation name="CreateCuboid" id="%s".*?<Width value="([^"]+)" unit="3"/>' % op,
                             text).group(1)) * 1e-3
    k0, kc = 2 * math.pi * f / 299792458.0, math.pi / 22.86e-3
    b0, b1 = math.sqrt(k0 ** 2 - kc ** 2), math.sqrt(eps * k0 ** 2 - kc ** 2)
    g = (b0 - b1) / (b0 + b1)
    e = complex(math.cos(2 * b1 * length), -math.sin(2 * b1 * length))
    return abs(g * (1 - e) / (1 - g * g * e)), eps, length


def check_terminator(d):
    right, wrong = os.path.join(d, "term_right"), os.path.join(d, "term_wrong")
    a, b = s11(right), s11(wrong)
    # The guide gives both to two decimals.
    need("%.2f" % a == "0.53", "the terminator on the right side: |S11| %g, the guide says 0.53" % a)
    # The 0.53 is the slab's reflection (the guide: 0.54 for the slab alone
    # in a matched guide at 9 GHz), not the terminator's.
    f0 = float(index(right).find("FrequencySetting").get("from"))
    slab, eps, length = slab_reflection(os.path.join(d, "term_right.scn"), f0)
    text = guide_says(d, r"holds a slab of (εr [0-9.]+, [0-9]+ mm) long")
    figure = guide_says(d, r"in a matched WR-90 guide reflects \|S11\| ([0-9.]+) at 9 GHz")
    need("%.2f" % slab == figure and text == "εr %g, %g mm" % (eps, length * 1e3) and abs(f0 - 9e9) < 1,
         "the slab (eps %g, %g m) alone reflects %.4f at %g Hz, the guide says %s (%s)"
         % (eps, length, slab, f0, figure, text))
    need(abs(a - slab) < 0.02, "the terminator on the right side: |S11| %.4f, the slab alone %.4f" % (a, slab))
    need("%.2f" % b == "1.00", "the terminator on the wrong side: |S11| %g, the guide says 1.00" % b)
    need("Warning" not in log(wrong, "caseforge.log"), "caseforge warns about the wrong side")
    lo, hi = pulse_levels(right, os.path.join(d, "term_right.scn"))
    # Measured within 7e-6 of 1/sqrt(2); TridB taken at another level (the
    # -6 dB half-width, 0.5, or the envelope's standard deviation, 0.61)
    # lies far outside 1e-3.
    for level in (lo, hi):
        need(abs(level - 1 / math.sqrt(2)) < 1e-3, "the spectrum at Modulated +- TridB is %.4f of its peak" % level)
    print("user_guide_claims: terminator: |S11| %.4f right, %.4f wrong; spectrum %.3f, %.3f at +-TridB"
          % (a, b, lo, hi))


def guide_file_table(guide):
    """The names in the first column of the guide's table of the files a run
    leaves (the table after "The solver writes into its working folder")."""
    text = open(guide).read()
    anchor = "The solver writes into its working folder"
    need(anchor in text, "the guide does not say \"%s\"" % anchor)
    part = text[text.index(anchor):]
    names = set()
    for line in part.splitlines()[2:]:
        if not line.startswith("|"):
            if names:
                break
            continue
        names |= {n.rstrip("/") for n in re.findall(r"`([^`]+)`", line.split("|")[1])}
    return names


def byte_orders(guide):
    """The guide's byte-order table: (path pattern, is it a folder, order)
    per name in its first column, the order ">" or "<"."""
    text = open(guide).read()
    m = re.search(r"<!-- byte-order-table: begin -->(.*?)<!-- byte-order-table: end -->", text, re.S)
    need(m, "the guide has no byte-order table between its markers")
    rows = []
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or cells[1] not in ("big-endian", "little-endian"):
            continue
        order = ">" if cells[1] == "big-endian" else "<"
        for name in re.findall(r"`([^`]+)`", cells[0]):
            if not name.endswith(("/", ".dat")):
                continue
            pattern = re.escape(name).replace(re.escape("<k>"), "[0-9]+").replace(
                re.escape("<face>"), "(xmin|xmax|ymin|ymax|zmin|zmax)")
            rows.append((pattern, name.endswith("/"), order))
    need(len(rows) > 10, "the guide's byte-order table names %d files" % len(rows))
    return rows


def order_of(rows, rel):
    """The order the guide gives the file rel (below Output/): a row naming
    the file itself comes before a row naming its folder."""
    for pattern, folder, order in rows:
        if not folder and (re.fullmatch(pattern, rel) or re.fullmatch(pattern, os.path.basename(rel))):
            return order
    for pattern, folder, order in rows:
        if folder and re.match(pattern, rel):
            return order
    return None


def check_byte_order(run, guide):
    """Every float file the run wrote, read in the order the guide's table
    gives it: finite values of sensible size, where the other order reads
    NaN or magnitudes beyond 1e30 in the line and plane files."""
    rows = byte_orders(guide)
    seen = {">": 0, "<": 0}
    for base, _, names in os.walk(os.path.join(run, "Output")):
        for name in names:
            rel = os.path.relpath(os.path.join(base, name), os.path.join(run, "Output"))
            order = order_of(rows, rel)
            need(order, "%s: the guide's byte-order table does not name %s" % (run, rel))
            data = open(os.path.join(base, name), "rb").read()
            values = struct.unpack("%s%df" % (order, len(data) // 4), data[:len(data) // 4 * 4])
            need(all(math.isfinite(v) and abs(v) < 1e12 for v in values),
                 "%s read %s-endian as the guide says holds non-finite or huge values"
                 % (rel, "big" if order == ">" else "little"))
            seen[order] += 1
            if order == "<":
                other = struct.unpack(">%df" % (len(data) // 4), data)
                need(any(math.isnan(v) or abs(v) > 1e30 for v in other), "%s reads as well big-endian" % rel)
    need(seen["<"] >= 4 and seen[">"] >= 10, "%s: %d little- and %d big-endian files" % (run, seen["<"], seen[">"]))
    return seen


def check_monitors(run):
    """The line and plane monitors of nostore as the guide lays them out."""
    doc = index(run)
    steps = int(doc.get("timeStep"))
    line = open(os.path.join(run, "Output/Field_on_Line_Time/field_on_line0.dat"), "rb").read()
    freq = open(os.path.join(run, "Output/Field_on_Line_Freq/Field_on_Line_Freq0.dat"), "rb").read()
    # 6 cells, E only: 3 x 6 + 2 values a sampled step; per frequency
    # magnitude and phase of each.
    need(len(line) % 80 == 0 and 0 < len(line) // 80 <= steps and len(freq) == 3 * 160,
         "the line of 6 cells: %d and %d bytes, 80 a step and 3 x 160 wanted" % (len(line), len(freq)))
    plane = open(os.path.join(run, "Output/Field_on_Plane_Time/Field_on_Plane_Time0.dat"), "rb").read()
    values = struct.unpack("<%df" % (len(plane) // 4), plane)
    entry = doc.find("Field_on_Planes/Field_on_Plane")
    bounds = [float(entry.find(c).get(a)) for c in ("Ex", "Ey", "Ez") for a in ("max", "min")]
    peak, said = max(map(abs, values)), max(map(abs, bounds))
    need(abs(peak - said) <= 1e-4 * said, "the plane read little-endian peaks at %g, the index says %g" % (peak, said))


def plane_blocks(run, domain):
    """The plane monitor's blocks as its index entry lists them: (name,
    rows, columns) with rows along the plane's first axis."""
    doc = index(run)
    entry = [e for e in doc.findall("Field_on_Planes") if e.get("domain") == domain][0].find("Field_on_Plane")
    blocks = []
    for b in entry:
        span = [int(b.get("end" + a)) - int(b.get("start" + a)) + 1 for a in "XYZ"]
        inplane = [n for a, n in zip("XYZ", span) if not (b.get("start" + a) == b.get("end" + a) and a == "Z")]
        blocks.append((b.tag, inplane[0], inplane[1]))
    return blocks


def check_plane_total(run):
    """The plane of nostore (6 x 6 cells normal to z, E): each step's Et
    block is the magnitude of E at the cell centres from Ex, Ey averaged
    over a cell's two edges and Ez over its four corners; in the frequency
    file the same from the complex components, with the angle atan(|Im| /
    |Re|) in place of a phase."""
    blocks = plane_blocks(run, "0")
    need([b[0] for b in blocks] == ["Ex", "Ey", "Ez", "Et"], "the plane's blocks are %s" % blocks)
    size = sum(r * c for _, r, c in blocks)
    guide_bytes = int(guide_says(os.path.dirname(run), r"and Et \(6 x 6\): ([0-9]+) bytes a step"))
    need(4 * size == guide_bytes and [(r, c) for _, r, c in blocks] == [(6, 7), (7, 6), (7, 7), (6, 6)],
         "the plane's record: %d bytes in blocks %s, the guide says %d" % (4 * size, blocks, guide_bytes))
    data = open(os.path.join(run, "Output/Field_on_Plane_Time/Field_on_Plane_Time0.dat"), "rb").read()
    values = struct.unpack("<%df" % (len(data) // 4), data)

    def split(record):
        out, at = {}, 0
        for name, r, c in blocks:
            out[name] = [record[at + i * c:at + (i + 1) * c] for i in range(r)]
            at += r * c
        return out

    def total(ex, ey, ez, absq):
        return [[math.sqrt(absq((ez[r][s] + ez[r][s + 1] + ez[r + 1][s] + ez[r + 1][s + 1]) / 4) +
                           absq((ex[r][s] + ex[r][s + 1]) / 2) + absq((ey[r][s] + ey[r + 1][s]) / 2))
                 for s in range(6)] for r in range(6)]
    worst = peak = 0.0
    for k in range(len(values) // size):
        b = split(values[k * size:(k + 1) * size])
        want = total(b["Ex"], b["Ey"], b["Ez"], lambda x: x * x)
        for r in range(6):
            for c in range(6):
                worst = max(worst, abs(b["Et"][r][c] - want[r][c]))
                peak = max(peak, want[r][c])
    need(peak > 0 and worst <= 1e-5 * peak, "Et is not |E| at the cell centres: off by %g of %g" % (worst, peak))
    # The frequency file: per frequency each block's magnitudes, then its
    # phases.
    data = open(os.path.join(run, "Output/Field_on_Plane_Freq/Field_on_Plane_Freq0.dat"), "rb").read()
    values = struct.unpack("<%df" % (len(data) // 4), data)
    need(len(values) == 3 * 2 * size, "the plane's frequency file holds %d values, 3 x 2 x %d wanted"
         % (len(values), size))
    fworst = fpeak = 0.0
    for k in range(3):
        rec, at, part = values[k * 2 * size:(k + 1) * 2 * size], 0, {}
        for name, r, c in blocks:
            mag = [rec[at + i * c:at + (i + 1) * c] for i in range(r)]
            ph = [rec[at + r * c + i * c:at + r * c + (i + 1) * c] for i in range(r)]
            part[name] = (mag, ph)
            at += 2 * r * c
        z = {n: [[part[n][0][i][j] * complex(math.cos(math.radians(part[n][1][i][j])),
                                              math.sin(math.radians(part[n][1][i][j])))
                  for j in range(len(part[n][0][i]))] for i in range(len(part[n][0]))] for n in ("Ex", "Ey", "Ez")}
        want = total(z["Ex"], z["Ey"], z["Ez"], lambda x: abs(x) ** 2)
        for i in range(6):
            for j in range(6):
                fworst = max(fworst, abs(part["Et"][0][i][j] - want[i][j]))
                fpeak = max(fpeak, want[i][j])
                need(-1e-3 <= part["Et"][1][i][j] <= 90.001, "the total's angle %g lies outside 0 .. 90 degrees"
                     % part["Et"][1][i][j])
    need(fpeak > 0 and fworst <= 1e-4 * fpeak, "the frequency file's Et is not |E| at the cell centres: off by %g of %g"
         % (fworst, fpeak))
    return len(data)


def check_sampling(d):
    """The guide's FieldTimes examples against nostore's default sampling:
    the default every 0.01 ns (every second step here), the window and the
    list the steps the guide names, the same records as the default run's
    at those steps (the fields are the same)."""
    guide = " ".join(open(os.path.join(d, "guide.md")).read().split())
    need(SAMPLED_WINDOW in guide, "the guide does not give the window %s" % SAMPLED_WINDOW)
    rel = "Output/Field_on_Plane_Time/Field_on_Plane_Time0.dat"
    step = 676

    def recs(run):
        data = open(os.path.join(d, run, rel), "rb").read()
        need(len(data) % step == 0, "%s: the plane file is not whole records" % run)
        return [data[k * step:(k + 1) * step] for k in range(len(data) // step)]
    default, window, listed = recs("nostore"), recs("sampled_window"), recs("sampled_list")
    every = guide_says(d, r"the example's every second step, ([0-9]+) of its 400")
    need(len(default) == int(every) == 200, "without FieldTimes %d records, the guide says %s" % (len(default), every))
    n = int(guide_says(d, r'records the ([0-9]+) steps 26, 52, \.\.\., 312'))
    steps = list(range(26, 313, 26))
    need(len(window) == n == len(steps) and all(window[i] == default[s // 2] for i, s in enumerate(steps)),
         "the window: %d records, the guide says %d at the steps %s" % (len(window), n, steps))
    m = re.search(r"the ([0-9]+) steps ([0-9]+), ([0-9]+) and ([0-9]+)\. Without", guide)
    need(m, "the guide gives no steps of its List example")
    listed_steps = [int(x) for x in m.groups()[1:]]
    need(len(listed) == int(m.group(1)) == 3 and all(listed[i] == default[s // 2] for i, s in enumerate(listed_steps)),
         "the list: %d records, the guide says %s at the steps %s" % (len(listed), m.group(1), listed_steps))
    return len(default), len(window), len(listed)


def check_files(d):
    run = os.path.join(d, "plain")
    # Every entry the run leaves is in the guide's table (the scene, the
    # case and caseforge's log are the user's).
    table = guide_file_table(os.path.join(d, "guide.md"))
    left = set(os.listdir(run)) - {"scene.scn", "case.pcf", "caseforge.log"} - table
    need(not left, "the run leaves %s, which the guide's table of files does not name" % sorted(left))
    status = open(os.path.join(run, "VEXO_Status.txt")).read().splitlines()
    need(status[0].split() == ["TimeStep", "Percentage", "TimeDomainPower_SMRE"], "VEXO_Status.txt's header")
    rows = [r.split() for r in status[1:] if re.match(r"\s*[0-9]+\s+[0-9.]+%", r)]
    need([float(r[1][:-1]) for r in rows] == [float(k) for k in range(1, 101)],
         "VEXO_Status.txt has not one line per 1 %")
    need(float(rows[0][2]) == 1.0 and abs(float(rows[-1][2]) - (10 ** (-30 / 20.0) - 0.01)) < 1e-4,
         "VEXO_Status.txt's measure is not 1 first and the level less 0.01 at the end")
    k = status.index(next(r for r in status if r.startswith("Number of Farfield frequency:")))
    n = int(status[k].split(":")[1])
    need([float(f) for f in status[k + 1:k + 1 + n]] == [4e9, 6e9, 8e9], "VEXO_Status.txt's far-field frequencies")
    # The folder's second job: its summary follows the first one's.
    whole = log(run, "VEXOSummary.txt")
    need(whole.count("VEXO Solver summary:") == 2, "the summary does not keep the earlier job's")
    summary = whole[whole.rindex("VEXO Solver summary:"):]
    need(status.count(status[0]) == 1, "VEXO_Status.txt is not rewritten by the second job")
    blocks = re.findall(r"Memory needed for Field Update = ([0-9.]+)MB", summary)
    need(len(blocks) == 1 and summary.count("VEXO Solver memory usage summary") == 1 and "Total =" in summary,
         "the summary's memory block is not the one the guide describes")
    need(whole.count("VEXO Solver memory usage summary") == 2, "the summary does not keep the earlier job's memory block")
    m = re.search(r"Time domain signal convergency:\s*<<\s*([0-9.e+-]+)", summary)
    need(m and m.group(1) == "4.07e-03", "the summary's convergence line: the guide says 4.07e-03")
    need("Total environment memory: 22.000MB" in summary, "the environment memory of two workers is not 22 MB")
    for f in ("4.000e+09", "6.000e+09", "8.000e+09"):
        need("Frequency = %s Hz" % f in log(run), "run.log does not list the far-field frequency %s Hz" % f)
    group = os.path.join(run, "ResumeDataDir", "geo_0", "group_0")
    for name in ("DataForResume_A0.dat", "DataForResume_A1.dat", "DataForResume_Connector_A.dat"):
        need(os.path.isfile(os.path.join(group, name)), "the checkpoint has no %s" % name)
    need(os.path.isfile(os.path.join(run, "ResumeSetting.txt")), "no ResumeSetting.txt")
    size = sum(os.path.getsize(os.path.join(group, n)) for n in os.listdir(group)) / 2.0 ** 20
    need(0.5 * float(blocks[-1]) < size < 1.5 * float(blocks[-1]),
         "the checkpoint's %.2f MB against %s MB for the field update" % (size, blocks[-1]))
    # In the summary's unit (MB of 2^20 bytes).
    need("%.1f" % size == "2.5" and "%.1f" % float(blocks[-1]) == "3.2",
         "the guide says 2.5 MB against 3.2 MB: %.2f MB against %s MB" % (size, blocks[-1]))
    # The guide's efficiencies of the example at its first far-field
    # frequency, as given there.
    m = re.search(r"at ([0-9.]+) GHz, the efficiency is\s+([0-9.]+) and the accepted-power efficiency\s+([0-9.]+)\.",
                  open(os.path.join(d, "guide.md")).read())
    need(m and float(m.group(1)) == 4.0, "the guide's sentence on the example's efficiencies at 4 GHz")
    folder = os.path.join(run, "Output", "FarField_Freq")
    for name, said in (("radiation_efficiency", m.group(2)), ("radiation_efficiency_s_para", m.group(3))):
        value = floats(os.path.join(folder, name + ".dat"))[0]
        need("%.*f" % (len(said.split(".")[1]), value) == said,
             "%s at 4 GHz is %.4f, the guide says %s" % (name, value, said))
    nostore = os.path.join(d, "nostore")
    # Run in a folder of its own on ../nostore_case/case.pcf: the results
    # are in the working folder, the case's folder holds only the case.
    need(sorted(os.listdir(os.path.join(d, "nostore_case"))) == ["case.pcf", "caseforge.log", "scene.scn"],
         "the solver wrote into the case file's folder: %s" % sorted(os.listdir(os.path.join(d, "nostore_case"))))
    need(os.path.isfile(os.path.join(nostore, "Output_Index.oix")) and os.path.isdir(os.path.join(nostore, "Output")),
         "the results are not in the working folder")
    seen = check_byte_order(nostore, os.path.join(d, "guide.md"))
    check_monitors(nostore)
    check_plane_total(nostore)
    sampled = check_sampling(d)
    # A FrequencyDomain without unit: a note, not a warning.
    notes = [l for l in log(os.path.join(d, "nostore_case"), "caseforge.log").splitlines() if "needs none" in l]
    quoted = guide_says(d, r'\("(Note: model "line": element FrequencyDomain \(line) N\)')
    need(len(notes) == 2 and all(l.startswith("Note: model ") for l in notes) and
         any(l.startswith(quoted) for l in notes),
         "a FrequencyDomain without unit: %s, the guide quotes %s" % (notes, quoted))
    # The lumped ports' voltage and current records under the index tag the
    # guide names as written.
    tag = guide_says(d, r"is the element `(\w+)`, spelt so")
    entry = index(run).find("LumpedWavePorts/" + tag)
    need(entry is not None and entry.get("fileName") == guide_says(d, r'with the stem `fileName="(\w+)"`') and
         os.path.isfile(os.path.join(run, "Output/LumpedWavePort", entry.get("fileName") + "_0_0.dat")),
         "the index has no %s naming the voltage and current records" % tag)
    # With the lumped port the efficiency stays below 0.5 and G below
    # D - 3 dB; the files the guide names for the gains relative to the
    # accepted and the forward power hold those.
    folder = os.path.join(run, "Output", "FarField_Freq")
    P = {n: floats(os.path.join(folder, n + ".dat")) for n in (
        "farfield_Power_Incident", "farfield_Power_Accepted", "farfield_Power_Forward", "radiation_efficiency",
        "farfield_3d_gain_max", "farfield_3d_dir_max", "farfield_2d_phi")}
    need(all(0 < e < 0.5 for e in P["radiation_efficiency"]), "the efficiencies %s are not below 0.5"
         % (P["radiation_efficiency"],))
    cut = P["farfield_2d_phi"]
    need(all(cut[i + 24] <= 0.5 * cut[i + 22] for i in range(0, len(cut), 33)) and
         all(P["farfield_3d_gain_max"][i] <= 0.5 * P["farfield_3d_dir_max"][i] for i in range(0, 54, 6)),
         "G is not below D - 3 dB in every direction")
    for which, power in (("accepted", "farfield_Power_Accepted"), ("forward", "farfield_Power_Forward")):
        name = guide_says(d, r"the gain relative to the %s power, `([\w.]+)`" % which)
        gain = floats(os.path.join(folder, name))
        for k in range(3):
            ratio = P["farfield_Power_Incident"][k] / P[power][k]
            need(len(gain) == 54 and abs(gain[18 * k + 12] / P["farfield_3d_gain_max"][18 * k + 12] - ratio)
                 <= 1e-4 * ratio, "%s is not the gain relative to the %s power at frequency %d" % (name, which, k))
    # The source record: the second float the field the source adds, 1 V
    # over the 2 mm gap; the port's voltage in Voltage_Current.
    src = floats(os.path.join(run, "Output/Excitation/voltage_excitation_0_0.dat"))
    vi = floats(os.path.join(run, "Output/LumpedWavePort/Voltage_Current_0_0.dat"))
    field = float(guide_says(d, r"1 V over the 2 mm gap peaks at ([0-9]+)\)"))
    volt = guide_says(d, r"the example's port voltage peaks at ([0-9.]+) V")
    need(abs(max(map(abs, src[1::2])) - field) < 1e-3 * field and max(map(abs, src[0::2])) < 1e-3,
         "the source record's peaks: %g and %g, the guide says a first term well below 1 and %g V/m"
         % (max(map(abs, src[0::2])), max(map(abs, src[1::2])), field))
    need("%.2f" % max(map(abs, vi[0::2])) == volt, "the port voltage peaks at %g V, the guide says %s"
         % (max(map(abs, vi[0::2])), volt))
    # A mesh-data file that does not match: the message, the same case.
    pmd = os.path.join(d, "pmd")
    need("The provided PMD file cannot match this project." in log(pmd, "caseforge.log") and
         open(os.path.join(pmd, "case.pcf"), "rb").read() == open(os.path.join(run, "case.pcf"), "rb").read(),
         "a mesh-data file that does not match: no message or another case")
    # The guide's FSS cell: the files and the raster it gives, and the
    # refusal of the lifted square.
    fss = os.path.join(d, "fss")
    need("Validation OK." in log(fss, "fss.log"), "the guide's FSS cell is not accepted")
    files = sorted(os.path.relpath(os.path.join(b, n), fss) for b, _, ns in os.walk(os.path.join(fss, "FSS")) for n in ns)
    need(files == ["FSS/FSS/FSS.ip1", "FSS/FSS/fss_layer0.dat", "FSS/FSS/projectname.txt", "FSS/projectname.txt"],
         "the FSS form wrote %s" % files)
    raster = [" ".join(r.split()) for r in open(os.path.join(fss, "FSS/FSS/fss_layer0.dat")).read().splitlines()]
    said_raster = re.findall(r"`([01 ]+)`", guide_says(d, r"gives the raster ((?:`[01\s]+`[,\s]*)+);"))
    need(raster == said_raster and len(raster) == 4, "the FSS raster %s, the guide says %s" % (raster, said_raster))
    gap = log(fss, "gap.log")
    need(guide_says(d, r'lifted to z = 2 mm caseforge says "([^"]+)"') in gap.splitlines() and "Fail." in gap and
         "Validation ERROR." in gap, "the lifted square is not refused as the guide says")
    need(not os.path.exists(os.path.join(nostore, "ResumeSetting.txt")) and
         not os.path.exists(os.path.join(nostore, "ResumeDataDir")), "--not_store_at_end left a checkpoint")
    need(records(nostore, POINT, 3) == 400, "the run with --not_store_at_end did not run")
    ff = index(run).find("FarField")
    for e in ff.iter():
        for a in e.attrib:
            need(not re.search(r"freq|theta|phi|angle", a, re.I), "the index's far field holds %s" % a)
    text = log(os.path.join(d, "value_text"), "caseforge.log")
    need(re.search(r'element Width \(line [0-9]+\), attribute "value": "pw" is not a number\.', text),
         "value=\"pw\" is not refused as the guide says")
    # An expression naming no parameter: the guide quotes the error line,
    # which comes before the verdict.
    text = log(os.path.join(d, "value_name"), "caseforge.log")
    quoted = re.search(r"\n    (Error: model \"block\": element Width .*)\n", open(os.path.join(d, "guide.md")).read())
    need(quoted and quoted.group(1) in text.splitlines(), "svalue=\"pw\" does not give the guide's error line")
    need(text.index(quoted.group(1)) < text.index("Validation ERROR."), "the error line does not come before the verdict")
    print("user_guide_claims: files: status, summary, checkpoint %.2f MB, index, %d big- and %d little-endian "
          "files as the guide says; plane records %d, %d and %d" % ((size, seen[">"], seen["<"]) + sampled))


def main(argv):
    if len(argv) == 4 and argv[1] in ("guide-scene", "guide-fss"):
        guide_scene(argv[2], argv[3], argv[1])
        return 0
    if len(argv) == 5 and argv[1] == "scenes":
        scenes(argv[2], argv[3], argv[4])
        return 0
    checks = {"convergence": check_convergence, "port": check_port, "sheets": check_sheets, "order": check_order,
              "terminator": check_terminator, "files": check_files}
    if len(argv) == 4 and argv[1] == "check" and argv[2] in checks:
        checks[argv[2]](argv[3])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
