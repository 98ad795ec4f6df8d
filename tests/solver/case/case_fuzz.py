#!/usr/bin/env python3
"""case_fuzz.py: runs the solver on mutated copies of small valid cases.

  case_fuzz.py <case_damage> <VEXO_Solver> <dir> [--count N] [--seed S]
               [--families a,b,...] [--timeout T] [--keep]

The valid case of every family (written by case_damage) must run and leave
finite results.  Then N mutated copies, cycling over the families, are made
with a fixed seed and each is run on 2 processes under run_mpi.sh (with its
time limit and its comparison of the collective-call traces).  A mutation is
one of:
  flip      1 to 4 random bits flipped anywhere after the header
  truncate  the file cut at a random length
  float     a 4-byte field that holds a plausible float set to NaN, +-Inf,
            1e30, the largest float, a denormal or its negative
  int       a 4-byte field that holds a small count or index set to -1,
            -2^31, 2^31-1, 10^9 or its negative

Every run falls in one class:
  refused     non-zero exit on a line naming the case file       (good)
  refused-bare non-zero exit on a message that does not name it  (listed)
  named       non-zero exit whose closing account names the result files
              that could not be written or hold values that are not finite
              (the end marker stays, as after a failed write)      (good)
  completed   exit 0, "Simulation completed", every result finite (good)
  long        the time limit ended the job, and the same case with the
              valid step count (-s 20) ends in time                (listed)
  hang        the time limit ended the job, also with -s 20      (fault)
  crash       a signal, or a non-zero exit without a message     (fault)
  partial     a refused run whose results claim success          (fault)
  nonfinite   a completed run with NaN or Inf in a result file   (fault)
  exit0       exit 0 without "Simulation completed"              (fault)
  traces      the processes' collective-call traces differ       (fault)
Refused runs that leave files under Output/ (without a completion marker)
are counted apart.  Prints one line per run, the counts per class, and "case_fuzz: PASS" or
"case_fuzz: FAIL"; the exit status is non-zero on any fault.
"""
import argparse
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys

FAULTS = ("hang", "crash", "partial", "nonfinite", "exit0", "traces")
CLASSES = ("refused", "refused-bare", "named", "completed", "long") + FAULTS
NAMED = re.compile(r"The results of this job are incomplete: \d+ result files? (could not be written|"
                   r"holds? values that are not finite numbers)")
HEADER_BYTES = 8  # magic and version: damaged there, every case is refused alike

FLOAT_VALUES = [("nan", struct.pack(">I", 0x7FC00000)), ("inf", struct.pack(">f", math.inf)),
                ("-inf", struct.pack(">f", -math.inf)), ("huge", struct.pack(">f", 1e30)),
                ("max", struct.pack(">I", 0x7F7FFFFF)), ("denorm", struct.pack(">I", 0x00000100))]
INT_VALUES = [("-1", -1), ("min", -2**31), ("max", 2**31 - 1), ("1e9", 10**9)]


def float_fields(data):
    """Offsets whose 4 bytes read as a float of plausible size."""
    out = []
    for o in range(HEADER_BYTES, len(data) - 3):
        v = struct.unpack_from(">f", data, o)[0]
        if math.isfinite(v) and 1e-15 <= abs(v) <= 1e15:
            out.append(o)
    return out


def int_fields(data):
    """Offsets whose 4 bytes read as a small positive count or index."""
    out = []
    for o in range(HEADER_BYTES, len(data) - 3):
        v = struct.unpack_from(">i", data, o)[0]
        if 1 <= v <= 100000:
            out.append(o)
    return out


