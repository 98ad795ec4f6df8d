// Walls and absorbers across subdomains: the same case time-stepped on one
// box and on the boxes of a division must give the same fields.
//
//   walls_probe <division>      division: x2 | y2 | z2 | xy4 (workers = NP - 1)
//
// The domain is closed by a uniaxial PML of three cells on x-, y+ and z+, a
// Mur face on x+, a PMC face on y- and a PEC face on z-.  Process 0 steps
// the whole domain as a single box; the workers step their boxes with the
// per-step H exchange.  Each worker then sends every value it owns (layer
// cells included) to process 0, which compares them bit for bit.  Cut
// planes cross the layers, so the samples on a subdomain face inside a
// layer are corrected by both boxes that hold them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>

#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "boundaries/Mur_BC.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"
#include "boundaries/Uniaxial_PML.h"
#include "support/worker_probe_support.h"

namespace {

using probe::BoxStart;
using probe::Division;
using probe::OwnBox;

// Local positions of a component that the box owns, layer cells included
// (the update ranges cover the layers).
using probe::ForOwned;

// A vacuum case: every edge vacuum, layers filled as the receipt does.
void BuildVacuumMaterials() {
  Material_AllocateMaps();
  Allocate_Temp_Material_Memory();
  E_Material_FillVacuum();
  E_Material_ExtendToLayers();
}

struct Layout {
  const char* name;
  int workers;
  std::vector<int> cx, cy, cz;
};

const Layout kLayouts[] = {
    {"x2", 2, {4}, {}, {}},
    {"y2", 2, {}, {5}, {}},
    {"z2", 2, {}, {}, {3}},
    {"xy4", 4, {4}, {4}, {}},
};

constexpr int kCells = 8;
const int kDomainKinds[6] = {8, 5, 2, 8, 0, 8};
const int kDomainLayers[6] = {3, 0, 0, 3, 0, 3};

// Grid, faces and ranges of box 'index' with the layers of the domain faces.
void SetUpGrid(const std::vector<SubdomainRow>& boxes) {
  const float width = 1e-3f, timeStep = 1e-12f;
  const int cells[3] = {kCells, kCells, kCells};
  Options_ResetDefaults();
  Grid_GhostCells = 1;
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = cells[a];
  Case_SubdomainTable = boxes;
  Case_FlatAxis = 3;
  Case_MagneticFlag = 0;
  Case_PlaneWave = 0;
  Case_TimeStep = timeStep;
  Case_TimeStepUpdate = timeStep;
  Pml_Variant = 0;
  Pml_KappaMax = 2.0f;
  std::copy(kDomainKinds, kDomainKinds + 6, Face_KindGlobal);
  std::copy(kDomainLayers, kDomainLayers + 6, Face_PmlCellsGlobal);
  Case_FaceKindsOfBox(boxes, Mpi_WorkerIndex, cells, kDomainKinds, kDomainLayers, Face_Kind,
                      Face_PmlCells);
  Face_HasSecondPml = 0;
  for (int f = 0; f < 6; ++f)
    if (Face_Kind[f] == 8) Face_HasSecondPml = 1;
  Case_PBCMode = 0;
  const SubdomainRow& r = OwnBox();
  const int g = Grid_GhostCells;
  const int span[3] = {r.x1 - r.x0, r.y1 - r.y0, r.z1 - r.z0};
  int N[3];
  for (int a = 0; a < 3; ++a) N[a] = span[a] + Face_PmlCells[2 * a] + Face_PmlCells[2 * a + 1] + 2 * g;
  Local_Nx = N[0];
  Local_Ny = N[1];
  Local_Nz = N[2];
  for (int a = 0; a < 3; ++a) {
    Update_RangeE[2 * a] = g;
    Update_RangeE[2 * a + 1] = N[a] - g;
    Update_RangeH[2 * a] = g;
    Update_RangeH[2 * a + 1] = N[a] - g - 1;
    Grid_AxisExtendFlags[a] = 0;
    Grid_AxisOffsets[a] = 0;
    Grid_AxisSigns[a] = 1;
    Grid_AxisThickness[a] = 1.0f;
  }
  Grid_AllocateMem();
  for (int a = 0; a < 3; ++a) {
    Grid_AxisArrays gl = Grid_GlobalAxis(a);
    for (int i = 0; i < cells[a]; ++i) (*gl.width)[i] = width;
    Grid_AxisArrays lo = Grid_LocalAxis(a);
    for (int i = 0; i < N[a] + 3; ++i) {
      (*lo.width)[i] = width;
      (*lo.dual)[i] = width;
      (*lo.invWidth)[i] = 1.0f / width;
      (*lo.invDual)[i] = 1.0f / width;
    }
  }
}

// Global index (negative inside the lower layer) of local index l.
int GlobalOf(int a, int l) { return l - Grid_GhostCells - Face_PmlCells[2 * a] + BoxStart(a); }

float StartValue(int component, int I, int J, int K) {
  if (I < 0 || J < 0 || K < 0 || I > kCells || J > kCells || K > kCells) return 0.0f;
  const double cx = 3.3 + 0.4 * component, cy = 4.1 - 0.3 * component, cz = 3.7 + 0.2 * component;
  const double r2 = (I - cx) * (I - cx) + (J - cy) * (J - cy) + (K - cz) * (K - cz);
  const double scale = component < 3 ? 1.0 : 2.6e-3;
  return float(scale * std::exp(-r2 / 4.0));
}

float*** FieldOf(int component) {
  float*** f[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  return f[component];
}

void Step(int n) {
  UPML_Save_H(n);
  H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
  UPML_Update_H_NonMagnetic(n);
  Boundary_ApplyPMC_Hx(n, Field_Hx);
  Boundary_ApplyPMC_Hy(n, Field_Hy);
  Boundary_ApplyPMC_Hz(n, Field_Hz);
  if (Mpi_Rank != 0 && Mpi_WorkerCount != 1) Parallel_Exchange_Fields(Field_Hx, Field_Hy, Field_Hz);
  UPML_Save_E(n);
  E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
  UPML_Update_E(n);
  Boundary_ApplyMur_Ex(n, Field_Ex, nullptr, 1.0, 1.0, 1.0);
  Boundary_ApplyMur_Ey(n, Field_Ey, nullptr, 1.0, 1.0, 1.0);
  Boundary_ApplyMur_Ez(n, Field_Ez, nullptr, 1.0, 1.0, 1.0);
  Boundary_ApplyPEC_Ex(n, Field_Ex);
  Boundary_ApplyPEC_Ey(n, Field_Ey);
  Boundary_ApplyPEC_Ez(n, Field_Ez);
}

// Owned values with their global positions.
struct Owned {
  std::vector<float> values;
  std::vector<int> where;  // component, I, J, K per value
};

Owned PackOwned() {
  Owned o;
  for (int c = 0; c < 6; ++c) {
    float*** f = FieldOf(c);
    ForOwned(c, [&](int i, int j, int k) {
      o.values.push_back(f[i][j][k]);
      o.where.insert(o.where.end(), {c, GlobalOf(0, i), GlobalOf(1, j), GlobalOf(2, k)});
    });
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  const Layout* layout = nullptr;
  if (argc >= 2)
    for (const Layout& l : kLayouts)
      if (l.name == std::string(argv[1])) layout = &l;
  if (!layout || layout->workers != Mpi_WorkerCount) {
    std::printf("usage: walls_probe <x2|y2|z2|xy4> with the matching number of workers\n");
    Parallel_Finalize();
    return 1;
  }
  const int workers = Mpi_WorkerCount;
  const int cells[3] = {kCells, kCells, kCells};
  const std::vector<SubdomainRow> whole = Division(cells, {}, {}, {});
  const std::vector<SubdomainRow> boxes = Division(cells, layout->cx, layout->cy, layout->cz);
  const bool reference = Mpi_Rank == 0;
  if (reference) {
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 1;
  }
  SetUpGrid(reference ? whole : boxes);
  BuildVacuumMaterials();
  Field_AllocateMem(Boundary_SetUpFaces);
  Solver_InitModules(0);
  Field_Reset();
  UPML_ResetMem();
  MUR_ResetMem();
  for (int c = 0; c < 6; ++c) {
    float*** f = FieldOf(c);
    ForOwned(c, [&](int i, int j, int k) {
      f[i][j][k] = StartValue(c, GlobalOf(0, i), GlobalOf(1, j), GlobalOf(2, k));
    });
  }
  const int steps = 40;
  for (int n = 0; n < steps; ++n) Step(n);

  int failures = 0;
  Owned mine = PackOwned();
  if (!reference) {
    int count = int(mine.values.size());
    Comm_Send(&count, 1, MPI_INT, 0, 1, Mpi_ActiveComm);
    Comm_Send(mine.values.data(), count, MPI_FLOAT, 0, 2, Mpi_ActiveComm);
    Comm_Send(mine.where.data(), 4 * count, MPI_INT, 0, 3, Mpi_ActiveComm);
  } else {
    // The reference values by global position.
    const int lo = -3, span = kCells + 8;
    std::vector<float> ref(std::size_t(6) * span * span * span, NAN);
    auto slot = [&](int c, int I, int J, int K) -> float& {
      return ref[((std::size_t(c) * span + std::size_t(I - lo)) * span + std::size_t(J - lo)) * span +
                 std::size_t(K - lo)];
    };
    double inLayers = 0.0;
    for (std::size_t n = 0; n < mine.values.size(); ++n) {
      const int* w = &mine.where[4 * n];
      slot(w[0], w[1], w[2], w[3]) = mine.values[n];
      if (w[1] < 0 || w[2] > kCells || w[3] > kCells) inLayers += std::fabs(mine.values[n]);
    }
    if (!(inLayers > 0.0)) {
      std::printf("no field reached the layers\n");
      ++failures;
    }
    for (int w = 0; w < workers; ++w) {
      int count = 0;
      Comm_Recv(&count, 1, MPI_INT, w + 1, 1, Mpi_ActiveComm);
      std::vector<float> theirs(std::size_t(count > 0 ? count : 0));
      std::vector<int> where(std::size_t(count > 0 ? 4 * count : 0));
      Comm_Recv(theirs.data(), count, MPI_FLOAT, w + 1, 2, Mpi_ActiveComm);
      Comm_Recv(where.data(), 4 * count, MPI_INT, w + 1, 3, Mpi_ActiveComm);
      int differ = 0;
      for (int n = 0; n < count; ++n) {
        const int* p = &where[4 * std::size_t(n)];
        const float r = slot(p[0], p[1], p[2], p[3]);
        const float got = theirs[std::size_t(n)];
        if (std::memcmp(&r, &got, 4) != 0 && differ++ < 5)
          std::printf("worker %d component %d at (%d, %d, %d): %.9g, single box %.9g\n", w, p[0],
                      p[1], p[2], p[3], double(got), double(r));
      }
      if (differ) {
        std::printf("worker %d: %d of %d values differ\n", w, differ, count);
        ++failures;
      } else {
        std::printf("worker %d: %d values agree\n", w, count);
      }
    }
    std::printf(failures ? "walls_probe %s: FAILED\n" : "walls_probe %s: same fields\n",
                layout->name);
  }
  Comm_BcastInt(&failures, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return failures ? 1 : 0;
}
