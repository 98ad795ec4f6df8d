// The set-up of the periodic faces after the case is received.
//
//   pbc_faces_probe <layout>
//     layout "xy": x and y faces periodic, z faces a CPML; "xpml": x faces
//     periodic, y and z faces a CPML (the in-plane axis of the x planes
//     carries layer cells).  The division splits x among the workers.
//
// The case: 6 x 4 x 6 cells, the first x cell 1 mm wide and the last 2 mm.
// A brick crosses the periodic x plane with a different permittivity on
// each image: the y edges y = 1 .. 2, z = 2 .. 3 and the z edges z = 2 ..
// 3, y = 1 .. 2 hold eps_r 3 on the plane x = 0 and 5 on x = 6.  The
// shared-plane exchange of the case receipt, in which periodic faces take
// part like neighbour faces, gives both images the smaller value before
// the periodic set-up: after the receipt both hold 3.  The averaging
// itself is then shown on images made different again: the probe sets 3
// and 5 (and 2 and 2.0001 on the y edges y = 0, z = 4) into the maps and
// runs PBC_AverageFaceMaterials once more: the brick's images must hold 4,
// the close images keep their records.  The dual width at each periodic
// plane is the mean of the first and last cell.  Each worker then fills
// the periodic-mode arrays with a pattern, saves them, clears them,
// restores them and compares bit for bit.
#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "boundaries/PBC_Faces.h"
#include "boundaries/PBC_Fields.h"

namespace {

using Writer = Case_Writer;
constexpr int kNx = 6, kNy = 4, kNz = 6;

Writer::EMaterialEntry Change(int n, float eps) {
  Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.eps = eps;
  return e;
}

std::vector<Writer::EMaterialLine> Lines() {
  std::vector<Writer::EMaterialLine> lines;
  // y lines (first z, second x) on the two images of the plane x = 0.
  for (int k = 2; k <= 3; ++k) {
    lines.push_back({1, k, 0, {Change(1, 3.0f), Change(3, 1.0f)}});
    lines.push_back({1, k, kNx, {Change(1, 5.0f), Change(3, 1.0f)}});
  }
  // z lines (first x, second y).
  for (int j = 1; j <= 2; ++j) {
    lines.push_back({2, 0, j, {Change(2, 3.0f), Change(4, 1.0f)}});
    lines.push_back({2, kNx, j, {Change(2, 5.0f), Change(4, 1.0f)}});
  }
  return lines;
}

int failures = 0;

void Expect(const char* what, int gx, int gy, int gz, double got, double want, double tol) {
  const bool ok = std::fabs(got - want) <= tol;
  std::printf("worker %d: %s at (%d, %d, %d) = %.7g (want %.7g)%s\n", Mpi_WorkerIndex, what, gx, gy, gz,
              got, want, ok ? "" : "  WRONG");
  if (!ok) ++failures;
}

// The local indices of global node (gx, gy, gz) on this worker, false when
// the worker does not hold it.
bool Local(int gx, int gy, int gz, int& i, int& j, int& k) {
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  if (gx < r.x0 || gx > r.x1 || gy < r.y0 || gy > r.y1 || gz < r.z0 || gz > r.z1) return false;
  Grid_GlobalToLocal(gx, gy, gz, i, j, k);
  return true;
}

// Calls f(component, gx, gy, gz, i, j, k) for the brick's edges on the
// images held by this worker.
template <typename F>
void ForBrick(const F& f) {
  int i, j, k;
  for (int gx : {0, kNx}) {
    for (int gz = 2; gz <= 3; ++gz)
      for (int gy = 1; gy <= 2; ++gy)
        if (Local(gx, gy, gz, i, j, k)) f(1, gx, gy, gz, i, j, k);
    for (int gy = 1; gy <= 2; ++gy)
      for (int gz = 2; gz <= 3; ++gz)
        if (Local(gx, gy, gz, i, j, k)) f(2, gx, gy, gz, i, j, k);
  }
}

void CheckImages() {
  const char* names[3] = {"eps x", "eps y", "eps z"};
  // After the receipt: both images hold the smaller value.
  ForBrick([&](int c, int gx, int gy, int gz, int i, int j, int k) {
    Expect(names[c], gx, gy, gz, Material_CellMap[i][j][k]->eps_r[c], 3.0, 1e-6);
  });
  // Images made different again, then averaged.  The relocation reads the
  // component flags of the receipt, released at its end: every cell holds
  // all three components.
  Allocate_Temp_Material_Memory();
  for (int a = 0; a < Local_Nx + 3; ++a)
    for (int b = 0; b < Local_Ny + 3; ++b)
      for (int c = 0; c < Local_Nz + 3; ++c) Material_CellFlags[a][b][c] = 7;
  ForBrick([&](int c, int gx, int, int, int i, int j, int k) {
    Material_CellMap[i][j][k] =
        E_Material_Common_Locate(i, j, k, c, gx == 0 ? 3.0f : 5.0f, 0.0f, 1, -1.0f, 0.0f, nullptr);
  });
  E_Material_Record* close[2] = {nullptr, nullptr};
  int i, j, k;
  for (int s = 0; s < 2; ++s)
    if (Local(s == 0 ? 0 : kNx, 0, 4, i, j, k)) {
      close[s] = E_Material_Common_Locate(i, j, k, 1, s == 0 ? 2.0f : 2.0001f, 0.0f, 1, -1.0f, 0.0f, nullptr);
      Material_CellMap[i][j][k] = close[s];
    }
  PBC_AverageFaceMaterials();
  Free_Temp_Material_Memory();
  ForBrick([&](int c, int gx, int gy, int gz, int i, int j, int k) {
    Expect(names[c], gx, gy, gz, Material_CellMap[i][j][k]->eps_r[c], 4.0, 1e-6);
  });
  for (int s = 0; s < 2; ++s) {
    const int gx = s == 0 ? 0 : kNx;
    if (!Local(gx, 0, 4, i, j, k)) continue;
    const bool kept = Material_CellMap[i][j][k] == close[s];
    std::printf("worker %d: the close image at (%d, 0, 4) %s its record (eps %.7g)\n", Mpi_WorkerIndex, gx,
                kept ? "keeps" : "LOST", double(Material_CellMap[i][j][k]->eps_r[1]));
    if (!kept) ++failures;
  }
  // The dual width at each periodic x plane of this worker.
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int gx : {0, kNx}) {
    if (gx < r.x0 || gx > r.x1) continue;
    const int index = gx == r.x0 ? Update_RangeE[0] : Update_RangeE[1];
    Expect("dual width / first cell", gx, 0, 0, Local_DualWidthX[index] / Grid_CellWidthX[0], 1.5, 1e-6);
    Expect("inverse dual width", gx, 0, 0, Local_InvDualWidthX[index] * Local_DualWidthX[index], 1.0, 1e-6);
  }
}

