"""Reads the point-monitor records of the example cases.

The case generator describes the run in an info text (one "key value ..."
line per setting, one "probe <index> <name> <i> <j> <k>" line per probe);
the monitor file holds one record per step of big-endian floats, three
(Ex, Ey, Ez) per probe in the order of the probe lines.
"""
import struct
import sys

TOOL = "probe_records"


def fail(why):
    print(TOOL + ": " + why, file=sys.stderr)
    sys.exit(1)


def read_info(path):
    info = {"probe": {}}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "probe":
                info["probe"][parts[2]] = (int(parts[1]), [int(v) for v in parts[3:6]])
            else:
                info[parts[0]] = parts[1:]
    return info


def read_floats(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        fail("%s holds %d bytes, not whole floats" % (path, len(data)))
    return struct.unpack(">%df" % (len(data) // 4), data)


def series(path, info, name, component=0):
    """One field component of one probe over the steps of the file."""
    if name not in info["probe"]:
        fail("no probe %s in the description" % name)
    index = info["probe"][name][0]
    floats = int(info["record_floats"][0])
    values = read_floats(path)
    steps = len(values) // floats
    if steps * floats != len(values) or steps < 2:
        fail("%s does not hold whole records of %d floats" % (path, floats))
    return [values[n * floats + 3 * index + component] for n in range(steps)]
