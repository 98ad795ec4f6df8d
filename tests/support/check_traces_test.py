#!/usr/bin/env python3
"""Self-test of the trace checker: agreeing and mismatched sequences."""
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_traces  # noqa: E402

HEAD = ["# comm active {r} 3", "# comm worker {w} 2"]


def trace(rank, body):
    lines = [h.format(r=rank, w=rank - 1) for h in HEAD if rank > 0 or "worker" not in h]
    return lines + body


GOOD = {
    0: trace(0, ["bcast active 1 int 0 -", "send active 6 int 1 2", "send active 6 int 2 3",
                 "bcast active 256 char 0 -"]),
    1: trace(1, ["bcast active 1 int 0 -", "recv active 6 int 0 2", "barrier worker 0 byte - -",
                 "bcast active 256 char 0 -"]),
    2: trace(2, ["bcast active 1 int 0 -", "recv active 6 int 0 3", "barrier worker 0 byte - -",
                 "bcast active 256 char 0 -"]),
}


class CheckerTest(unittest.TestCase):
    def run_check(self, traces):
        out = io.StringIO()
        return check_traces.check(traces, out), out.getvalue()

    def test_agreeing_traces_pass(self):
        ok, text = self.run_check(GOOD)
        self.assertTrue(ok, text)

    def test_mismatches_are_caught(self):
        cases = {
            "count differs": (1, 1, "bcast active 2 int 0 -"),
            "type differs": (2, 1, "bcast active 1 float 0 -"),
            "root differs": (1, 4, "bcast active 256 char 1 -"),
            "order differs": (0, 1, None),
            "receive count differs": (2, 2, "recv active 5 int 0 3"),
            "tag differs": (1, 2, "recv active 6 int 0 9"),
        }
        for name, (rank, index, replacement) in cases.items():
            with self.subTest(name):
                traces = {r: list(lines) for r, lines in GOOD.items()}
                if name == "order differs":
                    traces[0][1], traces[0][4] = traces[0][4], traces[0][1]
                else:
                    traces[rank][index] = replacement
                ok, text = self.run_check(traces)
                self.assertFalse(ok, name)
                self.assertTrue(text)

    def test_missing_collective_is_caught(self):
        traces = {r: list(lines) for r, lines in GOOD.items()}
        traces[2] = traces[2][:-1]
        ok, _ = self.run_check(traces)
        self.assertFalse(ok)

    def test_unreceived_send_is_caught(self):
        traces = {r: list(lines) for r, lines in GOOD.items()}
        traces[1] = [l for l in traces[1] if not l.startswith("recv")]
        ok, _ = self.run_check(traces)
        self.assertFalse(ok)

    def test_prefix_mode_accepts_an_aborted_job_only_where_it_agrees(self):
        traces = {r: list(lines) for r, lines in GOOD.items()}
        traces[2] = traces[2][:-2]  # process 2 was killed before its last calls
        out = io.StringIO()
        self.assertTrue(check_traces.check(traces, out, prefix=True), out.getvalue())
        self.assertFalse(self.run_check(traces)[0])
        traces[1][2 + 0] = "bcast active 2 int 0 -"  # a real mismatch before the abort
        self.assertFalse(check_traces.check(traces, io.StringIO(), prefix=True))


if __name__ == "__main__":
    unittest.main()
