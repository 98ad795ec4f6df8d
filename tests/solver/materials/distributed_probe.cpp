// Material lines read from the per-worker material files (--distributedmat)
// against the same lines received from the case file.
//
//   distributed_probe <mode> <scenario>
//     mode "case": the lines come with the case file; "files": the workers
//     read them from the .pal / .smd files written beside the case by the
//     test-only writer (the case file then carries no lines).
//     scenario "same": a dielectric brick with partly filled edges, a
//     perfect-conductor plate and an edge of a dispersive model, and a
//     magnetic block; the division has one box per worker along x, each
//     shared plane cutting the materials.  Every worker writes its E and H
//     maps (the values of every edge of its update ranges) and its
//     permittivity dump; the tests compare the two modes file for file.
//     Refused files (mode "files"): "badsection" (the dispersive section's
//     code), "badline" (an unknown line byte), "cut" (the file ends inside a
//     line).
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <fstream>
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
#include "smd_writer.h"

namespace {

using Writer = Case_Writer;
constexpr int kNx = 9, kNy = 6, kNz = 5;

Writer::EMaterialEntry Change(int n, float position, float eps, float sigma, int disp = -1, float weight = 0.0f,
                              int pec = 0, float density = 0.0f) {
  Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.position = position;
  e.eps = eps;
  e.sigma = sigma;
  e.dispersiveIndex = disp;
  e.weight = weight;
  e.isPec = pec;
  e.density = density;
  return e;
}
Writer::EMaterialEntry Marker(int kind, int n, float position) {
  Writer::EMaterialEntry e;
  e.kind = kind;
  e.n = n;
  e.position = position;
  return e;
}

smd::Contents Lines() {
  smd::Contents c;
  Writer::DispersivePoles poles;
  for (auto& axis : poles) axis.push_back({0.05f, 0.0f, 0.02f, 0.0f, 0.9f, 0.0f});
  c.dispersive = {poles};
  // The brick x 2..7, y 1..4, z 1..3 of eps 3 (partly filled ends along x),
  // a dispersive stretch and a conductor plate at y = 5.
  for (int j = 1; j <= 4; ++j)
    for (int k = 1; k <= 3; ++k)
      c.electric.push_back({0, j, k, {Change(2, 0.3f, 3, 0.01f, -1, 0, 0, 1.5f), Change(7, 0.6f, 1, 0)}});
  for (int k = 1; k <= 3; ++k)
    for (int i = 2; i <= 7; ++i) c.electric.push_back({1, k, i, {Change(1, 0, 3, 0.01f), Change(4, 0, 1, 0)}});
  for (int i = 2; i <= 7; ++i)
    for (int j = 1; j <= 4; ++j) c.electric.push_back({2, i, j, {Change(1, 0, 3, 0.01f), Change(3, 0, 1, 0)}});
  c.electric.push_back({0, 0, 4, {Change(1, 0, 5, 0.2f, 0, 1.0f), Change(8, 0, 1, 0)}});
  for (int k = 0; k <= kNz; ++k)
    c.electric.push_back({0, 5, k, {Change(0, 0, 1, 1e30f, -1, 0, 1), Marker(2, 3, 0.4f), Change(kNx, 0, 1, 0)}});
  // Magnetic block x 3..8, y 2..4, z 1..3 of mu 2.
  for (int j = 2; j <= 4; ++j)
    for (int k = 1; k <= 3; ++k) c.magnetic.push_back({0, j, k, {{3, 0.0f, 2.0f, 10.0f}, {8, 0.0f, 1.0f, 0.0f}}});
  for (int k = 1; k <= 3; ++k)
    for (int i = 3; i <= 7; ++i) c.magnetic.push_back({1, k, i, {{2, 0.0f, 2.0f, 10.0f}, {4, 0.0f, 1.0f, 0.0f}}});
  for (int i = 3; i <= 7; ++i)
    for (int j = 2; j <= 3; ++j) c.magnetic.push_back({2, i, j, {{1, 0.0f, 2.0f, 10.0f}, {3, 0.0f, 1.0f, 0.0f}}});
  c.hasMagnetic = true;
  return c;
}

std::vector<smd::Box> Boxes(int workers) {
  // Cuts along x at 3 and 6 (through the brick and the blocks).
  std::vector<int> cuts;
  if (workers == 2) cuts = {4};
  if (workers == 3) cuts = {3, 6};
  std::vector<int> x{0};
  for (int c : cuts) x.push_back(c);
  x.push_back(kNx);
  std::vector<smd::Box> boxes;
  for (std::size_t b = 0; b + 1 < x.size(); ++b) boxes.push_back({x[b], x[b + 1], 0, kNy, 0, kNz});
  return boxes;
}

int ModelIndex(const Dispersive_Model* m) {
  int n = 0;
  for (const Dispersive_Model* p = DM_ModelList; p; p = p->next, ++n)
    if (p == m) return n;
  return -1;
}

// The E and H values of every edge of the update ranges, by global index.
void WriteMaps(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  const int* r = Update_RangeE;
  for (int i = r[0]; i <= r[1]; ++i)
    for (int j = r[2]; j <= r[3]; ++j)
      for (int k = r[4]; k <= r[5]; ++k) {
        const E_Material_Record* e = Material_CellMap[i][j][k];
        std::fprintf(f, "E %d %d %d", Local_ToGlobalX[i], Local_ToGlobalY[j], Local_ToGlobalZ[k]);
        for (int c = 0; c < 3; ++c)
          std::fprintf(f, " %.7g %.7g %.7g %.7g", double(e->eps_r[c]), double(e->sigma[c]),
                       double(e->dispersiveWeight[c]), double(e->density[c]));
        std::fprintf(f, " m%d\n", ModelIndex(e->dispersiveModel));
      }
  const int* h = Update_RangeH;
  for (int i = h[0]; i <= h[1]; ++i)
    for (int j = h[2]; j <= h[3]; ++j)
      for (int k = h[4]; k <= h[5]; ++k) {
        const M_Material_Record* m = Material_CellMapH[i][j][k];
        std::fprintf(f, "H %d %d %d", Local_ToGlobalX[i], Local_ToGlobalY[j], Local_ToGlobalZ[k]);
        for (int c = 0; c < 3; ++c) std::fprintf(f, " %.7g %.7g", double(m->mu_r[c]), double(m->sigma_m[c]));
        std::fprintf(f, "\n");
      }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::string mode = argc > 1 ? argv[1] : "case";
  const std::string scenario = argc > 2 ? argv[2] : "same";
  Options_ResetDefaults();
  const int workers = Mpi_ProcessCount - 1;
  const std::string folder = QDir::currentPath().toStdString() + "/distributed_" + mode + "_" + scenario + "_w" +
                             std::to_string(workers);
  if (Mpi_Rank == 0) QDir().mkpath(QString::fromStdString(folder));
  std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", folder.c_str());
  Run_ProjectPath = folder + "/case";
  Case_FilePath = Run_ProjectPath + ".pcf";
  Cli_DistributedMaterial = mode == "files" ? 1 : 0;

  const smd::Contents lines = Lines();
  const std::array<int, 3> cells{kNx, kNy, kNz};
  const std::vector<smd::Box> boxes = Boxes(workers);
  if (Mpi_Rank == 0) {
    Case_Spec spec;
    spec.cells = cells;
    spec.run.magnetic = 1;
    for (const smd::Box& b : boxes) spec.boxes.push_back({b.x0, b.x1, b.y0, b.y1, b.z0, b.z1});
    Writer records;
    records.dispersiveEMaterials(lines.dispersive);
    // In the "files" mode the lines come from the material files alone.
    const bool files = mode == "files";
    records.eMaterials(files ? std::vector<Writer::EMaterialLine>{} : lines.electric);
    records.mMaterials(files ? std::vector<Writer::MMaterialLine>{} : lines.magnetic);
    spec.beforeEnd = records.bytes();
    bool ok = Case_WriteSpec(spec).save(Case_FilePath);
    if (mode == "files") {
      ok = ok && smd::WriteAll(Run_ProjectPath, lines, boxes, cells);
      const std::string first = Run_ProjectPath + "-0.smd";
      std::vector<uint8_t> bytes = smd::SmdBytes(lines, boxes[0], cells);
      if (scenario == "badsection") {
        bytes[0] = 81;
        ok = ok && smd::SaveBytes(first, bytes);
      }
      if (scenario == "badline") {
        // The first line byte follows the dispersive section and 94 FF FF.
        std::size_t at = 3;
        for (int c = 0; c < 3; ++c) at += 2 + 24 + 1;
        at += 2 + 3;
        bytes[at] = 'X';
        ok = ok && smd::SaveBytes(first, bytes);
      }
      if (scenario == "cut") {
        bytes.resize(120);
        ok = ok && smd::SaveBytes(first, bytes);
      }
    }
    if (!ok) std::printf("cannot write the test files\n");
  }
  Comm_Barrier(Mpi_ActiveComm);

  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
    Grid_BuildLocalToGlobalTables();
    WriteMaps(folder + "/maps_" + std::to_string(Mpi_WorkerIndex) + ".txt");
    Material_Dump_Eps();
  }
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0) std::printf("distributed %s %s on %d workers: maps written\n", mode.c_str(), scenario.c_str(), workers);
  if (Mpi_Rank != 0) Material_FreeMem();
  Parallel_Finalize();
  return 0;
}
