/*
 * Moves one sub-grid record from the case stream into the solver: process 0 parses and checks it,
 * and the workers turn it into tables. The two ends form one message protocol over Mpi_ActiveComm
 * and must keep the same order: a barrier, the broadcast of 19 integers, then the line sizes,
 * counts and records, which go to the owner alone. Each end has its own counter, which picks the
 * slot of the sub-grid and advances once per record when the work is done. Case_SubgridCount
 * follows that counter and so switches on the entries of the time loops.
 */
#include "Subgrid_Case.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Subgrid_FineMaterial.h"
#include "Subgrid_Records.h"
#include "Subgrid_Setup.h"
#include "Subgrid_ShellMesh.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"

int Subgrid_ReadIndex = 0, Subgrid_ReceiveIndex = 0;

namespace {

constexpr int kCode = CaseRecord::kSubgrid;
// Subgrid_ReceiveRecord unpacks these by fixed position: 0 owner, 1-3 inner cells, 4-9 outer box
// as low/high pairs per axis, 10-15 margins, 16-18 ratios. A change of the layout has to be made
// at both ends.
constexpr int kGeometryValues = 19;  // owner, n[3], outer box[6], margins[6], ratios[3]
constexpr int kTagLines = 11, kTagCounts = 12, kTagRecords = 13;
constexpr int kMaxRatio = 9;

int transverse(int axis, int which) {
  // Block 81 (x): j, k; 82 (y): k, i; 83 (z): i, j.
  static const int t[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  return t[axis][which];
}

int& along(EdgeSegment& s, int a) { return a == 0 ? s.i : a == 1 ? s.j : s.k; }

// start is the offset of the whole record, so the line number in the message is what locates the
// bad line. Case_RefuseValue has to end the job here, because a noreturn function must not return.
[[noreturn]] void refuseLine(int64_t start, int line, const char* what, int value) {
  char text[64];
  std::snprintf(text, sizeof text, "%d", value);
  Case_RefuseValue(kCode, start, text, what, "material line %d of the sub-grid", line);
}

}  // namespace

// Shifts a line from the record's numbering, where a low margin puts one extra fine index ahead of
// the inner box, to inner indices from 0. The line is changed in place, possibly also when the
// result is false, so the caller must discard it then. line[0] must exist: it is the start record,
// with index 0 along the axis.
bool Subgrid_TrimLine(std::vector<EdgeSegment>& line, int axis, const int n[3], const int r[3], const int margins[6]) {
  // Transverse axes in the order the lines name them: x lines y, z; y lines
  // x, z; z lines y, x.
  const int t1 = axis == 1 ? 0 : 1, t2 = axis == 2 ? 0 : 2;
  for (int t : {t1, t2}) {
    if (margins[2 * t] == 0) continue;
    const int c = along(line[0], t);
    // With 4 inner cells at ratio 3 the numbers run 0 .. 14: 0 and 14 lie outside the box and drop
    // the line, and 1 .. 13 become the fine nodes 0 .. 12. Without a low margin the numbers stay
    // as they are.
    if (c == 0 || c == n[t] * r[t] + 2) return false;
    for (EdgeSegment& s : line) along(s, t) -= 1;
  }
  const bool lowMargin = margins[2 * axis] != 0;
  // The start record goes from 0 to -1 here, so the filter at the end removes it; the block in
  // between puts a record at index 0 unless a crossing already sits there.
  if (lowMargin)
    for (EdgeSegment& s : line) along(s, axis) -= 1;
  if (line.size() < 2) return false;
  if (lowMargin) {
    const int p = along(line[1], axis);
    const float f = line[1].position;
    // First crossing past the start of the box: a crossing at 4 has become 3, and a copy of the
    // start record at index 0 covers the stretch before it. A crossing at index 0 within 1e-10
    // serves as the first record itself, and nothing is inserted.
    if (p >= 1 || (p == 0 && f > 1e-10f)) {
      EdgeSegment start = line[0];
      along(start, axis) = 0;
      start.position = 0.0f;
      line.insert(line.begin() + 1, start);
    } else if (p < 0) {
      // First crossing in the margin (0 has become -1): a copy at index 0 carries its values into
      // the box, since the original is filtered out below.
      EdgeSegment first = line[1];
      along(first, axis) = 0;
      first.position = 0.0f;
      line.insert(line.begin() + 2, first);
    }
  }
  std::vector<EdgeSegment> kept;
  for (const EdgeSegment& s : line)
    if (s.i >= 0 && s.j >= 0 && s.k >= 0) kept.push_back(s);
  line.swap(kept);
  return !line.empty();
}

// ---- process 0 ----

void Subgrid_ReadRecord_Connector(Data_Stream& st, int64_t start) {
  // Pairs with the barrier at the top of Subgrid_ReceiveRecord; a worker that left it out would
  // keep process 0 waiting.
  Comm_Barrier(Mpi_ActiveComm);
  const int declared = int(Subgrid_Connector_Records.size());
  if (Subgrid_ReadIndex >= declared) {
    char what[160];
    std::snprintf(what, sizeof what, "sub-grid record %d is more than the %d that record 208 declared",
                  Subgrid_ReadIndex + 1, declared);
    Case_Fail(kCode, start, what);
  }
  if (Case_MagneticFlag)
    Case_Fail(kCode, start, "a sub-grid in a case with magnetic materials (sub-grids take electric materials only)");
  if (Case_PBCMode) Case_Fail(kCode, start, "a sub-grid in a periodic case (sub-grids need closed or open faces)");

  int owner = st.readI16();
  // Bytes read without being kept, here and below, move the stream on to the next value; leaving
  // one out would shift each later read.
  st.readU8();
  int lo[3], hi[3], ov[6];  // ov: x-, y-, z-, x+, y+, z+ as the file holds them
  for (int& v : lo) v = st.readI16();
  for (int& v : hi) v = st.readI16();
  for (int& v : ov) v = st.readI16();
  st.readU8();
  st.readU8();
  int ratio[3];
  for (int& v : ratio) v = st.readI16();
  st.readU8();
  // One check covers all the reads above, as none of their values has been used yet.
  Case_CheckRead(st, kCode, start);

  if (owner < 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", owner);
    Case_RefuseValue(kCode, start, text, "not a worker index", "the owner of the sub-grid");
  }
  // A case made for more workers still finds an owner: index 5 with 4 workers becomes 1. Negative
  // indices are refused first, because % can leave them negative.
  owner %= Mpi_WorkerCount;
  static const char axisName[3] = {'x', 'y', 'z'};
  for (int a = 0; a < 3; ++a) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", ratio[a]);
    if (ratio[a] <= 0 || ratio[a] % 2 == 0)
      Case_RefuseValue(kCode, start, text, "not a positive odd number", "the refinement ratio along %c",
                       axisName[a]);
    // The local problems of the coupling set-up grow steeply with the
    // ratio: at 11 on every axis a region of 2 x 2 x 2 coarse cells takes
    // minutes before the first step.
    if (ratio[a] > kMaxRatio) {
      char why[80];
      std::snprintf(why, sizeof why, "above %d, the largest refinement ratio of a sub-grid", kMaxRatio);
      Case_RefuseValue(kCode, start, text, why, "the refinement ratio along %c", axisName[a]);
    }
  }
  // Reorders from low sides then high sides to low/high pairs per axis, the order that
  // Subgrid_TrimLine and the broadcast use; margins[2 * a] is the low margin of axis a.
  const int margins[6] = {ov[0], ov[3], ov[1], ov[4], ov[2], ov[5]};
  int n[3], cells[3], fine[3];
  for (int a = 0; a < 3; ++a) {
    Case_CheckIndex(kCode, start, ov[a], 0, INT16_MAX, "the low overlap along %c", axisName[a]);
    Case_CheckIndex(kCode, start, ov[a + 3], 0, INT16_MAX, "the high overlap along %c", axisName[a]);
    Case_CheckIndex(kCode, start, lo[a], 0, Case_CellCount[a], "the low corner of the sub-grid along %c",
                    axisName[a]);
    Case_CheckIndex(kCode, start, hi[a], lo[a], Case_CellCount[a], "the high corner of the sub-grid along %c",
                    axisName[a]);
    // Corners 10 and 20 with overlaps of 2 and 2 give 10 outer and 6 inner cells, and at ratio 3
    // that makes 18 fine cells.
    cells[a] = hi[a] - lo[a];
    n[a] = cells[a] - ov[a] - ov[a + 3];
    fine[a] = n[a] * ratio[a];
  }
  if (!Subgrid_CheckShellBox(cells, fine, margins, ratio))
    Case_Fail(kCode, start, "the sub-grid's box cannot be refined (the line above names the value)");
  // Compares with the records stored so far; the slot of this one is filled further down, so the
  // box is not tested against itself.
  const int other = Subgrid_FindOverlap(Subgrid_Connector_Records.data(), Subgrid_ReadIndex, lo, hi);
  if (other >= 0) {
    int olo[3], ohi[3];
    Subgrid_OuterBox(Subgrid_Connector_Records[std::size_t(other)], olo, ohi);
    char what[320];
    std::snprintf(what, sizeof what,
                  "the box of sub-grid %d (cells %d..%d, %d..%d, %d..%d with its overlap layers) shares cells with "
                  "the box of sub-grid %d (cells %d..%d, %d..%d, %d..%d); sub-grids must not overlap",
                  Subgrid_ReadIndex + 1, lo[0], hi[0] - 1, lo[1], hi[1] - 1, lo[2], hi[2] - 1, other + 1, olo[0],
                  ohi[0] - 1, olo[1], ohi[1] - 1, olo[2], ohi[2] - 1);
    Case_Fail(kCode, start, what);
  }

