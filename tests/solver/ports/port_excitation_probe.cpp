// Waveguide-port excitations (record 115) through the whole case path and
// the per-step power reports.
//
// Scenario "ports": seven ports (analytic rectangular TE10 and TE20,
// circular TE11 and TM01, tabulated TE, TM and TEM), each with a different
// set of optional sub-records, then a voltage output that must still be
// read.  Process 0's lists are checked against the record, every worker's
// records against the closed forms (TE10 is sin(pi u / a) with maximum 1,
// Hu = -Ev and Hv = Eu, the circular modes vanish outside the radius, each
// worker's part equals the whole-window profile bitwise) and against the
// written arrays (tabulated ports).  Then a few steps of the power
// reports on a field pattern: one worker writes process 0's per-step
// values as the reference, more workers must agree within 1e-5 of each
// column's peak (one port's plane lies on the node plane two workers
// share, others are cut by a subdomain bound).
//
// Scenario "planewave": the same records in a plane-wave case: neither side
// keeps a port, the next record is read.  Scenario "pml": the tabulated TM
// port ends in a PML box (its terminator messages between its slices and
// its measurement block).  Refused cases ("tem", "mixed", "order", "axis")
// stop every process with process 0's message.
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "ports/ExcitationPort.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "sources/Planar_Excitation.h"
#include "support/big_endian_reader.h"

