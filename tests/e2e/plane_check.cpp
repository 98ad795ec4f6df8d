// plane_check: checks of the frequency-domain plane monitor files of an
// example case run (cavity_case's description file names the planes).
//
//   plane_check mode DIR PLANE [--tolerance T]
//     the plane (normal to x, E selected) at the (0, 1, 1) resonance of the
//     closed box: |Ex(j, k)| / max |Ex| against |sin(pi j / NY) sin(pi k / NZ)|
//     at every node within T (default 0.02) of the peak, and |Ey|, |Ez|
//     below T of the peak.  Prints the largest deviations.
//   plane_check dft DIR PLANE [--tolerance T]
//     the plane through the point monitor "probe": its |Ex| at the probe
//     times sqrt(P(f)) against the transform of the point file's Ex series
//     taken with the monitors' rule (every M-th step, weight M, time
//     (n + 0.5) dt, single precision), P(f) formed from the voltage
//     excitation file; magnitude within T relative (default 1e-5), phase
//     within 0.01 degrees.
//   plane_check same DIR1 DIR2 FILE   the two files are equal byte for byte
//   plane_check index DIR [RUNS]
//     every frequency-domain plane of the output index: its file holds RUNS
//     (default 1) blocks of singleSize bytes, and singleSize is the
//     frequency count (monitor_frequencies of the description, default 1)
//     times 8 times the points of its component elements.
// Exit status 0 when the check holds.
#include <cmath>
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

struct Info {
  std::map<std::string, std::vector<std::string>> keys;
  std::map<std::string, std::vector<int>> planes;  // bounds, mask
  std::map<std::string, std::vector<int>> monitors;
};

Info ReadInfo(const std::string& path) {
  Info info;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    std::vector<std::string> rest;
    std::string w;
    while (s >> w) rest.push_back(w);
    if (key == "plane" || key == "monitor") {
      std::vector<int> v;
      for (std::size_t i = 1; i < rest.size(); ++i) v.push_back(std::atoi(rest[i].c_str()));
      (key == "plane" ? info.planes : info.monitors)[rest[0]] = v;
    } else {
      info.keys[key] = rest;
    }
  }
  return info;
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

