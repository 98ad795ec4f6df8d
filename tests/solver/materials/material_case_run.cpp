// Reads a small case with material records through process 0's reader and
// the workers' receivers, then checks on every worker the material and the
// update coefficients of every edge against a table of the expected values.
//
//   material_case_run <scenario>
//     block     dielectric block, a partly filled line and a PEC plate
//     grid      a material-grid file over part of the grid
//     magnetic  a magnetic block
//     badname   a material-grid file named outside the working folder
//     badsize   a material-grid file of the wrong size
//     nomagnetic magnetic lines in a case without magnetic materials
//     dispersive dispersive models and an edge that follows one
//     badletter an unknown line letter in the electric material lines
//     badpoles  a negative pole count
//
// Process 0 writes the case (and the material-grid file) into the working
// folder first.  The exit status is 0 when every worker found every edge as
// expected.
#include <QCoreApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"

namespace {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;
constexpr int kNx = 6, kNy = 4, kNz = 4;
constexpr float kDt = 1e-12f;

struct Expect {
  float value = 1.0f;  // eps_r or mu_r
  float sigma = 0.0f;
  float density = 0.0f;
};

using Writer = Case_Writer;

// ---- scenario "block" ------------------------------------------------------

const float kPEC = 1.0e30f;

std::vector<uint8_t> BlockRecords() {
  Writer w;
  using E = Writer::EMaterialEntry;
  auto change = [](int n, float pos, float eps, float sigma, float density = 0.0f, int pec = 0) {
    E e;
    e.kind = 1;
    e.n = n;
    e.position = pos;
    e.eps = eps;
    e.sigma = sigma;
    e.density = density;
    e.isPec = pec;
    return e;
  };
  std::vector<Writer::EMaterialLine> lines;
  // x line through the block (j = 2, k = 2): edges 1, 2, 3.
  lines.push_back({0, 2, 2, {change(1, 0, 4, 0.01f, 2.0f), change(4, 0, 1, 0)}});
  // x line (j = 1, k = 1) with partly filled edges 1 and 3.
  lines.push_back({0, 1, 1, {change(1, 0.5f, 4, 0.01f), change(3, 0.25f, 1, 0)}});
  // y line (k = 2, i = 2): edges 1, 2.
  lines.push_back({1, 2, 2, {change(1, 0, 4, 0.01f, 2.0f), change(3, 0, 1, 0)}});
  // z line (i = 2, j = 2): edges 1, 2.
  lines.push_back({2, 2, 2, {change(1, 0, 4, 0.01f, 2.0f), change(3, 0, 1, 0)}});
  // A PEC plate in the plane z = 3 over x 1..5, y 1..3.
  for (int j = 1; j <= 3; ++j) lines.push_back({0, j, 3, {change(1, 0, 1, 0, 0, 1), change(5, 0, 1, 0)}});
  for (int i = 1; i <= 5; ++i) lines.push_back({1, 3, i, {change(1, 0, 1, 0, 0, 1), change(3, 0, 1, 0)}});
  // x line (j = 3, k = 1): material from edge 0, a PEC crossing inside edge
  // 1, vacuum from edge 4.  Where the line is split, the material carried
  // over is the last change before the boundary, never the crossing.
  E crossing;
  crossing.kind = 2;
  crossing.n = 1;
  crossing.position = 0.3f;
  lines.push_back({0, 3, 1, {change(0, 0, 3, 0), crossing, change(4, 0, 1, 0)}});
  // A line with no entries is dropped by process 0.
  lines.push_back({2, 0, 0, {}});
  w.dispersiveEMaterials({});
  w.eMaterials(lines);
  return w.bytes();
}

Expect BlockExpect(int c, int i, int j, int k) {
  Expect e;
  const Expect block{4.0f, 0.01f, 2000.0f};
  const Expect pec{1.0f, kPEC, 0.0f};
  if (c == 0) {
    if (j == 2 && k == 2 && i >= 1 && i <= 3) return block;
    if (j == 1 && k == 1) {
      // The permittivity of a part-filled edge is the series mean of its
      // pieces (half of 1, half of 4: 1.6; a quarter of 4: 1 / (0.25 / 4 +
      // 0.75) = 16 / 13); conductivity stays the length-weighted mean.
      if (i == 1) return {1.6f, 0.005f, 0.0f};
      if (i == 2) return {4.0f, 0.01f, 0.0f};
      if (i == 3) return {16.0f / 13.0f, 0.0025f, 0.0f};
    }
    if (k == 3 && j >= 1 && j <= 3 && i >= 1 && i <= 4) return pec;
    if (j == 3 && k == 1 && i <= 3) return {3.0f, 0.0f, 0.0f};
  } else if (c == 1) {
    if (k == 2 && i == 2 && j >= 1 && j <= 2) return block;
    if (k == 3 && i >= 1 && i <= 5 && j >= 1 && j <= 2) return pec;
  } else {
    if (i == 2 && j == 2 && k >= 1 && k <= 2) return block;
  }
  return e;
}

// ---- scenario "grid" -------------------------------------------------------

std::string kGridFile = "voxels.bin";  // named after the job in main

bool GridVoxel(int vx, int vy, int vz) { return vx >= 4 && vx < 6 && vy < 2 && vz < 2; }

std::vector<uint8_t> GridRecords(const std::string& name) {
  Writer w;
  Writer::MaterialGridItem item;
  item.file = name;
  item.dims = {kNx, kNy, kNz};
  item.value = 1;
  item.eps = {5.0f, 6.0f, 7.0f};
  item.sigma = {0.1f, 0.2f, 0.3f};
  item.density = {1.0f, 1.0f, 1.0f};
  Writer::MaterialGridItem unused = item;  // a second item of the same file
  unused.value = 2;
  unused.eps = {9.0f, 9.0f, 9.0f};
  w.materialGridFiles({item, unused});
  w.eMaterials({});
  return w.bytes();
}

bool WriteGridFile(int64_t size) {
  std::vector<char> data(std::size_t(kNx * kNy * kNz), 0);
  for (int z = 0; z < kNz; ++z)
    for (int y = 0; y < kNy; ++y)
      for (int x = 0; x < kNx; ++x)
        if (GridVoxel(x, y, z)) data[std::size_t(x + y * kNx + z * kNx * kNy)] = 1;
  data.resize(std::size_t(size), 0);
  std::ofstream f(kGridFile, std::ios::binary);
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}

Expect GridExpect(int c, int i, int j, int k) {
  // The midpoint of an edge lies halfway along its own axis, inside the
  // voxel the edge starts in; on the node planes across it an edge takes
  // the voxel above.
  const int v[3] = {i, j, k};
  (void)c;
  if (v[0] < kNx && v[1] < kNy && v[2] < kNz && GridVoxel(v[0], v[1], v[2])) {
    const float eps[3] = {5.0f, 6.0f, 7.0f}, sigma[3] = {0.1f, 0.2f, 0.3f};
    return {eps[c], sigma[c], 1000.0f};
  }
  return {};
}

// ---- scenario "magnetic" ---------------------------------------------------

std::vector<uint8_t> MagneticRecords() {
  Writer w;
  using M = Writer::MMaterialEntry;
  w.eMaterials({});
  w.mMaterials({{0, 1, 1, {M{2, 0.0f, 3.0f, 100.0f}, M{4, 0.0f, 1.0f, 0.0f}}},
                {2, 2, 2, {M{1, 0.0f, 2.0f, 0.0f}, M{2, 0.5f, 1.0f, 0.0f}}},
                // entries outside the line's cells are dropped
                {1, 3, 3, {M{-1, 0.0f, 8.0f, 0.0f}, M{kNy, 0.0f, 8.0f, 0.0f}}}});
  return w.bytes();
}

Expect MagneticExpect(int c, int i, int j, int k) {
  if (c == 0 && j == 1 && k == 1 && (i == 2 || i == 3)) return {3.0f, 100.0f, 0.0f};
  if (c == 2 && i == 2 && j == 2) {
    if (k == 1) return {2.0f, 0.0f, 0.0f};
    if (k == 2) return {1.5f, 0.0f, 0.0f};
  }
  return {};
}

// ---- scenario "dispersive" -------------------------------------------------

// Pole p of axis a of material m: six distinct values, the recursion
// factor inside the unit disc (the reader refuses an unstable pole);
// material 1 has negative imaginary parts (a complex pole all the same).
std::array<float, 6> Pole(int m, int a, int p) {
  const float base = 100.0f * m + 10.0f * a + p;
  const float im = m == 1 ? -0.5f : 0.0f;
  return {base + 1.0f, im, base + 0.25f, im, (base + 0.5f) / 1000.0f, im};
}

std::vector<uint8_t> DispersiveRecords() {
  Writer w;
  const int poles[2][3] = {{2, 0, 1}, {1, 1, 1}};
  std::vector<Writer::DispersivePoles> materials(2);
  for (int m = 0; m < 2; ++m)
    for (int a = 0; a < 3; ++a)
      for (int p = 0; p < poles[m][a]; ++p) materials[std::size_t(m)][std::size_t(a)].push_back(Pole(m, a, p));
  w.dispersiveEMaterials(materials);
  Writer::EMaterialEntry e;
  e.n = 1;
  e.eps = 4.0f;
  e.dispersiveIndex = 1;
  e.weight = 0.5f;
  Writer::EMaterialEntry back;
  back.n = 3;
  w.eMaterials({{0, 2, 2, {e, back}}});
  return w.bytes();
}

int CheckDispersive() {
  int failures = 0;
  auto fail = [&](const char* what) {
    std::printf("worker %d: %s\n", Mpi_WorkerIndex, what);
    ++failures;
  };
  const int poles[2][3] = {{2, 0, 1}, {1, 1, 1}};
  int count = 0;
  for (Dispersive_Model* m = DM_ModelList; m; m = m->next, ++count) {
    if (count > 1) break;
    for (int a = 0; a < 3; ++a) {
      if (m->poleCount[a] != poles[count][a]) fail("pole count");
      for (int p = 0; p < m->poleCount[a]; ++p) {
        const std::array<float, 6> v = Pole(count, a, p);
        if (m->newRe[a][p] != v[0] - v[2] || m->newIm[a][p] != v[1] - v[3] || m->oldRe[a][p] != v[2] ||
            m->oldIm[a][p] != v[3] || m->factorRe[a][p] != v[4] || m->factorIm[a][p] != v[5])
          fail("pole coefficients");
      }
    }
  }
  if (count != 2) fail("model count");
  if (Case_DispersiveE != 1) fail("dispersive flag");
  if (DM_RealPolesOnly != 0) fail("negative imaginary parts taken for real poles");
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int gi = row.x0; gi < row.x1; ++gi) {
    int li, lj, lk;
    Grid_GlobalToLocal(gi, 2, 2, li, lj, lk);
    const E_Material_Record* r = Material_CellMap[li][lj][lk];
    const bool inside = gi == 1 || gi == 2;
    if (r->dispersiveModel != (inside ? MaterialList_At(1) : nullptr)) fail("dispersive model of an edge");
    if (std::fabs(r->dispersiveWeight[0] - (inside ? 0.5f : 0.0f)) > 1e-6f) fail("dispersive weight");
    if (std::fabs(r->eps_r[0] - (inside ? 4.0f : 1.0f)) > 1e-6f) fail("permittivity");
  }
  std::printf("worker %d: dispersive models checked, %d wrong\n", Mpi_WorkerIndex, failures);
  return failures;
}

