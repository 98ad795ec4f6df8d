#!/usr/bin/env python3
"""convergence_predict.py DIR: predicts, from the result files of a finished
run of an example case with convergence on, the step at which the solver
had to stop, and compares it with the step the files end at.

Read from DIR: case.info (the example writer's description), the voltage
source's file Output/Excitation/voltage_excitation_0_0.dat (per step the
measured value M and the source value S, big-endian floats) and the point
monitors' file Output/Field_at_Point/field_at_point_0_0.dat (per step Ex,
Ey, Ez of every monitor, big-endian floats).

The convergence window: the source waveform (S of a 1 V source without a
taper) reaches its peak and falls to a hundredth of it at step `decay`; a
wave crosses the grid's longest axis in T steps; the window holds decay + T
steps, rounded up to whole DFT sampling intervals, and the first test comes
after step decay + T.  At the last step n of every later window:
  - the excitation test passes when every M of the window (steps
    n - W + 1 .. n) lies below the threshold times the largest |M| so far;
  - each point monitor whose peak |E| exceeds a tenth of the largest over
    all monitors (the samples of steps 0 .. n - 1, recorded after the test)
    is tested on the component of its peak: the largest magnitude of its
    last W - 1 samples over the largest of all of them must not exceed the
    threshold.
The run stops at the first window end where both pass.  When none does,
the run goes on to its longest length: 10 T steps, extended by 10 T while
below T times the case's transit cap.

Prints the prediction and exits 1 when the files end elsewhere, or when the
solver's console output DIR/run.log does not report convergence exactly
when the prediction does ("Convergent solution reached.").
"""
import math
import os
import struct
import sys

LIGHT_SPEED = 2.997956e8
DFT_SAMPLE_FACTOR = 0.2


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def fail(text):
    print("convergence_predict: " + text)
    sys.exit(1)


def read_info(path):
    info = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2:
                info.setdefault(words[0], []).append(words[1:])
    return info


def read_floats(path, per_record):
    with open(path, "rb") as f:
        data = f.read()
    size = 4 * per_record
    if len(data) % size:
        fail("%s holds %d bytes, not whole records of %d" % (path, len(data), size))
    count = len(data) // 4
    values = struct.unpack(">%df" % count, data)
    return [values[i:i + per_record] for i in range(0, count, per_record)]


def transit_steps(cells, width, dt):
    longest = 0.0
    for n in cells:
        total = 0.0
        for _ in range(n):
            total = f32(total + width)
        longest = max(longest, total)
    return int(longest / (dt * LIGHT_SPEED))


def window(source, transit, freq_high, dt):
    peak, peak_value = 0, 0.0
    for n, v in enumerate(source):
        if n == 0 or v > peak_value:
            peak, peak_value = n, v
    decay = next((n for n in range(peak + 1, len(source)) if source[n] <= 0.01 * peak_value), None)
    if decay is None:
        fail("the source does not fall to a hundredth of its peak within the written steps")
    start = decay + transit
    q = f32(1.0 / freq_high)
    q = f32(f32(DFT_SAMPLE_FACTOR) * q)
    q = f32(q / dt)
    interval = max(1, int(q))
    W = interval * int(math.ceil(start / interval))
    return W, start


def excitation_passes(M, n, W, threshold):
    peak = max(abs(m) for m in M[:n + 1])
    for m in M[n - W + 1:n + 1]:
        if peak == 0.0:
            if m != 0.0:
                return False
            continue
        if not f32(abs(m) / peak) < threshold:
            return False
    return True


def monitors_pass(monitors, n, W, threshold):
    """monitors: per monitor the three E histories.  Returns (pass, largest ratio)."""
    peaks, components, largest_e = [], [], 0.0
    for hist in monitors:
        peak, comp = 0.0, 0
        for step in range(n):
            for k in range(3):
                e = abs(hist[k][step])
                if peak <= e:
                    comp = k
                peak = max(peak, e)
        peaks.append(peak)
        components.append(comp)
        largest_e = max(largest_e, peak)
    passed, value = True, 0.0
    for hist, peak, comp in zip(monitors, peaks, components):
        if not peak > 0.1 * largest_e:
            continue
        x = hist[comp]
        P = max(abs(v) for v in x[:n]) if n > 0 else 0.0
        A = max((abs(x[n - i]) for i in range(1, W) if n - i >= 0), default=0.0)
        r = f32(A / P) if P > 1e-30 else 0.0
        value = max(value, r)
        if not r <= threshold:
            passed = False
    return passed, value


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    info = read_info(os.path.join(root, "case.info"))
    dt = f32(float(info["time_step"][0][0]))
    cells = [int(v) for v in info["cells"][0]]
    width = f32(float(info["cell_size"][0][0]))
    threshold = f32(float(info["convergence"][0][0]))
    cap = int(info["transit_cap"][0][0])
    freq_high = f32(float(info["frequency_high"][0][0]))
    monitor_count = len(info.get("monitor", []))

    source = read_floats(os.path.join(root, "Output/Excitation/voltage_excitation_0_0.dat"), 2)
    points = []
    if monitor_count:
        points = read_floats(os.path.join(root, "Output/Field_at_Point/field_at_point_0_0.dat"), 3 * monitor_count)
        if len(source) != len(points):
            fail("the excitation file holds %d steps, the point file %d" % (len(source), len(points)))
    steps = len(source)
    M = [r[0] for r in source]
    S = [r[1] for r in source]
    monitors = [[[r[3 * m + k] for r in points] for k in range(3)] for m in range(monitor_count)]

    T = transit_steps(cells, width, dt)
    W, start = window(S, T, freq_high, dt)
    predicted = None
    first_monitors = first_excitation = None
    for n in range(W - 1, steps, W):
        if not (n > start and n // W >= 1):
            continue
        exc = excitation_passes(M, n, W, threshold)
        mon, value = monitors_pass(monitors, n, W, threshold)
        print("  window end %d: excitation %s, monitors %s (largest ratio %.3e)"
              % (n, "passed" if exc else "failed", "passed" if mon else "failed", value))
        if exc and first_excitation is None:
            first_excitation = n
        if mon and first_monitors is None:
            first_monitors = n
        if exc and mon:
            predicted = n
            break
    converges = predicted is not None
    if predicted is None:
        end = 10 * T
        while end < T * cap:
            end += 10 * T
        predicted = end - 1
        print("no window end passes: the run goes on to step %d" % predicted)
    print("window %d steps, first test after step %d, transit %d steps" % (W, start, T))
    print("first pass: excitation %s, monitors %s" % (first_excitation, first_monitors))
    print("predicted last step %d, the files end at step %d" % (predicted, steps - 1))
    if predicted != steps - 1:
        fail("the run stopped at step %d, not at the predicted step %d" % (steps - 1, predicted))
    with open(os.path.join(root, "run.log"), errors="replace") as f:
        reported = "Convergent solution reached." in f.read()
    if reported != converges:
        fail("the solver %s convergence, the prediction %s" % ("reports" if reported else "does not report",
                                                             "too" if converges else "does not"))
    print("convergence_predict: the run stopped at the predicted step %d" % predicted)
    return 0


if __name__ == "__main__":
    sys.exit(main())