def mutate(rng, data, fields):
    data = bytearray(data)
    kind = rng.choice(["flip", "truncate", "float", "int"])
    if kind == "flip":
        n = rng.randint(1, 4)
        where = []
        for _ in range(n):
            o = rng.randrange(HEADER_BYTES, len(data))
            b = rng.randrange(8)
            data[o] ^= 1 << b
            where.append("%d.%d" % (o, b))
        return bytes(data), "flip " + ",".join(where)
    if kind == "truncate":
        n = rng.randrange(0, len(data))
        return bytes(data[:n]), "truncate %d of %d" % (n, len(data))
    if kind == "float":
        o = rng.choice(fields[0])
        old = struct.unpack_from(">f", data, o)[0]
        name, raw = rng.choice(FLOAT_VALUES + [("neg", None)])
        if raw is None:
            raw = struct.pack(">f", -old)
        data[o:o + 4] = raw
        return bytes(data), "float @%d %.6g -> %s" % (o, old, name)
    o = rng.choice(fields[1])
    old = struct.unpack_from(">i", data, o)[0]
    name, v = rng.choice(INT_VALUES + [("neg", None)])
    if v is None:
        v = -old
    struct.pack_into(">i", data, o, v)
    return bytes(data), "int @%d %d -> %s" % (o, old, name)


def nonfinite_results(where):
    """Result files (under the run folder) holding NaN or Inf, or []."""
    bad = []
    for root, _, files in os.walk(where):
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.relpath(path, where)
            if rel in ("case.pcf", "run.log") or rel.startswith("ResumeDataDir"):
                continue
            data = open(path, "rb").read()
            if f.endswith(".dat"):
                # Most result files are big-endian; a few (the line and plane
                # files) are raw host order: read each in the order whose
                # values look like fields.
                n = len(data) // 4
                views = [struct.unpack(o + "%df" % n, data[:4 * n]) for o in "><"]
                fit = [sum(1 for x in v if x == 0 or 1e-30 < abs(x) < 1e30) for v in views]
                if any(not math.isfinite(x) for x in views[fit[1] > fit[0]]):
                    bad.append(rel)
            else:
                text = data.decode("latin-1")
                if re.search(r"(?<![A-Za-z])(nan|-?inf(inity)?)(?![A-Za-z])", text, re.I):
                    bad.append(rel)
    return bad


def claims_success(where, log):
    if "Simulation completed" in log:
        return True
    try:
        return open(os.path.join(where, "finish.win")).read().strip() == "Finish."
    except OSError:
        return False


SIGNAL_WORDS = re.compile(r"Segmentation fault|Signal:|signal \d+|core dumped|Aborted|"
                          r"terminate called|std::bad_alloc|exited on signal|killed", re.I)
MPI_LINE = re.compile(r"^(run_mpi:|traces |-{5,}|\s*$|MPI_ABORT|Primary job|prterun|mpirun|"
                      r"with errorcode|NOTE: invoking|You may or may not|exactly when|"
                      r"Open MPI|process rank|on node|of its peer|mpiexec|Proc:|Errorcode:)")


