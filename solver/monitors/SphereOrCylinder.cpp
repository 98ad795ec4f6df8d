/*
 * Samples spheres and cylinders placed in the grid, accumulates a running Fourier transform of E
 * and H at the sample points, and writes one text table per surface. SphereOrCylinder_ReadSpec
 * fills the shared record list and prepares each record before the time loop.
 * SphereOrCylinder_Update then adds a step's fields to the tables, and SphereOrCylinder_Out writes
 * them once stepping is over. A record takes part only once its ready flag is set, which needs its
 * samples placed and its tables allocated.
 */
#include "SphereOrCylinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "Monitor_Sampling.h"

std::vector<SphereOrCylinder_Record> SphereOrCylinder_Array;
// Kept equal to the size of the array: refreshed after each record is stored and reset when the
// list is freed.
int SphereOrCylinder_Count = 0;

namespace {

// False on process 0 and in runs with several workers, so sampling, transform and output all turn
// into no-ops there.
bool singleWorker() { return Mpi_Rank != 0 && Mpi_WorkerCount == 1; }

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Absolute point of a sample of record r.
void samplePoint(const SphereOrCylinder_Record& r, const SphereOrCylinder_Sample& s, float& x,
                 float& y, float& z) {
  // On a sphere theta is measured from the z axis and phi around it: radius 2, phi 0, theta 90
  // gives (cx + 2, cy, cz). On a cylinder c2 is already an absolute z, because the sweeps that
  // produce it start at cz, so cz must not be added again.
  if (r.kind == 0) {
    const float phi = s.c1 * Solver_DegToRadF, theta = s.c2 * Solver_DegToRadF;
    x = r.cx + s.c0 * std::sin(theta) * std::cos(phi);
    y = r.cy + s.c0 * std::sin(theta) * std::sin(phi);
    z = r.cz + s.c0 * std::cos(theta);
  } else {
    const float a = s.c1 * Solver_DegToRadF;
    x = r.cx + s.c0 * std::cos(a);
    y = r.cy + s.c0 * std::sin(a);
    z = s.c2;
  }
}

// The local cell of an absolute point; false when the point lies outside
// the grid or outside the worker's local index range.
bool locate(float x, float y, float z, int& li, int& lj, int& lk) {
  const float p[3] = {x - Grid_OriginX, y - Grid_OriginY, z - Grid_OriginZ};
  int cell[3];
  for (int a = 0; a < 3; ++a) {
    int onNode = 1;
    // Preset to -1 so that a lookup which leaves the cell unset counts as outside the grid.
    cell[a] = -1;
    Grid_FindCell(a, p[a], cell[a], onNode);
    if (cell[a] < 0) return false;
  }
  Grid_GlobalToLocal(cell[0], cell[1], cell[2], li, lj, lk);
  return li >= 0 && li < Local_Nx && lj >= 0 && lj < Local_Ny && lk >= 0 && lk < Local_Nz;
}

void addSample(SphereOrCylinder_Record& r, float c0, float c1, float c2) {
  SphereOrCylinder_Sample s;
  s.c0 = c0;
  s.c1 = c1;
  s.c2 = c2;
  float x, y, z;
  samplePoint(r, s, x, y, z);
  // Points outside the local cells are dropped without a message, so a surface that sticks out of
  // the grid gives a shorter table.
  if (!locate(x, y, z, s.i, s.j, s.k)) return;
  r.samples.push_back(s);
  // Pushed together with the sample: the transform pairs the two lists by index and skips the
  // record if their lengths differ.
  r.fractions.push_back(SphereOrCylinder_CellFractions(r, s));
}

// Calls body(v) for v = start, start + step, ... while more(v), carried in
// single precision; stops when an addition no longer advances the value.
template <class More, class Body>
void sweep(float start, float step, More more, Body body) {
  for (float v = start; more(v);) {
    body(v);
    const float next = v + step;
    // Guards against an endless loop. At 1e9 neighbouring floats are 64 apart, so adding a step of
    // 10 gives 1e9 again and the sweep ends after one value. A NaN fails the comparison as well.
    if (!(next > v)) break;
    v = next;
  }
}

void sampleSphere(SphereOrCylinder_Record& r) {
  // Both upper limits are exclusive. An angle step of 90 and a polar step of 45 give 4 phi values
  // for each of theta 0, 45, 90 and 135, at most 16 samples. The 4 at theta 0 are the same point,
  // stored once per phi because the field is projected on directions that depend on phi.
  sweep(0.0f, r.polarStep, [](float t) { return t < 180.0f; }, [&](float theta) {
    sweep(0.0f, r.angleStep, [](float p) { return p < 360.0f; },
          [&](float phi) { addSample(r, r.radius, phi, theta); });
  });
}

void sampleCylinder(SphereOrCylinder_Record& r) {
  // The small margin keeps the outermost ring when rounding in the repeated additions carries the
  // value slightly past the radius; zEnd does the same for the last wall ring.
  const double rEnd = double(r.radius) + 1e-6;
  const auto angles = [&](auto body) {
    sweep(0.0f, r.angleStep, [](float a) { return a < 360.0f; }, body);
  };
  const auto disk = [&](float z) {
    sweep(0.0f, r.radialStep, [&](float rr) { return double(rr) <= rEnd; },
          [&](float rr) { angles([&](float a) { addSample(r, rr, a, z); }); });
  };
  // Samples are stored as bottom disk, wall, top disk, and that is also the row order of the
  // output. Points on a rim can appear twice, once from a disk and once from the wall.
  disk(r.cz);
  const double zEnd = double(r.cz) + double(r.height) + 1e-6;
  sweep(r.cz, r.axialStep, [&](float z) { return double(z) <= zEnd; },
        [&](float z) { angles([&](float a) { addSample(r, r.radius, a, z); }); });
  disk(r.cz + r.height);
}

int readFile(std::FILE* f) {
  int count = 0;
  if (std::fscanf(f, "%d", &count) != 1 || count <= 0) {
    say("Invalid number ! \n");
    return -1;
  }
  for (int n = 0; n < count; ++n) {
    SphereOrCylinder_Record r;
    if (std::fscanf(f, "%d", &r.kind) != 1 || (r.kind != 0 && r.kind != 1)) {
      say("Invalid type ! \n");
      return -1;
    }
    if (r.kind == 0) {
      if (std::fscanf(f, "%f %f %f %f %f %f", &r.cx, &r.cy, &r.cz, &r.radius, &r.angleStep,
                      &r.polarStep) != 6 ||
          !(r.angleStep > 0) || !(r.polarStep > 0)) {
        say("Invalid sphere format ! \n");
        return -1;
      }
    } else {
      if (std::fscanf(f, "%f %f %f %f %f %f %f %f", &r.cx, &r.cy, &r.cz, &r.radius, &r.height,
                      &r.radialStep, &r.angleStep, &r.axialStep) != 8 ||
          !(r.radialStep > 0) || !(r.angleStep > 0) || !(r.axialStep > 0)) {
        say("Invalid cylinder format ! \n");
        return -1;
      }
    }
    float start, stop, step;
    if (std::fscanf(f, "%f %f %f", &start, &stop, &step) != 3 || !(step > 0)) {
      say("Invalid frequency format ! \n");
      return -1;
    }
    // A start above stop is accepted and leaves the list empty; the transform then skips the
    // record.
    SphereOrCylinder_FrequencyList(r, start, stop, step);
    // Stored at once, so an error in a later record leaves earlier ones in the list until
    // SphereOrCylinder_ReadFile frees them.
    SphereOrCylinder_Array.push_back(std::move(r));
    SphereOrCylinder_Count = int(SphereOrCylinder_Array.size());
  }
  return 1;
}

}  // namespace

