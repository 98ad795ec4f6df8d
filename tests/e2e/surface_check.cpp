// surface_check: the surface-current files of an example dipole run.
//
//   surface_check ampere <dir> <tolerance> <height tolerance>
//     Ampere's law around the rod: at each current probe's plane the sum of
//     |J| x patch width over the patches around the rod (the mean of the
//     rows half a cell below and above the plane), |J| being the written
//     value times sqrt P(f) with P(f) from the excitation file, against the
//     magnitude of the probe current's transform (every M-th step with
//     weight M, as the solver samples).
//     The side patches lie in the planes of the H samples, half a cell out
//     from the rod's faces, but each face's strip is only as wide as the
//     face: the corners of the loop through those samples (three cells a
//     side around a rod of two) carry no patch.  So the sum is taken over
//     the strips' width and the loop is the probe's own: the mean |J| of a
//     row times the length of the probe's loop must equal |I| within
//     <tolerance>; the raw sum is printed too.  The ratios of the two probes
//     must agree within <height tolerance>.
//   surface_check same <dir a> <dir b>
//     The union over the worker files of (patch corners, value) is the same
//     in both runs within 1e-6 relative, for every frequency.
// Every file must be well formed (8 + 12 n + 24 m bytes, rows of 4 corner
// indices into its vertices).  Prints one line per measured figure.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "../solver/support/sur_reader.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "surface_check: %s\n", why.c_str());
  std::exit(1);
}

std::multimap<std::string, std::vector<std::string>> ReadInfo(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::multimap<std::string, std::vector<std::string>> info;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, w;
    std::vector<std::string> rest;
    if (!(words >> key)) continue;
    while (words >> w) rest.push_back(w);
    info.emplace(key, rest);
  }
  return info;
}

const std::vector<std::string>& One(const std::multimap<std::string, std::vector<std::string>>& info,
                                    const std::string& key) {
  auto it = info.find(key);
  if (it == info.end() || it->second.empty()) Fail("the description has no " + key);
  return it->second;
}

std::vector<float> ReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out;
  for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
    const uint32_t u = uint32_t(raw[i]) << 24 | uint32_t(raw[i + 1]) << 16 | uint32_t(raw[i + 2]) << 8 | raw[i + 3];
    float f;
    std::memcpy(&f, &u, 4);
    out.push_back(f);
  }
  return out;
}

std::vector<std::string> List(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A patch as the files give it: its four corners and its value.
struct Patch {
  std::array<std::array<float, 3>, 4> corners;
  float value;
  bool operator<(const Patch& o) const {
    if (corners != o.corners) return corners < o.corners;
    return value < o.value;
  }
};

// The patches of every worker file of one frequency folder (duplicates of
// the same corners and value once).
std::vector<Patch> Union(const std::string& folder) {
  const std::vector<std::string> files = List(folder, "SurfaceJ_");
  if (files.empty()) Fail("no surface-current files in " + folder);
  std::vector<Patch> all;
  for (const std::string& f : files) {
    const probe::SurFile s = probe::ReadSur(folder + "/" + f);
    if (!s.wellFormed) Fail(folder + "/" + f + " is not well formed (" + std::to_string(s.bytes) + " bytes)");
    for (const probe::SurFile::Patch& p : s.patches) {
      Patch q;
      for (int c = 0; c < 4; ++c) q.corners[std::size_t(c)] = s.vertices[std::size_t(p.index[std::size_t(c)])];
      q.value = p.value;
      all.push_back(q);
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end(),
                        [](const Patch& a, const Patch& b) { return !(a < b) && !(b < a); }),
            all.end());
  return all;
}

// The running transform of a series, sampled as the solver samples.
double Transform(const std::vector<double>& x, double f, double dt, int M, double shift) {
  double re = 0.0, im = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    if (M > 1 && n % std::size_t(M) != 0) continue;
    const double a = 6.283185308 * f * (double(n) + shift) * dt;
    re += M * x[n] * std::cos(a);
    im -= M * x[n] * std::sin(a);
  }
  return std::hypot(re, im);
}

