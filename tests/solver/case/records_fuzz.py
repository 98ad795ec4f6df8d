#!/usr/bin/env python3
"""records_fuzz.py: the solver on mutated copies of one section of a case.

  records_fuzz.py <VEXO_Solver> <dir> --base CASE.pcf
                  --section sweep|subgrid|subgrid-heads
                  [--count N] [--seed S] [--np P] [--timeout T] [--jobs J]
                  [--keep]

The base case must run and leave finite results.  Then N copies are made
with a fixed seed, each damaged inside one section only, and run under
run_mpi.sh (time limit, collective-call traces) on P processes:
  sweep    the parameter-sweep block (record 193: region, names, entries and
           every configuration's record list) up to the end-of-case record
  subgrid  the sub-grid count (208) and the sub-grid records (224 .. 239)
  subgrid-heads  the sub-grid count and each sub-grid record's geometry
           (owner, box, overlaps, ratios) only, not its material lines
A mutation is one of: 1 to 4 bits flipped; a byte set to a random value; a
16-bit or a 32-bit field set to 0, -1, 1, the largest or the smallest value
of its width or a random one; a float set to NaN, +-Inf, 1e30, a denormal
or its negative; a slice of the section cut out, or repeated; the file cut
inside the section.  Every run falls in a class of case_fuzz.py (refused,
completed with finite results, hang, crash, partial, nonfinite, exit0,
traces); the last five are faults.  Prints one line per run, the counts and
the longest run, then "records_fuzz: PASS" or "records_fuzz: FAIL".
"""
import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from case_fuzz import CLASSES, FAULTS, classify  # noqa: E402


def subgrid_heads(data):
    """The ranges of the sub-grid count (208) and of each sub-grid record's
    geometry: 224, owner, 225, the box and overlaps, 255, 226, the ratios,
    255 (37 bytes)."""
    first, end = section(data, "subgrid")
    out = [(first, first + 5)]
    for p in range(first + 5, end - 37):
        if data[p] == 224 and data[p + 3] == 225 and data[p + 28] == 255 and data[p + 29] == 226 and \
                data[p + 36] == 255:
            out.append((p, p + 37))
    return out


def section(data, kind):
    """(first, end) byte offsets of the section in the case."""
    if kind == "sweep":
        first = data.find(bytes([193, 255, 255]))
        end = len(data) - 3  # the end-of-case record 240 FF FF
    else:
        first = data.find(bytes([208, 0]))
        while first >= 0 and data[first + 3:first + 5] != bytes([255, 255]):
            first = data.find(bytes([208, 0]), first + 1)
        end = data.rfind(bytes([95, 255, 255, 239])) + 4
    if first < 0 or end <= first:
        raise SystemExit("records_fuzz: FAIL the base case holds no %s section" % kind)
    return first, end


def mutate(rng, data, ranges):
    data = bytearray(data)
    kind = rng.choice(["flip", "byte", "i16", "i32", "float", "cut", "repeat", "truncate"])
    if len(ranges) > 1:
        first, end = rng.choices(ranges, weights=[e - f for f, e in ranges])[0]
    else:
        first, end = ranges[0]
    o = rng.randrange(first, end)
    if kind == "flip":
        where = []
        for _ in range(rng.randint(1, 4)):
            o = rng.randrange(first, end)
            b = rng.randrange(8)
            data[o] ^= 1 << b
            where.append("%d.%d" % (o, b))
        return bytes(data), "flip " + ",".join(where)
    if kind == "byte":
        v = rng.randrange(256)
        old = data[o]
        data[o] = v
        return bytes(data), "byte @%d %d -> %d" % (o, old, v)
    if kind == "i16":
        o = min(o, end - 2)
        v = rng.choice([0, -1, 1, 32767, -32768, rng.randrange(-32768, 32768)])
        old = struct.unpack_from(">h", data, o)[0]
        struct.pack_into(">h", data, o, v)
        return bytes(data), "i16 @%d %d -> %d" % (o, old, v)
    if kind == "i32":
        o = min(o, end - 4)
        v = rng.choice([0, -1, 1, 2**31 - 1, -2**31, 10**9, rng.randrange(-2**31, 2**31)])
        old = struct.unpack_from(">i", data, o)[0]
        struct.pack_into(">i", data, o, v)
        return bytes(data), "i32 @%d %d -> %d" % (o, old, v)
    if kind == "float":
        o = min(o, end - 4)
        old = struct.unpack_from(">f", data, o)[0]
        name, raw = rng.choice([("nan", struct.pack(">I", 0x7FC00000)), ("inf", struct.pack(">f", math.inf)),
                                ("-inf", struct.pack(">f", -math.inf)), ("huge", struct.pack(">f", 1e30)),
                                ("denorm", struct.pack(">I", 0x00000100)),
                                ("neg", struct.pack(">f", -old) if math.isfinite(old) else b"\x80\0\0\0")])
        data[o:o + 4] = raw
        return bytes(data), "float @%d %.6g -> %s" % (o, old, name)
    n = rng.randint(1, 40)
    if kind == "cut":
        n = min(n, end - o)
        del data[o:o + n]
        return bytes(data), "cut %d bytes @%d" % (n, o)
    if kind == "repeat":
        n = min(n, end - o)
        data[o:o] = data[o:o + n]
        return bytes(data), "repeat %d bytes @%d" % (n, o)
    return bytes(data[:o]), "truncate @%d of %d" % (o, len(data))