namespace {

using Writer = Case_Writer;
// These are cell counts, so the grid has 13 x 25 x 11 nodes with both bounds included. A port
// window is given in nodes: on axis 0, where u is y and v is z, the full cross-section is hCount
// 25 by vCount 11.
constexpr int kCells[3] = {12, 24, 10};
constexpr int kSteps = 6;
constexpr float kUnit = 0.001f;

// Counted separately in each process and summed over all of them at the end of main, so one
// mismatch anywhere fails the whole run.
int failures = 0;
// A mismatch is printed and counted, and the checks go on. The format must take the string first
// and then at most two %g values. Numbers arrive as double, so an integer conversion such as %d
// would be wrong here, and a message with nothing to name still needs a %s, fed with "".
void Fail(const char* fmt, const std::string& a, double x = 0, double y = 0) {
  std::printf("MISMATCH ");
  std::printf(fmt, a.c_str(), x, y);
  std::printf("\n");
  ++failures;
}

// w is what goes into the case file; the other members are what must come out of reading it. For a
// positive port e is plane + 1 and r is e + shift: "te10" at plane 2 gives 3 and 3 + 4 = 7.
// Negative ports count down from plane - 1: "tab tm" at plane 3 gives e = 2 and r = 2 - 2 = 0. The
// hard TE port "te20" at plane 9 has r = 8 - 3 = 5, but its e is 7, one cell lower.
struct PortCase {
  Writer::WaveguidePort w;
  int e = 0, r = 0, shift = 4;
  std::array<int, 6> path{0, 0, 0, 0, 0, 0};  // corners after the shift
  int loopPlane = 0;                           // after the shift
};

// Path mode: a voltage path and a current loop on each tabulated port.
void AddPath(PortCase& c, std::array<int, 6> corners, std::vector<std::array<int, 3>> loop) {
  c.w.path = true;
  c.w.pathCorners = corners;
  c.w.loop = loop;
  // shift is a plain cell count, so the direction supplies its sign. It must be set before this
  // function runs. For "tab te" (axis 0, positive, shift 2) the corners at x = 6 are expected at x
  // = 8; for "tab tm" (axis 2, negative, shift 2) z = 2 becomes z = 0.
  const int d = c.w.positive ? c.shift : -c.shift;
  c.path = corners;
  c.path[std::size_t(c.w.axis)] += d;
  c.path[std::size_t(c.w.axis) + 3] += d;
  c.loopPlane = loop.back()[std::size_t(c.w.axis)] + d;
}

// A tabulated component's sample at (row, column).
float Sample(int port, int comp, int i, int j) {
  // Row and column carry different weights and signs, so a transposed or shifted array gives other
  // values: (2, 1) adds 0.017 where (1, 2) adds 0.004. Port and component offsets separate the
  // arrays from each other in the same way.
  return 0.25f * float(port) + 0.1f * float(comp + 1) + 0.01f * float(i) - 0.003f * float(j);
}

// File-order component shapes (dh, dv) by mode kind.
std::vector<std::array<int, 2>> FileShapes(int kind) {
  // dh and dv are the samples a component loses against the node window, because it sits between
  // nodes in that direction. In the 19 x 9 window of "tab te", Hu {0, 1} has 19 x 8 samples, Hv
  // {1, 0} has 18 x 9 and Hn {1, 1} has 18 x 8.
  if (kind == 0) return {{0, 1}, {1, 0}, {1, 1}, {1, 0}, {0, 1}};
  if (kind == 1) return {{0, 1}, {1, 0}, {0, 0}, {1, 0}, {0, 1}};
  return {{1, 0}, {0, 1}, {0, 1}, {1, 0}};
}
// The record array of a file-order component: 0 Eu 1 Ev 2 En 3 Hu 4 Hv 5 Hn.
std::vector<int> FileSlots(int kind) {
  // Entry c here, entry c of FileShapes and components[c] of the written port describe the same
  // component, so the three orders must change together. Example: kind 0, entry 2 is slot 5 (Hn)
  // with shape {1, 1}.
  if (kind == 0) return {3, 4, 5, 0, 1};
  if (kind == 1) return {3, 4, 2, 0, 1};
  return {0, 1, 3, 4};
}

// The order is fixed: main picks ports by index for the refused and "pml" cases, "path" drops the
// first four, "sweep" keeps the first four, and the checks pair the solver's lists with this table
// by position. A new port in the middle would shift all of these.
std::vector<PortCase> Ports() {
  std::vector<PortCase> v;
  // The returned reference points into v and dies when a later push_back reallocates it. That is
  // why each caller finishes its port inside its own block before the next one is added; the same
  // holds for tab below.
  auto rect = [&](const char* name, int plane, int positive, int m, float cutoff) -> PortCase& {
    PortCase c;
    c.w.name = name;
    c.w.axis = 0;
    c.w.positive = positive;
    c.w.plane = plane;
    c.w.hStart = 0, c.w.hCount = 25, c.w.vStart = 0, c.w.vCount = 11;
    c.w.shape = 1;
    c.w.centre = {0.0f, 0.0f, 0.0f};
    c.w.width = 24.0f, c.w.height = 10.0f;
    c.w.modeKind = 0;
    c.w.m = m, c.w.n = 0;
    c.w.cutoff = cutoff;
    v.push_back(c);
    return v.back();
  };
  {
    PortCase& c = rect("te10", 2, 1, 1, 6.245e9f);
    c.e = 3, c.r = 7;
  }
  {
    PortCase& c = rect("te20", 9, 0, 2, 12.49e9f);
    c.w.hard = 1;
    c.w.differential = true;
    c.w.amplitude2 = 0.5f;
    c.w.delay2 = 1e-11f;
    c.w.shift = true;
    c.w.shiftMode = 1, c.w.shiftCells = 3, c.w.shiftLength = 0.5f;
    c.e = 7, c.r = 5, c.shift = 3;
  }
  {
    PortCase c;
    c.w.name = "circ te11";
    c.w.axis = 2, c.w.plane = 5, c.w.positive = 1;
    // The window covers x nodes 0 to 12 and y nodes 6 to 18, while the circle of radius 5 around
    // (6, 12) spans 1 to 11 and 7 to 17. The cells left around it give the outside-the-radius
    // check something to look at.
    c.w.hStart = 0, c.w.hCount = 13, c.w.vStart = 6, c.w.vCount = 13;
    c.w.shape = 2, c.w.centre = {6.0f, 12.0f, 5.0f}, c.w.radius = 5.0f, c.w.orientation = 1;
    c.w.modeKind = 0, c.w.m = 1, c.w.n = 1, c.w.cutoff = 1.76e10f;
    c.w.terminator = 0;
    c.e = 6, c.r = 10;
    v.push_back(c);
  }
  {
    PortCase c;
    c.w.name = "circ tm01";
    c.w.axis = 1, c.w.plane = 12, c.w.positive = 1;
    c.w.hStart = 0, c.w.hCount = 11, c.w.vStart = 0, c.w.vCount = 13;
    c.w.shape = 2, c.w.centre = {6.0f, 12.0f, 5.0f}, c.w.radius = 4.5f, c.w.orientation = 0;
    c.w.modeKind = 1, c.w.m = 0, c.w.n = 1, c.w.cutoff = 2.55e10f;
    c.w.amplitude = 2.0f, c.w.delay = 1e-12f;
    c.e = 13, c.r = 17;
    v.push_back(c);
  }
  auto tab = [&](const char* name, int axis, int plane, int positive, int kind, int h0, int hn, int v0,
                 int vn) -> PortCase& {
    PortCase c;
    c.w.name = name;
    c.w.analytic = 0;
    c.w.axis = axis, c.w.plane = plane, c.w.positive = positive;
    c.w.hStart = h0, c.w.hCount = hn, c.w.vStart = v0, c.w.vCount = vn;
    c.w.modeKind = kind;
    c.w.modeIndex = 1;
    // Taken before the push_back, so it is the port's own position in the table: 4, 5 and 6 for
    // the three tabulated ports.
    const int port = int(v.size());
    int comp = 0;
    for (const auto& s : FileShapes(kind)) {
      std::vector<float> a;
      for (int i = 0; i < hn - s[0]; ++i)
        for (int j = 0; j < vn - s[1]; ++j) a.push_back(Sample(port, comp, i, j));
      c.w.components.push_back(a);
      ++comp;
    }
    v.push_back(c);
    return v.back();
  };
  {
    PortCase& c = tab("tab te", 0, 5, 1, 0, 2, 19, 1, 9);
    c.w.terminator = 0;
    // The masks have the sizes of the in-plane edges in the 19 x 9 window: 18 x 9 edges along h
    // and 19 x 8 along v. Changing the window in the tab call means changing these products too.
    c.w.hMask.assign(std::size_t(18 * 9), 0);
    c.w.vMask.assign(std::size_t(19 * 8), 1);
    c.w.shift = true;
    c.w.shiftCells = 2;
    c.e = 6, c.r = 8, c.shift = 2;
  }
  {
    // No shift is written for this port. Going down from plane 3, a shift of 4 would end at node
    // -2, so the expected shift is 2, which puts the reference plane on node 0.
    PortCase& c = tab("tab tm", 2, 3, 0, 1, 1, 11, 3, 19);
    c.w.differential = true;
    c.w.amplitude2 = 0.5f;
    c.w.delay2 = 1e-12f;
    c.e = 2, c.r = 0, c.shift = 2;
  }
  {
    PortCase& c = tab("tab tem", 1, 11, 1, 2, 2, 7, 3, 7);
    c.e = 12, c.r = 16;
  }
  return v;
}

std::vector<SubdomainRow> Boxes(int workers) {
  // Bounds are node indices and neighbours share one: with two workers x = 6 belongs to both, and
  // "tab te" is expected exactly there (e = 6). With four workers y = 12 is shared too, where "tab
  // tem" lies. Worker counts other than 2 and 4 get one box over the whole grid.
  if (workers == 2) return {{0, 6, 0, 24, 0, 10}, {6, 12, 0, 24, 0, 10}};
  if (workers == 4)
    return {{0, 6, 0, 12, 0, 10}, {6, 12, 0, 12, 0, 10}, {0, 6, 12, 24, 0, 10}, {6, 12, 12, 24, 0, 10}};
  return {{0, 12, 0, 24, 0, 10}};
}

// ---- worker checks ------------------------------------------------------------------

float** Slot(const ExcitationPortRecord& r, int s) {
  float** a[6] = {r.profileEu, r.profileEv, r.profileEn, r.profileHu, r.profileHv, r.profileHn};
  return a[s];
}

// For analytic ports this ends in a reduction over all workers, so every worker has to call it for
// the same ports in the same order, including ports that do not touch its subdomain. An early
// return for such a port would leave the others waiting.
void CheckWorkerPort(const PortCase& pc, const ExcitationPortRecord& r) {
  const Writer::WaveguidePort& w = pc.w;
  // u and v follow the normal axis cyclically. For a port normal to y (axis 1), u is z and v is x.
  const int axis = w.axis, ua = (axis + 1) % 3, va = (axis + 2) % 3;
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int lo[3] = {row.x0, row.y0, row.z0}, hi[3] = {row.x1, row.y1, row.z1};
  // The port window clipped to this worker's box, in global nodes with both ends included. "circ
  // te11" spans x 0 to 12 and y 6 to 18; in the box x 0 to 6, y 0 to 12 that leaves 0 to 6 and 6
  // to 12.
  const int fh = std::max(lo[ua], w.hStart), lh = std::min(hi[ua], w.hStart + w.hCount - 1);
  const int fv = std::max(lo[va], w.vStart), lv = std::min(hi[va], w.vStart + w.vCount - 1);
  // Both comparisons along the normal are inclusive, so a plane on a shared node counts for both
  // neighbours. Across the plane at least one whole cell must remain in each direction; a box that
  // only touches the window along a node line has no part of the port.
  const bool on = lo[axis] <= pc.e && pc.e <= hi[axis] && lh - fh >= 1 && lv - fv >= 1;
  if (r.name != w.name) Fail("port %s: name differs", w.name);
  if (r.groupId != std::max(w.group, 0) || !Group_Map.count(r.groupId)) Fail("port %s: group %g", w.name, r.groupId);
  if (r.onThisRank != on) Fail("port %s: on-flag %g, expected %g", w.name, r.onThisRank, on);
  if (r.modeKind != w.modeKind) Fail("port %s: mode kind %g", w.name, r.modeKind);
  if (r.normalAxis != axis || r.positive != w.positive) Fail("port %s: axis or direction", w.name);
  // A worker without a part of the port is expected to hold a delay of 0, while the amplitudes are
  // expected on every worker.
  const float wantDelay = on ? w.delay : 0.0f;
  if (r.delay1 != wantDelay || r.amplitude1 != w.amplitude) Fail("port %s: amplitude or delay", w.name);
  if (r.amplitude2 != (w.differential ? w.amplitude2 : 0.0f)) Fail("port %s: second amplitude", w.name);
  // The time light needs for one 1 mm cell, about 3.336e-12 s. The tolerance is relative because
  // an absolute one of ordinary size would accept any value this small.
  const double transit = 1e-3 / 2.997956e8;
  if (std::fabs(r.planeDelay - transit) > 1e-6 * transit) Fail("port %s: plane delay %g, expected %g", w.name, r.planeDelay, transit);
  double localMax = 0.0;
  if (on) {
    int g0[3], g1[3];
    int xyz0[3], xyz1[3];
    xyz0[axis] = xyz1[axis] = r.planeIndex;
    xyz0[ua] = r.uFirst, xyz1[ua] = r.uLast, xyz0[va] = r.vFirst, xyz1[va] = r.vLast;
    Grid_LocalToGlobal(xyz0[0], xyz0[1], xyz0[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(xyz1[0], xyz1[1], xyz1[2], g1[0], g1[1], g1[2]);
    if (g0[axis] != pc.e || g0[ua] != fh || g1[ua] != lh || g0[va] != fv || g1[va] != lv)
      Fail("port %s: local box differs", w.name);
    const int d1 = lh - fh, d2 = lv - fv;
    if (w.analytic) {
      for (int i = 0; i <= d1; ++i)
        for (int j = 0; j <= d2; ++j) {
          // The guards follow the staggering: Ev and Hu have no sample at j = d2, Eu and Hv none
          // at i = d1, so the loops may run to both last nodes without reading past a component.
          // The comparisons are exact, as one profile is the other or its negative.
          if (j < d2 && r.profileHu[i][j] != -r.profileEv[i][j]) Fail("port %s: Hu != -Ev at %g %g", w.name, i, j);
          if (i < d1 && r.profileHv[i][j] != r.profileEu[i][j]) Fail("port %s: Hv != Eu at %g %g", w.name, i, j);
          if (j < d2) localMax = std::max(localMax, std::fabs(double(r.profileEv[i][j])));
          if (i < d1) localMax = std::max(localMax, std::fabs(double(r.profileEu[i][j])));
        }
      // un and vn are node positions, uc and vc cell centres, all indexed globally from fh and fv.
      // Eu and Hv sit at (uc, vn), Ev and Hu at (un, vc); a mix-up moves the checked points by
      // half a cell.
      const float* un = ua == 0 ? Grid_NodeX : ua == 1 ? Grid_NodeY : Grid_NodeZ;
      const float* uc = ua == 0 ? Grid_CellCentreX : ua == 1 ? Grid_CellCentreY : Grid_CellCentreZ;
      const float* vn = va == 0 ? Grid_NodeX : va == 1 ? Grid_NodeY : Grid_NodeZ;
      const float* vc = va == 0 ? Grid_CellCentreX : va == 1 ? Grid_CellCentreY : Grid_CellCentreZ;
      if (w.name == "te10")
        for (int i = 0; i <= d1; ++i)
          for (int j = 0; j < d2; ++j) {
            // The guide is 24 cells of 1 mm wide and starts at u = 0, hence the 0.024. Node 6
            // gives sin(pi / 4) = 0.7071 and node 12 gives the maximum of 1.
            const double want = std::sin(3.141592653589793 * double(un[fh + i]) / 0.024);
            if (std::fabs(r.profileHu[i][j] - want) > 1e-6) Fail("port %s: TE10 profile %g, expected %g", w.name, r.profileHu[i][j], want);
            if (i < d1 && r.profileHv[i][j] != 0.0f) Fail("port %s: TE10 Hv not 0", w.name);
          }
      if (w.shape == 2) {
        const double cu = double(w.centre[std::size_t(ua)]) * 1e-3, cv = double(w.centre[std::size_t(va)]) * 1e-3;
        // The small margin leaves samples lying on the circle itself out of the check, since
        // rounding decides on which side they fall. In "circ tm01" the cell centre at z = 0.5 is
        // 4.5 from the centre at z = 5, exactly the radius, for x = 6.
        const double R = double(w.radius) * 1e-3 * (1 + 1e-6);
        for (int i = 0; i <= d1; ++i)
          for (int j = 0; j <= d2; ++j) {
            if (i < d1 && std::hypot(uc[fh + i] - cu, vn[fv + j] - cv) >= R &&
                (r.profileEu[i][j] != 0.0f || r.profileHv[i][j] != 0.0f))
              Fail("port %s: non-zero outside the radius", w.name);
            if (j < d2 && std::hypot(un[fh + i] - cu, vc[fv + j] - cv) >= R &&
                (r.profileEv[i][j] != 0.0f || r.profileHu[i][j] != 0.0f))
              Fail("port %s: non-zero outside the radius", w.name);
          }
      }
    } else {
      const auto shapes = FileShapes(w.modeKind);
      const auto slotIds = FileSlots(w.modeKind);
      for (std::size_t c = 0; c < shapes.size(); ++c) {
        float** a = Slot(r, slotIds[c]);
        if (!a) {
          Fail("port %s: component %g missing", w.name, double(c));
          continue;
        }
        const int cols = w.vCount - shapes[c][1];
        for (int i = 0; i <= d1 - shapes[c][0]; ++i)
          for (int j = 0; j <= d2 - shapes[c][1]; ++j) {
            // The written array is stored row by row with cols values per row, so the local start
            // is an offset into the full window. With four workers and a box starting at y = 12,
            // "tab te" (hStart 2) begins at row 10; its Hu has 9 - 1 = 8 columns, so the first
            // local sample is element 80.
            const float want = w.components[c][std::size_t((fh - w.hStart + i) * cols + (fv - w.vStart + j))];
            if (a[i][j] != want) Fail("port %s: tabulated sample %g differs from %g", w.name, a[i][j], want);
          }
      }
    }
  }
  if (w.analytic) {
    // The largest magnitude over all workers is 1.
    double all = 0.0;
    // A worker without the port contributes 0. The result must equal 1.0 exactly, so the profile
    // has to be scaled by the maximum over all workers; scaling each part by its own maximum would
    // still pass here but fails in the bitwise comparison below.
    Comm_Allreduce(&localMax, &all, 1, MPI_DOUBLE, MPI_MAX, Mpi_WorkerComm);
    if (all != 1.0) Fail("port %s: largest profile value %g", w.name, all);
    // The whole window on every worker gives this worker's part bitwise.
    const int d1 = w.hCount - 1, d2 = w.vCount - 1;
    float** full[4];
    for (float**& a : full) a = Port_AllocateProfile(d1, d2, "probe");
    // The comparison below is for equality, so the rounding of these inputs matters: a length
    // scaled in double instead of float could change the last bit of a profile and show up as a
    // mismatch.
    const float eps = float(double(1.0f) * 8.854817187e-12), mu = 1.256637e-6f;
    const float c0 = w.centre[0] * Case_UnitScale, c1 = w.centre[1] * Case_UnitScale,
                c2 = w.centre[2] * Case_UnitScale;
    const int i1 = w.hStart + w.hCount - 1, j1 = w.vStart + w.vCount - 1;
    if (w.shape == 1)
      (w.modeKind == 0 ? Port_Mode_Rect_TE : Port_Mode_Rect_TM)(
          eps, mu, w.m, w.n, w.cutoff, full[0], full[1], full[2], full[3], w.hStart, i1, w.vStart, j1, axis,
          c0, c1, c2, w.width * Case_UnitScale, w.height * Case_UnitScale, 1);
    else
      (w.modeKind == 0 ? Port_Mode_Circ_TE : Port_Mode_Circ_TM)(
          eps, mu, w.m, w.n, w.cutoff, full[0], full[1], full[2], full[3], w.hStart, i1, w.vStart, j1, axis,
          c0, c1, c2, w.radius * Case_UnitScale, w.orientation, 1);
    if (on) {
      float** mine[4] = {r.profileEu, r.profileEv, r.profileHu, r.profileHv};
      const int e1 = lh - fh, e2 = lv - fv;
      for (int k = 0; k < 4; ++k) {
        // k = 0 (Eu) and k = 3 (Hv) have one sample per cell along u and one per node along v; the
        // other two are the reverse. This gives e1 x (e2 + 1) against (e1 + 1) x e2 samples.
        const bool uCentre = k == 0 || k == 3;
        for (int i = 0; i < e1 + (uCentre ? 0 : 1); ++i)
          for (int j = 0; j < e2 + (uCentre ? 1 : 0); ++j)
            if (mine[k][i][j] != full[k][fh - w.hStart + i][fv - w.vStart + j])
              Fail("port %s: part differs from the whole window (%g, %g)", w.name, mine[k][i][j],
                   full[k][fh - w.hStart + i][fv - w.vStart + j]);
      }
    }
    for (float** a : full) Array_Free2D(reinterpret_cast<void**>(a));
  }
}

// ---- the field pattern ---------------------------------------------------------------

struct Field {
  // One contiguous block plus two pointer tables: the solver functions take the float*** from p(),
  // while data lets a whole component be copied or compared in one go. The tables point into this
  // block, so a copied Field would still address the original's values; CheckSources copies only
  // data for that reason.
  std::vector<float> data;
  std::vector<float*> rows;
  std::vector<float**> planes;
  float*** p() { return planes.data(); }
  void allocate(int nx, int ny, int nz) {
    data.assign(std::size_t(nx) * std::size_t(ny) * std::size_t(nz), 0.0f);
    rows.resize(std::size_t(nx) * std::size_t(ny));
    planes.resize(std::size_t(nx));
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < ny; ++j)
        rows[std::size_t(i) * std::size_t(ny) + std::size_t(j)] =
            &data[(std::size_t(i) * std::size_t(ny) + std::size_t(j)) * std::size_t(nz)];
      planes[std::size_t(i)] = &rows[std::size_t(i) * std::size_t(ny)];
    }
  }
};

// The pattern depends on global indices, so a node shared by two workers has the same value in
// both and the reports can be compared between different splits. The loop extents must match the
// sizes main passes to allocate.
void FillFields(Field* e, Field* h, int n) {
  for (int i = 0; i < Local_Nx + 4; ++i)
    for (int j = 0; j < Local_Ny + 4; ++j)
      for (int k = 0; k < Local_Nz + 4; ++k) {
        int gi, gj, gk;
        Grid_LocalToGlobal(i, j, k, gi, gj, gk);
        for (int c = 0; c < 3; ++c) {
          const double x = 0.37 * gi + 0.71 * gj + 1.13 * gk + 0.5 * c + 0.29 * n;
          e[c].p()[i][j][k] = float(std::sin(x) + 0.3);
          h[c].p()[i][j][k] = float(1e-3 * (std::cos(x) - 0.2));
        }
      }
}

// The sources of one step on a copy of the fields, port by port in list
// order: along u and v the component's own axis runs over cells for E and
// over nodes for H, the other axis the reverse; hard ports set the value,
// soft ones add it.  Returns the failures.
int CheckSources(Field* e, Field* h, int n, bool allConducting) {
  int bad = 0;
  std::vector<float> wantE[3], wantH[3];
  for (int c = 0; c < 3; ++c) wantE[c] = e[c].data, wantH[c] = h[c].data;
  // Turns a local index triple into an offset in data, so that the expected copies, which have no
  // pointer tables, can be addressed like the field itself.
  auto at = [&](const Field& f, int x, int y, int z) {
    return &f.planes[std::size_t(x)][y][z] - f.data.data();
  };
  for (const ExcitationPortRecord* r = Port_Excitation_List; r; r = r->next) {
    if (!r->onThisRank) continue;
    const int ax = r->normalAxis, ua = (ax + 1) % 3, va = (ax + 2) % 3;
    // TE ports (kind 0) drive H, and TM and TEM ports drive E, so each port changes only one of
    // the two fields. With every edge conducting the E ports are skipped and the expected E stays
    // the input pattern.
    const bool isE = r->modeKind != 0;
    if (isE && allConducting) continue;
    const float amp = isE ? Port_Excitation_AmplitudeE(*r, n) : Port_Excitation_AmplitudeH(*r, n);
    const int d1 = r->uLast - r->uFirst, d2 = r->vLast - r->vFirst;
    for (int along = 0; along < 2; ++along) {  // 0: the u component, 1: the v one
      const int comp = along ? va : ua;
      float** prof = isE ? (along ? r->profileEv : r->profileEu) : (along ? r->profileHv : r->profileHu);
      // E: cells along its own axis; H: nodes along its own axis.
      const bool uCells = isE ? !along : along;
      // For the whole "te10" window d1 = 24 and d2 = 10: the Hu part covers 25 x 10 samples and
      // the Hv part 24 x 11.
      const int iEnd = uCells ? d1 : d1 + 1, jEnd = uCells ? d2 + 1 : d2;
      std::vector<float>& want = isE ? wantE[comp] : wantH[comp];
      const Field& f = isE ? e[comp] : h[comp];
      for (int i = 0; i < iEnd; ++i)
        for (int j = 0; j < jEnd; ++j) {
          int x[3];
          x[ax] = r->planeIndex, x[ua] = r->uFirst + i, x[va] = r->vFirst + j;
          float& w = want[std::size_t(at(f, x[0], x[1], x[2]))];
          // The product is rounded to float before it is added. The result is compared for
          // equality, so another order of operations could fail in the last bit.
          const float value = prof[i][j] * amp;
          w = r->hardSource == 1 ? value : w + value;
        }
    }
  }
  // The solver changes the fields in place, so the expected copies have to be finished before
  // these two calls.
  H_Port_Excitation(n, 0, h[0].p(), h[1].p(), h[2].p());
  E_Port_Excitation(n, 0, e[0].p(), e[1].p(), e[2].p());
  for (int c = 0; c < 3; ++c) {
    // Whole arrays are compared, ghost layers included, so a source that writes outside its window
    // is caught as well.
    if (e[c].data != wantE[c]) ++bad;
    if (h[c].data != wantH[c]) ++bad;
  }
  return bad;
}

// A relative path: the run with one worker has to come first and in the same working directory as
// the runs with more workers.
std::string ReferencePath() { return "port_excitation_power_reference.txt"; }

}  // namespace

