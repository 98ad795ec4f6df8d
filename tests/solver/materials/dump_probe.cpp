// The material dump files of the workers, read back by an independent
// reader of their layout (six groups: vertex count, vertices, index count,
// polygon list; big-endian).
//
//   dump_probe <scenario>
//     brick     two workers; a 7 x 8 x 6-cell brick of eps 4 and sigma 0.5
//               inside the first worker's box, faces on node planes: 112 z,
//               84 y and 96 x quadrilaterals of four edges (19904 bytes),
//               every vertex on the brick's surface in the case's length
//               unit; the other worker, and the "m" and "u" dumps of this
//               case without magnetic materials, write the six empty groups
//               (48 bytes); an eps stored as the float 1.01 is not above
//               the threshold, 1.0101 is; the conductivity dump's file
//               names with and without configurations
//     three     one worker; a face with exactly three edges above lands in
//               the groups of three-edge faces
//     negative  one worker; a negative permittivity stops the job with the
//               ERROR line
//
// The case goes through process 0's reader and the workers' receivers.
#include <QCoreApplication>
#include <QDir>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "materials/Material_Dump.h"

namespace {

using Writer = Case_Writer;
constexpr int kNx = 20, kNy = 12, kNz = 10;
const float kOrigin[3] = {10.0f, -5.0f, 2.0f};  // case units (mm)
const int kBrickLo[3] = {2, 2, 2}, kBrickHi[3] = {9, 10, 8};

// ---- the independent reader -------------------------------------------------

struct DumpFile {
  long bytes = -1;
  bool wellFormed = false;
  std::string fault;
  std::array<std::vector<std::array<float, 3>>, 6> vertices;
};

DumpFile ReadDump(const std::string& path) {
  DumpFile d;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    d.fault = "cannot open " + path;
    return d;
  }
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  d.bytes = long(b.size());
  std::size_t at = 0;
  auto u32 = [&](uint32_t& v) {
    if (at + 4 > b.size()) return false;
    v = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    at += 4;
    return true;
  };
  for (int g = 0; g < 6; ++g) {
    uint32_t V = 0, N = 0;
    if (!u32(V)) {
      d.fault = "short before the vertex count of group " + std::to_string(g + 1);
      return d;
    }
    for (uint32_t v = 0; v < V; ++v) {
      std::array<float, 3> p{};
      for (float& x : p) {
        uint32_t u;
        if (!u32(u)) {
          d.fault = "short inside the vertices";
          return d;
        }
        std::memcpy(&x, &u, 4);
      }
      d.vertices[std::size_t(g)].push_back(p);
    }
    if (!u32(N)) {
      d.fault = "short before the index count";
      return d;
    }
    if (V % 4 != 0 || N != 5 * (V / 4)) {
      d.fault = "group " + std::to_string(g + 1) + ": " + std::to_string(V) + " vertices, " + std::to_string(N) +
                " indices";
      return d;
    }
    for (uint32_t q = 0; q < V / 4; ++q)
      for (uint32_t n = 0; n < 5; ++n) {
        uint32_t v;
        if (!u32(v)) {
          d.fault = "short inside the indices";
          return d;
        }
        const uint32_t want = n == 0 ? 4 : 4 * q + (n - 1);
        if (v != want) {
          d.fault = "index " + std::to_string(v) + " where " + std::to_string(want) + " belongs";
          return d;
        }
      }
  }
  if (at != b.size()) {
    d.fault = std::to_string(b.size() - at) + " bytes after the six groups";
    return d;
  }
  d.wellFormed = true;
  return d;
}

int failures = 0;
void Fail(const std::string& what) {
  std::printf("worker %d: %s\n", Mpi_WorkerIndex, what.c_str());
  ++failures;
}

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f; }