# mpirun's words when a process ends with a non-zero status of its own (the
# memory refusal leaves so), not a signal.
MPIRUN_ENDED = re.compile(r"Per user-direction, the job has been aborted\.")


def run(run_mpi, solver, where, np, timeout, extra=()):
    start = time.time()
    with open(os.path.join(where, "run.log"), "w") as log:
        subprocess.run([run_mpi, str(np), str(timeout), "any", "trace", "--", solver, "case.pcf", *extra],
                       cwd=where, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    text = open(os.path.join(where, "run.log"), errors="replace").read()
    return MPIRUN_ENDED.sub("", text), time.time() - start


def one(args, i, mutated, what):
    where = os.path.join(args.dir, "m%04d" % i)
    os.makedirs(where)
    open(os.path.join(where, "case.pcf"), "wb").write(mutated)
    log, took = run(args.run_mpi, args.solver, where, args.np, args.timeout)
    cls, detail = classify(where, log)
    if cls == "hang":
        # A run the damage made legal but long ends in time with few steps.
        short = os.path.join(where, "short")
        os.makedirs(short)
        shutil.copy(os.path.join(where, "case.pcf"), short)
        again, _ = classify(short, run(args.run_mpi, args.solver, short, args.np, args.timeout, ("-s", "20"))[0])
        if again != "hang":
            cls, detail = "long", "with -s 20: " + again
    if cls not in FAULTS and not args.keep:
        shutil.rmtree(where)
    return i, cls, detail, what, took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("solver")
    ap.add_argument("dir")
    ap.add_argument("--base", required=True)
    ap.add_argument("--section", choices=["sweep", "subgrid", "subgrid-heads"], required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--np", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    a.run_mpi = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "run_mpi.sh")
    a.solver = os.path.abspath(a.solver)
    base = open(a.base, "rb").read()
    shutil.rmtree(a.dir, ignore_errors=True)
    os.makedirs(a.dir)
    where = os.path.join(a.dir, "valid")
    os.makedirs(where)
    open(os.path.join(where, "case.pcf"), "wb").write(base)
    log, took = run(a.run_mpi, a.solver, where, a.np, a.timeout)
    cls, detail = classify(where, log)
    if cls != "completed":
        print("records_fuzz: FAIL the base case gives %s %s (see %s)" % (cls, detail, where))
        return 1
    ranges = subgrid_heads(base) if a.section == "subgrid-heads" else [section(base, a.section)]
    print("records_fuzz: base %s (%d bytes, section %s at %s) completed in %.1f s" %
          (a.base, len(base), a.section, ", ".join("%d .. %d" % r for r in ranges), took), flush=True)
    rng = random.Random(a.seed)
    cases = [(i,) + mutate(rng, base, ranges) for i in range(a.count)]
    counts = {c: 0 for c in CLASSES}
    faults, longest = [], (0.0, "")
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for i, cls, detail, what, took in pool.map(lambda c: one(a, *c), cases):
            counts[cls] += 1
            line = "%-12s m%04d %s: %s (%.1f s)" % (cls, i, what, detail, took)
            print(line, flush=True)
            longest = max(longest, (took, "m%04d" % i))
            if cls in FAULTS:
                faults.append(line)
    print("records_fuzz: %s section, seed %d, %d mutations: " % (a.section, a.seed, a.count) +
          ", ".join("%s %d" % (c, counts[c]) for c in CLASSES) + "; longest run %.1f s (%s)" % longest)
    for f in faults:
        print("records_fuzz: fault " + f)
    print("records_fuzz: " + ("FAIL" if faults else "PASS"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
