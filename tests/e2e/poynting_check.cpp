// poynting_check: the Poynting outputs of an end-to-end run of cavity_case
// (the boxes and frequencies come from DIR/case.info).
//   poynting_check divergence DIR
//     Boxes 0 and 1 enclose the source, box 2 lies beside it, all with six
//     faces in both domains.  Frequency domain: at every frequency where
//     the pulse's spectrum is within 20 dB of its peak the net outward
//     power (real part of the main file's total) of box 1 is within 1 % of
//     box 0's, and box 2's is below 1 % of it.  Time domain: the flux
//     density of every recorded step summed over faces and cells (areas
//     from the coordinate headers) gives the same energy for boxes 0 and 1
//     within 1 %; box 2's is below 1 % of it.
//   poynting_check same DIR1 DIR2
//     Every result file of both Poynting folders of DIR1 exists in DIR2; the
//     aperture files are equal byte for byte, the totals of the main files
//     agree within 1e-6 of the file's largest magnitude.
//   poynting_check layout DIR K F NA NB
//     Box K asks for xmin only, in the frequency domain, with F frequencies,
//     on a face of NA x NB cells (1 mm, origin 0): its aperture file holds
//     the NA + NB cell centres and F real and imaginary planes, the main
//     file 2 F big-endian floats, no other face file exists, and the plane
//     values times the cell areas sum to the main file's totals.
//   poynting_check index DIR
//     Every PoyntingVector of the two sections of DIR/Output_Index.oix
//     names existing files whose sizes follow from hNum and vNum (a whole
//     number of frequency or step records); in the time domain every face's
//     max and min are the extremes of its recorded values with 0, as %g.
// Prints "poynting_check: ..." and exits 0 when the check passes, else 1.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFaces[6] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};

std::vector<char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<float> little(const std::vector<char>& b) {
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

std::vector<float> big(const std::vector<char>& b) {
  std::vector<float> v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u = (u << 8) | uint8_t(b[4 * i + std::size_t(k)]);
    std::memcpy(&v[i], &u, 4);
  }
  return v;
}

int fail(const std::string& why) {
  std::printf("poynting_check: %s\n", why.c_str());
  return 1;
}

struct Box {
  int b[6];  // x0, x1, y0, y1, z0, z1
  std::string domain;
};

struct Info {
  std::vector<Box> boxes;
  std::vector<double> freqs;
  double peak = 0.0;
};

Info readInfo(const std::string& dir) {
  Info info;
  std::ifstream in(dir + "/case.info");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "poynting") {
      Box b;
      std::string name, word;
      int faces = 0;
      s >> name;
      for (int& v : b.b) s >> v;
      s >> word >> faces >> word >> b.domain;
      info.boxes.push_back(b);
    } else if (key == "poynting_frequencies") {
      double f;
      while (s >> f) info.freqs.push_back(f);
    } else if (key == "pulse_peak") {
      s >> info.peak;
    }
  }
  return info;
}

// Face f's two tangential axes and its cell counts along them.
void faceAxes(int f, int& a, int& c) {
  a = (f / 2 + 1) % 3;
  c = (f / 2 + 2) % 3;
}
void faceCounts(const Box& box, int f, int& na, int& nb) {
  int a, c;
  faceAxes(f, a, c);
  na = box.b[2 * a + 1] - box.b[2 * a];
  nb = box.b[2 * c + 1] - box.b[2 * c];
}

// Widths of the cells from their centres.
std::vector<double> widths(const float* c, int n) {
  std::vector<double> w(std::size_t(std::max(n, 0)), 0.0);
  for (int i = 0; i < n; ++i) {
    if (n == 1) w[0] = 1.0;
    else if (i == 0) w[0] = c[1] - c[0];
    else if (i == n - 1) w[std::size_t(i)] = c[i] - c[i - 1];
    else w[std::size_t(i)] = 0.5 * (double(c[i + 1]) - c[i - 1]);
  }
  return w;
}

// Energy through a time-domain box: all records of all six faces, in
// (case length unit)^2 x steps.
double timeEnergy(const std::string& dir, int k, const Box& box) {
  double total = 0.0;
  for (int f = 0; f < 6; ++f) {
    int na, nb;
    faceCounts(box, f, na, nb);
    const std::vector<float> v =
        little(readAll(dir + "/Output/PoyntingVector_Time/PoyntingOut_Time_Aper_" + kFaces[f] + std::to_string(k) + ".dat"));
    if (v.size() < std::size_t(na + nb)) return NAN;
    const std::vector<double> wa = widths(v.data(), na), wb = widths(v.data() + na, nb);
    const std::size_t rec = std::size_t(na) * std::size_t(nb);
    for (std::size_t at = std::size_t(na + nb); at + rec <= v.size(); at += rec)
      for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) total += wa[std::size_t(i)] * wb[std::size_t(j)] * v[at + std::size_t(i * nb + j)];
  }
  return total;
}