void CheckResume(const std::string& folder) {
  PBC_Init();
  float**** arrays[12] = {&PBC_AuxE[0],  &PBC_AuxE[1],  &PBC_AuxE[2],  &PBC_AuxH[0],
                          &PBC_AuxH[1],  &PBC_AuxH[2],  &PBC_PrevE[0], &PBC_PrevE[1],
                          &PBC_PrevE[2], &PBC_PrevH[0], &PBC_PrevH[1], &PBC_PrevH[2]};
  const std::size_t count = std::size_t(Local_Nx + 1) * std::size_t(Local_Ny + 1) * std::size_t(Local_Nz + 1);
  std::vector<std::vector<float>> kept(12);
  for (int a = 0; a < 12; ++a) {
    float* data = &(*arrays[a])[0][0][0];
    for (std::size_t n = 0; n < count; ++n) data[n] = std::sin(float(n) * 0.37f + float(a)) * 1e-3f * float(a + 1);
    kept[std::size_t(a)].assign(data, data + count);
  }
  const QString path = QString::fromStdString(folder + "/pbc_resume_" + std::to_string(Mpi_WorkerIndex));
  bool ok = true;
  {
    Data_Stream out;
    ok = out.openWrite(path) && PBC_WriteResume(out) && out.ok();
  }
  for (int a = 0; a < 12; ++a) std::memset(&(*arrays[a])[0][0][0], 0, count * sizeof(float));
  {
    Data_Stream in;
    ok = ok && in.openRead(path) && PBC_ReadResume(in) && in.ok() && in.atEnd();
  }
  for (int a = 0; a < 12 && ok; ++a)
    ok = std::memcmp(&(*arrays[a])[0][0][0], kept[std::size_t(a)].data(), count * sizeof(float)) == 0;
  std::printf("worker %d: the twelve arrays after save and restore are %s\n", Mpi_WorkerIndex,
              ok ? "bit for bit the same" : "DIFFERENT");
  if (!ok) ++failures;
  PBC_FreeMem();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::string layout = argc > 1 ? argv[1] : "xy";
  Options_ResetDefaults();
  const int workers = Mpi_ProcessCount - 1;
  const std::string folder =
      QDir::currentPath().toStdString() + "/pbc_faces_" + layout + "_w" + std::to_string(workers);
  if (Mpi_Rank == 0) QDir().mkpath(QString::fromStdString(folder));
  std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", folder.c_str());
  Run_ProjectPath = folder + "/case";
  Case_FilePath = Run_ProjectPath + ".pcf";
  if (Mpi_Rank == 0) {
    Case_Spec spec;
    spec.cells = {kNx, kNy, kNz};
    spec.faceKinds = layout == "xpml" ? std::array<int, 6>{6, 6, 4, 4, 4, 4} : std::array<int, 6>{6, 6, 6, 6, 4, 4};
    spec.pmlLayers = 3;
    spec.widths[0] = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f};
    for (int b = 0; b < workers; ++b) spec.boxes.push_back({b * kNx / workers, (b + 1) * kNx / workers, 0, kNy, 0, kNz});
    Writer records;
    records.eMaterials(Lines());
    Writer::PlaneWave p;
    p.enabled = 1;
    p.box = {0, 0, 4, kNx, kNy, 4};
    records.pbcPlaneWave(p);
    spec.beforeEnd = records.bytes();
    if (!Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the case\n");
  }
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
    CheckImages();
    CheckResume(folder);
  }
  int mine = failures, all = 0;
  Comm_Reduce(&mine, &all, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf("pbc_faces %s on %d workers: %s\n", layout.c_str(), workers,
                all == 0 ? "images averaged, close images kept, dual widths set, resume exact"
                         : "FAILED");
  if (Mpi_Rank != 0) Material_FreeMem();
  Parallel_Finalize();
  return all == 0 ? 0 : 1;
}