// Every vertex on the brick's surface; each quadrilateral in the plane of
// its group's orientation.
void CheckBrickFile(const DumpFile& d, const char* what) {
  if (!d.wellFormed) return Fail(std::string(what) + ": " + d.fault);
  const std::size_t want[6] = {112, 84, 96, 0, 0, 0};
  for (int g = 0; g < 6; ++g)
    if (d.vertices[std::size_t(g)].size() != 4 * want[g])
      Fail(std::string(what) + ": group " + std::to_string(g + 1) + " holds " +
           std::to_string(d.vertices[std::size_t(g)].size() / 4) + " quadrilaterals, not " + std::to_string(want[g]));
  if (d.bytes != 19904) Fail(std::string(what) + ": " + std::to_string(d.bytes) + " bytes, not 19904");
  const int normalOf[3] = {2, 1, 0};
  for (int g = 0; g < 3; ++g) {
    const auto& v = d.vertices[std::size_t(g)];
    for (std::size_t q = 0; q + 3 < v.size(); q += 4) {
      const int normal = normalOf[g];
      for (std::size_t n = 0; n < 4; ++n) {
        const auto& p = v[q + n];
        bool onFace = false;
        for (int a = 0; a < 3; ++a) {
          const float lo = kOrigin[a] + float(kBrickLo[a]), hi = kOrigin[a] + float(kBrickHi[a]);
          if (p[std::size_t(a)] < lo - 1e-4f || p[std::size_t(a)] > hi + 1e-4f) {
            Fail(std::string(what) + ": a vertex outside the brick");
            return;
          }
          if (a == normal) onFace = Near(p[std::size_t(a)], lo) || Near(p[std::size_t(a)], hi);
        }
        if (!onFace || !Near(p[std::size_t(normal)], v[q][std::size_t(normal)])) {
          Fail(std::string(what) + ": a quadrilateral off the brick's face");
          return;
        }
      }
    }
  }
}

void ExpectEmpty(const std::string& path, const char* what) {
  const DumpFile d = ReadDump(path);
  if (!d.wellFormed) return Fail(std::string(what) + ": " + d.fault);
  if (d.bytes != 48) Fail(std::string(what) + ": " + std::to_string(d.bytes) + " bytes, not 48");
}

// ---- cases -------------------------------------------------------------------

Writer::EMaterialEntry Change(int n, float eps, float sigma) {
  Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.eps = eps;
  e.sigma = sigma;
  return e;
}

std::vector<uint8_t> BrickRecords() {
  std::vector<Writer::EMaterialLine> lines;
  const int* lo = kBrickLo;
  const int* hi = kBrickHi;
  for (int j = lo[1]; j <= hi[1]; ++j)
    for (int k = lo[2]; k <= hi[2]; ++k) lines.push_back({0, j, k, {Change(lo[0], 4, 0.5f), Change(hi[0], 1, 0)}});
  for (int k = lo[2]; k <= hi[2]; ++k)
    for (int i = lo[0]; i <= hi[0]; ++i) lines.push_back({1, k, i, {Change(lo[1], 4, 0.5f), Change(hi[1], 1, 0)}});
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j) lines.push_back({2, i, j, {Change(lo[2], 4, 0.5f), Change(hi[2], 1, 0)}});
  Writer w;
  w.eMaterials(lines);
  return w.bytes();
}

// Three edges of the z face at (3, 3, 3): x edges (3, 3, 3) and (3, 4, 3),
// y edge (4, 3, 3).
std::vector<uint8_t> ThreeRecords() {
  Writer w;
  w.eMaterials({{0, 3, 3, {Change(3, 4, 0), Change(4, 1, 0)}},
                {0, 4, 3, {Change(3, 4, 0), Change(4, 1, 0)}},
                {1, 3, 4, {Change(3, 4, 0), Change(4, 1, 0)}}});
  return w.bytes();
}

E_Material_Record* BrickRecord() {
  int i, j, k;
  Grid_GlobalToLocal(4, 4, 4, i, j, k);
  return Material_CellMap[i][j][k];
}

