// The same small case time-stepped on one subdomain and on several.
//
//   exchange_probe <case> <division>
//     case:     vacuum | dielectric | pec | materials (xy4 only)
//     division: x2 | z2 | x3 | xy4 | x2periodic | x1periodic  (workers = NP - 1)
//
// Process 0 steps the whole domain as a single box (no neighbours, so the
// exchanges move nothing); the workers step their boxes of the division,
// with the material exchanges of the case receipt and the per-step H
// exchange.  Each worker then sends the values it owns to process 0, which
// compares them with its own: bit for bit for vacuum and perfect
// conductors, within 1e-6 of the largest value for the dielectric.
//
// The dielectric block crosses every cut; the perfect-conducting plates lie
// on the cut planes x = 4 and z = 4 and are seen (set) only by the box on
// their lower side, so the upper side learns of them only through the
// exchange.
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "run/Solver_Setup.h"
#include "support/worker_probe_support.h"

namespace {

struct Layout {
  const char* name;
  int workers;
  std::vector<int> cx, cy, cz;
  bool periodicX;
};

const Layout kLayouts[] = {
    {"x2", 2, {4}, {}, {}, false},        {"z2", 2, {}, {}, {4}, false},
    {"x3", 3, {4, 6}, {}, {}, false},     {"xy4", 4, {4}, {4}, {}, false},
    {"x2periodic", 2, {4}, {}, {}, true}, {"x1periodic", 1, {}, {}, {}, true},
};

bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A plate on the node plane axis = at, seen by the box below it (or by a
// box that holds the plane inside).
bool SeesPlate(const SubdomainRow& b, int axis, int at) {
  const int lo = axis == 0 ? b.x0 : axis == 1 ? b.y0 : b.z0;
  const int hi = axis == 0 ? b.x1 : axis == 1 ? b.y1 : b.z1;
  return hi == at || (lo < at && at < hi);
}

probe::MaterialFunction MaterialOf(const std::string& name) {
  if (name == "dielectric")
    return [](int c, int I, int J, int K, const SubdomainRow&, probe::EdgeMaterial& m) {
      const double x = I + (c == 0 ? 0.5 : 0.0), y = J + (c == 1 ? 0.5 : 0.0),
                   z = K + (c == 2 ? 0.5 : 0.0);
      if (!(Inside(x, 2, 6) && Inside(y, 1, 6) && Inside(z, 2, 5))) return false;
      m.eps = 4.0f;
      m.sigma = 0.02f;
      return true;
    };
  if (name == "pec")
    return [](int c, int I, int J, int K, const SubdomainRow& box, probe::EdgeMaterial& m) {
      m.eps = 1.0f;
      m.sigma = Material_PECSigma;
      // Plate on x = 4: y edges J 1..5, K 1..3; z edges J 1..6, K 1..2.
      if (I == 4 && SeesPlate(box, 0, 4) &&
          ((c == 1 && J >= 1 && J <= 5 && K >= 1 && K <= 3) ||
           (c == 2 && J >= 1 && J <= 6 && K >= 1 && K <= 2)))
        return true;
      // Plate on z = 4: x edges I 1..2, J 2..6; y edges I 1..3, J 2..5.
      if (K == 4 && SeesPlate(box, 2, 4) &&
          ((c == 0 && I >= 1 && I <= 2 && J >= 2 && J <= 6) ||
           (c == 1 && I >= 1 && I <= 3 && J >= 2 && J <= 5)))
        return true;
      return false;
    };
  return [](int, int, int, int, const SubdomainRow&, probe::EdgeMaterial&) { return false; };
}

// Start values, nonzero everywhere, different for each component; with a
// periodic x axis the node planes x = 0 and x = 8 are one plane.
bool Start_PeriodicX = false;
float StartValue(int component, int I, int J, int K) {
  if (Start_PeriodicX) I %= 8;
  const double cx = 3.3 + 0.4 * component, cy = 4.1 - 0.3 * component, cz = 3.7 + 0.2 * component;
  const double r2 = (I - cx) * (I - cx) + (J - cy) * (J - cy) + (K - cz) * (K - cz);
  const double scale = component < 3 ? 1.0 : 2.6e-3;
  return float(scale * (0.2 + std::exp(-r2 / 6.0)));
}

float*** FieldOf(int component) {
  float*** f[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  return f[component];
}

void SetStartFields() {
  for (int c = 0; c < 6; ++c) {
    float*** f = FieldOf(c);
    probe::ForOwned(c, [&](int i, int j, int k) {
      f[i][j][k] = StartValue(c, probe::GlobalOf(0, i), probe::GlobalOf(1, j), probe::GlobalOf(2, k));
    });
  }
}

bool Probe_JoinedX = false;

void Step(int n) {
  H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
  // The standard loops skip the exchange for a single worker; a lone box
  // on a periodic axis still exchanges with itself (periodic loop).
  if (Mpi_Rank != 0 && (Mpi_WorkerCount != 1 || Probe_JoinedX)) Parallel_Exchange_Fields(Field_Hx, Field_Hy, Field_Hz);
  E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
}

// Owned values of the six components, in component and index order.
std::vector<float> PackOwned() {
  std::vector<float> v;
  for (int c = 0; c < 6; ++c) {
    float*** f = FieldOf(c);
    probe::ForOwned(c, [&](int i, int j, int k) { v.push_back(f[i][j][k]); });
  }
  return v;
}

// ---- "materials": the shared-plane material exchanges on their own ----
//
// Division xy4; worker w sets every edge of its closed box to eps 2 + w / 2
// and sigma 0.1 + w / 100, so the sides of every shared plane disagree;
// worker 0 alone marks the z edge on the line x = y = 4 at z = 2 as a
// perfect conductor.  After the exchanges of the case receipt every
// tangential edge of a shared plane holds the smallest values of the boxes
// that share it (the conductor on all four), and the lower box's normal edge
// on its upper plane holds the upper box's value of that edge.

float EpsOf(int w) { return 2.0f + 0.5f * float(w); }
float SigmaOf(int w) { return 0.1f + 0.01f * float(w); }

int WorkerOfBox(const SubdomainRow& b) { return (b.x0 == 4 ? 1 : 0) + (b.y0 == 4 ? 2 : 0); }

// Boxes (of the four) whose closed box holds the edge of axis c at node G.
std::vector<int> Holders(const std::vector<SubdomainRow>& boxes, int c, const int G[3]) {
  std::vector<int> h;
  for (std::size_t w = 0; w < boxes.size(); ++w) {
    const SubdomainRow& b = boxes[w];
    const int lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
    bool in = true;
    for (int a = 0; a < 3; ++a)
      in = in && G[a] >= lo[a] && (a == c ? G[a] < hi[a] : G[a] <= hi[a]);
    if (in) h.push_back(int(w));
  }
  return h;
}

int MaterialsProbe(const std::vector<SubdomainRow>& boxes) {
  const int me = Mpi_WorkerIndex;
  const bool pecLine[3] = {false, false, true};
  probe::BuildMaterials([](int c, int I, int J, int K, const SubdomainRow& box,
                           probe::EdgeMaterial& m) {
    const int w = WorkerOfBox(box);
    if (w == 0 && c == 2 && I == 4 && J == 4 && K == 2) {
      m.eps = 1.0f;
      m.sigma = Material_PECSigma;
      return true;
    }
    m.eps = EpsOf(w);
    m.sigma = SigmaOf(w);
    return true;
  });
  int failures = 0;
  const int N[3] = {Local_Nx, Local_Ny, Local_Nz};
  for (int i = Update_RangeE[0]; i <= Update_RangeE[1]; ++i)
    for (int j = Update_RangeE[2]; j <= Update_RangeE[3]; ++j)
      for (int k = Update_RangeE[4]; k <= Update_RangeE[5]; ++k) {
        const int l[3] = {i, j, k};
        const int G[3] = {probe::GlobalOf(0, i), probe::GlobalOf(1, j), probe::GlobalOf(2, k)};
        const E_Material_Record* r = Material_CellMap[i][j][k];
        for (int c = 0; c < 3; ++c) {
          float eps, sigma;
          // A normal edge on the upper plane lies in the upper boxes only: it
          // takes their value (itself the minimum of the boxes that share
          // it there); edges on the outer faces are not exchanged.
          if (l[c] >= N[c] - Grid_GhostCells && Face_Kind[2 * c + 1] != 7) continue;
          if (pecLine[c] && G[0] == 4 && G[1] == 4 && G[2] == 2) {
            eps = 1.0f;
            sigma = Material_PECSigma;
          } else {
            const std::vector<int> h = Holders(boxes, c, G);
            eps = 1e9f;
            sigma = 1e9f;
            for (int w : h) eps = std::min(eps, EpsOf(w)), sigma = std::min(sigma, SigmaOf(w));
          }
          if (r->eps_r[c] != eps || r->sigma[c] != sigma) {
            if (failures++ < 8)
              std::printf("worker %d edge %d at (%d, %d, %d): eps %g sigma %g, expected %g %g\n", me,
                          c, G[0], G[1], G[2], double(r->eps_r[c]), double(r->sigma[c]),
                          double(eps), double(sigma));
          }
        }
      }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  if (argc < 3) {
    std::printf("usage: exchange_probe <vacuum|dielectric|pec> <division>\n");
    Parallel_Finalize();
    return 1;
  }
  const std::string caseName = argv[1];
  const Layout* layout = nullptr;
  for (const Layout& l : kLayouts)
    if (l.name == std::string(argv[2])) layout = &l;
  if (!layout || layout->workers != Mpi_WorkerCount) {
    std::printf("division %s needs %d workers\n", argv[2], layout ? layout->workers : -1);
    Parallel_Finalize();
    return 1;
  }

  if (caseName == "materials") {
    probe::GridSpec spec;
    const std::vector<SubdomainRow> boxes =
        probe::Division(spec.cells, layout->cx, layout->cy, layout->cz);
    int failures = 0;
    if (Mpi_Rank != 0) {
      probe::SetUpGrid(spec, boxes);
      failures = MaterialsProbe(boxes);
    }
    int total = 0;
    Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    if (Mpi_Rank == 0)
      std::printf(total ? "exchange_probe materials: FAILED (%d)\n"
                        : "exchange_probe materials: same fields on the shared planes\n",
                  total);
    Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
    Parallel_FreeCommunicators();
    Parallel_Finalize();
    return total ? 1 : 0;
  }

  probe::GridSpec spec;
  if (layout->periodicX) spec.kinds[0] = spec.kinds[1] = 6;
  Start_PeriodicX = layout->periodicX;
  Probe_JoinedX = layout->periodicX;
  // A small team per kernel: the processes share the machine.
  omp_set_num_threads(2);
  const int workers = Mpi_WorkerCount;
  const std::vector<SubdomainRow> whole = probe::Division(spec.cells, {}, {}, {});
  const std::vector<SubdomainRow> boxes =
      probe::Division(spec.cells, layout->cx, layout->cy, layout->cz);
  // Process 0 plays a single worker holding the whole domain; for a
  // periodic axis it joins the x faces itself below.
  const bool reference = Mpi_Rank == 0;
  if (reference) {
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 1;
    spec.kinds[0] = spec.kinds[1] = 0;
  }
  probe::SetUpGrid(spec, reference ? whole : boxes);
  probe::BuildMaterials(MaterialOf(caseName));
  Field_AllocateMem(Boundary_SetUpFaces);
  Solver_InitModules(0);
  Field_Reset();
  SetStartFields();

  const int steps = 25;
  if (reference && layout->periodicX) {
    // One box joined to itself along x: copy the H layers that the
    // exchange would bring, by hand (whole planes, no conductor on x
    // faces in these cases).
    for (int n = 0; n < steps; ++n) {
      H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
      const int first = Update_RangeH[0], last = Update_RangeH[1];
      for (float*** f : {Field_Hy, Field_Hz})
        for (int j = 0; j <= Local_Ny; ++j)
          for (int k = 0; k <= Local_Nz; ++k) {
            f[first - 1][j][k] = f[last][j][k];
            f[last + 1][j][k] = f[first][j][k];
          }
      E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
    }
  } else {
    for (int n = 0; n < steps; ++n) Step(n);
  }

  int failures = 0;
  if (!reference) {
    std::vector<float> mine = PackOwned();
    int count = int(mine.size());
    Comm_Send(&count, 1, MPI_INT, 0, 1, Mpi_ActiveComm);
    Comm_Send(mine.data(), count, MPI_FLOAT, 0, 2, Mpi_ActiveComm);
  } else {
    // Reference values by global position.
    auto at = [](int c, int I, int J, int K) {
      return FieldOf(c)[I + Grid_GhostCells][J + Grid_GhostCells][K + Grid_GhostCells];
    };
    float largest = 0.0f;
    double changed = 0.0;
    for (int c = 0; c < 6; ++c)
      probe::ForOwned(c, [&](int i, int j, int k) {
        largest = std::max(largest, std::fabs(FieldOf(c)[i][j][k]));
        changed = std::max(changed, std::fabs(double(FieldOf(c)[i][j][k]) -
                                              StartValue(c, i - 1, j - 1, k - 1)));
      });
    if (!(changed > 1e-3)) {
      std::printf("the fields did not evolve (largest change %g)\n", changed);
      ++failures;
    }
    const bool exact = caseName != "dielectric";
    for (int w = 0; w < workers; ++w) {
      int count = 0;
      Comm_Recv(&count, 1, MPI_INT, w + 1, 1, Mpi_ActiveComm);
      std::vector<float> theirs(std::size_t(count > 0 ? count : 0));
      Comm_Recv(theirs.data(), count, MPI_FLOAT, w + 1, 2, Mpi_ActiveComm);
      // Walk the worker's owned positions with its box's ranges.
      const SubdomainRow& b = boxes[std::size_t(w)];
      const int last[3] = {b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, b.z1 - b.z0 + 1};
      const int start[3] = {b.x0, b.y0, b.z0};
      std::size_t n = 0;
      int differ = 0;
      double worst = 0.0;
      for (int c = 0; c < 6; ++c) {
        const int a0 = c % 3;
        int hi[3];
        for (int a = 0; a < 3; ++a)
          hi[a] = c < 3 ? (a == a0 ? last[a] - 1 : last[a]) : (a == a0 ? last[a] : last[a] - 1);
        for (int i = 1; i <= hi[0]; ++i)
          for (int j = 1; j <= hi[1]; ++j)
            for (int k = 1; k <= hi[2]; ++k, ++n) {
              if (n >= theirs.size()) continue;
              const int I = i - 1 + start[0], J = j - 1 + start[1], K = k - 1 + start[2];
              const float ref = at(c, I, J, K);
              const float got = theirs[n];
              std::uint32_t ra, ga;
              std::memcpy(&ra, &ref, 4);
              std::memcpy(&ga, &got, 4);
              const double d = std::fabs(double(ref) - double(got));
              worst = std::max(worst, d);
              const bool bad = exact ? ra != ga : d > 1e-6 * double(largest);
              if (bad && differ++ < 5)
                std::printf("worker %d component %d at (%d, %d, %d): %.9g, single box %.9g\n", w,
                            c, I, J, K, double(got), double(ref));
            }
      }
      if (n != theirs.size()) {
        std::printf("worker %d sent %zu values, expected %zu\n", w, theirs.size(), n);
        ++failures;
      }
      if (differ) {
        std::printf("worker %d: %d values differ (largest difference %g, largest value %g)\n", w,
                    differ, worst, double(largest));
        ++failures;
      } else {
        std::printf("worker %d: %zu values agree (largest difference %g)\n", w, n, worst);
      }
    }
    std::printf(failures ? "exchange_probe %s %s: FAILED\n" : "exchange_probe %s %s: same fields\n",
                caseName.c_str(), layout->name);
  }
  Comm_BcastInt(&failures, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return failures ? 1 : 0;
}
