#!/usr/bin/env python3
"""record_fuzz.py: runs the solver on copies of valid cases with one record
value damaged, record by record.

  record_fuzz.py <case_damage> <VEXO_Solver> <dir> [--count N] [--seed S]
                 [--families a,b,...] [--case FILE ...] [--timeout T] [--keep]

The bases are the valid cases of the case_damage families (whose record
table case_damage prints) and any case files given with --case (whose
records are found by cutting the file: a case cut inside a record is
refused naming that record, one cut at a record's end names the next one
or the end of the file).  Every base must run and leave finite results.
Then N mutations, with a fixed seed, each pick a base, then one of its
records (every record alike), then one damage inside that record:
  float   a 4-byte field holding a plausible float set to NaN, +-Inf, 0,
          1e30, the largest float, a denormal, or its negative
  int16   a 2-byte field holding a small count or index set to 0, -1,
          32767, -32768 or its negative
  int32   a 4-byte field holding a small count or index set to 0, -1,
          2^31 - 1, -2^31, 10^9
  byte    one byte (a flag, a kind, a marker) set to 0, 1, 0x7F, 0xF9 or 0xFF
  flip    1 to 3 bits flipped inside the record
Each run is classified as case_fuzz.py does (2 processes under run_mpi.sh,
with its time limit and the comparison of the collective-call traces; a job
that names its non-finite or lost result files and ends with a non-zero
status is "named").
Prints one line per run, the counts per class and per record code, and
"record_fuzz: PASS" or "record_fuzz: FAIL" (any hang, crash, non-finite
result with exit 0, exit 0 without completion, or trace mismatch).
"""
import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_fuzz  # noqa: E402

CLASSES = case_fuzz.CLASSES
FLOATS = [("nan", struct.pack(">I", 0x7FC00000)), ("inf", struct.pack(">f", float("inf"))),
          ("-inf", struct.pack(">f", float("-inf"))), ("zero", struct.pack(">f", 0.0)),
          ("huge", struct.pack(">f", 1e30)), ("max", struct.pack(">I", 0x7F7FFFFF)),
          ("denorm", struct.pack(">I", 0x00000100))]
INT16 = [("0", 0), ("-1", -1), ("max", 32767), ("min", -32768)]
INT32 = [("0", 0), ("-1", -1), ("max", 2**31 - 1), ("min", -2**31), ("1e9", 10**9)]
BYTES = [0x00, 0x01, 0x7F, 0xF9, 0xFF]
RECORD_AT = re.compile(r"\(record (\d+), [^)]*at byte offset (\d+)\)|record (\d+) \([^)]*\) at byte offset (\d+)")
FILE_ENDS = re.compile(r"the file ends at byte offset (\d+) before the end-of-case record")


def classify(where, log):
    return case_fuzz.classify(where, log)


def probe_cut(run_mpi, solver, data, length, where, timeout):
    """(code, offset) of the record the solver names for the case cut at
    length, (240, length) when it says the file ends before record 240."""
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    open(os.path.join(where, "case.pcf"), "wb").write(data[:length])
    log = case_fuzz.run_case(run_mpi, solver, where, timeout)
    m = FILE_ENDS.search(log)
    if m:
        return 240, int(m.group(1))
    m = RECORD_AT.search(log)
    if m:
        code = m.group(1) or m.group(3)
        at = m.group(2) or m.group(4)
        return int(code), int(at)
    return None, None


def find_records(run_mpi, solver, data, where, timeout):
    """[(code, start)] of a case file, by cutting it (see the module text)."""
    records = []
    start = 8
    while start < len(data):
        code = data[start]
        if code == 240:
            records.append((240, start))
            break
        # Inside the record: the solver names this record code at start or
        # later (some readers name the byte after the code, or the line or
        # sub-record that was cut; two records of one code in a row count as
        # one).
        def inside(length):
            c, at = probe_cut(run_mpi, solver, data, length, where, timeout)
            return c == code and at is not None and start <= at <= length
        lo, hi = start + 1, len(data)  # inside(lo) holds; find the first length past the record
        if not inside(lo):
            # An optional sub-record of the record before (a cut just before
            # it reads as the end of the file): the next record begins where
            # a cut reads as the end of the file again.
            for length in range(start + 1, min(start + 64, len(data))):
                if probe_cut(run_mpi, solver, data, length, where, timeout) == (240, length):
                    start = length
                    break
            else:
                break
            continue
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if inside(mid):
                lo = mid
            else:
                hi = mid
        records.append((code, start))
        start = hi
    return records


def fields(data, s, e, kind):
    out = []
    if kind == "float":
        for o in range(s + 1, e - 3):
            v = struct.unpack_from(">f", data, o)[0]
            if v == v and (v == 0.0 or 1e-15 <= abs(v) <= 1e15):
                out.append(o)
    elif kind == "int16":
        for o in range(s + 1, e - 1):
            if 1 <= struct.unpack_from(">h", data, o)[0] <= 10000:
                out.append(o)
    elif kind == "int32":
        for o in range(s + 1, e - 3):
            if 1 <= struct.unpack_from(">i", data, o)[0] <= 100000:
                out.append(o)
    return out