float BigEndianFloat(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | uint8_t(p[i]);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The record of a plane normal to x with the E group: Ex (N x N), Ey
// (H x N), Ez (N x H), Et (H x H), each magnitude then phase.
struct PlaneE {
  int nj = 0, nk = 0;  // cells along y and z
  std::vector<float> exMag, exPhase, eyMag, ezMag;
};

bool ReadPlaneE(const std::string& file, const std::vector<int>& b, PlaneE& p) {
  const std::vector<char> bytes = ReadFile(file);
  p.nj = b[4] - b[1];
  p.nk = b[5] - b[2];
  const std::size_t nn = std::size_t(p.nj + 1) * (p.nk + 1), hn = std::size_t(p.nj) * (p.nk + 1),
                    nh = std::size_t(p.nj + 1) * p.nk, hh = std::size_t(p.nj) * p.nk;
  const std::size_t want = 8 * (nn + hn + nh + hh);
  if (bytes.size() != want) {
    std::printf("plane_check: %s holds %zu bytes, not the %zu of one record\n", file.c_str(), bytes.size(), want);
    return false;
  }
  const float* f = reinterpret_cast<const float*>(bytes.data());
  p.exMag.assign(f, f + nn);
  p.exPhase.assign(f + nn, f + 2 * nn);
  p.eyMag.assign(f + 2 * nn, f + 2 * nn + hn);
  p.ezMag.assign(f + 2 * nn + 2 * hn, f + 2 * nn + 2 * hn + nh);
  return true;
}

int Mode(const std::string& dir, const std::string& plane, double tolerance) {
  const Info info = ReadInfo(dir + "/case.info");
  const auto it = info.planes.find(plane);
  if (it == info.planes.end()) return std::printf("plane_check: no plane %s\n", plane.c_str()), 1;
  int index = 0;
  // The planes are written in the order of the description.
  std::ifstream in(dir + "/case.info");
  std::string line;
  int k = 0;
  while (std::getline(in, line))
    if (line.rfind("plane ", 0) == 0) {
      if (line.compare(6, plane.size() + 1, plane + " ") == 0) index = k;
      ++k;
    }
  PlaneE p;
  if (!ReadPlaneE(dir + "/Output/Field_on_Plane_Freq/Field_on_Plane_Freq" + std::to_string(index) + ".dat",
                  it->second, p))
    return 1;
  float peak = 0.0f;
  for (float v : p.exMag) peak = std::max(peak, v);
  if (!(peak > 0.0f)) return std::printf("plane_check: |Ex| is 0 everywhere\n"), 1;
  double worst = 0.0, ey = 0.0, ez = 0.0;
  for (int j = 0; j <= p.nj; ++j)
    for (int kk = 0; kk <= p.nk; ++kk) {
      const double want = std::fabs(std::sin(M_PI * j / p.nj) * std::sin(M_PI * kk / p.nk));
      const double got = p.exMag[std::size_t(j) * (p.nk + 1) + kk] / peak;
      worst = std::max(worst, std::fabs(got - want));
    }
  for (float v : p.eyMag) ey = std::max(ey, double(v) / peak);
  for (float v : p.ezMag) ez = std::max(ez, double(v) / peak);
  std::printf("plane_check mode: largest deviation of |Ex| / max from the mode shape %.5f, max |Ey| / max %.5f, "
              "max |Ez| / max %.5f (tolerance %.3g)\n",
              worst, ey, ez, tolerance);
  const bool ok = worst <= tolerance && ey < tolerance && ez < tolerance;
  if (ok) std::printf("plane_check mode: the mode shape as predicted\n");
  return ok ? 0 : 1;
}

int Dft(const std::string& dir, const std::string& plane, double tolerance) {
  const Info info = ReadInfo(dir + "/case.info");
  const auto pl = info.planes.find(plane);
  const auto probe = info.monitors.find("probe");
  if (pl == info.planes.end() || probe == info.monitors.end()) return std::printf("plane_check: no plane or probe\n"), 1;
  int index = 0, k = 0;
  std::ifstream in(dir + "/case.info");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("plane ", 0) == 0) {
      if (line.compare(6, plane.size() + 1, plane + " ") == 0) index = k;
      ++k;
    }
  PlaneE p;
  if (!ReadPlaneE(dir + "/Output/Field_on_Plane_Freq/Field_on_Plane_Freq" + std::to_string(index) + ".dat",
                  pl->second, p))
    return 1;
  const int j = probe->second[1] - pl->second[1], kk = probe->second[2] - pl->second[2];
  const float planeMag = p.exMag[std::size_t(j) * (p.nk + 1) + kk];
  const float planePhase = p.exPhase[std::size_t(j) * (p.nk + 1) + kk];

  const float dt = std::strtof(info.keys.at("time_step")[0].c_str(), nullptr);
  const float fHigh = std::strtof(info.keys.at("band_high")[0].c_str(), nullptr);
  const float F = std::strtof(info.keys.at("plane_frequency")[3].c_str(), nullptr);
  float q = 1.0f / fHigh;
  q = 0.2f * q;
  q = q / dt;
  int M = int(q);
  if (M < 1) M = 1;

  // The point file: per step the two monitors' Ex, Ey, Ez (mask 3 is the
  // electric group).
  const std::vector<char> points = ReadFile(dir + "/Output/Field_at_Point/field_at_point_0_0.dat");
  const std::size_t steps = points.size() / 24;
  float re = 0.0f, im = 0.0f;
  for (std::size_t n = 0; n < steps; ++n) {
    if (!(M <= 1 || n % std::size_t(M) == 0)) continue;
    const float x = BigEndianFloat(points.data() + 24 * n);
    const float theta = float(6.283185308 * double(F) * (double(n) + 0.5) * double(dt));
    const float c = std::cos(theta) * float(M) * 1.0f, s = std::sin(theta) * float(M) * 1.0f;
    re += x * c;
    im -= x * s;
  }
  // The input power from the voltage source's file: per step the field
  // sum at (n + 0.5) dt and the source value at n dt.
  const std::vector<char> exc = ReadFile(dir + "/Output/Excitation/voltage_excitation_0_0.dat");
  float a = 0, b = 0, c = 0, d = 0;
  for (std::size_t n = 0; 8 * n + 8 <= exc.size(); ++n) {
    const float m = BigEndianFloat(exc.data() + 8 * n), v = BigEndianFloat(exc.data() + 8 * n + 4);
    const double ax = 6.283185308 * double(F) * ((double(n) + 0.5) * double(dt));
    const double ay = 6.283185308 * double(F) * (double(n) * double(dt));
    a = float(double(a) + double(m) * std::cos(ax));
    b = float(double(b) - double(m) * std::sin(ax));
    c = float(double(c) + double(v) * std::cos(ay));
    d = float(double(d) - double(v) * std::sin(ay));
  }
  const float P = float(0.0 + 0.5 * std::fabs(double(c) * a + double(b) * d));
  const double want = std::sqrt(double(re) * re + double(im) * im);
  const double got = double(planeMag) * std::sqrt(double(P));
  const double wantPhase = std::atan2(double(im), double(re)) * 57.29578;
  const double rel = std::fabs(got - want) / want;
  double dphase = std::fabs(double(planePhase) - wantPhase);
  if (dphase > 180.0) dphase = 360.0 - dphase;
  std::printf("plane_check dft: |Ex| sqrt(P) %.9g against the point file's transform %.9g (relative %.3g), "
              "phase %.6f against %.6f (%.3g degrees); M %d, P %.6g, %zu steps\n",
              got, want, rel, double(planePhase), wantPhase, dphase, M, double(P), steps);
  const bool ok = rel <= tolerance && dphase <= 0.01;
  if (ok) std::printf("plane_check dft: as predicted\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plane_check mode|dft DIR PLANE [--tolerance T] | same DIR1 DIR2 FILE\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "same") {
    if (argc < 5) return 2;
    const std::vector<char> x = ReadFile(std::string(argv[2]) + "/" + argv[4]);
    const std::vector<char> y = ReadFile(std::string(argv[3]) + "/" + argv[4]);
    const bool exist = std::ifstream(std::string(argv[2]) + "/" + argv[4]).good() &&
                       std::ifstream(std::string(argv[3]) + "/" + argv[4]).good();
    const bool ok = exist && x == y;
    std::printf("plane_check same: %s %s (%zu and %zu bytes)\n", argv[4], ok ? "identical" : "DIFFERENT",
                x.size(), y.size());
    return ok ? 0 : 1;
  }
  if (what == "index") {
    const std::string dir = argv[2];
    const long runs = argc > 3 ? std::atol(argv[3]) : 1;
    const std::vector<char> text = ReadFile(dir + "/Output_Index.oix");
    const std::string doc(text.begin(), text.end());
    const Info info = ReadInfo(dir + "/case.info");
    // Every plane of the example case has the case's monitor frequency count.
    const auto counted = info.keys.find("monitor_frequencies");
    const long freqCount = counted == info.keys.end() || counted->second.empty() ? 1 : std::atol(counted->second[0].c_str());
    auto attr = [](const std::string& tag, const std::string& name) {
      const std::size_t at = tag.find(" " + name + "=\"");
      if (at == std::string::npos) return std::string();
      const std::size_t from = at + name.size() + 3;
      return tag.substr(from, tag.find('"', from) - from);
    };
    std::size_t pos = doc.find("<Field_on_Planes directory=\"Output/Field_on_Plane_Freq\" domain=\"1\">");
    if (pos == std::string::npos) return std::printf("plane_check index: no frequency-domain plane section\n"), 1;
    const std::size_t end = doc.find("</Field_on_Planes>", pos);
    int planes = 0, bad = 0;
    while ((pos = doc.find("<Field_on_Plane ", pos)) != std::string::npos && pos < end) {
      const std::size_t close = doc.find("</Field_on_Plane>", pos);
      const std::string head = doc.substr(pos, doc.find('>', pos) - pos);
      const long single = std::atol(attr(head, "singleSize").c_str());
      long points = 0;
      for (std::size_t e = doc.find("<", pos + 1); e < close; e = doc.find("<", e + 1)) {
        const std::string tag = doc.substr(e, doc.find('>', e) - e);
        auto n = [&](const char* a, const char* b) {
          return std::atol(attr(tag, b).c_str()) - std::atol(attr(tag, a).c_str()) + 1;
        };
        points += n("startX", "endX") * n("startY", "endY") * n("startZ", "endZ");
      }
      const long freqs = freqCount;
      const std::string file = dir + "/Output/Field_on_Plane_Freq/" + attr(head, "fileName");
      const long size = long(ReadFile(file).size());
      const bool ok = single == 8 * points * freqs && size == runs * single;
      std::printf("plane_check index: %s singleSize %ld, components %ld points, file %ld bytes%s\n",
                  attr(head, "objectname").c_str(), single, points, size, ok ? "" : "  MISMATCH");
      bad += ok ? 0 : 1;
      ++planes;
      pos = close;
    }
    if (bad == 0 && planes > 0) std::printf("plane_check index: %d planes as predicted\n", planes);
    return bad == 0 && planes > 0 ? 0 : 1;
  }
  if (argc < 4) return 2;
  double tolerance = what == "mode" ? 0.02 : 1e-5;
  for (int i = 4; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--tolerance") tolerance = std::atof(argv[i + 1]);
  if (what == "mode") return Mode(argv[2], argv[3], tolerance);
  if (what == "dft") return Dft(argv[2], argv[3], tolerance);
  return 2;
}
