// One worker's grid for the plane-wave benchmarks: uniform 1 mm cells, no
// absorbing layers, one ghost cell, a Gaussian waveform table, one incidence
// angle (theta 30, phi 20) on the given box, the six field arrays and a
// material map in which every cell holds the same record.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

// Turns a small setup record into a ready single-worker plane-wave case by filling the program's
// global state directly. The constructor sets case flags and sizes, allocates and fills the axes,
// builds the waveform, initialises the plane wave, then publishes fields and material map through
// global pointers. Those pointers refer to storage held by the grid object, so it must outlive
// every kernel call, and two such grids cannot be alive together without overwriting each other's
// globals. The destructor frees the arrays and clears the pointers it published.
struct Bench_PlaneWaveSetup {
  int cells[3];
  int box[6];            // plane-wave box in global node indices
  float pulseCentre;     // waveform sample of the pulse maximum
  float pulseWidth;      // 1/e half width in samples
  E_Material_Record material;
};

class Bench_PlaneWaveGrid {
 public:
  explicit Bench_PlaneWaveGrid(const Bench_PlaneWaveSetup& s) : material_(s.material) {
    constexpr float width = 1e-3f;
    Mpi_WorkerIndex = 0;
    Grid_GhostCells = 1;
    Case_Is2D = 0;
    Case_MagneticFlag = 0;
    Case_PlaneWave = 1;
    Case_PlaneWaveWindow = 0;
    Case_DispersiveE = 0;
    Case_TimeStep = Case_TimeStepUpdate = 1.9e-12f;
    Case_TimeStepUpdateInv = 1.0f / Case_TimeStep;
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = s.cells[a];
    Case_SubdomainTable = {{0, s.cells[0], 0, s.cells[1], 0, s.cells[2]}};
    for (int f = 0; f < 6; ++f) Face_PmlCellsGlobal[f] = Face_PmlCells[f] = 0;
    int* local[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    // With 100 cells on an axis the local size is 102, the E range is 1 to 101, the H range 1 to
    // 100, and N_ is 105. N_ later sizes the fields and the material map, and bounds the local
    // axis loop.
    for (int a = 0; a < 3; ++a) {
      *local[a] = s.cells[a] + 2;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = *local[a] - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = *local[a] - 2;
      Grid_AxisExtendFlags[a] = 0;
      N_[a] = *local[a] + 3;
    }
    Grid_AllocateMem();
    for (int a = 0; a < 3; ++a) {
      Grid_AxisArrays g = Grid_GlobalAxis(a);
      std::vector<float> w(std::size_t(s.cells[a]), width);
      Grid_BuildGlobalAxis(w.data(), s.cells[a], *g.width, *g.invWidth, *g.node, *g.centre, *g.dual,
                           *g.invDual);
      Grid_AxisArrays l = Grid_LocalAxis(a);
      // Local positions count from index 0 of this worker's arrays: index 2 has its node at 2 mm
      // and its centre at 2.5 mm.
      for (int i = 0; i < N_[a]; ++i) {
        (*l.width)[i] = (*l.dual)[i] = width;
        (*l.invWidth)[i] = (*l.invDual)[i] = 1.0f / width;
        (*l.node)[i] = float(i) * width;
        (*l.centre)[i] = (float(i) + 0.5f) * width;
      }
    }
    Grid_BuildLocalToGlobalTables();
    wave_.assign(4000, 0.0f);
    // The sample is 1 at pulseCentre and about 0.37 one pulseWidth away. pulseWidth must not be
    // zero, as it divides.
    for (std::size_t m = 0; m < wave_.size(); ++m)
      wave_[m] = std::exp(-std::pow((float(m) - s.pulseCentre) / s.pulseWidth, 2.0f));
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
    std::copy(s.box, s.box + 6, PlaneWave_Box);
    PlaneWave_ThetaList = {30.0f};
    PlaneWave_PhiList = {20.0f};
    PlaneWave_AngleCount = 1;
    PlaneWave_Polarisation[0] = 0.3f;
    PlaneWave_Polarisation[1] = 1.0f;
    const int row[6] = {0, s.cells[0], 0, s.cells[1], 0, s.cells[2]};
    int lo[3], hi[3];
    PlaneWave_ClipFaces(PlaneWave_Box, row, Case_CellCount, lo, hi, PlaneWave_FaceActive);
    PlaneWave_InitGroup(0);
    for (float***& f : fields_)
      if (!AlignedArray_Allocate3D(&f, std::size_t(N_[0]), std::size_t(N_[1]), std::size_t(N_[2]), 64))
        std::abort();
    Field_Ex = fields_[0], Field_Ey = fields_[1], Field_Ez = fields_[2];
    Field_Hx = fields_[3], Field_Hy = fields_[4], Field_Hz = fields_[5];
    // One row serves every row pointer and one row table serves every plane, so the map costs
    // N_[0] + N_[1] + N_[2] pointers instead of their product. Writing one slot would therefore
    // change a whole line of cells.
    row_.assign(std::size_t(N_[2]), &material_);
    rows_.assign(std::size_t(N_[1]), row_.data());
    planes_.assign(std::size_t(N_[0]), rows_.data());
    Material_CellMap = planes_.data();
  }
  ~Bench_PlaneWaveGrid() {
    for (float*** f : fields_) AlignedArray_Free3D(f);
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Material_CellMap = nullptr;
    PlaneWave_FreeMem();
    Case_WaveformTable = nullptr;
    Grid_FreeMem();
    Case_ScatteredOnly = 0;
  }
  // A copy would free the same field arrays twice, and its map would still point at the first
  // object's material.
  Bench_PlaneWaveGrid(const Bench_PlaneWaveGrid&) = delete;
  Bench_PlaneWaveGrid& operator=(const Bench_PlaneWaveGrid&) = delete;

 private:
  int N_[3] = {0, 0, 0};
  std::vector<float> wave_;
  float*** fields_[6] = {};
  E_Material_Record material_;
  std::vector<E_Material_Record*> row_;
  std::vector<E_Material_Record**> rows_;
  std::vector<E_Material_Record***> planes_;
};
