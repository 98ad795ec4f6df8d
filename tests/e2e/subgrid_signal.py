"""Ez at the first point monitor of a solver run, its DFT and its peaks; the
E series of every point monitor and the amplitudes of the resonances they
hold, fitted in two windows (the sub-grid end-to-end runs)."""
import cmath, math, os, struct, xml.etree.ElementTree as ET


def ez(run):
    doc = ET.parse(run + "/Output_Index.oix").getroot()
    d = doc.find("Field_at_Points")
    rec = int(d.get("distance")) // 4
    b = open(os.path.join(run, d.get("directory"), d.get("fileName") + "_0_0.dat"), "rb").read()
    v = struct.unpack(">%df" % (len(b) // 4), b)
    return float(doc.get("deltaTime")), [v[i + 2] for i in range(0, len(v) - rec + 1, rec)]


def dft(run, f):
    dt, x = ez(run)
    z, p, s = cmath.exp(-2j * math.pi * f * dt), 1, 0
    for v in x:
        s += v * p; p *= z
    return s * dt


def peak(run, lo, hi):
    """The strongest frequency in [lo, hi] (81 samples, then the step halved
    12 times around the best) and the DFT there."""
    best = max((abs(dft(run, lo + k * (hi - lo) / 80)), lo + k * (hi - lo) / 80) for k in range(81))
    f, step = best[1], (hi - lo) / 80
    for _ in range(12):
        step /= 2
        f = max((f - step, f, f + step), key=lambda g: abs(dft(run, g)))
    return f, dft(run, f)


def probes(run):
    """The time step and, per point monitor (by name), its Ex, Ey and Ez
    series."""
    doc = ET.parse(run + "/Output_Index.oix").getroot()
    d = doc.find("Field_at_Points")
    rec = int(d.get("distance")) // 4
    b = open(os.path.join(run, d.get("directory"), d.get("fileName") + "_0_0.dat"), "rb").read()
    v = struct.unpack(">%df" % (len(b) // 4), b)
    n = len(v) // rec
    return float(doc.get("deltaTime")), {
        p.get("objectname"): [list(v[int(p.get("offset")) // 4 + c::rec][:n]) for c in range(3)]
        for p in d.findall("Field_at_Point")}


def pulse_steps(run):
    """The steps of the excitation's waveform table (the source is zero after
    them)."""
    doc = ET.parse(run + "/Output_Index.oix").getroot()
    p = doc.find("Pulse")
    return os.path.getsize(os.path.join(run, p.get("directory"), p.get("fileName"))) // 4


def _fft(x):
    """Radix-2 FFT of a list of complex numbers (length a power of 2)."""
    n = len(x)
    x = list(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        tw = [w ** k for k in range(half)]
        for s in range(0, n, size):
            for k in range(half):
                a, b = x[s + k], x[s + k + half] * tw[k]
                x[s + k], x[s + k + half] = a + b, a - b
        size *= 2
    return x


def _window(n):
    """The four-term Blackman-Harris window (side lobes 92 dB down, main lobe
    four bins either side)."""
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    return [a[0] - a[1] * math.cos(2 * math.pi * k / (n - 1)) + a[2] * math.cos(4 * math.pi * k / (n - 1))
            - a[3] * math.cos(6 * math.pi * k / (n - 1)) for k in range(n)]


def _window_sum(n, theta):
    """The sum over k < n of the window's weight k times exp(i theta k)."""
    a = (0.35875, -0.48829, 0.14128, -0.01168)

    def geometric(psi):
        z = cmath.exp(1j * psi)
        return complex(n) if abs(1 - z) < 1e-13 else (1 - z ** n) / (1 - z)

    return sum(a[m] / (1 if m == 0 else 2) * (geometric(theta) if m == 0 else
               geometric(theta + 2 * math.pi * m / (n - 1)) + geometric(theta - 2 * math.pi * m / (n - 1)))
               for m in range(4))


def _solve(g, rhs):
    """g x = r for every r of rhs (Gaussian elimination with partial
    pivoting, complex)."""
    n = len(g)
    a = [row[:] + [r[i] for r in rhs] for i, row in enumerate(g)]
    for c in range(n):
        p = max(range(c, n), key=lambda i: abs(a[i][c]))
        a[c], a[p] = a[p], a[c]
        for i in range(c + 1, n):
            f = a[i][c] / a[c][c]
            if f != 0:
                ai, ac = a[i], a[c]
                for k in range(c, len(ac)):
                    ai[k] -= f * ac[k]
    out = []
    for t in range(len(rhs)):
        x = [0j] * n
        for i in range(n - 1, -1, -1):
            x[i] = (a[i][n + t] - sum(a[i][k] * x[k] for k in range(i + 1, n))) / a[i][i]
        out.append(x)
    return out


def _fit(signals, w, freqs, dt, start):
    """The windowed least-squares fit of a constant and a cosine of every
    frequency of freqs (> 0) to every signal over the window's samples from
    start: per signal [the constant, the cosines' complex amplitudes]."""
    n = len(w)
    nu = [0.0] + [f for f in freqs] + [-f for f in freqs]
    g = [[_window_sum(n, 2 * math.pi * (b - a) * dt) for b in nu] for a in nu]
    rhs = []
    for x in signals:
        seg = x[start:start + n]
        r = []
        for f in [0.0] + list(freqs):
            z, p, s = cmath.exp(-2j * math.pi * f * dt), 1, 0
            for v, c in zip(seg, w):
                s += v * c * p
                p *= z
            r.append(s)
        rhs.append(r + [v.conjugate() for v in r[1:]])
    k = len(freqs)
    return [[c[0].real] + [2 * v for v in c[1:k + 1]] for c in _solve(g, rhs)]


def modes(signals, dt, first, last, n, floor=1e-3, pad=4):
    """The resonances the signals hold and their amplitudes in two windows of
    n samples (a power of 2) starting at samples first and last: the peaks of
    the summed windowed power spectrum of the first window (zero-padded pad
    times; a peak at least floor of the largest in amplitude, interpolated by
    a parabola through the log power of three bins), and at each, for the
    static field (f = 0) too, the root-sum-square over the signals of its
    amplitude in each window, all fitted together by windowed least
    squares.  Returns [(f, a_first, a_last)], the
    static field first."""
    w = _window(n)
    m = n * pad
    power = [0.0] * (m // 2)
    for x in signals:
        seg = x[first:first + n]
        mean = sum(a * b for a, b in zip(seg, w)) / sum(w)
        y = _fft([(a - mean) * b for a, b in zip(seg, w)] + [0.0] * (m - n))
        for k in range(m // 2):
            power[k] += abs(y[k]) ** 2
    top = max(power)
    peaks = []
    for k in range(2 * pad, m // 2 - 1):
        if power[k] > power[k - 1] and power[k] >= power[k + 1] and power[k] >= floor * floor * top:
            a, b, c = (math.log(max(power[k + d], 1e-300)) for d in (-1, 0, 1))
            shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
            peaks.append((k + shift) / (m * dt))
    a = _fit(signals, w, peaks, dt, first)
    b = _fit(signals, w, peaks, dt, last)
    rss = lambda fit, k: math.sqrt(sum(abs(c[k]) ** 2 for c in fit))
    return [(f, rss(a, k), rss(b, k)) for k, f in enumerate([0.0] + peaks)]


def energy_ratios(run, n, floor=0.01):
    """Bounds on how the field energy of a closed lossless run changes from
    just after its source ends to its end.  The free field is a sum of
    modes, each keeping its own energy but for what the scheme gains or
    loses on it, and its energy is the sum of theirs (the modes, the static
    field the source's charge leaves among them, are orthogonal in the
    energy), so the ratio of the energies lies between the smallest and the
    largest of the modes' ratios, each the square of the ratio of its
    amplitudes.  Those are fitted at every E point monitor (all three
    components) in a window of n samples (a power of 2) from 100 steps
    after the waveform table ends and in the last n samples (modes).
    Returns the time step, the first samples of the two windows and the
    rows (f, a_first, a_last, ratio of squares) of the static field and of
    every resonance whose first amplitude is at least floor of the
    largest."""
    dt, p = probes(run)
    signals = [c for name in sorted(p) for c in p[name]]
    first = pulse_steps(run) + 100
    last = len(signals[0]) - n
    if last < first + n:
        raise ValueError("%s: %d samples do not hold two windows of %d after step %d"
                         % (run, len(signals[0]), n, first))
    rows = modes(signals, dt, first, last, n)
    top = max(a for f, a, b in rows[1:])
    kept = [(f, a, b, (b / a) ** 2) for k, (f, a, b) in enumerate(rows) if a > 0 and (k == 0 or a >= floor * top)]
    return dt, first, last, kept


def static_field(run, name, n):
    """The static field at point monitor name: per component its windowed
    means over a window of n samples from 100 steps after the waveform table
    ends and over the last n samples, [(first, last)] for Ex, Ey, Ez."""
    dt, p = probes(run)
    w = _window(n)
    first = pulse_steps(run) + 100
    mean = lambda x: sum(v * c for v, c in zip(x, w)) / sum(w)
    return [(mean(x[first:first + n]), mean(x[-n:])) for x in p[name]]