  Subgrid_InputRecord& rec = Subgrid_Connector_Records[std::size_t(Subgrid_ReadIndex)];
  rec.owner = owner;
  rec.rx = ratio[0];
  rec.ry = ratio[1];
  rec.rz = ratio[2];
  rec.fx0 = lo[0] + ov[0];
  rec.fx1 = hi[0] - ov[3];
  rec.fy0 = lo[1] + ov[1];
  rec.fy1 = hi[1] - ov[4];
  rec.fz0 = lo[2] + ov[2];
  rec.fz1 = hi[2] - ov[5];
  for (int t = 0; t < 6; ++t) rec.overlap[t] = margins[t];

  // The blocks: the whole record is read and checked before anything of it
  // goes out.
  Subgrid_Lines lines;
  for (int line = 0;;) {
    const int64_t at = st.pos();
    // Tested on each turn, because unknown block bytes are skipped one at a time and a cut-off
    // file would never deliver the closing 95.
    if (st.remaining() < 1) Case_Fail(kCode, at, "the file ends inside the sub-grid record");
    const int block = st.readU8();
    if (block == 94 || block == 95) {
      st.readU8();
      st.readU8();
      Case_CheckRead(st, kCode, start);
      if (block == 95) break;
      continue;
    }
    if (block < 81 || block > 83) continue;
    const int axis = block - 81;
    // T[0] is the start record. It holds the line's two transverse indices, while its index along
    // the axis stays 0, which Subgrid_TrimLine relies on.
    std::vector<EdgeSegment> T(1);
    EdgeSegment& s0 = T[0];
    s0 = EdgeSegment{};
    s0.axis = axis;
    s0.eps = 1.0f;
    int idx[3] = {0, 0, 0};
    idx[transverse(axis, 0)] = st.readU16();
    idx[transverse(axis, 1)] = st.readU16();
    st.readU8();
    s0.i = idx[0];
    s0.j = idx[1];
    s0.k = idx[2];
    Case_CheckRead(st, kCode, start);
    for (int t = 0; t < 2; ++t) {
      const int b = transverse(axis, t);
      if (idx[b] > fine[b] + 2) refuseLine(start, line, "beyond the fine nodes of the sub-grid", idx[b]);
    }
    // run lives across entries: kinds 2 and 4 set just a position and the crossing marks, and so
    // keep the material of the last kind 1 entry, or of the start record when there was none.
    EdgeSegment run = s0;
    for (int entry = 0;; ++entry) {
      const int kind = st.readU8();
      Case_CheckRead(st, kCode, start);
      if (kind == 3) {
        const int a = st.readU8(), b = st.readU8(), c = st.readU8();
        Case_CheckRead(st, kCode, start);
        if (a != 0xFF || b != 0xFF || c != 0xFF) refuseLine(start, line, "not the end mark FF FF FF", (a << 16) | (b << 8) | c);
        break;
      }
      if (kind != 1 && kind != 2 && kind != 4) refuseLine(start, line, "not an entry kind (1, 2, 3 or 4)", kind);
      const int position = st.readU16();
      run.position = st.readF32();
      if (kind == 1) {
        run.isPec = st.readU8();
        run.eps = st.readF32();
        run.sigma = st.readF32();
        run.dispersiveIndex = st.readI16();
        run.dispersiveWeight = st.readF32();
        run.density = st.readF32();
        run.pecCrossing = run.secondCrossing = 0;
      } else {
        run.pecCrossing = 1;
        run.secondCrossing = kind == 4 ? 1 : 0;
      }
      const int mark = st.readU8();
      Case_CheckRead(st, kCode, start);
      if (mark != 0xFF) refuseLine(start, line, "not the entry end mark 255", mark);
      if (position > fine[axis] + 2) refuseLine(start, line, "beyond the fine edges of the sub-grid", position);
      // A face on a fine line may come just below it (Material_LowestLineOffset).
      if (!std::isfinite(run.position) || run.position < Material_LowestLineOffset)
        Case_CheckRange(kCode, start, run.position, double(Material_LowestLineOffset),
                        std::numeric_limits<float>::max(), "the crossing of entry %d of sub-grid line %d", entry,
                        line);
      // Kinds 2 and 4 reuse values that passed these checks with an earlier entry. A PEC entry
      // skips the permittivity and dispersion checks, but its conductivity is still tested.
      if (kind == 1) {
        if (!run.isPec)
          Case_CheckPositive(kCode, start, run.eps, "the permittivity of entry %d of sub-grid line %d", entry, line);
        Case_CheckNonNegative(kCode, start, run.sigma, "the conductivity of entry %d of sub-grid line %d", entry, line);
        // The fine tables hold a permittivity and a conductivity per edge:
        // a dispersive material would run as its static part alone.
        if (!run.isPec && run.dispersiveIndex >= 0) {
          char value[16];
          std::snprintf(value, sizeof value, "%d", int(run.dispersiveIndex));
          Case_RefuseValue(kCode, start, value, "but a sub-grid models no dispersive material",
                           "the dispersive model of entry %d of sub-grid line %d", entry, line);
        }
      }
      along(run, axis) = position;
      T.push_back(run);
    }
    // Counted before the trimming, so the number in a message is the line's place in the record,
    // from 0, whether or not earlier lines were kept.
    ++line;
    if (Subgrid_TrimLine(T, axis, n, ratio, margins)) {
      lines.counts.push_back(int32_t(T.size()));
      lines.records.insert(lines.records.end(), T.begin(), T.end());
    }
  }

