#!/usr/bin/env python3
"""Runs smdclean in a fresh folder: asked for help, or with arguments, it
prints its usage and deletes nothing; without, it removes the folder's material files, naming
each, and a second run says there are none left."""
import os
import subprocess
import sys
import tempfile


def run(tool, folder, args):
    return subprocess.run([tool] + args, cwd=folder, capture_output=True, text=True, timeout=60)


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        for name in ["a.smd", "B.SMD", "c.smd.bak", "keep.txt"]:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        os.mkdir(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "sub", "d.smd"), "w") as f:
            f.write("x")
        everything = sorted(["a.smd", "B.SMD", "c.smd.bak", "keep.txt", "sub"])
        expected = sorted(["c.smd.bak", "keep.txt", "sub"])

        # --help or -h alone: the usage on standard output, exit status 0;
        # any other argument: the usage on standard error, exit status 2;
        # nothing deleted either way.
        for args, status in ((["--help"], 0), (["-h"], 0), (["ignored-argument"], 2), (["a.smd", "B.SMD"], 2),
                             (["--help", "a.smd"], 2)):
            result = run(tool, folder, args)
            said = result.stdout if status == 0 else result.stderr
            if result.returncode != status or "usage: smdclean" not in said:
                print("%s: exit status %d, stdout %r, stderr %r" % (args, result.returncode, result.stdout,
                                                                  result.stderr))
                return 1
            if sorted(os.listdir(folder)) != everything:
                print("%s deleted files: %s left" % (args, sorted(os.listdir(folder))))
                return 1

        result = run(tool, folder, [])
        said = sorted(result.stdout.splitlines())
        if result.returncode != 0 or said != ["smdclean: removed B.SMD", "smdclean: removed a.smd"]:
            print("first run: exit status %d, stdout %r, stderr %r"
                  % (result.returncode, result.stdout, result.stderr))
            return 1
        result = run(tool, folder, [])
        if result.returncode != 0 or not result.stdout.startswith("smdclean: no material data files in "):
            print("second run: exit status %d, stdout %r" % (result.returncode, result.stdout))
            return 1
        left = sorted(os.listdir(folder))
        if left != expected:
            print("left %s, expected %s" % (left, expected))
            return 1
        if not os.path.exists(os.path.join(folder, "sub", "d.smd")):
            print("a file of a subfolder was removed")
            return 1
    # Entries of a matching name that are left: each named with the reason,
    # on its own line; the material file beside them is removed.
    with tempfile.TemporaryDirectory() as folder:
        raw = os.fsencode(folder)
        for name in ["m.smd", ".hidden.smd"]:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        os.mkfifo(os.path.join(folder, "pipe.smd"))
        os.symlink("gone.smd", os.path.join(folder, "dangling.smd"))
        os.mkdir(os.path.join(folder, "dir.smd"))
        with open(os.path.join(raw, b"caf\xe9.smd"), "w") as f:
            f.write("x")
        result = run(tool, folder, [])
        said = sorted(result.stdout.splitlines())
        expected = sorted(["smdclean: removed m.smd",
                           "smdclean: left .hidden.smd: a hidden entry",
                           "smdclean: left pipe.smd: a FIFO, not a regular file",
                           "smdclean: left dangling.smd: a link to nothing",
                           "smdclean: left dir.smd: a folder, not a regular file",
                           "smdclean: left caf\\xe9.smd: its name is not valid in the file-name encoding"])
        if result.returncode != 0 or said != expected:
            print("entries left: exit status %d, stdout %r, expected %r"
                  % (result.returncode, said, expected))
            return 1
        left = sorted(os.listdir(raw))
        if left != sorted([b".hidden.smd", b"pipe.smd", b"dangling.smd", b"dir.smd", b"caf\xe9.smd"]):
            print("entries left: %r" % left)
            return 1
    print("smdclean ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