// ---- checks ----------------------------------------------------------------

bool Near(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(1.0, std::fabs(b)); }

int CheckElectric(Expect (*expect)(int, int, int, int)) {
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int lo[3] = {row.x0, row.y0, row.z0}, hi[3] = {row.x1, row.y1, row.z1};
  const double h = Case_TimeStepUpdate * 0.5;
  int failures = 0, checked = 0;
  for (int gi = lo[0]; gi <= hi[0]; ++gi)
    for (int gj = lo[1]; gj <= hi[1]; ++gj)
      for (int gk = lo[2]; gk <= hi[2]; ++gk) {
        int li, lj, lk;
        Grid_GlobalToLocal(gi, gj, gk, li, lj, lk);
        const E_Material_Record* r = Material_CellMap[li][lj][lk];
        const int g[3] = {gi, gj, gk};
        for (int c = 0; c < 3; ++c) {
          // Along its own axis an edge starts below the upper plane.
          if (g[c] >= hi[c]) continue;
          const Expect e = expect(c, gi, gj, gk);
          const double D = double(e.value) * kEps0, S = double(e.sigma) * h;
          ++checked;
          const bool ok = r && r->valid == 7 && Near(r->eps_r[c], e.value, 1e-5) &&
                          Near(r->sigma[c], e.sigma, 1e-5) && Near(r->density[c], e.density, 1e-5) &&
                          Near(r->cb[c], 1.0 / (D + S), 1e-5) && Near(r->ca[c], (D - S) / (D + S), 1e-5);
          if (!ok && failures++ < 20)
            std::printf("worker %d: E%c at (%d, %d, %d): eps %g sigma %g density %g ca %g cb %g, "
                        "expected eps %g sigma %g density %g\n",
                        Mpi_WorkerIndex, "xyz"[c], gi, gj, gk, r ? r->eps_r[c] : -1.0,
                        r ? r->sigma[c] : -1.0, r ? r->density[c] : -1.0, r ? r->ca[c] : 0.0,
                        r ? r->cb[c] : 0.0, e.value, e.sigma, e.density);
        }
      }
  std::printf("worker %d: %d E edges checked, %d wrong\n", Mpi_WorkerIndex, checked, failures);
  return failures;
}

