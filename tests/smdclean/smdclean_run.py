#!/usr/bin/env python3
"""Runs smdclean twice in a fresh folder and checks what it removed."""
import os
import subprocess
import sys
import tempfile

def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        for name in ["a.smd", "B.SMD", "c.smd.bak", "keep.txt"]:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        os.mkdir(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "sub", "d.smd"), "w") as f:
            f.write("x")
        expected = sorted(["c.smd.bak", "keep.txt", "sub"])
        for run in (1, 2):
            result = subprocess.run([tool, "ignored-argument"], cwd=folder, capture_output=True, timeout=60)
            if result.returncode != 0:
                print("run %d: exit status %d" % (run, result.returncode))
                return 1
            if result.stdout or result.stderr:
                print("run %d printed %r %r" % (run, result.stdout, result.stderr))
                return 1
            left = sorted(os.listdir(folder))
            if left != expected:
                print("run %d left %s, expected %s" % (run, left, expected))
                return 1
            if not os.path.exists(os.path.join(folder, "sub", "d.smd")):
                print("run %d removed a file of a subfolder" % run)
                return 1
    print("smdclean ok")
    return 0

if __name__ == "__main__":
    sys.exit(main())