std::vector<float> mainFile(const std::string& dir, int k) {
  return big(readAll(dir + "/Output/PoyntingVector_Freq/PoyntingOut_Freq" + std::to_string(k) + ".dat"));
}

int divergence(const std::string& dir) {
  const Info info = readInfo(dir);
  if (info.boxes.size() < 3 || info.freqs.empty() || info.peak <= 0.0) return fail("case.info lacks the boxes");
  const std::vector<float> m0 = mainFile(dir, 0), m1 = mainFile(dir, 1), m2 = mainFile(dir, 2);
  const std::size_t F = info.freqs.size();
  if (m0.size() != 2 * F || m1.size() != 2 * F || m2.size() != 2 * F) return fail("a main file has the wrong size");
  double worst = 0.0, beside = 0.0;
  int used = 0;
  for (std::size_t i = 0; i < F; ++i) {
    const double x = info.freqs[i] / info.peak;
    const double level = 20.0 * std::log10(x * std::exp(0.5 * (1.0 - x * x)));
    if (level < -20.0) continue;
    ++used;
    const double p0 = m0[2 * i], p1 = m1[2 * i], p2 = m2[2 * i];
    if (!(p0 > 0.0)) return fail("box 0 has no outward power at " + std::to_string(info.freqs[i]) + " Hz");
    worst = std::max(worst, std::fabs(p1 / p0 - 1.0));
    beside = std::max(beside, std::fabs(p2 / p0));
  }
  const double e0 = timeEnergy(dir, 0, info.boxes[0]), e1 = timeEnergy(dir, 1, info.boxes[1]);
  const double e2 = timeEnergy(dir, 2, info.boxes[2]);
  std::printf("poynting_check: %d frequencies in the band: largest deviation of box 1 %.3g, box 2 %.3g of box 0; "
              "time-domain energies %.6g %.6g %.6g (deviation %.3g, beside %.3g)\n",
              used, worst, beside, e0, e1, e2, std::fabs(e1 / e0 - 1.0), std::fabs(e2 / e0));
  if (used < 3) return fail("fewer than 3 frequencies within 20 dB");
  if (!(worst < 0.01) || !(beside < 0.01)) return fail("the frequency-domain flux does not balance");
  if (!(e0 > 0.0) || !(std::fabs(e1 / e0 - 1.0) < 0.01) || !(std::fabs(e2 / e0) < 0.01))
    return fail("the time-domain energy does not balance");
  std::printf("poynting_check: divergence holds\n");
  return 0;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int same(const std::string& a, const std::string& b) {
  int files = 0;
  double worst = 0.0;
  for (const char* folder : {"/Output/PoyntingVector_Freq/", "/Output/PoyntingVector_Time/"}) {
    const std::vector<std::string> na = listDir(a + folder), nb = listDir(b + folder);
    if (na != nb) return fail(std::string("the files of ") + folder + " differ between the runs");
    for (const std::string& n : na) {
      ++files;
      const std::vector<char> x = readAll(a + folder + n), y = readAll(b + folder + n);
      if (n.find("_Aper_") != std::string::npos) {
        if (x != y) return fail(n + " differs");
        continue;
      }
      const std::vector<float> u = big(x), v = big(y);
      if (u.size() != v.size() || u.empty()) return fail(n + " has another size");
      double top = 0.0;
      for (float t : u) top = std::max(top, double(std::fabs(t)));
      for (std::size_t i = 0; i < u.size(); ++i) {
        const double d = std::fabs(double(u[i]) - v[i]) / top;
        worst = std::max(worst, d);
        if (!(d <= 1e-6)) return fail(n + ": total " + std::to_string(i) + " differs by " + std::to_string(d));
      }
    }
  }
  if (files == 0) return fail("no Poynting result files");
  std::printf("poynting_check: %d files agree (totals within %.3g)\n", files, worst);
  return 0;
}

int layout(const std::string& dir, int k, int F, int NA, int NB) {
  const std::string folder = dir + "/Output/PoyntingVector_Freq/";
  const std::string aper = folder + "PoyntingOut_Freq_Aper_xmin" + std::to_string(k) + ".dat";
  const std::vector<char> bytes = readAll(aper);
  const std::size_t want = std::size_t(4 * (NA + NB) + 8 * F * NA * NB);
  if (bytes.size() != want)
    return fail("the aperture file holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(want));
  for (int f = 1; f < 6; ++f)
    if (exists(folder + "PoyntingOut_Freq_Aper_" + kFaces[f] + std::to_string(k) + ".dat"))
      return fail(std::string("the unrequested face file ") + kFaces[f] + " exists");
  const std::vector<float> v = little(bytes), total = mainFile(dir, k);
  if (total.size() != std::size_t(2 * F)) return fail("the main file does not hold 2 F floats");
  const Info info = readInfo(dir);
  if (int(info.boxes.size()) <= k) return fail("case.info lacks the box");
  const Box& box = info.boxes[std::size_t(k)];
  for (int i = 0; i < NA; ++i)
    if (std::fabs(v[std::size_t(i)] - (box.b[2] + i + 0.5f)) > 1e-4f) return fail("a y centre of the header is wrong");
  for (int j = 0; j < NB; ++j)
    if (std::fabs(v[std::size_t(NA + j)] - (box.b[4] + j + 0.5f)) > 1e-4f) return fail("a z centre of the header is wrong");
  const std::vector<double> wa = widths(v.data(), NA), wb = widths(v.data() + NA, NB);
  const std::size_t plane = std::size_t(NA) * std::size_t(NB);
  for (int f = 0; f < F; ++f)
    for (int part = 0; part < 2; ++part) {
      double sum = 0.0, scale = 0.0;
      const std::size_t at = std::size_t(NA + NB) + std::size_t(2 * f + part) * plane;
      for (int i = 0; i < NA; ++i)
        for (int j = 0; j < NB; ++j) {
          const double x = v[at + std::size_t(i * NB + j)] * wa[std::size_t(i)] * wb[std::size_t(j)] * 1e-6;
          sum += x;
          scale += std::fabs(x);
        }
      const double t = total[std::size_t(2 * f + part)];
      if (!(std::fabs(sum - t) <= 1e-5 * std::max(scale, 1e-30)))
        return fail("plane " + std::to_string(2 * f + part) + " sums to " + std::to_string(sum) + ", the total is " +
                    std::to_string(t));
    }
  std::printf("poynting_check: layout of box %d holds (%zu aperture bytes, %zu main bytes)\n", k, bytes.size(),
              total.size() * 4);
  return 0;
}

// Attribute value of name in an element's text.
std::string attr(const std::string& e, const std::string& name) {
  const std::size_t at = e.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return e.substr(from, e.find('"', from) - from);
}

std::string g(double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%g", v);
  return t;
}

int index(const std::string& dir) {
  const std::vector<char> raw = readAll(dir + "/Output_Index.oix");
  const std::string text(raw.begin(), raw.end());
  int sections = 0, faces = 0;
  for (std::size_t at = text.find("<PoyntingVectors "); at != std::string::npos;
       at = text.find("<PoyntingVectors ", at + 1)) {
    ++sections;
    const std::size_t end = text.find("</PoyntingVectors>", at);
    const std::string head = text.substr(at, text.find('>', at) - at);
    const bool freq = attr(head, "domain") == "1";
    const std::string folder = dir + "/" + attr(head, "directory") + "/";
    std::size_t F = 0;
    for (std::size_t e = text.find('<', at + 1); e < end; e = text.find('<', e + 1)) {
      const std::string el = text.substr(e, text.find('>', e) - e);
      if (el.rfind("<Power ", 0) == 0) {
        const std::vector<char> p = readAll(folder + attr(el, "fileName"));
        if (p.empty() || p.size() % 8) return fail("power file " + attr(el, "fileName") + " has " + std::to_string(p.size()) + " bytes");
        F = p.size() / 8;
        continue;
      }
      if (el.size() < 5 || el[1] == '/' || el.find(" hNum=") == std::string::npos) continue;
      ++faces;
      const long h = std::stol(attr(el, "hNum")), v = std::stol(attr(el, "vNum"));
      const std::string name = attr(el, "fileName");
      const std::vector<float> data = little(readAll(folder + name));
      const std::size_t head = std::size_t(h + v), rec = std::size_t(h * v);
      if (data.size() < head) return fail(name + " is shorter than its header");
      const std::size_t body = data.size() - head;
      if (freq) {
        if (body != 2 * F * rec) return fail(name + " does not hold 2 F planes of hNum x vNum");
        continue;
      }
      if (rec && body % rec) return fail(name + " is not a whole number of records");
      float hi = 0.0f, lo = 0.0f;
      for (std::size_t i = head; i < data.size(); ++i) {
        hi = std::max(hi, data[i]);
        lo = std::min(lo, data[i]);
      }
      if (attr(el, "max") != g(hi) || attr(el, "min") != g(lo))
        return fail(name + ": the index says max " + attr(el, "max") + ", min " + attr(el, "min") + "; the file " +
                    g(hi) + ", " + g(lo));
    }
  }
  if (sections == 0 || faces == 0) return fail("no PoyntingVectors section with faces in the index");
  std::printf("poynting_check: index holds (%d sections, %d faces)\n", sections, faces);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "divergence" && argc == 3) return divergence(argv[2]);
  if (mode == "same" && argc == 4) return same(argv[2], argv[3]);
  if (mode == "layout" && argc == 7)
    return layout(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (mode == "index" && argc == 3) return index(argv[2]);
  std::fprintf(stderr, "usage: poynting_check divergence DIR | same DIR1 DIR2 | layout DIR K F NA NB | index DIR\n");
  return 2;
}