int CheckMagnetic(Expect (*expect)(int, int, int, int)) {
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const double h = Case_TimeStepUpdate * 0.5;
  int failures = 0, checked = 0;
  for (int gi = row.x0; gi < row.x1; ++gi)
    for (int gj = row.y0; gj < row.y1; ++gj)
      for (int gk = row.z0; gk < row.z1; ++gk) {
        int li, lj, lk;
        Grid_GlobalToLocal(gi, gj, gk, li, lj, lk);
        const M_Material_Record* r = Material_CellMapH[li][lj][lk];
        for (int c = 0; c < 3; ++c) {
          const Expect e = expect(c, gi, gj, gk);
          const double D = double(e.value) * kMu0, S = double(e.sigma) * h;
          ++checked;
          const bool ok = r && r->valid == 7 && Near(r->mu_r[c], e.value, 1e-5) &&
                          Near(r->sigma_m[c], e.sigma, 1e-5) && Near(r->db[c], 1.0 / (D + S), 1e-5) &&
                          Near(r->da[c], (D - S) / (D + S), 1e-5);
          if (!ok && failures++ < 20)
            std::printf("worker %d: H%c at (%d, %d, %d): mu %g sigma %g, expected %g %g\n",
                        Mpi_WorkerIndex, "xyz"[c], gi, gj, gk, r ? r->mu_r[c] : -1.0,
                        r ? r->sigma_m[c] : -1.0, e.value, e.sigma);
        }
      }
  std::printf("worker %d: %d H edges checked, %d wrong\n", Mpi_WorkerIndex, checked, failures);
  return failures;
}