void RunBrick() {
  if (Mpi_WorkerIndex == 1) {
    Material_Dump_Eps();
    ExpectEmpty(Material_Dump_EpsFile(), "the worker without material");
  } else {
    Material_Dump_Eps();
    CheckBrickFile(ReadDump(Material_Dump_EpsFile()), "eps dump");
    Material_Dump_Mu();
    ExpectEmpty(Material_Dump_MuFile(), "mu dump without magnetic materials");
    Material_Dump_MuSigma();
    ExpectEmpty(Material_Dump_MuSigmaFile(), "magnetic conductivity dump without magnetic materials");
    // Thresholds in double precision: the float 1.01 is not above 1.01.
    // Every brick component (eps 4, in several shared records) takes the
    // value under test.
    auto setBrickEps = [](float from, float to) {
      for (E_Material_Record* r = E_Material_List.head; r; r = r->next)
        for (float& e : r->eps_r)
          if (e == from) e = to;
    };
    setBrickEps(4.0f, 1.01f);
    Material_Dump_Eps();
    ExpectEmpty(Material_Dump_EpsFile(), "eps of the float 1.01");
    setBrickEps(1.01f, 1.0101f);
    Material_Dump_Eps();
    CheckBrickFile(ReadDump(Material_Dump_EpsFile()), "eps of 1.0101");
    setBrickEps(1.0101f, 4.0f);
  }
  // The conductivity dump: its folder and names, on both workers.
  Case_SweepFlag = 0;
  const std::string plain = Material_Dump_SigmaFile(2);
  const std::string base = std::string(Run_WorkDir) + "/Sigma/";
  if (plain != base + "sigma_disp" + std::to_string(Mpi_WorkerIndex) + ".sig")
    Fail("conductivity dump without configurations named " + plain);
  Case_SweepFlag = 1;
  const std::string swept = Material_Dump_SigmaFile(2);
  if (swept != base + "sigma_disp_2_" + std::to_string(Mpi_WorkerIndex) + ".sig")
    Fail("conductivity dump of configuration 2 named " + swept);
  Material_Dump_Sigma(2);
  Case_SweepFlag = 0;
  if (Mpi_WorkerIndex == 0)
    CheckBrickFile(ReadDump(swept), "sigma dump");
  else
    ExpectEmpty(swept, "sigma dump of the worker without material");
}

void RunThree() {
  Material_Dump_Eps();
  const DumpFile d = ReadDump(Material_Dump_EpsFile());
  if (!d.wellFormed) return Fail("three-edge dump: " + d.fault);
  const std::size_t want[6] = {0, 0, 0, 1, 0, 0};
  for (int g = 0; g < 6; ++g)
    if (d.vertices[std::size_t(g)].size() != 4 * want[g])
      Fail("three-edge dump: group " + std::to_string(g + 1) + " holds " +
           std::to_string(d.vertices[std::size_t(g)].size() / 4) + " quadrilaterals");
  if (d.vertices[3].size() == 4) {
    const float x = kOrigin[0] + 3, y = kOrigin[1] + 3, z = kOrigin[2] + 3;
    const std::array<std::array<float, 3>, 4> corners{{{x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z}}};
    for (std::size_t n = 0; n < 4; ++n)
      for (std::size_t a = 0; a < 3; ++a)
        if (!Near(d.vertices[3][n][a], corners[n][a])) {
          Fail("three-edge dump: corner " + std::to_string(n) + " at the wrong place");
          return;
        }
  }
}

void RunNegative() {
  E_Material_Record* r = BrickRecord();
  r->eps_r[1] = -2.0f;
  Material_Dump_Eps();
  Fail("the dump went on after a negative permittivity");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::string scenario = argc > 1 ? argv[1] : "brick";
  Options_ResetDefaults();
  // Scenarios run side by side: each has its own folder.
  const std::string folder = QDir::currentPath().toStdString() + "/dump_" + scenario;
  if (Mpi_Rank == 0) QDir().mkpath(QString::fromStdString(folder));
  std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", folder.c_str());
  Case_FilePath = folder + "/case.pcf";

  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.origin = {kOrigin[0], kOrigin[1], kOrigin[2]};
  const int workers = Mpi_ProcessCount - 1;
  if (workers == 2) spec.boxes = {{0, 12, 0, kNy, 0, kNz}, {12, kNx, 0, kNy, 0, kNz}};
  spec.beforeEnd = scenario == "three" ? ThreeRecords() : BrickRecords();
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
    Grid_BuildLocalToGlobalTables();
    if (scenario == "brick") RunBrick();
    if (scenario == "three") RunThree();
    if (scenario == "negative") RunNegative();
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "dump %s: every file as expected\n" : "dump %s: files differ\n", scenario.c_str());
  if (Mpi_Rank != 0) Material_FreeMem();
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