  int v[kGeometryValues] = {owner, n[0], n[1], n[2], lo[0], hi[0], lo[1], hi[1], lo[2], hi[2],
                            margins[0], margins[1], margins[2], margins[3], margins[4], margins[5],
                            ratio[0], ratio[1], ratio[2]};
  CaseValue::bcastInts(v, kGeometryValues);
  int sizes[2] = {int(lines.counts.size()), int(lines.records.size())};
  // The sizes go first, since the owner has to size its buffers before it can receive into them.
  // Rank 0 is this process, so worker w has rank w + 1.
  Comm_Send(sizes, 2, MPI_INT, owner + 1, kTagLines, Mpi_ActiveComm);
  Comm_Send(lines.counts.data(), sizes[0], MPI_INT32_T, owner + 1, kTagCounts, Mpi_ActiveComm);
  Comm_Send(lines.records.data(), sizes[1], EdgeSegmentType, owner + 1, kTagRecords, Mpi_ActiveComm);
  ++Subgrid_ReadIndex;
  Case_SubgridCount = Subgrid_ReadIndex;
}

// Half-open ranges share a cell when each starts before the other ends, and this has to hold on
// all three axes. Cells 4 up to 10 and 10 up to 15 just touch (10 < 10 is false), so such
// neighbours are allowed. With count 0 the result is -1.
int Subgrid_FindOverlap(const Subgrid_InputRecord* records, int count, const int lo[3], const int hi[3]) {
  for (int s = 0; s < count; ++s) {
    int rlo[3], rhi[3];
    Subgrid_OuterBox(records[s], rlo, rhi);
    bool shared = true;
    for (int a = 0; a < 3 && shared; ++a) shared = lo[a] < rhi[a] && rlo[a] < hi[a];
    if (shared) return s;
  }
  return -1;
}

