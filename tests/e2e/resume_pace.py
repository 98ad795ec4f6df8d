#!/usr/bin/env python3
"""resume_pace.py PIDDIR NP JOB STATUS FILE...

Holds a running job between the requests of e2e_resume.sh, so that how far
the job gets between two looks of the script does not depend on the
machine's speed.  The job's NP processes each write their process id to a
file in PIDDIR and stop themselves (SIGSTOP) before they start the solver
(see e2e_resume.sh); JOB is the process id of the job's launcher.  Commands
come on stdin, one a line; every command is answered by one line on stdout:

  start    waits until the NP processes are there and stopped: "ready", or
           "missing" when the launcher has ended before
  advance [N]
           lets the processes run until the STATUS file shows a new last
           step, N or later (0 when N is not given), or one of the FILEs
           (the job's summary file, its ResumeSetting.txt, ...) changes,
           or for at most a second; then stops every process and waits
           until each has stopped: "held", or "ended" once no process is
           left
  release  lets the processes run freely and exits: "released"

While the job is held the script may look at its files and write its
requests: the job acts on them at its next check, a step or two after the
one the script saw.
"""
import os
import signal
import sys
import time

piddir, np, job, status = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
watched = sys.argv[5:]
pids = []


def state(pid):
    """The process's state letter, or "X" when it has gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return "X"


def alive():
    return [p for p in pids if state(p) not in "ZX"]


def send(sig):
    for p in pids:
        try:
            os.kill(p, sig)
        except OSError:
            pass


def hold():
    """Stops every process and waits until each has stopped."""
    send(signal.SIGSTOP)
    end = time.time() + 30
    while time.time() < end and not all(state(p) in "TtZX" for p in pids):
        time.sleep(0.0002)


def look():
    return [stat(f) for f in watched]


def stat(f):
    try:
        st = os.stat(f)
        return (st.st_ino, st.st_size, st.st_mtime_ns)
    except OSError:
        return None


def last_step():
    """The step of the status file's last row (-1 when there is none)."""
    try:
        with open(status, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 256))
            rows = f.read().decode("latin-1").splitlines()
        word = rows[-1].split()[0] if rows and rows[-1].split() else ""
        return int(word) if word.isdigit() else -1
    except (OSError, IndexError):
        return -1


def reply(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


for line in sys.stdin:
    command = line.strip()
    if command == "start":
        end = time.time() + 300
        while time.time() < end:
            names = [n for n in os.listdir(piddir) if n.isdigit()]
            if len(names) >= np:
                pids = [int(n) for n in names]
                if all(state(p) in "TtZX" for p in pids):
                    break
            elif state(job) in "ZX":
                break
            time.sleep(0.001)
        reply("ready" if len(pids) >= np else "missing")
    elif command.split()[:1] == ["advance"]:
        least = int(command.split()[1]) if len(command.split()) > 1 else 0
        if not alive():
            reply("ended")
            continue
        before, rows = look(), stat(status)
        send(signal.SIGCONT)
        end = time.time() + 1.0
        while time.time() < end and look() == before and alive():
            if stat(status) != rows:
                rows = stat(status)
                if last_step() >= least:
                    break
            time.sleep(0.0001)
        hold()
        reply("held" if alive() else "ended")
    elif command == "release":
        send(signal.SIGCONT)
        reply("released")
        break