def run_case(run_mpi, solver, where, timeout, extra=()):
    with open(os.path.join(where, "run.log"), "w") as log:
        subprocess.run([run_mpi, "2", str(timeout), "any", "trace", "--", solver, "case.pcf", *extra],
                       cwd=where, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    return open(os.path.join(where, "run.log"), errors="replace").read()


def classify(where, log):
    """(class, detail)"""
    if "run_mpi: job did not end within" in log:
        return "hang", ""
    m = re.search(r"run_mpi: exit status (\d+)", log)
    status = int(m.group(1)) if m else -1
    if "traces differ" in log or re.search(r"check_traces.*(differ|mismatch)", log):
        return "traces", ""
    if status == 0:
        if not claims_success(where, log):
            return "exit0", ""
        bad = nonfinite_results(where)
        if bad:
            return "nonfinite", " ".join(bad[:3])
        if "run_mpi" in log and "traces agree" not in log:
            return "traces", ""
        return "completed", ""
    # mpirun says that the job "has been aborted" after a process ended
    # with a non-zero status of its own: the closing account decides.
    named = NAMED.search(log)
    if named and 0 < status <= 128 and "Simulation completed" not in log:
        return "named", named.group(0)
    sig = SIGNAL_WORDS.search(log)
    if status > 128 or status < 0 or sig:
        return "crash", "status %d %s" % (status, sig.group(0) if sig else "")
    if claims_success(where, log):
        return "partial", "status %d" % status
    lines = [l for l in log.splitlines() if not MPI_LINE.match(l)]
    named = [l for l in lines if "case.pcf" in l]
    if named:
        return "refused", named[0].strip()[:150]
    msgs = [l for l in lines if re.search(r"error|refus|invalid|cannot|can't|not |too |diverged|"
                                         r"unsupported|exceed|memory|abort", l, re.I)]
    if msgs:
        return "refused-bare", msgs[0].strip()[:150]
    return "crash", "status %d without a message" % status


def run_classified(run_mpi, solver, where, timeout):
    """Runs where/case.pcf and classifies the run; a job that ran out of
    time is run again with the valid step count (-s 20): a damaged step
    count can make a legal but long run, which then ends in time."""
    cls, detail = classify(where, run_case(run_mpi, solver, where, timeout))
    if cls == "hang":
        short = os.path.join(where, "short")
        os.makedirs(short)
        shutil.copy(os.path.join(where, "case.pcf"), short)
        again, _ = classify(short, run_case(run_mpi, solver, short, timeout, ("-s", "20")))
        if again != "hang":
            cls, detail = "long", "with -s 20: " + again
    return cls, detail


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("solver")
    ap.add_argument("dir")
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--families", default="materials,monitors,excitation,circuit,farfield")
    ap.add_argument("--timeout", type=int, default=30)
    ap.add_argument("--keep", action="store_true", help="keep the folders of good runs")
    a = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    run_mpi = os.path.join(here, "..", "..", "support", "run_mpi.sh")
    tool, solver = os.path.abspath(a.tool), os.path.abspath(a.solver)
    shutil.rmtree(a.dir, ignore_errors=True)
    os.makedirs(a.dir)
    valid = {}
    for fam in a.families.split(","):
        where = os.path.join(a.dir, "valid_" + fam)
        os.makedirs(where)
        case = os.path.join(where, "case.pcf")
        if subprocess.run([tool, "write", fam, "-", "none", case]).returncode != 0:
            print("case_fuzz: FAIL %s: no valid case written" % fam)
            return 1
        log = run_case(run_mpi, solver, where, a.timeout)
        cls, detail = classify(where, log)
        if cls != "completed":
            print("case_fuzz: FAIL %s: the valid case gives %s %s (see %s)" % (fam, cls, detail, where))
            return 1
        data = open(case, "rb").read()
        valid[fam] = (data, (float_fields(data), int_fields(data)))
    fams = list(valid)
    rng = random.Random(a.seed)
    counts = {c: 0 for c in CLASSES}
    faults = []
    leftover = 0
    for i in range(a.count):
        fam = fams[i % len(fams)]
        data, fields = valid[fam]
        mutated, what = mutate(rng, data, fields)
        where = os.path.join(a.dir, "m%04d" % i)
        os.makedirs(where)
        open(os.path.join(where, "case.pcf"), "wb").write(mutated)
        cls, detail = run_classified(run_mpi, solver, where, a.timeout)
        counts[cls] += 1
        if cls.startswith("refused"):
            # Not a fault by itself (a run stopped in the time loop keeps what
            # it wrote, with no completion marker): counted and shown.
            left = [os.path.relpath(os.path.join(r, f), where)
                    for r, _, fs in os.walk(os.path.join(where, "Output")) for f in fs]
            if left:
                leftover += 1
                detail += " [left %s]" % " ".join(left[:3])
        line = "%-12s m%04d %s %s: %s" % (cls, i, fam, what, detail)
        print(line, flush=True)
        if cls in FAULTS:
            faults.append(line)
        elif not a.keep:
            shutil.rmtree(where)
    print("case_fuzz: seed %d, %d mutations: " % (a.seed, a.count) +
          ", ".join("%s %d" % (c, counts[c]) for c in CLASSES) +
        "; refused runs leaving files under Output: %d" % leftover)
    for f in faults:
        print("case_fuzz: fault " + f)
    print("case_fuzz: " + ("FAIL" if faults else "PASS"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
