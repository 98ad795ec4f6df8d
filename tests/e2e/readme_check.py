#!/usr/bin/env python3
"""readme_check.py ROOT: the README's statements that its own files can
contradict, read against the project under ROOT:

  path     a new user's path comes first: the section after "Two
           commands" is "Running the solver", with no table and no more
           than a few lines between them; the benchmark figures follow in
           "Speed" after the example models (their tables and
           bench/cavity_speed's description are still there).
  demo     examples/models/cavity_brick.sh's default bound, the bound the
           README gives it and the bound of its demo paragraph are one,
           scripts/demo sets no bound of its own, and each figure the README
           quotes for the 1 mm run lies within it.

Prints "readme_check: ok" or "readme_check: FAIL ..." (exit status 1).
"""
import os
import re
import sys


def fail(text):
    print("readme_check: FAIL " + text)
    sys.exit(1)


def sections(text):
    """(title, body) of every "## " section, in order."""
    parts = re.split(r"^## (.+)$", text, flags=re.M)
    return [(parts[i].strip(), parts[i + 1]) for i in range(1, len(parts), 2)]


def check_path(readme):
    found = sections(readme)
    titles = [t for t, _ in found]
    if "Two commands" not in titles:
        fail("the README has no section \"Two commands\"")
    k = titles.index("Two commands")
    body = found[k][1]
    if k + 1 >= len(titles) or titles[k + 1] != "Running the solver":
        fail("the section after \"Two commands\" is %r, not \"Running the solver\""
             % (titles[k + 1] if k + 1 < len(titles) else None))
    lines = [line for line in body.splitlines() if line.strip()]
    if len(lines) > 12 or any(line.lstrip().startswith("|") for line in lines):
        fail("%d lines (tables among them) lie between \"Two commands\" and \"Running the solver\"" % len(lines))
    if "Speed" not in titles or titles.index("Speed") < titles.index("The example models"):
        fail("the benchmark figures have no section \"Speed\" after \"The example models\"")
    speed = found[titles.index("Speed")][1]
    tables = re.findall(r"^\| case \|", speed, flags=re.M)
    if len(tables) < 2 or "`bench/cavity_speed [build-dir]`" not in speed or "MC/s" not in speed:
        fail("the section \"Speed\" lacks the benchmark tables (%d found) or bench/cavity_speed" % len(tables))


def check_demo(root, readme):
    script = open(os.path.join(root, "examples", "models", "cavity_brick.sh")).read()
    m = re.search(r"^tol=\$\{TOLERANCE:-([0-9.]+)\}$", script, flags=re.M)
    if not m:
        fail("cavity_brick.sh has no default TOLERANCE")
    default = float(m.group(1))
    demo = open(os.path.join(root, "scripts", "demo")).read()
    if re.search(r"^[^#]*\bTOLERANCE=", demo, flags=re.M):
        fail("scripts/demo sets a bound of its own instead of the script's default")
    text = " ".join(readme.split())
    m = re.search(r"`cavity_brick\.scn`: .*? bound `TOLERANCE` \(default ([0-9.]+)", text)
    if not m or float(m.group(1)) != default:
        fail("the README gives cavity_brick the default %s, the script %g" % (m and m.group(1), default))
    m = re.search(r"## The demo .*? within its default bound of ([0-9.]+) %", text)
    if not m or abs(float(m.group(1)) / 100 - default) > 1e-12:
        fail("the README's demo paragraph gives the bound %s %%, the script %g" % (m and m.group(1), default))
    m = re.search(r"Measured: [0-9., and]+ GHz, ([0-9.]+), ([0-9.]+) and ([0-9.]+) % above openEMS's", text)
    if not m:
        fail("the README quotes no figures of the 1 mm brick cavity against openEMS")
    worst = max(float(x) for x in m.groups())
    if worst > 100 * default:
        fail("the README quotes %g %% for the 1 mm run, beyond the default bound of %g %%" % (worst, 100 * default))
    return default


def main(root):
    readme = open(os.path.join(root, "README.md")).read()
    check_path(readme)
    default = check_demo(root, readme)
    print("readme_check: ok (the user's path first; cavity_brick's bound %g for the script, the demo and the README)"
          % default)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1])