// Every slot of the E map refers to a listed record with all components,
// and the use counts add up.
int CheckInvariants() {
  int failures = 0;
  std::vector<const E_Material_Record*> listed;
  for (E_Material_Record* r = E_Material_List.head; r; r = r->next) listed.push_back(r);
  if (int(listed.size()) != E_Material_RecordCount) ++failures;
  std::vector<int> refs(listed.size(), 0);
  for (int i = 0; i < Local_Nx + 3; ++i)
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        const E_Material_Record* r = Material_CellMap[i][j][k];
        std::size_t n = 0;
        while (n < listed.size() && listed[n] != r) ++n;
        if (n == listed.size() || r->valid != 7) {
          ++failures;
          continue;
        }
        ++refs[n];
      }
  for (std::size_t n = 0; n < listed.size(); ++n)
    if (refs[n] != listed[n]->useCount) ++failures;
  if (failures) std::printf("worker %d: %d map invariant violations\n", Mpi_WorkerIndex, failures);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::string scenario = argc > 1 ? argv[1] : "block";
  Options_ResetDefaults();
  // Jobs of every scenario and size run side by side: each has its own files.
  const std::string job = scenario + "_" + std::to_string(Mpi_ProcessCount);
  kGridFile = "voxels_" + job + ".bin";
  Case_FilePath = "material_case_" + job + ".pcf";

  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.dt = kDt;
  const int workers = Mpi_ProcessCount - 1;
  if (workers >= 2)
    spec.boxes = {{0, 3, 0, kNy, 0, kNz}, {3, kNx, 0, kNy, 0, kNz}};
  if (workers >= 3) spec.boxes = {{0, 2, 0, kNy, 0, kNz}, {2, 4, 0, kNy, 0, kNz}, {4, kNx, 0, kNy, 0, kNz}};
  if (scenario == "block") spec.beforeEnd = BlockRecords();
  if (scenario == "grid") spec.beforeEnd = GridRecords(kGridFile);
  if (scenario == "badname") spec.beforeEnd = GridRecords("../" + kGridFile);
  if (scenario == "badsize") spec.beforeEnd = GridRecords(kGridFile);
  if (scenario == "magnetic" || scenario == "nomagnetic") spec.beforeEnd = MagneticRecords();
  if (scenario == "magnetic") spec.run.magnetic = 1;
  if (scenario == "dispersive") spec.beforeEnd = DispersiveRecords();
  if (scenario == "badletter") {
    Writer w;
    w.code(94).ff(2).u8('X').i16(0).i16(0).ff().u8('_').ff(2);
    spec.beforeEnd = w.bytes();
  }
  if (scenario == "badpoles") {
    Writer w;
    w.code(80).i16(1).i16(-3).ff(2);
    spec.beforeEnd = w.bytes();
  }

  if (Mpi_Rank == 0) {
    const bool written = Case_WriteSpec(spec).save(Case_FilePath) &&
                         WriteGridFile(scenario == "badsize" ? kNx * kNy * kNz - 1 : kNx * kNy * kNz);
    if (!written) std::printf("cannot write the test case\n");
  }
  Comm_Barrier(Mpi_ActiveComm);

  int failures = 0;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    if (Case_MagneticFlag) M_Material_Coefficient_Init();
    failures += CheckInvariants();
    if (scenario == "block") failures += CheckElectric(BlockExpect);
    if (scenario == "grid") failures += CheckElectric(GridExpect);
    if (scenario == "dispersive") failures += CheckDispersive();
    if (scenario == "magnetic") {
      failures += CheckElectric([](int, int, int, int) { return Expect{}; });
      failures += CheckMagnetic(MagneticExpect);
    }
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "material case %s: every edge as expected\n"
                           : "material case %s: edges differ\n",
                scenario.c_str());
  if (Mpi_Rank != 0) Material_FreeMem();
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