int Ampere(const std::string& dir, double tolerance, double heightTolerance) {
  const auto info = ReadInfo(dir + "/case.info");
  const double dt = std::stod(One(info, "time_step")[0]);
  const double d = std::stod(One(info, "cell_size")[0]);
  const int M = std::stoi(One(info, "dft_interval")[0]);
  const auto& rod = One(info, "dipole");
  const int X = std::stoi(rod[0]), Y = std::stoi(rod[1]);
  const auto& surface = One(info, "surface");
  const std::string name = surface[0];
  std::vector<std::pair<std::string, int>> probes;  // name, plane
  std::vector<double> loops;                        // length of each probe's loop
  for (auto it = info.lower_bound("current_probe"); it != info.upper_bound("current_probe"); ++it) {
    const auto& v = it->second;
    probes.push_back({v[1], std::stoi(v[2])});
    loops.push_back(2.0 * d * ((std::stoi(v[5]) - std::stoi(v[3])) + (std::stoi(v[6]) - std::stoi(v[4]))));
  }
  if (probes.size() != 2) Fail("the description names " + std::to_string(probes.size()) + " current probes, not 2");

  // The probe currents: one value per probe and step.
  const std::vector<float> current = ReadFloats(dir + "/Output/Current/current_0_0.dat");
  const std::size_t steps = current.size() / probes.size();
  // The source: M (at (n + 1/2) dt) and S (at n dt) per step.
  const std::vector<float> excitation = ReadFloats(dir + "/Output/Excitation/voltage_excitation_0_0.dat");
  std::vector<double> m, s;
  for (std::size_t n = 0; n + 1 < excitation.size(); n += 2) {
    m.push_back(excitation[n]);
    s.push_back(excitation[n + 1]);
  }

  std::vector<double> ratios;
  for (auto it = info.lower_bound("surface_frequency"); it != info.upper_bound("surface_frequency"); ++it) {
    const double f = std::stod(it->second[1]);
    // P(f) = 1/2 Re(M conj S), both transforms over every step.
    double mr = 0, mi = 0, sr = 0, si = 0;
    for (std::size_t n = 0; n < m.size(); ++n) {
      const double am = 6.283185308 * f * (double(n) + 0.5) * dt, as = 6.283185308 * f * double(n) * dt;
      mr += m[n] * std::cos(am);
      mi -= m[n] * std::sin(am);
      sr += s[n] * std::cos(as);
      si -= s[n] * std::sin(as);
    }
    const double P = 0.5 * (mr * sr + mi * si);
    char label[32];
    std::snprintf(label, sizeof label, "%.3f", double(float(f) / 1e9f));
    const std::string folder = dir + "/Output/SurfaceCurrent/" + name + "/Freq" + label + "GHz";
    const std::vector<Patch> patches = Union(folder);
    for (std::size_t q = 0; q < probes.size(); ++q) {
      std::vector<double> series(steps);
      for (std::size_t n = 0; n < steps; ++n) series[n] = current[n * probes.size() + q];
      const double I = Transform(series, f, dt, M, 0.0);
      // Rows of side patches (vertical, next to the rod) below and above
      // the probe's plane.
      const double zp = probes[q].second * d;
      double rows[2] = {0.0, 0.0}, widths[2] = {0.0, 0.0};
      int counts[2] = {0, 0};
      for (const Patch& p : patches) {
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (const auto& c : p.corners)
          for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], double(c[std::size_t(a)]) * 1e-3);
            hi[a] = std::max(hi[a], double(c[std::size_t(a)]) * 1e-3);
          }
        if (hi[2] - lo[2] < 0.5 * d) continue;  // horizontal
        // Within a cell of the rod's faces.
        if (lo[0] < (X - 1) * d || hi[0] > (X + 3) * d || lo[1] < (Y - 1) * d || hi[1] > (Y + 3) * d) continue;
        const double width = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        int row = -1;
        if (std::fabs(hi[2] - zp) < 1e-3 * d) row = 0;
        if (std::fabs(lo[2] - zp) < 1e-3 * d) row = 1;
        if (row < 0) continue;
        rows[row] += double(p.value) * std::sqrt(std::fabs(P)) * width;
        widths[row] += width;
        ++counts[row];
      }
      if (counts[0] == 0 || counts[1] == 0) Fail("no patches around the rod at probe " + probes[q].first);
      const double J = 0.5 * (rows[0] + rows[1]);
      const double mean = 0.5 * (rows[0] / widths[0] + rows[1] / widths[1]);
      const double ratio = mean * loops[q] / I;
      std::printf("surface_check: %s at %.6g Hz: patches %d + %d over %.3g m, sum |J| w = %.6g A "
                  "(%.5f of |I| = %.6g A), mean |J| x loop %.3g m = %.6g A, ratio %.5f\n",
                  probes[q].first.c_str(), f, counts[0], counts[1], widths[0], J, J / I, I, loops[q],
                  mean * loops[q], ratio);
      ratios.push_back(ratio);
    }
  }
  bool ok = true;
  for (std::size_t k = 0; k < ratios.size(); ++k) {
    if (std::fabs(ratios[k] - 1.0) > tolerance) ok = false;
    if (k % 2 == 1) {
      const double h = ratios[k] / ratios[k - 1];
      std::printf("surface_check: ratio between the heights %.5f\n", h);
      if (std::fabs(h - 1.0) > heightTolerance) ok = false;
    }
  }
  if (!ok) Fail("Ampere's law does not hold within the tolerances");
  std::printf("surface_check: Ampere's law holds\n");
  return 0;
}

int Same(const std::string& a, const std::string& b) {
  const auto info = ReadInfo(a + "/case.info");
  const std::string name = One(info, "surface")[0];
  const std::string base = "/Output/SurfaceCurrent/" + name;
  const std::vector<std::string> folders = List(a + base, "Freq");
  if (folders.empty()) Fail("no frequency folders in " + a + base);
  for (const std::string& f : folders) {
    const std::vector<Patch> pa = Union(a + base + "/" + f), pb = Union(b + base + "/" + f);
    if (pa.size() != pb.size())
      Fail(f + ": " + std::to_string(pa.size()) + " patches against " + std::to_string(pb.size()));
    double worst = 0.0;
    for (std::size_t k = 0; k < pa.size(); ++k) {
      for (int c = 0; c < 4; ++c)
        for (int x = 0; x < 3; ++x)
          if (pa[k].corners[std::size_t(c)][std::size_t(x)] != pb[k].corners[std::size_t(c)][std::size_t(x)])
            Fail(f + ": the patch corners differ");
      const double va = pa[k].value, vb = pb[k].value;
      const double scale = std::max(std::fabs(va), std::fabs(vb));
      if (scale > 0) worst = std::max(worst, std::fabs(va - vb) / scale);
    }
    std::printf("surface_check: %s: %zu patches, largest relative difference %.3g\n", f.c_str(), pa.size(), worst);
    if (worst > 1e-6) Fail(f + ": the values differ by more than 1e-6");
  }
  std::printf("surface_check: the same surface currents\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "ampere" && argc == 5) return Ampere(argv[2], std::atof(argv[3]), std::atof(argv[4]));
  if (what == "same" && argc == 4) return Same(argv[2], argv[3]);
  std::fprintf(stderr, "usage: surface_check ampere <dir> <tol> <height tol> | same <dir a> <dir b>\n");
  return 2;
}