def mutate(rng, data, records):
    i = rng.randrange(len(records))
    code, s = records[i]
    e = records[i + 1][1] if i + 1 < len(records) else len(data)
    d = bytearray(data)
    kinds = ["float", "int16", "int32", "byte", "flip"]
    rng.shuffle(kinds)
    for kind in kinds:
        if kind in ("float", "int16", "int32"):
            where = fields(data, s, e, kind)
            if not where:
                continue
            o = rng.choice(where)
            if kind == "float":
                old = struct.unpack_from(">f", data, o)[0]
                name, raw = rng.choice(FLOATS + [("neg", None)])
                d[o:o + 4] = raw if raw is not None else struct.pack(">f", -old)
                return bytes(d), code, "float @%d %.6g -> %s" % (o, old, name)
            fmt, table = (">h", INT16) if kind == "int16" else (">i", INT32)
            old = struct.unpack_from(fmt, data, o)[0]
            name, v = rng.choice(table + [("neg", -old)])
            struct.pack_into(fmt, d, o, v)
            return bytes(d), code, "%s @%d %d -> %s" % (kind, o, old, name)
        if kind == "byte":
            o = rng.randrange(s + 1, e) if e > s + 1 else s
            v = rng.choice(BYTES)
            old = d[o]
            d[o] = v
            return bytes(d), code, "byte @%d %d -> %d" % (o, old, v)
        n = rng.randint(1, 3)
        where = []
        for _ in range(n):
            o = rng.randrange(s, e)
            b = rng.randrange(8)
            d[o] ^= 1 << b
            where.append("%d.%d" % (o, b))
        return bytes(d), code, "flip " + ",".join(where)
    return bytes(d), code, "none"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("solver")
    ap.add_argument("dir")
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--families", default="frame,materials,excitation,monitors,circuit,farfield")
    ap.add_argument("--case", action="append", default=[])
    ap.add_argument("--timeout", type=int, default=20)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    run_mpi = os.path.join(here, "..", "..", "support", "run_mpi.sh")
    tool, solver = os.path.abspath(a.tool), os.path.abspath(a.solver)
    shutil.rmtree(a.dir, ignore_errors=True)
    os.makedirs(a.dir)
    bases = []
    for fam in [f for f in a.families.split(",") if f]:
        case = os.path.join(a.dir, "valid_" + fam + ".pcf")
        out = subprocess.run([tool, "records", fam, case], capture_output=True, text=True)
        if out.returncode != 0:
            print("record_fuzz: FAIL %s: no valid case written" % fam)
            return 1
        records = [tuple(int(x) for x in line.split()) for line in out.stdout.splitlines()]
        bases.append((fam, open(case, "rb").read(), records))
    for path in a.case:
        data = open(path, "rb").read()
        records = find_records(run_mpi, solver, data, os.path.join(a.dir, "probe"), a.timeout)
        print("record_fuzz: %s: records %s" % (os.path.basename(path), " ".join("%d@%d" % r for r in records)))
        bases.append((os.path.basename(path), data, records))
    for name, data, _ in bases:
        where = os.path.join(a.dir, "valid_" + name.replace(".", "_"))
        os.makedirs(where)
        open(os.path.join(where, "case.pcf"), "wb").write(data)
        cls, detail = classify(where, case_fuzz.run_case(run_mpi, solver, where, a.timeout))
        if cls != "completed":
            print("record_fuzz: FAIL %s: the valid case gives %s %s (see %s)" % (name, cls, detail, where))
            return 1
    rng = random.Random(a.seed)
    counts = {c: 0 for c in CLASSES}
    per_record = {}
    faults = []
    for i in range(a.count):
        name, data, records = bases[i % len(bases)]
        mutated, code, what = mutate(rng, data, records)
        where = os.path.join(a.dir, "m%04d" % i)
        os.makedirs(where)
        open(os.path.join(where, "case.pcf"), "wb").write(mutated)
        cls, detail = case_fuzz.run_classified(run_mpi, solver, where, a.timeout)
        counts[cls] += 1
        per_record.setdefault(code, {}).setdefault(cls, 0)
        per_record[code][cls] += 1
        line = "%-12s m%04d %s record %d %s: %s" % (cls, i, name, code, what, detail)
        print(line, flush=True)
        if cls in case_fuzz.FAULTS:
            faults.append(line)
        elif not a.keep:
            shutil.rmtree(where)
    print("record_fuzz: seed %d, %d mutations: " % (a.seed, a.count) +
          ", ".join("%s %d" % (c, counts[c]) for c in CLASSES))
    for code in sorted(per_record):
        print("record_fuzz: record %3d: " % code +
              ", ".join("%s %d" % (c, n) for c, n in sorted(per_record[code].items())))
    for f in faults:
        print("record_fuzz: fault " + f)
    print("record_fuzz: " + ("FAIL" if faults else "PASS"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