void SphereOrCylinder_FrequencyList(SphereOrCylinder_Record& r, float start, float stop, float step) {
  // The stop value is included when reached exactly: 1e9 to 3e9 by 1e9 gives three frequencies,
  // while a stop of 2.5e9 gives two.
  sweep(start, step, [&](float v) { return v <= stop; },
        [&](float v) { r.frequencies.push_back(v); });
}

int SphereOrCylinder_ReadFile(const std::string& path) {
  // Old records go first, so a file that cannot be opened leaves an empty list, not the previous
  // one.
  SphereOrCylinder_Free();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  const int rc = readFile(f);
  std::fclose(f);
  if (rc < 0) SphereOrCylinder_Free();
  return rc;
}

std::array<float, 3> SphereOrCylinder_CellFractions(const SphereOrCylinder_Record& r,
                                                    const SphereOrCylinder_Sample& s) {
  float x, y, z;
  samplePoint(r, s, x, y, z);
  // The sample's i, j, k must already hold a valid local cell, since they index these maps
  // directly. Example along x: a node at 0.010, a width of 0.002 and a point at 0.0115 from the
  // origin give 0.75.
  const int gi = Local_ToGlobalX[s.i], gj = Local_ToGlobalY[s.j], gk = Local_ToGlobalZ[s.k];
  return {(x - Grid_OriginX - Grid_NodeX[gi]) / Grid_CellWidthX[gi],
          (y - Grid_OriginY - Grid_NodeY[gj]) / Grid_CellWidthY[gj],
          (z - Grid_OriginZ - Grid_NodeZ[gk]) / Grid_CellWidthZ[gk]};
}