// Tests for a shortfall alone; a surplus record has already stopped the job in
// Subgrid_ReadRecord_Connector.
void Subgrid_CheckCount_Connector(int64_t start) {
  const int declared = int(Subgrid_Connector_Records.size());
  if (Subgrid_ReadIndex >= declared) return;
  char what[200];
  std::snprintf(what, sizeof what,
                "record 208 declares %d sub-grids, but the case holds %d sub-grid record%s (224)", declared,
                Subgrid_ReadIndex, Subgrid_ReadIndex == 1 ? "" : "s");
  Case_Fail(CaseRecord::kEndOfCase, start, what);
}

// ---- workers ----

int Subgrid_ReceiveRecord() {
  // The calls outside the isOwner blocks run on each worker, among them the barrier, the broadcast
  // and the reduction; an early return on one worker would leave the others waiting.
  Comm_Barrier(Mpi_ActiveComm);
  int v[kGeometryValues];
  CaseValue::recvInts(v, kGeometryValues);
  const int s = Subgrid_ReceiveIndex;
  if (s >= int(Subgrid_InputRecords.size()))
    Solver_Fatal("Worker %d: sub-grid %d arrives beyond the %zu of record 208.\n", Mpi_WorkerIndex, s,
                 Subgrid_InputRecords.size());
  // The sizes are compared so that a later record does not allocate the table again over sub-grids
  // already set up.
  if (Subgrid_Records.size() != Subgrid_InputRecords.size()) Subgrid_AllocateRecords(int(Subgrid_InputRecords.size()));
  Subgrid_InputRecord& in = Subgrid_InputRecords[std::size_t(s)];
  in.owner = v[0];
  // Outer box less the margins: a low corner 10 with margin 2 gives 12. Process 0 computes the
  // same limits for its own record, and the two must agree.
  in.fx0 = v[4] + v[10];
  in.fx1 = v[5] - v[11];
  in.fy0 = v[6] + v[12];
  in.fy1 = v[7] - v[13];
  in.fz0 = v[8] + v[14];
  in.fz1 = v[9] - v[15];
  for (int t = 0; t < 6; ++t) in.overlap[t] = v[10 + t];
  in.rx = v[16];
  in.ry = v[17];
  in.rz = v[18];
  Subgrid_InnerCellsX = v[1];
  Subgrid_InnerCellsY = v[2];
  Subgrid_InnerCellsZ = v[3];

  // The grid in case units while the lines are averaged.
  Grid_DivideByUnitScale();
  int ok = Subgrid_CheckRecord(s) ? 1 : 0;
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  if (ok && r.isOwner) ok = Subgrid_AllocateMem(s) ? 1 : 0;
  int all = 0;
  // The minimum is 0 as soon as one worker fails, so that all stop together instead of the rest
  // waiting in a later collective call.
  Comm_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, Mpi_WorkerComm);
  if (!all) {
    std::printf("Worker %d: sub-grid %d of the case cannot be set up; the run stops.\n", Mpi_WorkerIndex, s);
    std::fflush(stdout);
    // Past this barrier each worker has printed and flushed its line, so an abort does not cut one
    // off.
    Comm_Barrier(Mpi_WorkerComm);
    Solver_Abort();
  }
  if (r.isOwner) {
    Subgrid_CreateWorkTables(r.fineCellsX, r.fineCellsY, r.fineCellsZ, r.ratioX, r.ratioY, r.ratioZ);
    int sizes[2] = {0, 0};
    Comm_Recv(sizes, 2, MPI_INT, 0, kTagLines, Mpi_ActiveComm);
    Subgrid_Lines lines;
    lines.counts.resize(std::size_t(sizes[0]));
    lines.records.resize(std::size_t(sizes[1]));
    Comm_Recv(lines.counts.data(), sizes[0], MPI_INT32_T, 0, kTagCounts, Mpi_ActiveComm);
    Comm_Recv(lines.records.data(), sizes[1], EdgeSegmentType, 0, kTagRecords, Mpi_ActiveComm);
    const int innerLow[3] = {in.fx0, in.fy0, in.fz0};
    const float* const widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    std::size_t base = 0;
    // The lines lie end to end in records, so base moves on by count even when a line is skipped;
    // otherwise each later line would start at the wrong record.
    for (int32_t count : lines.counts) {
      if (count > 0 && base + std::size_t(count) <= lines.records.size()) {
        const EdgeSegment& s0 = lines.records[base];
        const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
        // A transverse index past the last fine node can still arrive: without a low margin,
        // Subgrid_TrimLine lets 13 through for 12 fine cells. Such a line is passed over here.
        bool inside = s0.axis >= 0 && s0.axis < 3;
        for (int a = 0; a < 3 && inside; ++a) {
          const int c = a == 0 ? s0.i : a == 1 ? s0.j : s0.k;
          if (a != s0.axis && (c < 0 || c > fine[a])) inside = false;
        }
        if (inside) Subgrid_WalkMaterialLine(s0.axis, &lines.records[base], count, r, innerLow, widths);
      }
      base += std::size_t(count);
    }
    Subgrid_ApplyMetalCells(r);
    Subgrid_FillDefaultMaterial(r);
    std::fill(Subgrid_NodeMaterialMask.data.begin(), Subgrid_NodeMaterialMask.data.end(), uint8_t(0));
  }
  // Runs on each worker, not on the owner alone, which splits the owner's work in two. The work
  // tables made in the first part are released at the end of the second.
  Subgrid_GatherMaterialMap(s);
  if (r.isOwner) {
    Subgrid_CopyMaterialTable(r);
    Subgrid_SetPECOuterFaces(s);
    Subgrid_ReleaseWorkTables();
  }
  // Undoes Grid_DivideByUnitScale from above; a return between the two would leave the grid in
  // case units for the rest of the run.
  Grid_MultiplyByUnitScale();
  Subgrid_ScaleCoefficients(Case_UnitScale, s);
  ++Subgrid_ReceiveIndex;
  Case_SubgridCount = Subgrid_ReceiveIndex;
  return Case_SubgridCount;
}
