// point_signal: analyses the result file of a point monitor of the example
// cases against the case description that cavity_case printed.
//
//   point_signal resonances <field_at_point.dat> <case.info> [--count K] [--tolerance T]
//       finds the K lowest resonances (default 5) in the spectrum of the
//       monitor's electric field and prints them beside the box's resonances
//       on the grid; fails when one differs by more than T (relative,
//       default 0.001) or when fewer than K are found
//   point_signal ratio <a.dat> <a.info> <b.dat> <b.info> --ratio R [--count K] [--tolerance T]
//       finds the K lowest resonances of both runs and fails unless each of
//       run a lies within T (default 0.002) of R times the same one of run b
//   point_signal decay <field_at_point.dat> <case.info> [--after N] [--below DB]
//       fails unless |E| after step N (default: the end of the pulse plus
//       two crossings of the box's diagonal) stays DB decibels (default 60)
//       below the peak of the whole record
//
// The file holds one record per step of big-endian single-precision values;
// the first point's first three (Ex, Ey, Ez) are analysed, the record length
// coming from the description ("record_floats").
//
// Resonance finder: the three components are multiplied by a Hann window
// and transformed with a zero-padded FFT (at least 16 points per bin of the
// record); the power spectra of the three are summed.  A resonance is a
// local maximum over +-2.5 bins of the record (wider than the window's main
// lobe, so that side lobes never count) lying above the pulse's lower band
// edge and no more than 60 dB below the highest peak.  Each is then refined
// to the maximum of the windowed spectrum itself by a golden-section search
// over +-1/16 bin, so the error left is the leakage of the other peaks.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "point_signal: %s\n", why.c_str());
  std::exit(2);
}

struct Info {
  std::string file;
  std::map<std::string, std::vector<std::string>> values;
  struct Resonance {
    std::string label;
    double f;
  };
  std::vector<Resonance> resonances;

  double number(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end() || it->second.empty()) Fail(file + " has no \"" + key + "\" line");
    char* end = nullptr;
    const double v = std::strtod(it->second[0].c_str(), &end);
    if (!end || *end || !std::isfinite(v)) Fail(file + ": \"" + key + "\" is not a number");
    return v;
  }
};

Info ReadInfo(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  Info info;
  info.file = path;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, w;
    if (!(words >> key)) continue;
    std::vector<std::string> rest;
    while (words >> w) rest.push_back(w);
    if (key == "resonance") {
      if (rest.size() != 4) Fail(path + ": a resonance line needs m n p and the frequency");
      char* end = nullptr;
      const double f = std::strtod(rest[3].c_str(), &end);
      if (!end || *end || !(f > 0.0)) Fail(path + ": bad resonance frequency \"" + rest[3] + "\"");
      info.resonances.push_back({"(" + rest[0] + "," + rest[1] + "," + rest[2] + ")", f});
    } else {
      info.values[key] = rest;
    }
  }
  return info;
}

// The first three values of every record: Ex, Ey, Ez of the first point.
std::vector<std::vector<double>> ReadPoint(const std::string& path, int recordFloats) {
  if (recordFloats < 3) Fail("a record must hold at least three values");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t R = std::size_t(recordFloats) * 4;
  if (bytes.empty() || bytes.size() % R != 0)
    Fail(path + " holds " + std::to_string(bytes.size()) + " bytes, not a whole number of " +
         std::to_string(R) + "-byte records");
  const std::size_t N = bytes.size() / R;
  std::vector<std::vector<double>> x(3, std::vector<double>(N));
  for (std::size_t n = 0; n < N; ++n)
    for (int c = 0; c < 3; ++c) {
      const unsigned char* b = &bytes[n * R + std::size_t(c) * 4];
      const uint32_t bits = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
      float v;
      std::memcpy(&v, &bits, 4);
      if (!std::isfinite(v)) Fail(path + ": a value of record " + std::to_string(n) + " is not finite");
      x[std::size_t(c)][n] = double(v);
    }
  return x;
}

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> u(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> p = a[i + k], q = a[i + k + len / 2] * u;
        a[i + k] = p + q;
        a[i + k + len / 2] = p - q;
        u *= w;
      }
    }
  }
}

struct Peak {
  double f, power;
};

