#include "Case_Grid.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Case_Division.h"
#include "Case_File.h"
#include "format/Case_Records.h"
#include "Case_Values.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"

using namespace CaseRecord;

namespace {

using namespace CaseValue;

const char kAxisNames[3] = {'x', 'y', 'z'};

}  // namespace

// ---- process 0 ----

namespace {
// The smallest cell width in metres: eps0 times it is still a normal float.
constexpr double kSmallestWidth = 1.4e-27;
}  // namespace

void ReadGridAxis_Connector(Data_Stream& s, int axis, float unitScale) {
  const int code = kGridAxisX + axis;
  const int64_t start = s.pos() - 1;
  const bool flat = Case_Is2D && axis == Case_FlatAxis;
  int n = flat ? 3 : Case_CellCount[axis];

  // The flat axis carries three cells; every array holds its last node.
  Grid_AxisArrays g = Grid_GlobalAxis(axis);
  for (float** table : {g.width, g.dual, g.node, g.centre})
    replaceTable(*table, std::size_t(n) + 1, "ReadProjectFile Connector");
  float* width = *g.width;

  float origin = s.readF32();
  Case_CheckRead(s, code, start);
  Case_CheckFinite(code, start, origin, "the grid origin along %c", kAxisNames[axis]);
  *Grid_OriginOf(axis) = origin;
  bcastFloat(origin);

  if (flat) {
    for (int i = 0; i < 3; ++i) width[i] = 1.0f / unitScale;
  } else {
    Case_CheckCount(s, code, start, n, 4, 65535, "the cell count");
    for (int i = 0; i < n; ++i) width[i] = s.readF32();
    Case_CheckRead(s, code, start);
    double extent = 0.0;
    for (int i = 0; i < n; ++i) {
      Case_CheckPositive(code, start, width[i], "the width of cell %d along %c", i,
                         kAxisNames[axis]);
      extent += double(width[i]);
      // In metres, eps0 times the width must stay a normal float: the
      // update coefficients and the stability limit are single-precision
      // quotients of it.
      if (double(width[i]) * double(unitScale) < kSmallestWidth) {
        char value[48];
        std::snprintf(value, sizeof value, "%g", double(width[i]));
        Case_RefuseValue(code, start, value,
                         "below 1.4e-27 m, where the update coefficients overflow in single "
                         "precision",
                         "the width of cell %d along %c", i, kAxisNames[axis]);
      }
    }
    // The node coordinates are single-precision sums of the widths.
    Case_CheckFinite(code, start, float(extent), "the grid length along %c", kAxisNames[axis]);
  }
  Grid_SetupAxis_Connector(width, n, axis);
}

void Grid_SetupAxis_Connector(float* widths, int count, int axis) {
  Comm_Barrier(Mpi_ActiveComm);
  bcastInt(count);
  bcastInt(axis);
  bcastFloats(widths, count);
  Comm_Barrier(Mpi_ActiveComm);
  Grid_AxisArrays g = Grid_GlobalAxis(axis);
  Grid_BuildGlobalAxis(widths, count, *g.width, nullptr, *g.node, *g.centre, *g.dual, nullptr);
}

// ---- workers ----

void ReadGridAxis(int axis) {
  *Grid_OriginOf(axis) = recvFloat();
  const bool flat = Case_Is2D && axis == Case_FlatAxis;
  int count = flat ? 3 : Case_CellCount[axis];
  std::vector<float> buffer(std::size_t(count) + 1);
  int received = axis;
  Grid_SetupAxis(buffer.data(), count, received);
}

void Grid_SetupAxis(float* buffer, int& count, int& axis) {
  const int capacity = count, expectedAxis = axis;
  Comm_Barrier(Mpi_ActiveComm);
  count = recvInt();
  axis = recvInt();
  if (count < 0 || count > capacity || axis != expectedAxis)
    Solver_Fatal("Worker %d: grid axis %d with %d cells received where axis %d with %d cells "
                 "was expected.",
                 Mpi_WorkerIndex, axis, count, expectedAxis, capacity);
  recvFloats(buffer, count);
  Comm_Barrier(Mpi_ActiveComm);

  Grid_AxisArrays g = Grid_GlobalAxis(axis);
  if (!*g.width) Solver_Fatal("Worker %d: grid axis %d arrived before the subdomain set-up.",
                              Mpi_WorkerIndex, axis);
  Grid_BuildGlobalAxis(buffer, count, *g.width, *g.invWidth, *g.node, *g.centre, *g.dual,
                       *g.invDual);

  const IndexBox own = Grid_OwnSubdomainBox();
  const int s0 = own.lo[axis];
  const int s1 = own.hi[axis];
  Grid_AxisArrays l = Grid_LocalAxis(axis);
  Grid_BuildLocalAxis(*g.width, Case_CellCount[axis], s0, s1, Face_PmlCells[2 * axis],
                      Face_PmlCells[2 * axis + 1], Grid_GhostCells, Grid_AxisExtendFlags[axis],
                      *l.width, *l.invWidth, *l.node, *l.centre, *l.dual, *l.invDual);
}
