// rod_case: writes a dipole for the current-on-surface tests.
//
//   rod_case <file.pcf> <mesh.txt> [--steps N] [--groups] [--cuts] [--split AXIS P1,P2,...]
//
// An open box of 24 x 24 x 33 cells of 1 mm with an 8-layer convolutional
// PML outside it; a perfectly conducting rod of 2 x 2 cells (nodes 11 .. 13
// in x and y) from z = 6 to z = 27 with a one-cell gap from z = 16 to 17,
// fed on its axis edge (12, 12, 16)-(12, 12, 17) by a voltage source
// "feed" (the derivative of a Gaussian).  One current-on-surface output
// "rod" holds points on the four sides of the rod with outward normals, at
// the frequencies 5, 7 and 9 GHz, and two triangles for every square of
// four neighbouring points.  Two more outputs follow it: "bare" with
// no points and no triangles, and "silent" with the points of "rod" but no
// frequency; then "seam" (see below).  Two current probes, "low" and "high", take the loop of nodes
// (11, 11) - (14, 11) - (14, 14) - (11, 14) in the node planes z = 10 and
// z = 13: the H half a cell off the rod's sides that the points sample,
// half a cell below and above those planes.
//
// The case is symmetric under the mirrors x -> 24 - x, y -> 24 - y,
// z -> 33 - z and the swap of x and y; so are the points: on each side three
// columns at 0.2, 1 and 1.8 mm along the side (their tangential H along the
// side lies on the nodes 11, 12 and 13: the H of a loop half a cell off the
// rod) and rows at k + 0.3 mm in the lower half and their mirror images
// k + 0.7 in the upper half (no point lies midway between two grid
// coordinates, where the sample search would break the tie to one side,
// but for the middle column's H along the rod, which a dipole hardly has).
//
// With --groups a second source "side" on the gap's corner edge
// (11, 11, 16)-(11, 11, 17) makes an excitation group of its own (the
// feed is group 0, the side group 1), written after the current-on-surface
// records: the solver runs the case twice.
//
// With --cuts a last output "cuts" holds points on the rod's surface at
// every node height from z = 6 to 27 (the gap's faces included), where the
// planes that divide the grid between workers cross it: on each side the
// columns at 0.2, 1 and 1.8 mm and the two corners (normals along the
// diagonal); its triangles are not checked.
//
// With --split the case divides the grid between workers along AXIS (x, y
// or z) at the node planes P1 < P2 < ... (one box more than planes).
//
// mesh.txt lists what the record holds, one item per line: "N T", then the
// N points "x y z nx ny nz" and the T triangles "a b c d"; the checkers
// read it back against the result files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;
constexpr double kPi = 3.14159265358979323846;
constexpr int kNx = 24, kNy = 24, kNz = 33;
constexpr int kRodLo = 11, kRodHi = 13, kBottom = 6, kGap = 16, kTop = 27;