// Every process builds the same port table for itself, so expected values need no messages.
// Process 0 writes the case; then it checks its own lists while the workers check their records,
// and in "ports" both sides go on to the power reports.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  Cli_WithSleep = 0;
  const std::string scenario = argc > 1 ? argv[1] : "ports";
  // Process 0 is not a worker, so a run with four subdomains needs five processes.
  const int workers = Mpi_ProcessCount - 1;

  Case_Spec spec;
  spec.cells = {kCells[0], kCells[1], kCells[2]};
  spec.unit = kUnit;
  spec.dt = 1e-12f;
  spec.waveform = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
  for (const SubdomainRow& r : Boxes(workers)) spec.boxes.push_back({r.x0, r.x1, r.y0, r.y1, r.z0, r.z1});

  std::vector<PortCase> ports = Ports();
  Writer extra;
  if (scenario == "planewave") {
    Writer::PlaneWave p;
    p.enabled = 1;
    p.box = {1, 1, 1, 10, 20, 8};
    extra.planeWave(p);
  }
  if (scenario == "order") ports[2].w.m = 12;
  if (scenario == "axis") ports[0].w.axis = 3;
  if (scenario == "pml") {
    // The tabulated port ends in a PML box; its masks keep every edge open.
    Writer::WaveguidePort& w = ports[5].w;
    w.terminator = 1;
    w.hMask.assign(std::size_t((w.hCount - 1) * w.vCount), 0);
    w.vMask.assign(std::size_t(w.hCount * (w.vCount - 1)), 0);
  }
  if (scenario == "tem") {
    ports[1].w.modeKind = 2;
    ports.resize(2);
  }
  if (scenario == "mixed") {
    ports[4].w.path = true;
    ports[4].w.pathCorners = {5, 10, 2, 5, 10, 8};
    ports[4].w.loop = {{5, 9, 3}, {5, 11, 3}, {5, 11, 7}, {5, 9, 7}};
  }
  if (scenario == "path") {
    // Dropping the analytic ports moves the tabulated ones to indices 0 to 2. Their samples were
    // generated with the old indices, but the checks read the stored arrays and do not call Sample
    // again.
    ports.erase(ports.begin(), ports.begin() + 4);
    AddPath(ports[0], {6, 10, 2, 6, 10, 8}, {{6, 4, 2}, {6, 18, 2}, {6, 18, 8}, {6, 4, 8}});
    AddPath(ports[1], {6, 5, 2, 6, 19, 2}, {{2, 4, 2}, {10, 4, 2}, {10, 20, 2}, {2, 20, 2}});
    AddPath(ports[2], {6, 12, 3, 6, 12, 7}, {{3, 12, 2}, {9, 12, 2}, {9, 12, 8}, {3, 12, 8}});
    // Port scan: the group sub-record of the TEM port; the TM port's
    // differential sub-record is followed by no group sub-record.
    extra.portScan(1);
    ports[2].w.group = 3;
  }
  // A sweep case keeps the analytic ports and drops the tabulated ones.
  if (scenario == "sweep") extra.sweepMarker(2);
  extra.eMaterials({});
  for (const PortCase& p : ports) extra.waveguidePort(p.w);
  // Must stay after the loop above: all seven ports are written to the file, and only then is the
  // table cut to the four that the solver is expected to keep.
  if (scenario == "sweep") ports.resize(4);
  extra.outputVoltage("after", 1, 1, 1, 1, 1, 4);
  spec.beforeEnd = extra.bytes();
  Case_FilePath = "port_excitation_" + scenario + "_" + std::to_string(workers) + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  // Holds every process until the file has been written and closed by process 0.
  Comm_Barrier(Mpi_ActiveComm);

  const bool planeWave = scenario == "planewave";
  const bool power = scenario == "ports";
  const std::size_t kept = planeWave ? 0 : ports.size();
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    std::size_t count = 0;
    const ExcitationPort_Connector_Node* node = ExcitationPort_Connector_List;
    const PortOutputRecord* out = Port_Output_Connector_List;
    for (; node && count < ports.size(); node = node->next, ++count) {
      const PortCase& p = ports[count];
      if (node->name != p.w.name || node->modeKind != p.w.modeKind || node->groupId != std::max(p.w.group, 0) ||
          !Group_Map.count(std::max(p.w.group, 0)))
        Fail("process 0: node of port %s differs", p.w.name);
      if (node->position != float(p.e)) Fail("process 0: port %s position %g, expected %g", p.w.name, node->position, p.e);
      // When the output list runs out, out stays null and each remaining port is reported once,
      // while its node is still counted.
      if (!out) {
        Fail("process 0: no output record of port %s", p.w.name);
        continue;
      }
      if (out->name != p.w.name || out->refPlane != p.r || out->shiftCells != p.shift || out->excited != 1 ||
          out->portPlane != p.w.plane || out->refPosition != float(p.r))
        Fail("process 0: output record of port %s: reference plane %g, expected %g", p.w.name, out->refPlane, p.r);
      if (scenario == "path") {
        const int got[6] = {out->pathX[0], out->pathY[0], out->pathZ[0], out->pathX[1], out->pathY[1], out->pathZ[1]};
        for (int k = 0; k < 6; ++k)
          if (got[k] != p.path[std::size_t(k)]) Fail("process 0: port %s: path corner %g, expected %g", p.w.name, got[k], p.path[std::size_t(k)]);
      }
      out = out->next;
    }
    // count stops at the size of the table, so a node left over means the solver kept too many
    // ports. For the plane wave the expected number is 0 although the table still holds seven.
    if (count != kept || node || Port_Excitation_Count != int(kept))
      Fail("process 0: %s ports kept, expected %g", std::to_string(Port_Excitation_Count), double(kept));
    if (!OutputVoltage_Connector_List || OutputVoltage_Connector_List->name != "after")
      Fail("process 0: the record after the ports was not read%s", "");
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    if (Port_Excitation_Count != int(kept)) Fail("worker: %s ports kept, expected %g", std::to_string(Port_Excitation_Count), double(kept));
    std::size_t i = 0;
    for (const ExcitationPortRecord* r = Port_Excitation_List; r && i < ports.size(); r = r->next, ++i)
      CheckWorkerPort(ports[i], *r);
    int outputs = 0, pieces = 0;
    for (const OutputPortRecord* o = Output_Port_List; o; o = o->next, ++outputs) {
      if (scenario != "path" || std::size_t(outputs) >= ports.size()) continue;
      pieces += o->loop.count;
      const PortCase& pc = ports[std::size_t(outputs)];
      if (!Port_Output_PathMode) Fail("worker: port %s: not in path mode", pc.w.name);
      const int got[6] = {o->path.x0, o->path.y0, o->path.z0, o->path.x1, o->path.y1, o->path.z1};
      for (int k = 0; k < 6; ++k)
        if (got[k] != pc.path[std::size_t(k)]) Fail("worker: port %s: path corner %g, expected %g", pc.w.name, got[k], pc.path[std::size_t(k)]);
      const int axis = pc.w.axis, ua = (axis + 1) % 3, va = (axis + 2) % 3;
      std::vector<int32_t> points;
      for (const auto& q : pc.w.loop) {
        points.push_back(q[std::size_t(ua)]);
        points.push_back(q[std::size_t(va)]);
      }
      const SubdomainRow& b = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
      const int32_t row[6] = {b.x0, b.x1, b.y0, b.y1, b.z0, b.z1};
      // Loop codes run from 1 to 6, odd for the positive direction and even for the negative: axis
      // 2 gives 5 or 6.
      const int kind = pc.w.positive ? 2 * axis + 1 : 2 * axis + 2;
      // The expected pieces come from the solver's own splitting function, applied to this
      // worker's box and the shifted plane. What is tested is therefore the plane, points and
      // weights that reached the record, not the splitting rule itself.
      const std::vector<LoopSegment> want = OutputCurrent_SplitLoop(kind, pc.loopPlane, points, row, Case_CellCount);
      if (o->loop.count != int(want.size()) || o->loop.segments.size() != want.size())
        Fail("worker: port %s: %g loop pieces, expected %g", pc.w.name, o->loop.count, double(want.size()));
      else if (!want.empty() && (o->loop.code != kind || o->loop.plane != pc.loopPlane))
        Fail("worker: port %s: loop code or plane %g", pc.w.name, o->loop.plane);
      else
        for (std::size_t k = 0; k < want.size(); ++k) {
          const LoopSegment& x = o->loop.segments[k];
          if (x.u0 != want[k].u0 || x.u1 != want[k].u1 || x.v0 != want[k].v0 || x.v1 != want[k].v1 ||
              x.weight != want[k].weight)
            Fail("worker: port %s: loop piece %g differs", pc.w.name, double(k));
        }
    }
    int allPieces = 0;
    // Called in every scenario because it is collective. Three loops of four sides give at least
    // 12 pieces, and a side cut by a subdomain bound adds to that.
    Comm_Allreduce(&pieces, &allPieces, 1, MPI_INT, MPI_SUM, Mpi_WorkerComm);
    if (scenario == "path" && allPieces < 3 * 4) Fail("worker: %s loop pieces in all", std::to_string(allPieces));
    if (outputs != int(kept)) Fail("worker: %s output ports, expected %g", std::to_string(outputs), double(kept));
  }

  // The power reports of a few steps.
  std::vector<std::vector<float>> steps;
  if (power) {
    if (Mpi_Rank == 0) {
      Conv_WindowSteps = 4;
      Conv_MinPeriods = 1;
      Output_FolderPath = "port_excitation_out_" + std::to_string(workers);
      // Output of an earlier run is removed first, so the size check below sees only this run's
      // file.
      std::filesystem::remove_all(Output_FolderPath);
      Dir_EnsureExists(Output_FolderPath.c_str());
      Excitation_Power_SizeGroupTables_Connector();
      Init_Excitation_Power_Output_Connector(0);
      Excitation_Power_Reset_Connector();
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = 1.0f;
        Excitation_Power_Output_Connector(n, 0, 0, 0);
      }
      // The files are still open when they are read back, so buffered values have to reach the
      // disk first.
      for (auto& row : ExcitationPower_PortFiles.files)
        for (auto& f : row) f->flush();
      long bytes = 0;
      const std::vector<float> v = probe::ReadBigEndian(Output_FolderPath + "/Excitation/port_excitation_0_0.dat", &bytes);
      // Sixteen floats of 4 bytes over 6 steps make 384 bytes. The loop below slices only when all
      // steps are there, so a short file leaves steps empty and the comparison is skipped after
      // the size mismatch has been reported.
      const std::size_t perStep = 16;
      if (bytes != long(perStep * 4 * kSteps)) Fail("process 0: port file of %s bytes, expected %g", std::to_string(bytes), double(perStep * 4 * kSteps));
      for (int n = 0; n < kSteps && v.size() >= perStep * kSteps; ++n)
        steps.emplace_back(v.begin() + long(n * perStep), v.begin() + long((n + 1) * perStep));
      Excitation_Power_Free_Connector();
    } else {
      const int n3[3] = {Local_Nx + 4, Local_Ny + 4, Local_Nz + 4};
      Field e[3], h[3];
      for (int c = 0; c < 3; ++c) {
        e[c].allocate(n3[0], n3[1], n3[2]);
        h[c].allocate(n3[0], n3[1], n3[2]);
      }
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = 1.0f;
        FillFields(e, h, n);
        ExcitationCurrent_Power(n, 0, h[0].p(), h[1].p(), h[2].p());
        H_Port_Excitation_Power(n, 0, h[0].p(), h[1].p(), h[2].p());
        Planar_Excitation_RecordH(n, h[0].p(), h[1].p(), h[2].p());
        ExcitationVoltage_Power(n, 0, e[0].p(), e[1].p(), e[2].p());
        E_Port_Excitation_Power(n, 0, e[0].p(), e[1].p(), e[2].p());
        Planar_Excitation_RecordE(n, e[0].p(), e[1].p(), e[2].p());
      }
      // The sources: soft and hard ports on a field pattern; with every
      // edge conducting the E sources leave the field alone.
      FillFields(e, h, 1);
      if (CheckSources(e, h, 3, false)) Fail("worker: the port sources differ from the profiles%s", "");
      FillFields(e, h, 2);
      const float threshold = Planar_PECThreshold;
      Planar_PECThreshold = -1.0f;
      if (CheckSources(e, h, 4, true)) Fail("worker: the port sources on conducting edges%s", "");
      Planar_PECThreshold = threshold;
    }
    if (Mpi_Rank == 0 && !steps.empty()) {
      if (workers == 1) {
        std::ofstream ref(ReferencePath());
        // Nine significant digits are enough to bring any float back unchanged from text.
        ref.precision(9);
        for (const auto& s : steps) {
          for (float x : s) ref << x << ' ';
          ref << '\n';
        }
      } else {
        std::ifstream ref(ReferencePath());
        std::vector<std::vector<float>> want;
        for (int n = 0; n < kSteps; ++n) {
          std::vector<float> row(16);
          // A missing or short file puts the stream into a failed state, no further row is kept,
          // and the differing row count is reported below.
          for (float& x : row) ref >> x;
          if (ref) want.push_back(row);
        }
        if (want.size() != steps.size()) {
          Fail("process 0: no reference of one worker (%s)", ReferencePath());
        } else {
          for (std::size_t k = 0; k < 16; ++k) {
            // The tolerance scales with the column: a peak of 2 allows a difference of 2e-5. The
            // tiny start value keeps the bound above 0 for a column that is zero throughout, where
            // it becomes 1e-35.
            double peak = 1e-30;
            for (const auto& row : want) peak = std::max(peak, std::fabs(double(row[k])));
            for (std::size_t n = 0; n < want.size(); ++n)
              if (std::fabs(double(steps[n][k]) - double(want[n][k])) > 1e-5 * peak)
                Fail("process 0: column %s: %g against one worker's %g", std::to_string(k), steps[n][k], want[n][k]);
            // Column 14, the H side of the TEM port, has no source.
            if (!(peak > 1e-20) && k != 14) Fail("process 0: column %s stays zero", std::to_string(k));
            if (peak > 1e-20 && k == 14) Fail("process 0: column %s is not zero", std::to_string(k));
          }
        }
      }
    }
  }

  int total = 0;
  // Every process receives the sum and returns the same exit code, whichever of them found the
  // mismatch. It has to run before Parallel_Finalize.
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "ports %s on %d workers: every port as written\n"
                           : "ports %s on %d workers: ports differ\n",
                scenario.c_str(), workers);
  if (Mpi_Rank != 0) {
    Port_Excitation_Free();
    Output_Port_FreeList();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
