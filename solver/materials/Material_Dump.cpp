#include "Material_Dump.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

#include "Material.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"

namespace {

enum class Property { Eps, Sigma, Mu, SigmaM };

struct Vertex {
  float x, y, z;
};

// One dump: what it reads and how it tests.
struct DumpKind {
  Property property;
  bool electric;       // E map and node coordinates, else H map and cell centres
  double threshold;
  bool checkAllFaces;  // the validity check on every pass
  bool checkZFaces;    // the validity check on the z faces only
  bool normalEdges;    // the burying test also asks the edges along the normal
};

float Value(const DumpKind& d, int i, int j, int k, int c) {
  if (d.electric) {
    const E_Material_Record* r = Material_CellMap[i][j][k];
    if (!r) return 0.0f;
    return d.property == Property::Eps ? r->eps_r[c] : r->sigma[c];
  }
  const M_Material_Record* r = Material_CellMapH[i][j][k];
  if (!r) return 0.0f;
  return d.property == Property::Mu ? r->mu_r[c] : r->sigma_m[c];
}

bool Above(const DumpKind& d, int i, int j, int k, int c) {
  return static_cast<double>(Value(d, i, j, k, c)) > d.threshold;
}

// The four own edges of a face: component and cell of each.  Pass 0 z
// faces, 1 y faces, 2 x faces.
struct Edge {
  int c, i, j, k;
};
void OwnEdges(int pass, int i, int j, int k, Edge e[4]) {
  switch (pass) {
    case 0:
      e[0] = {0, i, j, k};
      e[1] = {1, i + 1, j, k};
      e[2] = {0, i, j + 1, k};
      e[3] = {1, i, j, k};
      break;
    case 1:
      e[0] = {0, i, j, k};
      e[1] = {2, i + 1, j, k};
      e[2] = {0, i, j, k + 1};
      e[3] = {2, i, j, k};
      break;
    default:
      e[0] = {1, i, j, k};
      e[1] = {2, i, j + 1, k};
      e[2] = {1, i, j, k + 1};
      e[3] = {2, i, j, k};
      break;
  }
}

int CountAbove(const DumpKind& d, int pass, int i, int j, int k) {
  Edge e[4];
  OwnEdges(pass, i, j, k, e);
  int n = 0;
  for (const Edge& x : e) n += Above(d, x.i, x.j, x.k, x.c) ? 1 : 0;
  return n;
}

// The face one index along the normal (step -1 or +1).
void Shift(int pass, int step, int& i, int& j, int& k) {
  if (pass == 0) k += step;
  if (pass == 1) j += step;
  if (pass == 2) i += step;
}

// The face is buried when every neighbour edge that is tested is above; a
// face at either end of its normal range never is.
bool Buried(const DumpKind& d, int pass, int i, int j, int k, int c, int first, int last) {
  if (c <= first || c >= last) return false;
  for (int step : {-1, 1}) {
    int a = i, b = j, e = k;
    Shift(pass, step, a, b, e);
    if (CountAbove(d, pass, a, b, e) != 4) return false;
  }
  if (d.normalEdges) {
    const int normal = pass == 0 ? 2 : (pass == 1 ? 1 : 0);
    // Corners (a, b), (a + 1, b), (a, b + 1) of the face's own plane.
    auto corners = [&](int di, int dj, int dk, Edge out[3]) {
      if (pass == 0) {
        out[0] = {normal, i + di, j + dj, k + dk};
        out[1] = {normal, i + 1 + di, j + dj, k + dk};
        out[2] = {normal, i + di, j + 1 + dj, k + dk};
      } else if (pass == 1) {
        out[0] = {normal, i + di, j + dj, k + dk};
        out[1] = {normal, i + 1 + di, j + dj, k + dk};
        out[2] = {normal, i + di, j + dj, k + 1 + dk};
      } else {
        out[0] = {normal, i + di, j + dj, k + dk};
        out[1] = {normal, i + di, j + 1 + dj, k + dk};
        out[2] = {normal, i + di, j + dj, k + 1 + dk};
      }
    };
    Edge below[3], own[3];
    corners(pass == 2 ? -1 : 0, pass == 1 ? -1 : 0, pass == 0 ? -1 : 0, below);
    corners(0, 0, 0, own);
    for (const Edge& x : below)
      if (!Above(d, x.i, x.j, x.k, x.c)) return false;
    for (const Edge& x : own)
      if (!Above(d, x.i, x.j, x.k, x.c)) return false;
  }
  return true;
}

void CheckNonNegative(const DumpKind& d, int i, int j, int k) {
  const float v[3] = {Value(d, i, j, k, 0), Value(d, i, j, k, 1), Value(d, i, j, k, 2)};
  if (v[0] >= 0.0f && v[1] >= 0.0f && v[2] >= 0.0f) return;
  std::printf("ERROR %d %d %d %f %f %f \n", i, j, k, double(v[0]), double(v[1]), double(v[2]));
  std::fflush(stdout);
  Solver_Abort();
}

struct Group {
  std::vector<Vertex> vertices;
};

void WriteGroups(Data_Stream& out, const Group groups[6], const float origin[3], float unit) {
  for (int g = 0; g < 6; ++g) {
    const std::vector<Vertex>& v = groups[g].vertices;
    out.writeI32(int32_t(v.size()));
    for (const Vertex& p : v) {
      out.writeF32((origin[0] + p.x) / unit);
      out.writeF32((origin[1] + p.y) / unit);
      out.writeF32((origin[2] + p.z) / unit);
    }
    const int32_t quads = int32_t(v.size() / 4);
    out.writeI32(5 * quads);
    for (int32_t q = 0; q < quads; ++q) {
      out.writeI32(4);
      for (int32_t n = 0; n < 4; ++n) out.writeI32(4 * q + n);
    }
  }
}

// Offset of the worker's first range index along axis a, in metres from
// the grid origin.
float AxisOffset(bool electric, int a, int firstIndex) {
  const int* toGlobal = a == 0 ? Local_ToGlobalX : (a == 1 ? Local_ToGlobalY : Local_ToGlobalZ);
  const Grid_AxisArrays g = Grid_GlobalAxis(a);
  const int gi = toGlobal ? toGlobal[firstIndex] : 0;
  const int lowFace = 2 * a;
  if (electric) return gi >= 0 ? (*g.node)[gi] : -(*g.width)[0] * float(Face_PmlCells[lowFace]);
  return gi >= 0 ? (*g.centre)[gi] : -(*g.dual)[0] * float(Face_PmlCells[lowFace]);
}

void RunDump(const DumpKind& d, const std::string& path) {
  Data_Stream out;
  if (!out.openWrite(QString::fromStdString(path))) return;
  Group groups[6];
  const bool haveMap = d.electric ? Material_CellMap != nullptr : (Case_MagneticFlag && Material_CellMapH);
  if (haveMap) {
    const int* r = d.electric ? Update_RangeE : Update_RangeH;
    const int xf = r[0], xl = r[1], yf = r[2], yl = r[3], zf = r[4], zl = r[5];
    const float O[3] = {AxisOffset(d.electric, 0, xf), AxisOffset(d.electric, 1, yf), AxisOffset(d.electric, 2, zf)};
    const float* px = d.electric ? Local_NodeX : Local_CellCentreX;
    const float* py = d.electric ? Local_NodeY : Local_CellCentreY;
    const float* pz = d.electric ? Local_NodeZ : Local_CellCentreZ;
    auto X = [&](int i) { return O[0] + px[i]; };
    auto Y = [&](int j) { return O[1] + py[j]; };
    auto Z = [&](int k) { return O[2] + pz[k]; };
    for (int pass = 0; pass < 3; ++pass) {
      const int iEnd = pass == 2 ? xl + 1 : xl, jEnd = pass == 1 ? yl + 1 : yl, kEnd = pass == 0 ? zl + 1 : zl;
      const bool check = d.checkAllFaces || (d.checkZFaces && pass == 0);
      for (int i = xf; i < iEnd; ++i)
        for (int j = yf; j < jEnd; ++j)
          for (int k = zf; k < kEnd; ++k) {
            if (check) CheckNonNegative(d, i, j, k);
            const int n = CountAbove(d, pass, i, j, k);
            if (n < 3) continue;
            const int c = pass == 0 ? k : (pass == 1 ? j : i);
            const int first = pass == 0 ? zf : (pass == 1 ? yf : xf);
            const int last = pass == 0 ? zl : (pass == 1 ? yl : xl);
            if (Buried(d, pass, i, j, k, c, first, last)) continue;
            std::vector<Vertex>& v = groups[(n == 4 ? 0 : 3) + pass].vertices;
            if (pass == 0) {
              v.push_back({X(i), Y(j), Z(k)});
              v.push_back({X(i + 1), Y(j), Z(k)});
              v.push_back({X(i + 1), Y(j + 1), Z(k)});
              v.push_back({X(i), Y(j + 1), Z(k)});
            } else if (pass == 1) {
              v.push_back({X(i), Y(j), Z(k)});
              v.push_back({X(i + 1), Y(j), Z(k)});
              v.push_back({X(i + 1), Y(j), Z(k + 1)});
              v.push_back({X(i), Y(j), Z(k + 1)});
            } else {
              v.push_back({X(i), Y(j), Z(k)});
              v.push_back({X(i), Y(j + 1), Z(k)});
              v.push_back({X(i), Y(j + 1), Z(k + 1)});
              v.push_back({X(i), Y(j), Z(k + 1)});
            }
          }
    }
  }
  const float origin[3] = {Grid_OriginX - (Local_CellWidthX ? Local_CellWidthX[0] : 0.0f),
                           Grid_OriginY - (Local_CellWidthY ? Local_CellWidthY[0] : 0.0f),
                           Grid_OriginZ - (Local_CellWidthZ ? Local_CellWidthZ[0] : 0.0f)};
  WriteGroups(out, groups, origin, Case_UnitScale);
  out.close();
}

std::string WorkerFile(const char* stem, const char* extension) {
  return std::string(Run_WorkDir) + "/" + stem + std::to_string(Mpi_WorkerIndex) + extension;
}

}  // namespace

