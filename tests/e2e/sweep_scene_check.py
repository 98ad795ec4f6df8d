#!/usr/bin/env python3
"""sweep_scene_check.py [--exact] SWEEP PLAIN0 PLAIN1 ...

Compares the result files (everything under Output/) of a swept run with
those of the plain runs, one plain run per configuration in order.

A file of plain run K whose name carries the configuration index 0
("<name>_0_<group>.dat", ...) is compared with the swept run's file of
index K.  A file without that index is compared with the swept run's file
of the same name: either the whole file (the same in every configuration,
as the pulse) or, when the swept file is as long as the plain files
together, its K-th part (the files that keep one record per configuration).
The far field's raw files (Output/FarField_Freq/Original/) carry the
excitation group's id and index only: every configuration's run writes them
anew, so the swept run's are compared with the last plain run's.

Two files agree when they are of the same length and every big-endian
4-byte word, read as a float, differs by at most 1e-6 times the largest
finite magnitude of the plain file (words equal bit for bit always agree);
a file whose length is not a multiple of 4 must be equal byte for byte.
With --exact every file must be equal byte for byte.  Every file of the
swept run must be matched by a plain file, and every two neighbouring
plain runs must differ in some result file beyond that tolerance (or the
parameter would change nothing that the comparison sees).  Exit status 0
when everything agrees; one line per file and a summary.
"""
import os
import re
import sys

# The word-by-word comparison of the solver's sweep tests.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "solver", "case"))
from sweep_compare import compare_words  # noqa: E402

INDEX = re.compile(r"_0_([0-9]+)(?=[._])")
LAST_ONLY = os.path.join("Output", "FarField_Freq", "Original") + os.sep


def files(root):
    out = []
    top = os.path.join(root, "Output")
    for base, _, names in os.walk(top):
        for name in names:
            out.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(out)


def compare(a, b, exact):
    """None when a (plain) and b (swept) agree, else the reason; and the
    worst deviation relative to the peak (0 for identical bytes)."""
    if len(a) != len(b):
        return f"{len(b)} bytes against {len(a)}", 0.0
    if a == b:
        return None, 0.0
    if exact or len(a) % 4:
        first = next(i for i in range(len(a)) if a[i] != b[i])
        return f"differs from byte {first} on", 0.0
    fault, peak, worst = compare_words(a, b)
    if fault:
        i, va, vb = fault
        return f"word {i}: {vb} against {va} (peak {peak:.6g})", 0.0
    return None, worst


def main(argv):
    exact = "--exact" in argv
    argv = [a for a in argv if a != "--exact"]
    if len(argv) < 3:
        print(__doc__)
        return 2
    sweep, plains = argv[1], argv[2:]
    swept = set(files(sweep))
    used = set()
    faults = compared = identical = 0
    worst = 0.0
    for k, plain in enumerate(plains):
        names = files(plain)
        if not names:
            print(f"sweep_scene_check: FAIL {plain} has no result files")
            faults += 1
        for rel in names:
            last_only = rel.startswith(LAST_ONLY)
            if last_only and k != len(plains) - 1:
                continue
            a = open(os.path.join(plain, rel), "rb").read()
            other = os.path.basename(rel) if last_only else INDEX.sub(f"_{k}_\\1", os.path.basename(rel), count=1)
            target = os.path.join(os.path.dirname(rel), other)
            if target not in swept:
                print(f"sweep_scene_check: FAIL no {sweep}/{target} beside {plain}/{rel}")
                faults += 1
                continue
            used.add(target)
            b = open(os.path.join(sweep, target), "rb").read()
            part = ""
            if other == os.path.basename(rel) and len(b) == len(a) * len(plains) and len(plains) > 1:
                b = b[k * len(a) : (k + 1) * len(a)]
                part = f" (part {k} of {len(plains)})"
            reason, dev = compare(a, b, exact)
            compared += 1
            if reason:
                print(f"sweep_scene_check: FAIL {sweep}/{target}{part}: {reason} {plain}/{rel}")
                faults += 1
                continue
            if dev == 0.0:
                identical += 1
                print(f"sweep_scene_check: {target}{part} = {plain}/{rel} byte for byte")
            else:
                print(f"sweep_scene_check: {target}{part} within {dev:.3g} of the peak of {plain}/{rel}")
            worst = max(worst, dev)
    for k in range(1, len(plains)):
        a, b = plains[k - 1], plains[k]
        if not any(os.path.exists(os.path.join(b, rel)) and
                   compare(open(os.path.join(a, rel), "rb").read(), open(os.path.join(b, rel), "rb").read(),
                           False)[0] for rel in files(a)):
            print(f"sweep_scene_check: FAIL {a} and {b} give the same results: the parameter changes nothing")
            faults += 1
    for rel in sorted(swept - used):
        print(f"sweep_scene_check: FAIL {sweep}/{rel} has no plain counterpart")
        faults += 1
    print(f"sweep_scene_check: {compared} files compared, {identical} byte for byte, "
          f"the others within {worst:.3g} of their peak; {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