class Spectrum {
 public:
  Spectrum(const std::vector<std::vector<double>>& x, double dt) : dt_(dt) {
    const std::size_t N = x[0].size();
    window_.resize(N);
    for (std::size_t n = 0; n < N; ++n) window_[n] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(n) / double(N - 1));
    for (const auto& c : x) {
      std::vector<double> w(N);
      for (std::size_t n = 0; n < N; ++n) w[n] = c[n] * window_[n];
      signals_.push_back(w);
    }
  }
  std::size_t length() const { return window_.size(); }
  double binWidth() const { return 1.0 / (double(length()) * dt_); }

  // Power summed over the components at frequency f, straight from the
  // windowed samples.
  double power(double f) const {
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f * dt_);
    double sum = 0.0;
    for (const auto& s : signals_) {
      std::complex<double> acc(0.0, 0.0), rot(1.0, 0.0);
      for (std::size_t n = 0; n < s.size(); ++n) {
        acc += s[n] * rot;
        if ((n & 255) == 255)
          rot = std::polar(1.0, -2.0 * kPi * f * dt_ * double(n + 1));
        else
          rot *= step;
      }
      sum += std::norm(acc);
    }
    return sum;
  }

  std::vector<Peak> peaks(double fLow) const {
    const std::size_t N = length();
    std::size_t M = 1;
    while (M < 16 * N) M <<= 1;
    const std::size_t over = M / N;  // padded points per bin, at least 16
    std::vector<double> P(M / 2, 0.0);
    for (const auto& s : signals_) {
      std::vector<std::complex<double>> a(M);
      for (std::size_t n = 0; n < N; ++n) a[n] = s[n];
      Fft(a);
      for (std::size_t k = 0; k < M / 2; ++k) P[k] += std::norm(a[k]);
    }
    const double df = 1.0 / (double(M) * dt_);
    const std::size_t reach = std::size_t(2.5 * double(over));
    double top = 0.0;
    std::vector<Peak> found;
    for (std::size_t k = reach; k + reach < P.size(); ++k) {
      if (double(k) * df < fLow) continue;
      bool best = true;
      for (std::size_t j = k - reach; j <= k + reach && best; ++j)
        if (j != k && (P[j] > P[k] || (P[j] == P[k] && j < k))) best = false;
      if (!best) continue;
      found.push_back({double(k) * df, P[k]});
      top = std::max(top, P[k]);
    }
    std::vector<Peak> kept;
    for (const Peak& p : found)
      if (p.power >= top * 1e-6) kept.push_back(refine(p));
    return kept;
  }

 private:
  Peak refine(const Peak& p) const {
    double a = p.f - binWidth() / 16.0, b = p.f + binWidth() / 16.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a), d = a + g * (b - a);
    double pc = power(c), pd = power(d);
    for (int it = 0; it < 40; ++it) {
      if (pc > pd) {
        b = d;
        d = c;
        pd = pc;
        c = b - g * (b - a);
        pc = power(c);
      } else {
        a = c;
        c = d;
        pc = pd;
        d = a + g * (b - a);
        pd = power(d);
      }
    }
    const double f = 0.5 * (a + b);
    return {f, power(f)};
  }

  double dt_;
  std::vector<double> window_;
  std::vector<std::vector<double>> signals_;
};

struct Args {
  std::vector<std::string> files;
  int count = 5;
  double tolerance = -1.0, ratio = 0.0, below = 60.0;
  long after = -1;
};

Args ParseArgs(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    const std::string s = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(s + " needs a value");
      return argv[++i];
    };
    auto number = [&](const std::string& text) {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (!end || *end || !std::isfinite(v)) Fail(s + ": \"" + text + "\" is not a number");
      return v;
    };
    if (s == "--count") {
      a.count = int(number(value()));
      if (a.count < 1 || a.count > 100) Fail("--count must lie in 1 .. 100");
    } else if (s == "--tolerance") {
      a.tolerance = number(value());
    } else if (s == "--ratio") {
      a.ratio = number(value());
    } else if (s == "--below") {
      a.below = number(value());
    } else if (s == "--after") {
      a.after = long(number(value()));
    } else if (s.rfind("--", 0) == 0) {
      Fail("unknown option " + s);
    } else {
      a.files.push_back(s);
    }
  }
  return a;
}

// The lowest `count` resonances of a run; exits when fewer are found.
std::vector<Peak> Lowest(const std::string& dat, const Info& info, int count) {
  const double dt = info.number("time_step");
  const auto x = ReadPoint(dat, int(info.number("record_floats")));
  if (x[0].size() < 64) Fail(dat + " holds too few steps for a spectrum");
  const Spectrum s(x, dt);
  std::vector<Peak> p = s.peaks(0.25 * info.number("pulse_peak"));
  std::printf("%s: %zu steps, bin %.4g Hz, %zu peaks found\n", dat.c_str(), s.length(), s.binWidth(), p.size());
  if (int(p.size()) < count) {
    std::printf("point_signal: only %zu resonances found in %s, %d wanted\n", p.size(), dat.c_str(), count);
    std::exit(1);
  }
  p.resize(std::size_t(count));
  return p;
}