Case_Writer::EMaterialEntry Change(int n, bool pec) {
  Case_Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.position = 0.0f;
  e.isPec = pec ? 1 : 0;
  e.eps = 1.0f;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rod_case <file.pcf> <mesh.txt> [--steps N]\n");
    return 2;
  }
  int steps = 1500;
  bool groups = false, cuts = false;
  int splitAxis = -1;
  std::vector<int> splits;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      steps = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--groups") == 0) {
      groups = true;
    } else if (std::strcmp(argv[i], "--cuts") == 0) {
      cuts = true;
    } else if (std::strcmp(argv[i], "--split") == 0 && i + 2 < argc && std::strlen(argv[i + 1]) == 1 &&
               std::strchr("xyz", argv[i + 1][0])) {
      splitAxis = int(argv[++i][0] - 'x');
      for (char* p = argv[++i]; *p;) {
        char* end = nullptr;
        splits.push_back(int(std::strtol(p, &end, 10)));
        if (end == p || (*end && *end != ',')) {
          std::fprintf(stderr, "rod_case: --split takes node planes as P1,P2,...\n");
          return 2;
        }
        p = *end ? end + 1 : end;
      }
    } else {
      std::fprintf(stderr, "rod_case: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (steps < 1) {
    std::fprintf(stderr, "rod_case: the step count must be positive\n");
    return 2;
  }
  const double c0 = 1.0 / std::sqrt(kEps0 * kMu0), d = 1e-3;
  const float dt = float(0.99 * d / (c0 * std::sqrt(3.0)));
  // The pulse: peak of its spectrum near 7 GHz.
  const int width = int(std::lround(1.0 / (2.0 * kPi * 7e9 * double(dt))));
  const int centre = 5 * width;
  std::vector<float> pulse(std::size_t(2 * centre + 1));
  for (int n = 0; n <= 2 * centre; ++n) {
    const double u = double(n - centre) / width;
    pulse[std::size_t(n)] = float(u * std::exp(0.5 - 0.5 * u * u));
  }
  const double fPeak = 1.0 / (2.0 * kPi * width * double(dt));

  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.unit = 0.001f;
  for (int a = 0; a < 3; ++a) spec.widths[std::size_t(a)].assign(std::size_t(spec.cells[std::size_t(a)]), 1.0f);
  spec.faceKinds = {4, 4, 4, 4, 4, 4};
  spec.pmlVariant = 1;
  spec.pmlLayers = 8;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = dt;
  spec.freqLow = float(0.25 * fPeak);
  spec.freqHigh = float(3.0 * fPeak);
  spec.waveform = pulse;
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  if (splitAxis >= 0) {
    const int n = spec.cells[std::size_t(splitAxis)];
    int from = 0;
    splits.push_back(n);
    for (int to : splits) {
      if (to <= from || to > n) {
        std::fprintf(stderr, "rod_case: the planes of --split must rise inside the grid\n");
        return 2;
      }
      std::array<int, 6> box{0, spec.cells[0], 0, spec.cells[1], 0, spec.cells[2]};
      box[std::size_t(2 * splitAxis)] = from;
      box[std::size_t(2 * splitAxis + 1)] = to;
      spec.boxes.push_back(box);
      from = to;
    }
  }

  Case_Writer records;
  // The rod's edges, both halves: x and y edges on every node plane of a
  // half, z edges between them.
  std::vector<Case_Writer::EMaterialLine> lines;
  const int halves[2][2] = {{kBottom, kGap}, {kGap + 1, kTop}};
  for (const auto& h : halves)
    for (int k = h[0]; k <= h[1]; ++k)
      for (int t = kRodLo; t <= kRodHi; ++t) {
        lines.push_back({0, t, k, {Change(kRodLo, true), Change(kRodHi, false)}});  // x line (j, k)
        lines.push_back({1, k, t, {Change(kRodLo, true), Change(kRodHi, false)}});  // y line (k, i)
      }
  for (int i = kRodLo; i <= kRodHi; ++i)
    for (int j = kRodLo; j <= kRodHi; ++j)
      lines.push_back({2, i, j,
                       {Change(kBottom, true), Change(kGap, false), Change(kGap + 1, true), Change(kTop, false)}});
  records.eMaterials(lines);
  Case_Writer::VoltageSource v;
  v.name = "feed";
  v.nodes = {12, 12, kGap, 12, 12, kGap + 1};
  v.voltage = 1.0f;
  if (groups) {
    records.portScan(2);
    v.group = 0;
  }
  records.voltageSource(v);
  const std::vector<std::array<int, 2>> loop{{11, 11}, {14, 11}, {14, 14}, {11, 14}};
  records.outputCurrent("low", 5, 10, loop);
  records.outputCurrent("high", 5, 13, loop);

  // Points of the four sides: side s has its outward normal along axis a
  // with sign g, and runs along the other transverse axis b.
  Case_Writer::SurfaceMesh mesh;
  mesh.name = "rod";
  mesh.freqs = {5e9f, 7e9f, 9e9f};
  std::vector<float> rows;
  for (int k = kBottom; k < kGap; ++k) rows.push_back(float(k) + 0.3f);
  for (int k = kTop - 1; k > kGap; --k) rows.push_back(float(k) + 0.7f);  // mirror images, same order
  const float along[3] = {float(kRodLo) + 0.2f, float(kRodLo) + 1.0f, float(kRodLo) + 1.8f};
  const int sides[4][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}};
  for (const auto& side : sides) {
    const int a = side[0], g = side[1];
    const std::size_t first = mesh.points.size();
    for (float z : rows)
      for (float u : along) {
        std::array<float, 3> p{}, n{};
        p[std::size_t(a)] = float(g < 0 ? kRodLo : kRodHi);
        p[std::size_t(1 - a)] = u;
        p[2] = z;
        n[std::size_t(a)] = float(g);
        mesh.points.push_back(p);
        mesh.normals.push_back(n);
      }
    // Two triangles per pair of neighbouring rows of the lower half, and of
    // the upper half.
    const int perHalf = kGap - kBottom;
    for (int half = 0; half < 2; ++half)
      for (int r = 0; r + 1 < perHalf; ++r) {
        for (int32_t col = 0; col < 2; ++col) {
          const int32_t p0 = int32_t(first) + 3 * (half * perHalf + r) + col, p1 = p0 + 1, p2 = p0 + 3, p3 = p0 + 4;
          for (int32_t x : {0, p0, p1, p2, 0, p1, p3, p2}) mesh.triangles.push_back(x);
        }
      }
  }
  records.currentOnSurface(mesh);
  Case_Writer::SurfaceMesh bare;
  bare.name = "bare";
  bare.freqs = {6e9f};
  records.currentOnSurface(bare);
  Case_Writer::SurfaceMesh silent = mesh;
  silent.name = "silent";
  silent.freqs.clear();
  records.currentOnSurface(silent);
  // "seam": points in the free space beside the rod on the node plane z = 16
  // and four of them also on x = 12, the faces the automatic split of 2 and
  // 4 workers shares between subdomains; normals along +z.
  Case_Writer::SurfaceMesh seam;
  seam.name = "seam";
  seam.freqs = {7e9f};
  seam.points = {{12.0f, 8.3f, 16.0f}, {12.0f, 15.7f, 16.0f}, {8.3f, 12.0f, 16.0f},
                 {15.7f, 12.0f, 16.0f}, {12.0f, 7.3f, 16.0f}, {8.3f, 8.3f, 16.0f}};
  seam.normals.assign(seam.points.size(), {0.0f, 0.0f, 1.0f});
  seam.triangles = {0, 0, 2, 5, 0, 1, 3, 4};
  records.currentOnSurface(seam);
  if (cuts) {
    Case_Writer::SurfaceMesh c;
    c.name = "cuts";
    c.freqs = {5e9f, 7e9f, 9e9f};
    const float r = 0.70710678f;
    for (int k = kBottom; k <= kTop; ++k) {
      for (const auto& side : sides) {
        const int a = side[0], g = side[1];
        for (float u : {0.0f, 0.2f, 1.0f, 1.8f}) {
          std::array<float, 3> p{}, n{};
          p[std::size_t(a)] = float(g < 0 ? kRodLo : kRodHi);
          p[std::size_t(1 - a)] = float(kRodLo) + u;
          p[2] = float(k);
          n[std::size_t(a)] = float(g);
          if (u == 0.0f) n[std::size_t(1 - a)] = -r, n[std::size_t(a)] = float(g) * r;
          c.points.push_back(p);
          c.normals.push_back(n);
        }
      }
    }
    for (int32_t t = 0; t + 2 < int32_t(c.points.size()); t += 3)
      for (int32_t x : {0, t, t + 1, t + 2}) c.triangles.push_back(x);
    records.currentOnSurface(c);
  }
  if (groups) {
    // After the surface records: its group is not known when they are read.
    v.name = "side";
    v.nodes = {11, 11, kGap, 11, 11, kGap + 1};
    v.group = 1;
    records.voltageSource(v);
  }
  spec.beforeEnd = records.bytes();
  if (!Case_WriteSpec(spec).save(argv[1])) {
    std::fprintf(stderr, "rod_case: cannot write %s\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "rod_case: cannot write %s\n", argv[2]);
    return 1;
  }
  const std::size_t N = mesh.points.size(), T = mesh.triangles.size() / 4;
  std::fprintf(out, "%zu %zu\n", N, T);
  for (std::size_t p = 0; p < N; ++p)
    std::fprintf(out, "%.9g %.9g %.9g %.9g %.9g %.9g\n", double(mesh.points[p][0]), double(mesh.points[p][1]),
                 double(mesh.points[p][2]), double(mesh.normals[p][0]), double(mesh.normals[p][1]),
                 double(mesh.normals[p][2]));
  for (std::size_t t = 0; t < T; ++t)
    std::fprintf(out, "%d %d %d %d\n", mesh.triangles[4 * t], mesh.triangles[4 * t + 1], mesh.triangles[4 * t + 2],
                 mesh.triangles[4 * t + 3]);
  std::fprintf(out, "steps %d\nfrequencies 5e9 7e9 9e9\n", steps);
  return std::fclose(out) == 0 ? 0 : 1;
}