std::string Material_Dump_EpsFile() { return WorkerFile("eps_disp", ".epsi"); }
std::string Material_Dump_MuSigmaFile() { return WorkerFile("musigma_disp", ".musig"); }
std::string Material_Dump_MuFile() { return WorkerFile("mu_disp", ".mu"); }
std::string Material_Dump_SigmaFolder() { return std::string(Run_WorkDir) + "/" + "Sigma"; }
std::string Material_Dump_SigmaFile(int config) {
  std::string name = Material_Dump_SigmaFolder() + "/sigma_disp";
  if (Case_SweepFlag) name += "_" + std::to_string(config) + "_";
  return name + std::to_string(Mpi_WorkerIndex) + ".sig";
}

void Material_Dump_Eps() { RunDump({Property::Eps, true, 1.01, false, true, false}, Material_Dump_EpsFile()); }

void Material_Dump_MuSigma() {
  RunDump({Property::SigmaM, false, 0.01, false, true, false}, Material_Dump_MuSigmaFile());
}

void Material_Dump_Mu() { RunDump({Property::Mu, false, 1.01, false, false, false}, Material_Dump_MuFile()); }

void Material_Dump_Sigma(int config) {
  const std::string folder = Material_Dump_SigmaFolder();
  if (Mpi_WorkerIndex == 0) Dir_EnsureExists(folder.c_str());
  Comm_Barrier(Mpi_WorkerComm);
  RunDump({Property::Sigma, true, 0.01, true, false, true}, Material_Dump_SigmaFile(config));
}

void Material_Dump_Configuration(int config) {
  if (Cli_MaterialDumps.find('s') == std::string::npos) return;
  Material_Dump_Sigma(config);
}