int SphereOrCylinder_Init(SphereOrCylinder_Record& r, int k) {
  if (!singleWorker()) return 1;
  r.samples.clear();
  r.fractions.clear();
  r.ready = false;
  if (r.kind == 0)
    sampleSphere(r);
  else
    sampleCylinder(r);
  try {
    // Sized from the sample count, so this has to follow the sampling. Zeroing matters because the
    // transform only adds to the tables.
    for (auto& t : r.tables) t.assign(r.frequencies.size() * r.samples.size(), 0.0f);
  } catch (const std::bad_alloc&) {
    // Swapping with an empty vector gives the memory back, which clear() would not. With ready
    // still false, the transform and the writer pass the record over.
    for (auto& t : r.tables) std::vector<float>().swap(t);
    return 0;
  }
  r.outputName = std::string(Run_WorkDir) + "/" + "sphereOrCylinder" + std::to_string(k) + ".dat";
  r.ready = true;
  return 1;
}

void SphereOrCylinder_DFT(SphereOrCylinder_Record& r, int n, float*** ex, float*** ey, float*** ez,
                          float*** hx, float*** hy, float*** hz) {
  if (!singleWorker() || r.frequencies.empty() || !r.ready) return;
  if (r.fractions.size() != r.samples.size()) return;
  const int m = Dft_Enabled ? Monitor_DftInterval(Dft_Enabled) : 1;
  const float w = Source_WindowFactor;
  float*** arrays[6] = {ex, ey, ez, hx, hy, hz};
  for (std::size_t fi = 0; fi < r.frequencies.size(); ++fi) {
    // With an interval m only each m-th step contributes, and the factors below carry m to make up
    // for the skipped ones: for m = 4, steps 0, 4, 8 count four times each.
    if (m > 1 && n % m != 0) continue;
    const double omega = Solver_TwoPi * double(r.frequencies[fi]);
    // E is taken half a time step later than H, so each has its own phase. The product is formed
    // in double and narrowed only for the sine and cosine.
    const float tE = float((n + 0.5) * omega * double(Case_TimeStep));
    const float tH = float(omega * double(n) * double(Case_TimeStep));
    const float cE = std::cos(tE) * float(m) * w, sE = std::sin(tE) * float(m) * w;
    const float cH = std::cos(tH) * float(m) * w, sH = std::sin(tH) * float(m) * w;
    for (std::size_t si = 0; si < r.samples.size(); ++si) {
      const SphereOrCylinder_Sample& s = r.samples[si];
      const float u = r.fractions[si][0], v = r.fractions[si][1], t = r.fractions[si][2];
      float val[6];
      for (int c = 0; c < 6; ++c) {
        float*** a = arrays[c];
        // Trilinear mean of the cell's eight corners, whose weights sum to 1 (1/8 each at the cell
        // centre). It reads index + 1 on each axis, so the arrays must reach one node past the
        // sample's cell.
        val[c] = (1 - u) * (1 - v) * (1 - t) * a[s.i][s.j][s.k] +
                 u * (1 - v) * (1 - t) * a[s.i + 1][s.j][s.k] +
                 (1 - u) * v * (1 - t) * a[s.i][s.j + 1][s.k] +
                 u * v * (1 - t) * a[s.i + 1][s.j + 1][s.k] +
                 (1 - u) * (1 - v) * t * a[s.i][s.j][s.k + 1] +
                 u * (1 - v) * t * a[s.i + 1][s.j][s.k + 1] +
                 (1 - u) * v * t * a[s.i][s.j + 1][s.k + 1] + u * v * t * a[s.i + 1][s.j + 1][s.k + 1];
      }
      float proj[6];
      // Pass 0 projects E and pass 1 projects H onto the surface's own directions: radial, theta,
      // phi on a sphere; radial, angular, z on a cylinder. This order has to match the table order
      // and the column titles.
      for (int q = 0; q < 2; ++q) {
        const float fx = val[3 * q], fy = val[3 * q + 1], fz = val[3 * q + 2];
        if (r.kind == 0) {
          const float phi = s.c1 * Solver_DegToRadF, th = s.c2 * Solver_DegToRadF;
          const float st = std::sin(th), ct = std::cos(th), sp = std::sin(phi), cp = std::cos(phi);
          proj[3 * q] = fx * st * cp + fy * st * sp + fz * ct;
          proj[3 * q + 1] = fx * ct * cp + fy * ct * sp - fz * st;
          proj[3 * q + 2] = -fx * sp + fy * cp;
        } else {
          const float a = s.c1 * Solver_DegToRadF;
          const float sa = std::sin(a), ca = std::cos(a);
          proj[3 * q] = fx * ca + fy * sa;
          proj[3 * q + 1] = -fx * sa + fy * ca;
          proj[3 * q + 2] = fz;
        }
      }
      for (int c = 0; c < 6; ++c) {
        const bool electric = c < 3;
        // Adds field times exp(-i omega t): the cosine part goes to the even table, the negated
        // sine part to the odd one.
        r.at(2 * c, fi, si) += proj[c] * (electric ? cE : cH);
        r.at(2 * c + 1, fi, si) -= proj[c] * (electric ? sE : sH);
      }
    }
  }
}