int Resonances(const Args& a) {
  if (a.files.size() != 2) Fail("resonances needs the result file and the case description");
  const Info info = ReadInfo(a.files[1]);
  const double tol = a.tolerance < 0 ? 0.001 : a.tolerance;
  if (int(info.resonances.size()) < a.count) Fail(a.files[1] + " lists fewer resonances than asked for");
  const std::vector<Peak> p = Lowest(a.files[0], info, a.count);
  std::printf("  mode        grid (GHz)     found (GHz)    error\n");
  int bad = 0;
  for (int i = 0; i < a.count; ++i) {
    const double want = info.resonances[std::size_t(i)].f, got = p[std::size_t(i)].f;
    const double err = (got - want) / want;
    const bool ok = std::fabs(err) <= tol;
    bad += ok ? 0 : 1;
    std::printf("  %-9s  %12.6f  %12.6f  %+9.4f %%%s\n", info.resonances[std::size_t(i)].label.c_str(),
                want * 1e-9, got * 1e-9, 100.0 * err, ok ? "" : "  <- off");
  }
  std::printf("point_signal: %d of %d resonances within %.3g %% of the grid's\n", a.count - bad, a.count,
              100.0 * tol);
  return bad == 0 ? 0 : 1;
}

int Ratio(const Args& a) {
  if (a.files.size() != 4) Fail("ratio needs two result files, each with its case description");
  if (!(a.ratio > 0.0)) Fail("ratio needs --ratio R > 0");
  const double tol = a.tolerance < 0 ? 0.002 : a.tolerance;
  const std::vector<Peak> pa = Lowest(a.files[0], ReadInfo(a.files[1]), a.count);
  const std::vector<Peak> pb = Lowest(a.files[2], ReadInfo(a.files[3]), a.count);
  std::printf("  #   first run (GHz)   %.4g x second run (GHz)   error\n", a.ratio);
  int bad = 0;
  for (int i = 0; i < a.count; ++i) {
    const double want = a.ratio * pb[std::size_t(i)].f, got = pa[std::size_t(i)].f;
    const double err = (got - want) / want;
    const bool ok = std::fabs(err) <= tol;
    bad += ok ? 0 : 1;
    std::printf("  %d   %12.6f      %12.6f          %+9.4f %%%s\n", i + 1, got * 1e-9, want * 1e-9,
                100.0 * err, ok ? "" : "  <- off");
  }
  std::printf("point_signal: %d of %d resonance ratios within %.3g %% of %g\n", a.count - bad, a.count,
              100.0 * tol, a.ratio);
  return bad == 0 ? 0 : 1;
}

int Decay(const Args& a) {
  if (a.files.size() != 2) Fail("decay needs the result file and the case description");
  const Info info = ReadInfo(a.files[1]);
  const auto x = ReadPoint(a.files[0], int(info.number("record_floats")));
  const long after = a.after >= 0 ? a.after
                                  : long(info.number("pulse_end") + 2.0 * info.number("diagonal_steps"));
  const std::size_t N = x[0].size();
  if (after >= long(N)) Fail("the record ends before step " + std::to_string(after));
  double peak = 0.0, late = 0.0;
  std::size_t peakStep = 0, lateStep = 0;
  for (std::size_t n = 0; n < N; ++n) {
    const double m = std::sqrt(x[0][n] * x[0][n] + x[1][n] * x[1][n] + x[2][n] * x[2][n]);
    if (m > peak) {
      peak = m;
      peakStep = n;
    }
    if (long(n) >= after && m > late) {
      late = m;
      lateStep = n;
    }
  }
  if (!(peak > 0.0)) {
    std::printf("point_signal: the monitor saw no field in %s\n", a.files[0].c_str());
    return 1;
  }
  const double db = late > 0.0 ? 20.0 * std::log10(late / peak) : -999.0;
  std::printf("%s: peak |E| %.4g V/m at step %zu; largest after step %ld: %.4g V/m at step %zu (%.1f dB)\n",
              a.files[0].c_str(), peak, peakStep, after, late, lateStep, db);
  const bool ok = db <= -a.below;
  std::printf("point_signal: the field after the pulse %s %.0f dB below its peak\n", ok ? "stays" : "does not stay",
              a.below);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: point_signal resonances|ratio|decay ...");
  const std::string mode = argv[1];
  const Args a = ParseArgs(argc, argv, 2);
  if (mode == "resonances") return Resonances(a);
  if (mode == "ratio") return Ratio(a);
  if (mode == "decay") return Decay(a);
  Fail("unknown mode \"" + mode + "\" (resonances, ratio or decay)");
}
