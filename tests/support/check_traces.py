#!/usr/bin/env python3
"""Compares the collective-call traces of every process of one MPI job.

Each process writes "<dir>/trace.<world rank>" (see solver/Parallel_Comm.h).
Checks:
  * for every communicator, every member process made the same sequence of
    collective calls (kind, count, datatype, root);
  * every send has a receive with the same count and datatype, in the same
    order, for each (sender, receiver, tag, communicator).
With --prefix (a job that was aborted part-way), the sequences only have to
agree over the calls that every process reached, and each receive sequence
must match the start of its send sequence (or the other way round).
Exit status 0 when the traces agree, 1 otherwise (with the first mismatch).
"""
import collections
import os
import sys

COLLECTIVES = {"bcast", "reduce", "allreduce", "gather", "allgather", "barrier"}


def load(directory):
    traces = {}
    for name in os.listdir(directory):
        if not name.startswith("trace."):
            continue
        rank = int(name.split(".", 1)[1])
        with open(os.path.join(directory, name)) as f:
            traces[rank] = [line.rstrip("\n") for line in f if line.strip()]
    return traces


def check(traces, out=sys.stdout, prefix=False):
    if not traces:
        print("no trace files", file=out)
        return False
    ok = True
    members = collections.defaultdict(dict)  # comm -> {world rank: size}
    coll = collections.defaultdict(lambda: collections.defaultdict(list))
    sends = collections.defaultdict(list)
    recvs = collections.defaultdict(list)
    for rank, lines in traces.items():
        for n, line in enumerate(lines, 1):
            if line.startswith("# comm "):
                _, _, comm, _local, size = line.split()
                members[comm][rank] = int(size)
                continue
            if line.startswith("#"):
                continue
            kind, comm, count, dtype, peer, tag = line.split()
            if kind in COLLECTIVES:
                coll[comm][rank].append((kind, count, dtype, peer, n))
            elif kind == "send":
                sends[(rank, int(peer), tag, comm)].append((count, dtype, n))
            elif kind == "recv":
                recvs[(int(peer), rank, tag, comm)].append((count, dtype, n))
    for comm, per_rank in coll.items():
        ranks = sorted(set(per_rank) | set(members.get(comm, {})))
        sizes = set(members.get(comm, {}).values())
        if sizes and len(ranks) != max(sizes):
            print(f"{comm}: {len(ranks)} processes traced, communicator has {max(sizes)}", file=out)
        ref_rank = ranks[0]
        ref = per_rank.get(ref_rank, [])
        for r in ranks[1:]:
            seq = per_rank.get(r, [])
            length = min(len(ref), len(seq)) if prefix else max(len(ref), len(seq))
            for i in range(length):
                a = ref[i][:4] if i < len(ref) else None
                b = seq[i][:4] if i < len(seq) else None
                if a != b:
                    la = ref[i][4] if i < len(ref) else "end"
                    lb = seq[i][4] if i < len(seq) else "end"
                    print(f"{comm}: call {i + 1} differs: rank {ref_rank} line {la} {a} "
                          f"vs rank {r} line {lb} {b}", file=out)
                    ok = False
                    break
    any_source = collections.Counter()
    for key, rl in recvs.items():
        if key[0] < 0:
            any_source[(key[1], key[2], key[3])] += len(rl)
    for key in sorted(set(sends) | set(k for k in recvs if k[0] >= 0)):
        s = [x[:2] for x in sends.get(key, [])]
        r = [x[:2] for x in recvs.get(key, [])]
        if s == r:
            continue
        if prefix and s[:len(r)] == r[:len(s)]:
            continue
        src, dst, tag, comm = key
        if not r and any_source[(dst, tag, comm)] >= len(s):
            any_source[(dst, tag, comm)] -= len(s)
            continue
        print(f"{comm}: {src} -> {dst} tag {tag}: sends {s[:5]}{'...' if len(s) > 5 else ''} "
              f"but receives {r[:5]}{'...' if len(r) > 5 else ''}", file=out)
        ok = False
    return ok


def main():
    args = sys.argv[1:]
    prefix = "--prefix" in args
    args = [a for a in args if a != "--prefix"]
    if len(args) != 1:
        print("usage: check_traces.py [--prefix] <trace folder>", file=sys.stderr)
        return 2
    ok = check(load(args[0]), prefix=prefix)
    print("traces agree" if ok else "traces differ")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