void SphereOrCylinder_Write(const SphereOrCylinder_Record& r) {
  std::FILE* f = std::fopen(r.outputName.c_str(), "w");
  if (!f) {
    std::printf("VEXO Solver cannot open file %s to write ! \n", r.outputName.c_str());
    std::fflush(stdout);
    return;
  }
  if (r.kind == 0)
    std::fputs("Coordinate type: Spherical coordinate \n"
               "  radius         theta        phi         ErReal        ErImag        EthReal        "
               "EthImag        EphiReal        EphiImag        HrReal        HrImag        HthReal     "
               "   HthImag        HphiReal        HphiImag\n",
               f);
  else
    std::fputs("Coordinate type: Cylindrical coordinate\n"
               "   radius        theta          z         ErReal        ErImag        EthReal        "
               "EthImag        EzReal        EzImag        HrReal        HrImag        HthReal        "
               "HthImag        HzReal        HzImag\n",
               f);
  const std::size_t ns = r.samples.size();
  for (std::size_t fi = 0; fi < r.frequencies.size(); ++fi) {
    std::fprintf(f, "freq = %fGHz\n", double(r.frequencies[fi]) / 1e9);
    for (std::size_t si = 0; si < ns; ++si) {
      const SphereOrCylinder_Sample& s = r.samples[si];
      std::fprintf(f, "%.3e   %.3e   %.3e", s.c0, s.c1, s.c2);
      // Same layout as at(), spelled out because at() is not const and the record is.
      for (int t = 0; t < 12; ++t) std::fprintf(f, "   %.3e", double(r.tables[t][fi * ns + si]));
      std::fputc('\n', f);
    }
  }
  std::fclose(f);
  // Checked after closing, so the file is complete even when it holds NaN or infinity; the break
  // limits this to one report per file.
  for (const auto& table : r.tables)
    if (std::any_of(table.begin(), table.end(), [](float v) { return !std::isfinite(v); })) {
      Data_Stream::ReportNonFiniteFile(r.outputName);
      break;
    }
}

// The tables are kept for single-group runs only: each entry returns at once
// when the runs are made per excitation group.
void SphereOrCylinder_ReadSpec() {
  if (Group_Multiple != 0) return;
  if (!singleWorker()) return;
  const std::string path = std::string(Run_WorkDir) + "/" + "spherOrCylinder.txt";
  if (Opt_ConfigMap.size() > 1) {
    // Opened only to see whether the file exists, so that cases without one print no notice.
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      std::fclose(f);
      std::printf("%s is ignored: the sphere and cylinder tables are made only for a case with one "
                  "parameter configuration (this case has %d).\n",
                  path.c_str(), int(Opt_ConfigMap.size()));
      std::fflush(stdout);
    }
    return;
  }
  if (SphereOrCylinder_ReadFile(path) <= 0) return;
  // The return value can be ignored: a record whose tables could not be allocated stays not ready,
  // and the others carry on.
  for (int k = 0; k < SphereOrCylinder_Count; ++k) SphereOrCylinder_Init(SphereOrCylinder_Array[k], k);
}

void SphereOrCylinder_Update(int step, float*** ex, float*** ey, float*** ez, float*** hx,
                            float*** hy, float*** hz) {
  if (Group_Multiple != 0) return;
  if (SphereOrCylinder_Count <= 0) return;
  for (auto& r : SphereOrCylinder_Array) SphereOrCylinder_DFT(r, step, ex, ey, ez, hx, hy, hz);
}

void SphereOrCylinder_Out() {
  if (Group_Multiple != 0) return;
  if (!singleWorker()) return;
  for (const auto& r : SphereOrCylinder_Array)
    if (r.ready) SphereOrCylinder_Write(r);
}

void SphereOrCylinder_Free() {
  SphereOrCylinder_Array.clear();
  // clear() alone would keep the array's capacity.
  SphereOrCylinder_Array.shrink_to_fit();
  SphereOrCylinder_Count = 0;
}
