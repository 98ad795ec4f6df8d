/*
 * Samples E and H along an axis-parallel line, as time records or as running DFT sums, and gathers
 * the workers' pieces into one result file per monitor on process 0. The workers walk their node
 * lists while process 0 walks its connector lists, and the two sides meet in matching collective
 * calls: file name and bounds at init, then bounds, component pieces and a barrier at output. Both
 * lists must therefore hold the same monitors in the same order. Sample counts come from one
 * shared function on both sides, so pieces, gathers and record sizes agree. H is averaged from
 * neighbouring cells, some of which come from another worker through the edge list built at init.
 */
#include "Field_on_Line.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Field_at_Point.h"
#include "Monitor_InputPower.h"
#include "Monitor_Sampling.h"
#include "Monitor_Slice.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"
#include "sources/Planewave_Source.h"
#include "sources/PlaneWave_Incident.h"
#include "update/Field_Arrays.h"

Field_on_Line_Time_Connector_Node* Field_on_Line_Time_Connector_List = nullptr;
Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List = nullptr;

// ---- shared ----------------------------------------------------------------

bool Line_WantsE(uint32_t mask) { return (mask & 3u) != 0; }
// Bits 0 and 1 of the mask ask for E, bits 2 and 3 for H; a mask of 5 asks for both.
bool Line_WantsH(uint32_t mask) { return (mask & 12u) != 0; }

// Tells whether step n is recorded; workers and process 0 both call it, and a different answer on
// one side would leave the other waiting in a broadcast. An explicit step list overrides the
// range. In a range, -1 stands for step 0 or the run's end, both ends are included, and an
// interval below 1 counts as 1. With first = 10 and interval = 5, steps 10, 15 and 20 qualify and
// 12 does not.
bool Line_SampleStep(int32_t first, int32_t last, int32_t interval, const std::vector<int32_t>& steps,
                     int n, int runEnd) {
  if (!steps.empty()) return std::find(steps.begin(), steps.end(), n) != steps.end();
  const int64_t s = first == -1 ? 0 : first;
  const int64_t e = last == -1 ? runEnd : last;
  const int64_t step = interval > 0 ? interval : 1;
  return s <= n && n <= e && (int64_t(n) - s) % step == 0;
}

// E along the line and H across it have one sample per cell, the other components one more. For
// axis 0 and m = 10 that is 10, 11, 11 for E and 11, 10, 10 for H.
int Line_ComponentCount(int axis, int c, int m) {
  const bool shortened = c < 3 ? c == axis : c - 3 != axis;
  return shortened ? m : m + 1;
}

// The sums of Line_ComponentCount over a group, times four bytes per float: 3m + 2 for E and 3m +
// 1 for H. With both groups and m = 10 a record takes 4 x 32 + 4 x 31 = 252 bytes. The seek
// functions multiply by this size, so it has to change together with the sample counts.
int32_t Line_TimeRecordBytes(int32_t mask, int axis, int m) {
  if (axis < 0 || axis > 2) return 0;
  int32_t r = 0;
  if (Line_WantsE(uint32_t(mask))) r += 4 * (3 * m + 2);
  if (Line_WantsH(uint32_t(mask))) r += 4 * (3 * m + 1);
  return r;
}

// Twice the time record, because a frequency stores a magnitude and a phase line per component.
int32_t Line_FreqRecordBytes(int32_t mask, int axis, int m) { return 2 * Line_TimeRecordBytes(mask, axis, m); }

bool Line_IncidentFieldRequested() {
  return Case_PlaneWave && Case_ScatteredOnly && PlaneWave_AddIncident;
}

float Line_PhaseOffset(float f) { return PlaneWave_IncPhase(f) * Solver_RadToDegF; }

// The result is in degrees and keeps the sign of the sum, so it lies between -360 and 360, not in
// 0 to 360: an offset of -300 with an angle of -90 gives -390 and then -30. Zero sums give the
// angle 0 and thus the offset alone.
float Line_FreqPhase(float re, float im, float offset) {
  return std::fmod(offset + std::atan2(im, re) * Solver_RadToDegF, 360.0f);
}

namespace {

// The line's global bounds in broadcast order x0, x1, y0, y1, z0, z1.
void bcastBounds(const int32_t b[6]) {
  for (int a = 0; a < 3; ++a)
    for (int e = 0; e < 2; ++e) {
      // The array holds the low corner and then the high corner, so the order sent is elements 0,
      // 3, 1, 4, 2, 5.
      int v = b[a + 3 * e];
      Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm);
    }
}
// Takes part in the six broadcasts of bcastBounds and drops the values, since the nodes already
// carry their own bounds. The number and size of the broadcasts must stay equal to the sender's.
void recvBounds() {
  for (int t = 0; t < 6; ++t) {
    int v = 0;
    Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm);
  }
}

std::string recvFileName() { return Comm_RecvPath(Mpi_ActiveComm); }
void bcastFileName(const std::string& name) {
  Comm_BcastPath(name, "line monitor result file", Mpi_ActiveComm);
}
// Every path must fit the broadcast field; checked for all monitors of a
// kind before its first broadcast.
void checkPathLength(const std::string& path) { Comm_CheckPathFits(path, "line monitor result file"); }

// 1 unless the cell's conductivity along axis exceeds the metal threshold.
int32_t keepFlag(int i, int j, int k, int axis) {
  // Without a cell map, or for a cell with no record, the neighbour is kept.
  const E_Material_Record* m = Material_CellMap ? Material_CellMap[i][j][k] : nullptr;
  return m && m->sigma[axis] > Monitor_PECThreshold ? 0 : 1;
}

// The neighbours of H component c (0..2) at sample position pos on a line
// along axis d, in flag order; returns their count (4 for the component
// along the line, else 2).
int hNeighbours(int d, int c, const int pos[3], int out[4][3]) {
  for (int q = 0; q < 4; ++q)
    for (int a = 0; a < 3; ++a) out[q][a] = pos[a];
  if (c == d) {
    // The four cells around the line in the plane across it. For d = 0 at (5,5,5) they are
    // (5,4,4), (5,5,4), (5,5,5) and (5,4,5). The flags and edge entries are stored by this order,
    // so reordering the offsets would have to reach each user of the slots.
    const int b = (d + 1) % 3, e = (d + 2) % 3;
    const int ob[4] = {-1, 0, 0, -1}, oe[4] = {-1, -1, 0, 0};
    for (int q = 0; q < 4; ++q) {
      out[q][b] += ob[q];
      out[q][e] += oe[q];
    }
    return 4;
  }
  // The axis that is neither the component's nor the line's. For d = 0 and c = 1 it is 2, giving
  // the cells one below pos along z and pos itself; the last two rows of out stay copies of pos
  // and are not counted.
  const int t = 3 - c - d;
  out[0][t] -= 1;
  return 2;
}

float*** fieldOf(int c) {
  // The table is filled from the global pointers at each call, so it follows them if they change.
  float*** f[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  return f[c];
}

// The flags of the H components of a line part starting at lo with m
// cells along d.
void setUpFlags(std::vector<int32_t> keep[3], int d, const int32_t lo[3], int m) {
  for (int c = 0; c < 3; ++c) {
    const int count = Line_ComponentCount(d, 3 + c, m);
    // Four slots per sample whatever the component, which puts neighbour 1 of sample 3 at 13.
    // Components with two neighbours leave slots 2 and 3 at 0; findCorners and hSample use the
    // same layout.
    keep[c].assign(std::size_t(count) * 4, 0);
    for (int t = 0; t < count; ++t) {
      int pos[3] = {lo[0], lo[1], lo[2]};
      pos[d] += t;
      int cells[4][3];
      const int k = hNeighbours(d, c, pos, cells);
      for (int q = 0; q < k; ++q)
        keep[c][std::size_t(t) * 4 + std::size_t(q)] = keepFlag(cells[q][0], cells[q][1], cells[q][2], c);
    }
  }
}

// E component c at sample t of a line part from lo along d, at step n; a
// scattered-field run that reports total fields adds the incident E.
float eSample(int c, int d, const int32_t lo[3], int t, int n) {
  int pos[3] = {lo[0], lo[1], lo[2]};
  pos[d] += t;
  // Indices are local to this worker, and the incident part is evaluated for the same position and
  // step.
  const float x = fieldOf(c)[pos[0]][pos[1]][pos[2]];
  return Line_IncidentFieldRequested() ? x + PlaneWave_IncField_E(c, pos[0], pos[1], pos[2], n) : x;
}

// Mean of the kept neighbours of H component c (0..2) at sample t; 0 when
// none is kept.  A neighbour with an entry in the edge list takes the value
// fetched from its holder.
float hSample(int c, int d, const int32_t lo[3], int t, const std::vector<int32_t>& keep,
              const std::vector<int32_t>& corner, const std::vector<float>& fetched, int n) {
  const bool incident = Line_IncidentFieldRequested();
  int pos[3] = {lo[0], lo[1], lo[2]};
  pos[d] += t;
  int cells[4][3];
  const int k = hNeighbours(d, c, pos, cells);
  float*** h = fieldOf(3 + c);
  float sum = 0.0f;
  int kept = 0;
  for (int q = 0; q < k; ++q) {
    const std::size_t at = std::size_t(t) * 4 + std::size_t(q);
    if (!keep[at]) continue;
    // An empty corner list, or an entry of -1, means that the value is read from this worker's own
    // array.
    const int32_t e = at < corner.size() ? corner[at] : -1;
    sum += e >= 0 ? fetched[std::size_t(e)] : h[cells[q][0]][cells[q][1]][cells[q][2]];
    // The incident field is added for fetched neighbours too, at this worker's local indices of
    // the cell.
    if (incident) sum += PlaneWave_IncField_H(c, cells[q][0], cells[q][1], cells[q][2], n);
    ++kept;
  }
  // Divides by the neighbours kept, not by those looked at, so a metal cell does not pull the mean
  // down: with one of four dropped and values 2, 4 and 6 the result is 4, not 3.
  return kept ? sum / float(kept) : 0.0f;
}

// The edge list of a line: the H neighbours that each worker holding a
// part would read beyond two of its shared faces, in worker order; this
// worker's entries per component and sample, and the holders' flags of
// its own entries in keep (set up before, for a worker with a part).
void findCorners(const int32_t global[6], Monitor_CornerCells& list, std::vector<int32_t> corner[3],
                 std::vector<int32_t> keep[3], bool holds) {
  int32_t b[6];
  // The two ends may be given in either order, so the clip box takes the smaller and larger index
  // per axis.
  for (int a = 0; a < 3; ++a) {
    b[a] = std::min(global[a], global[a + 3]);
    b[a + 3] = std::max(global[a], global[a + 3]);
  }
  // The loop covers the parts of the other workers as well, in a fixed order, because a holder has
  // to know which of its cells another worker will ask for.
  const int rows = std::min(Mpi_WorkerCount, int(Case_SubdomainTable.size()));
  for (int w = 0; w < rows; ++w) {
    const IndexBox part = IndexBox_Clip(Grid_SubdomainBox(w), {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
    const int* lo = part.lo;
    const int* hi = part.hi;
    int d = 0;
    bool enabled = false;
    for (int a = 0; a < 3; ++a) {
      // An axis whose ends coincide is not the line's direction. If no axis differs, enabled stays
      // false and the worker adds nothing.
      if (global[a] == global[a + 3]) continue;
      const int e = (a + 1) % 3, f = (a + 2) % 3;
      d = a;
      // Along the line the part needs at least one cell. Across it the box has no thickness, so
      // equal low and high indices are accepted there.
      enabled = lo[a] < hi[a] && lo[e] <= hi[e] && lo[f] <= hi[f];
    }
    if (!enabled) continue;
    const int m = hi[d] - lo[d];
    for (int c = 0; c < 3; ++c) {
      const int count = Line_ComponentCount(d, 3 + c, m);
      if (w == Mpi_WorkerIndex) corner[c].assign(std::size_t(count) * 4, -1);
      for (int t = 0; t < count; ++t) {
        // Positions here are global, while setUpFlags and hSample work with local ones. The slots
        // still match because hNeighbours returns its cells in the same order for both.
        int pos[3] = {lo[0], lo[1], lo[2]};
        pos[d] += t;
        int cells[4][3];
        const int k = hNeighbours(d, c, pos, cells);
        for (int q = 0; q < k; ++q) {
          const int e = list.Add(w, c, cells[q]);
          // The entry numbers are remembered for this worker's own samples; -1 marks a neighbour
          // without an entry.
          if (w == Mpi_WorkerIndex) corner[c][std::size_t(t) * 4 + std::size_t(q)] = e;
        }
      }
    }
  }
  // Done before the early return, so that a worker without a part still joins the exchange and can
  // answer for cells that it holds.
  Monitor_FetchCornerKeep(list, Monitor_PECThreshold);
  if (!holds) return;
  // Replaces the flag that setUpFlags derived from the local cell map by the holder's. The keep
  // lists must already have the same length as the corner lists, hence the call order in the init
  // functions.
  for (int c = 0; c < 3; ++c)
    for (std::size_t at = 0; at < corner[c].size(); ++at)
      if (corner[c][at] >= 0) keep[c][at] = list.keep[std::size_t(corner[c][at])];
}

// Global index along the axis of the part's two local corners.
void globalRange(const int32_t lo[3], const int32_t hi[3], int d, int& a, int& b) {
  // Both corners are converted in full and the component along d is taken; the samples sent later
  // are numbered with these global indices.
  int g[3];
  Grid_LocalToGlobal(lo[0], lo[1], lo[2], g[0], g[1], g[2]);
  a = g[d];
  Grid_LocalToGlobal(hi[0], hi[1], hi[2], g[0], g[1], g[2]);
  b = g[d];
}

// Process 0's open result files, one per monitor in list order.
struct LineFile {
  // The stream is declared after the file it points to, so it is destroyed first.
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
// Indexed by position in the connector list; an entry inserted or removed after init would send
// records to the wrong file.
std::vector<std::unique_ptr<LineFile>> g_timeFiles, g_freqFiles;

std::unique_ptr<LineFile> openFile(const std::string& path, bool keep) {
  auto f = std::make_unique<LineFile>();
  f->file.setFileName(QString::fromStdString(path));
  if (!keep) QFile::remove(QString::fromStdString(path));
  // A resumed run opens the file for reading and writing, which keeps the earlier records for the
  // seek functions to position behind. Otherwise the old file is removed and a new one started.
  const bool ok = keep ? f->file.open(QIODevice::ReadWrite) : f->file.open(QIODevice::WriteOnly);
  if (!ok) Solver_Fatal("Cannot open the field on line result file %s, program exit!\n", path.c_str());
  // The stream keeps the address of the file, which is why LineFile lives on the heap: growing the
  // vector moves the pointers and not the files.
  f->stream = std::make_unique<Data_Stream>(&f->file);
  return f;
}

void ensureFolder(const std::string& dir) {
  if (!Dir_EnsureExists(dir.c_str()))
    Solver_Fatal("Cannot create the field on line result folder %s, program exit!\n", dir.c_str());
}

// The init flags of the two kinds on this process.
bool g_timeInitRan = false, g_timeActive = false;
// The first flag makes a repeated init return without any exchange; the second opens the other
// functions of the kind, which do nothing while it is false. Worker and process 0 functions share
// both.
bool g_freqInitRan = false, g_freqActive = false;

}  // namespace

// ---- workers: time domain ---------------------------------------------------

int Field_on_Line_Time_Init() {
  if (g_timeInitRan) return 1;
  g_timeInitRan = true;
  if (!Field_on_Line_Time_List || Case_SweepFlag) return 1;
  g_timeActive = true;
  for (Field_on_Line_Time_Node* p = Field_on_Line_Time_List; p; p = p->next) {
    // Name first and then bounds, monitor by monitor, in the order in which
    // Field_on_Line_Time_Init_Connector broadcasts them.
    p->fileName = recvFileName();
    recvBounds();
    if (!Line_WantsH(p->components)) continue;
    const int d = p->direction;
    if (p->hasData) setUpFlags(p->hKeep, d, p->localLo, p->localHi[d] - p->localLo[d]);
    // Called for a node without data as well, after the local flags are in place, because
    // findCorners contains an exchange and overwrites some of those flags.
    findCorners(p->global, p->corners, p->hCorner, p->hKeep, p->hasData);
  }
  return 1;
}

void Field_on_Line_Time_Update(int n) {
  if (!g_timeActive) return;
  for (Field_on_Line_Time_Node* p = Field_on_Line_Time_List; p; p = p->next) {
    if (Line_SampleStep(p->firstStep, p->lastStep, p->interval, p->steps, n, Run_EndStep)) {
      recvBounds();
      // Comes before any test of hasData, so that holders without a part of this line can still
      // supply the cells others need.
      Monitor_FetchCorners(p->corners);
      const int d = p->direction, m = p->localHi[d] - p->localLo[d];
      int a = 0, b = 0;
      globalRange(p->localLo, p->localHi, d, a, b);
      std::vector<float> values;
      for (int c = 0; c < 6; ++c) {
        if (c < 3 ? !Line_WantsE(p->components) : !Line_WantsH(p->components)) continue;
        const int count = Line_ComponentCount(d, c, m);
        // The end is exclusive. A part from global index 20 to 30 has m = 10, so a component with
        // 10 samples covers 20 to 30 and one with 11 covers 20 to 31.
        const int end = count == m ? b : b + 1;
        if (!p->hasData) {
          // A worker without a part makes the same number of calls, with flag 0 and one float as
          // buffer, since process 0 gathers once per component.
          const float placeholder = 0.0f;
          Output_Send_Line(&placeholder, a, end, 0);
          continue;
        }
        values.assign(std::size_t(count), 0.0f);
        for (int t = 0; t < count; ++t)
          values[std::size_t(t)] =
              (c < 3 ? eSample(c, d, p->localLo, t, n)
                     : hSample(c - 3, d, p->localLo, t, p->hKeep[c - 3], p->hCorner[c - 3], p->corners.values, n)) *
              Source_WindowFactor;
        Output_Send_Line(values.data(), a, end, 1);
      }
    }
    // Outside the step test: the barrier is passed once per monitor at each step, recorded or not,
    // and Field_on_Line_Time_Record_Connector does the same.
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Line_Time_Free() {
  while (Field_on_Line_Time_List) {
    Field_on_Line_Time_Node* next = Field_on_Line_Time_List->next;
    delete Field_on_Line_Time_List;
    Field_on_Line_Time_List = next;
  }
  g_timeActive = false;
}

// ---- workers: frequency domain ----------------------------------------------

namespace {

// A node without points counts as one cell, so its arrays are small but not empty and need no
// special case when they are allocated or sent.
int cellsOf(const Field_on_Line_Freq_Node& p) {
  return p.holdsPoints ? p.localHi[p.direction] - p.localLo[p.direction] : 1;
}
// One row more than there are frequencies, so that the block is not empty for a monitor without
// frequencies. Allocation, clearing and resume data rely on this same count.
std::size_t rowsOf(const Field_on_Line_Freq_Node& p) { return p.freqs.size() + 1; }

// Accumulator a belongs to component a / 2, with even numbers real and odd ones imaginary: a = 7
// is the imaginary part of component 3, Hx. Clearing through the first row works because the rows
// form one contiguous block.
void zeroAcc(Field_on_Line_Freq_Node& p, int first, int last) {
  for (int a = first; a < last; ++a)
    if (p.acc[a]) std::memset(p.acc[a][0], 0, rowsOf(p) * std::size_t(p.points[a / 2]) * sizeof(float));
}

// Restart of the accumulation at a window boundary of a periodic source.
bool windowBoundary(int n) {
  // With W = 100 and Conv_MinPeriods = 3, step 300 does not restart, since 299 / 100 is 2, while
  // step 400 does, since 399 / 100 is 3, provided that the start step lies before it.
  const int W = Conv_WindowSteps;
  return Source_Periodic && W > 0 && n > Conv_StartStep && n % W == 0 && (n - 1) / W >= Conv_MinPeriods;
}

}  // namespace

int Field_on_Line_Freq_Init() {
  if (g_freqInitRan) return 1;
  g_freqInitRan = true;
  if (!Field_on_Line_Freq_List || Case_SweepFlag) return 1;
  g_freqActive = true;
  for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
    const std::size_t F = p->freqs.size();
    for (float*& peak : p->peak) {
      peak = static_cast<float*>(Array_Allocate1D(F + 1, Array_Float));
      if (!peak) Memory_AllocationError("Field_on_Line_Freq_Init");
    }
    p->fileName = recvFileName();
    recvBounds();
    const int d = p->direction, g = cellsOf(*p);
    for (int c = 0; c < 6; ++c) {
      // Sample counts are fixed here and reused for clearing, accumulation and resume data. The
      // six components are allocated whatever the mask asks for, so acc can be indexed by
      // component without gaps.
      p->points[c] = Line_ComponentCount(d, c, g);
      for (int part = 0; part < 2; ++part) {
        float**& a = p->acc[2 * c + part];
        a = reinterpret_cast<float**>(Array_Allocate2D(F + 1, std::size_t(p->points[c]), Array_Float));
        if (!a) Memory_AllocationError("Field_on_Line_Freq_Init");
        std::memset(a[0], 0, (F + 1) * std::size_t(p->points[c]) * sizeof(float));
      }
    }
    if (p->holdsPoints && Line_WantsH(p->components)) setUpFlags(p->hKeep, d, p->localLo, g);
    if (Line_WantsH(p->components)) findCorners(p->global, p->corners, p->hCorner, p->hKeep, p->holdsPoints);
  }
  const int errors = 0;
  int sum = 0;
  // Pairs with the reduction at the end of Field_on_Line_Freq_Init_Connector. This side
  // contributes 0, so the result is 0 just when another process reports an error; removing one of
  // the two calls would leave the other waiting.
  Comm_Allreduce(&errors, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  return sum == 0 ? 1 : 0;
}

void Field_on_Line_Freq_Reset() {
  if (!g_freqActive) return;
  for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
    if (Line_WantsE(p->components)) zeroAcc(*p, 0, 6);
    if (Line_WantsH(p->components)) zeroAcc(*p, 6, 12);
    for (float* peak : p->peak)
      if (peak) std::fill(peak, peak + p->freqs.size(), 0.0f);
  }
}

void Field_on_Line_Freq_Accumulate(int n) {
  if (!g_freqActive) return;
  if (Monitor_DftSampleStep(n, Dft_Subsample)) {
    const int M = Monitor_DftInterval(Dft_Subsample);
    for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
      // Fetches before the test for points, for the same reason as in the time domain update.
      Monitor_FetchCorners(p->corners);
      if (!p->holdsPoints) continue;
      const int d = p->direction, g = cellsOf(*p);
      const bool wantE = Line_WantsE(p->components), wantH = Line_WantsH(p->components);
      for (std::size_t m = 0; m < p->freqs.size(); ++m) {
        // E and H get separate weights for the same step, so the two groups must not share a
        // factor.
        const DftWeights wt = Monitor_DftWeights(double(p->freqs[m]), n, M, Source_WindowFactor);
        const float cE = wt.cE, sE = wt.sE, cH = wt.cH, sH = wt.sH;
        // Runs to g inclusive because the longer components have g + 1 samples; the test against
        // points skips the last t for the shorter ones.
        for (int t = 0; t <= g; ++t) {
          if (wantE)
            for (int c = 0; c < 3; ++c) {
              if (t >= p->points[c]) continue;
              const float x = eSample(c, d, p->localLo, t, n);
              p->acc[2 * c][m][t] += x * cE;
              p->acc[2 * c + 1][m][t] -= x * sE;
            }
          if (wantH)
            for (int c = 0; c < 3; ++c) {
              if (t >= p->points[3 + c]) continue;
              const float x = hSample(c, d, p->localLo, t, p->hKeep[c], p->hCorner[c], p->corners.values, n);
              p->acc[6 + 2 * c][m][t] += x * cH;
              p->acc[6 + 2 * c + 1][m][t] -= x * sH;
            }
        }
        for (int group = 0; group < 2; ++group) {
          if (group == 0 ? !wantE : !wantH) continue;
          float& peak = p->peak[group][m];
          // Stops at g, the range in which the six accumulators of a group all have a sample. The
          // peak is a running maximum over steps and holds until the next reset.
          for (int t = 0; t < g; ++t) {
            float s = 0.0f;
            for (int a = 6 * group; a < 6 * group + 6; ++a) s += p->acc[a][m][t] * p->acc[a][m][t];
            peak = std::max(peak, std::sqrt(s));
          }
        }
      }
    }
    for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
      const int F = int(p->freqs.size());
      // The receive buffer matters on process 0 alone, so the workers pass scratch space; its
      // extra element keeps the pointer valid when F is 0.
      std::vector<float> scratch(std::size_t(F) + 1, 0.0f);
      Comm_Reduce(p->peak[0], scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(p->peak[1], scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  }
  // Tested at each step and after the reduction, so process 0 has received the peaks of the
  // finished window before they are cleared.
  if (windowBoundary(n)) Field_on_Line_Freq_Reset();
}

void Field_on_Line_Freq_Out() {
  if (!g_freqActive) return;
  for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
    recvBounds();
    const int d = p->direction, F = int(p->freqs.size());
    int a = 0, b = 0;
    globalRange(p->localLo, p->localHi, d, a, b);
    std::vector<float> q(std::size_t(F) + 1, 0.0f);
    // The input power per frequency, as broadcast by Field_on_Line_Freq_Out_Connector after the
    // bounds. The order here is bounds, power, lines, barrier.
    Comm_BcastFloat(q.data(), F, 0, Mpi_ActiveComm);
    const int h = p->holdsPoints ? b - a : 1;
    std::vector<float> magnitude, phase;
    for (int m = 0; m < F; ++m) {
      const float offset = Line_PhaseOffset(p->freqs[std::size_t(m)]);
      // Fields scale with the square root of power: sums of 3 and 4 have magnitude 5, and an input
      // power of 4 turns that into 5 / 2 = 2.5. The sign of the power is ignored.
      const float s = std::sqrt(std::fabs(q[std::size_t(m)]));
      // A normalisation of 0 or one that is not finite gives magnitude 0.
      const bool scale = s > 0.0f && std::isfinite(s);
      for (int c = 0; c < 6; ++c) {
        if (c < 3 ? !Line_WantsE(p->components) : !Line_WantsH(p->components)) continue;
        const int count = Line_ComponentCount(d, c, h);
        magnitude.assign(std::size_t(count), 0.0f);
        phase.assign(std::size_t(count), 0.0f);
        if (p->holdsPoints)
          for (int t = 0; t < count; ++t) {
            const float re = p->acc[2 * c][m][t], im = p->acc[2 * c + 1][m][t];
            magnitude[std::size_t(t)] = scale ? std::sqrt(re * re + im * im) / s : 0.0f;
            phase[std::size_t(t)] = Line_FreqPhase(re, im, offset);
          }
        const int end = count == h ? b : b + 1;
        // Magnitude and then phase for each component, matching the two gathers per component on
        // process 0. The phase is sent even where the magnitude was set to 0.
        Output_Send_Line(magnitude.data(), a, end, p->holdsPoints);
        Output_Send_Line(phase.data(), a, end, p->holdsPoints);
      }
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Line_Freq_Free() {
  while (Field_on_Line_Freq_List) {
    Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List;
    for (float**& a : p->acc) {
      Array_Free2D(reinterpret_cast<void**>(a));
      a = nullptr;
    }
    for (float*& peak : p->peak) {
      Array_Free1D(peak);
      peak = nullptr;
    }
    Field_on_Line_Freq_List = p->next;
    delete p;
  }
  g_freqActive = false;
}

void Field_on_Line_Freq_Memory() {
  for (const Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
    // Three of the six components have g samples and three g + 1, and each sample takes two floats
    // per row, hence 24 bytes per row for both lengths. For F = 3 and g = 10 the first two terms
    // are 960 and 1056 bytes. The total is added to the global estimate, so a second call counts
    // the monitors twice.
    const double g = cellsOf(*p), F = double(p->freqs.size());
    Memory_EstimateBytes += 24 * (F + 1) * g + 24 * (F + 1) * (g + 1) + 36 * (g + 1) + 48 * (g + 1);
  }
}

// Writes both peak arrays with F values and then the accumulators of the requested groups with
// their spare row. This code adds no counts or names, so reading depends on the same monitors,
// masks, frequencies and line parts.
bool Field_on_Line_Freq_WriteResume(Data_Stream& out) {
  if (!g_freqActive) return out.ok();
  for (const Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next) {
    if (!p->holdsPoints) continue;
    const std::size_t F = p->freqs.size();
    for (const float* peak : p->peak) out.writeRawBlock(peak, F * sizeof(float));
    for (int a = 0; a < 12; ++a) {
      if (a < 6 ? !Line_WantsE(p->components) : !Line_WantsH(p->components)) continue;
      out.writeRawBlock(p->acc[a][0], rowsOf(*p) * std::size_t(p->points[a / 2]) * sizeof(float));
    }
  }
  return out.ok();
}

bool Field_on_Line_Freq_ReadResume(Data_Stream& in, std::string* why) {
  if (!g_freqActive) return true;
  int k = 0;
  for (Field_on_Line_Freq_Node* p = Field_on_Line_Freq_List; p; p = p->next, ++k) {
    if (!p->holdsPoints) continue;
    const std::size_t F = p->freqs.size();
    bool ok = true;
    // The read stands before the && so that it is carried out even after an earlier failure; the
    // blocks of this monitor are consumed and the error is reported once below.
    for (float* peak : p->peak) ok = in.readRawBlock(peak, F * sizeof(float)) && ok;
    for (int a = 0; a < 12; ++a) {
      if (a < 6 ? !Line_WantsE(p->components) : !Line_WantsH(p->components)) continue;
      ok = in.readRawBlock(p->acc[a][0], rowsOf(*p) * std::size_t(p->points[a / 2]) * sizeof(float)) && ok;
    }
    if (!ok || !in.ok()) {
      // k counts from 0 and includes the monitors without points on this worker, so the number is
      // the position in the list. The caller may pass a null pointer if it does not want the text.
      if (why) *why = "the frequency domain line monitor " + std::to_string(k) + " (" + p->name +
                      ") has fewer values in the resume data than this worker holds";
      return false;
    }
  }
  return true;
}

// ---- process 0: time domain ---------------------------------------------------

namespace {

// On process 0 the length comes from the global bounds, so it is that of the whole line and not of
// one worker's part.
int cellsOf(const Field_on_Line_Time_Connector_Node& r) { return r.bounds[r.axis + 3] - r.bounds[r.axis]; }
int cellsOf(const Field_on_Line_Freq_Connector_Node& r) { return r.bounds[r.axis + 3] - r.bounds[r.axis]; }

template <class Node>
void gatherComponents(const Node& r, int first, int last, Data_Stream& s, int repeat) {
  // Gathers a half-open global range per component: for bounds 20 to 60 along the axis, Ex on an x
  // line covers 20 to 60 and Ey 20 to 61. Repeat is 1 for time records and 2 for magnitude and
  // phase.
  const int m = cellsOf(r), lo = r.bounds[r.axis];
  for (int c = first; c < last; ++c)
    for (int k = 0; k < repeat; ++k) Output_Gather_Line(lo, lo + Line_ComponentCount(r.axis, c, m), s);
}

}  // namespace

int Field_on_Line_Time_Init_Connector(int) {
  if (g_timeInitRan) return 1;
  g_timeInitRan = true;
  if (!Field_on_Line_Time_Connector_List || Case_SweepFlag) return 1;
  const std::string dir = Output_FolderPath + "/" + "Field_on_Line_Time";
  int k = 0;
  for (auto* r = Field_on_Line_Time_Connector_List; r; r = r->next, ++k) {
    // Files are numbered by list position from 0. Names are built in a loop of their own, so a
    // path that is too long stops the run before the folder is touched.
    r->fileName = dir + "/" + "field_on_line" + std::to_string(k) + ".dat";
    checkPathLength(r->fileName);
  }
  ensureFolder(dir);
  g_timeActive = true;
  g_timeFiles.clear();
  for (auto* r = Field_on_Line_Time_Connector_List; r; r = r->next) {
    g_timeFiles.push_back(openFile(r->fileName, Run_ResumeRequested != 0));
    bcastFileName(r->fileName);
    bcastBounds(r->bounds);
    r->recordSize = Line_TimeRecordBytes(r->components, r->axis, cellsOf(*r));
  }
  return 1;
}

void Field_on_Line_Time_Record_Connector(int n) {
  if (!g_timeActive) return;
  std::size_t k = 0;
  for (auto* r = Field_on_Line_Time_Connector_List; r; r = r->next, ++k) {
    if (Line_SampleStep(r->firstStep, r->lastStep, r->interval, r->steps, n, Run_EndStep)) {
      bcastBounds(r->bounds);
      // E components are gathered before H ones, as the workers send them; a file therefore holds
      // the component lines of one sample step after another.
      Data_Stream& s = *g_timeFiles[k]->stream;
      if (Line_WantsE(uint32_t(r->components))) gatherComponents(*r, 0, 3, s, 1);
      if (Line_WantsH(uint32_t(r->components))) gatherComponents(*r, 3, 6, s, 1);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// Counts the records written from step 0 through last, both included. With first = 10, interval =
// 5 and last = 22 the steps 10, 15 and 20 give 3. runEnd matters when the monitor's last step is
// -1.
int64_t Field_on_Line_Time_RecordCount(const Field_on_Line_Time_Connector_Node& r, int last, int runEnd) {
  int64_t count = 0;
  if (!r.steps.empty()) {
    for (int32_t s : r.steps) count += s >= 0 && s <= last ? 1 : 0;
    return count;
  }
  for (int n = 0; n <= last; ++n)
    count += Line_SampleStep(r.firstStep, r.lastStep, r.interval, r.steps, n, runEnd) ? 1 : 0;
  return count;
}

void Field_on_Line_Time_Seek_Connector(int c, int g) {
  if (!g_timeActive || !Table_EndStep || !Output_Saved_Step) return;
  const int G = Table_GroupCount;
  std::size_t k = 0;
  for (auto* r = Field_on_Line_Time_Connector_List; r; r = r->next, ++k) {
    int64_t records = 0;
    // Earlier runs are numbered c * G + g: for G = 2, c = 1 and g = 1 they are (0,0), (0,1) and
    // (1,0). A finished run contributes its steps 0 to end - 1.
    for (int run = 0; run < c * G + g; ++run) {
      const int end = Table_EndStep[run / G][run % G];
      records += Field_on_Line_Time_RecordCount(*r, end - 1, end);
    }
    const int S = Output_Saved_Step[c][g];
    // The saved step itself is counted, so writing goes on behind its record; a negative value
    // means that the current run has contributed nothing yet. With 3 records of 252 bytes the
    // position is 756.
    if (S >= 0) records += Field_on_Line_Time_RecordCount(*r, S, Table_EndStep[c][g]);
    g_timeFiles[k]->stream->seek(records * r->recordSize);
  }
}

void Field_on_Line_Time_Free_Connector() {
  for (auto& f : g_timeFiles)
    if (f) {
      // The stream refers to the file, so it goes before the file is closed.
      f->stream.reset();
      f->file.close();
    }
  g_timeFiles.clear();
  while (Field_on_Line_Time_Connector_List) {
    auto* next = Field_on_Line_Time_Connector_List->next;
    delete Field_on_Line_Time_Connector_List;
    Field_on_Line_Time_Connector_List = next;
  }
  g_timeActive = false;
}

// ---- process 0: frequency domain ----------------------------------------------

int Field_on_Line_Freq_Init_Connector(int) {
  if (g_freqInitRan) return 1;
  g_freqInitRan = true;
  if (!Field_on_Line_Freq_Connector_List || Case_SweepFlag) return 1;
  const std::string dir = Output_FolderPath + "/" + "Field_on_Line_Freq";
  int k = 0;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next, ++k) {
    r->fileName = dir + "/" + "Field_on_Line_Freq" + std::to_string(k) + ".dat";
    checkPathLength(r->fileName);
  }
  ensureFolder(dir);
  g_freqActive = true;
  g_freqFiles.clear();
  std::vector<SourceSpectrumConsumer> consumers;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
    g_freqFiles.push_back(openFile(r->fileName, Run_ResumeRequested != 0));
    bcastFileName(r->fileName);
    bcastBounds(r->bounds);
    // Spectra and convergence arrays get their sizes here, and
    // Field_on_Line_Freq_ReadResume_Connector reads as many bytes as they hold, so init has to
    // come before it.
    r->spectra.allocateForCase(r->freqCount);
    if (r->convergence.size() != 4)
      r->convergence.assign(4, std::vector<float>(std::size_t(std::max(r->freqCount, 0)), 0.0f));
    r->recordSize = Line_FreqRecordBytes(r->components, r->axis, cellsOf(*r));
    // Hands over pointers into the node and no copies: the frequency list must not be resized, nor
    // the node deleted, while the consumers are in use.
    consumers.push_back({r->freqs.data(), r->freqCount, &r->spectra});
  }
  ExcitationPower_RegisterConsumers(SpectrumKind::Line, consumers);
  const int errors = 0;
  int sum = 0;
  Comm_Allreduce(&errors, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  return sum == 0 ? 1 : 0;
}

void Field_on_Line_Freq_Converge_Connector(int n, int, int) {
  if (!g_freqActive) return;
  if (Monitor_DftSampleStep(n, Dft_Enabled))
    for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
      // Process 0 has no samples, so it contributes zeros to the maximum; peaks are not negative,
      // and the result is the workers' largest. The extra element keeps the buffers from being
      // empty when there are no frequencies, and the resize afterwards restores the length that
      // the resume data uses.
      const std::vector<float> zeros(std::size_t(std::max(r->freqCount, 0)) + 1, 0.0f);
      r->convergence[0].resize(zeros.size());
      r->convergence[1].resize(zeros.size());
      Comm_Reduce(zeros.data(), r->convergence[0].data(), r->freqCount, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(zeros.data(), r->convergence[1].data(), r->freqCount, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      r->convergence[0].resize(std::size_t(r->freqCount));
      r->convergence[1].resize(std::size_t(r->freqCount));
    }
  if (!Monitor_ConvWindowEnd(n)) return;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next)
    for (int group = 0; group < 2; ++group) {
      if (group == 0 ? !Line_WantsE(uint32_t(r->components)) : !Line_WantsH(uint32_t(r->components))) continue;
      std::vector<float>& current = r->convergence[std::size_t(group)];
      // Entries 0 and 1 hold the current peaks of E and H, entries 2 and 3 those of the previous
      // window.
      std::vector<float>& previous = r->convergence[std::size_t(group) + 2];
      for (std::size_t f = 0; f < current.size() && f < previous.size(); ++f) {
        const float a = current[f], b = previous[f];
        // The change relative to the mean of the two peaks: 1.1 after 0.9 gives 2 x 0.2 / 2 = 0.2,
        // and a peak following 0 gives 2. Sums close to 0 are left out, which avoids dividing by
        // 0. Conv_Value keeps the largest change over monitors, groups and frequencies.
        if (std::fabs(a + b) > 1e-10f) Conv_Value = std::max(Conv_Value, 2.0f * std::fabs((a - b) / (a + b)));
        previous[f] = a;
      }
    }
}

void Field_on_Line_Freq_Out_Connector(int) {
  if (!g_freqActive) return;
  std::size_t k = 0;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next, ++k) {
    bcastBounds(r->bounds);
    std::vector<float> P = Monitor_InputPower(r->spectra, r->freqCount);
    // Stops at the first power that is 0 or not finite, and warnedPower silences the monitor in
    // later calls too.
    for (std::size_t f = 0; f < P.size() && !r->warnedPower; ++f)
      if (!(P[f] != 0.0f && std::isfinite(P[f]))) {
        std::printf("Warning: the input power of the field on line monitor \"%s\" at %g Hz is %g; "
                    "its magnitudes are written as 0.\n", r->name.c_str(), double(r->freqs[f]), double(P[f]));
        std::fflush(stdout);
        r->warnedPower = true;
      }
    // Brings the buffer to at least the length that the broadcast reads. Missing entries become 0,
    // which the workers turn into magnitude 0.
    P.resize(std::size_t(std::max(r->freqCount, 0)) + 1, 0.0f);
    Comm_BcastFloat(P.data(), r->freqCount, 0, Mpi_ActiveComm);
    Data_Stream& s = *g_freqFiles[k]->stream;
    // The file order is frequency, then component, then magnitude and phase; the loops in
    // Field_on_Line_Freq_Out nest in the same way.
    for (int f = 0; f < r->freqCount; ++f) {
      if (Line_WantsE(uint32_t(r->components))) gatherComponents(*r, 0, 3, s, 2);
      if (Line_WantsH(uint32_t(r->components))) gatherComponents(*r, 3, 6, s, 2);
    }
    Comm_Barrier(Mpi_ActiveComm);
    g_freqFiles[k]->file.flush();
  }
}

void Field_on_Line_Freq_Seek_Connector(int c, int g) {
  if (!g_freqActive) return;
  // A negative group index is taken as 0, and a group count below 1 as 1 in the product below.
  if (g < 0) g = 0;
  std::size_t k = 0;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next, ++k)
    g_freqFiles[k]->stream->seek((int64_t(c) * std::max(Group_Count, 1) + g) * r->freqCount *
                                 int64_t(r->recordSize));
}

void Field_on_Line_Freq_WriteResume_Connector(Data_Stream& out) {
  if (!g_freqActive) return;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
    // Spectra first and then the four convergence arrays, monitor by monitor; the reader follows
    // the same order.
    for (const std::vector<float>& a : r->spectra.arrays) out.writeRawBlock(a.data(), a.size() * sizeof(float));
    for (const std::vector<float>& a : r->convergence) out.writeRawBlock(a.data(), a.size() * sizeof(float));
  }
}

bool Field_on_Line_Freq_ReadResume_Connector(Data_Stream& in) {
  if (!g_freqActive) return true;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
    // Returns at the first short block, which can leave the arrays partly overwritten, so a false
    // result means that the monitor state is not usable.
    for (std::vector<float>& a : r->spectra.arrays)
      if (!in.readRawBlock(a.data(), a.size() * sizeof(float))) return false;
    for (std::vector<float>& a : r->convergence)
      if (!in.readRawBlock(a.data(), a.size() * sizeof(float))) return false;
  }
  return in.ok();
}

void Field_on_Line_Freq_Free_Connector() {
  for (auto& f : g_freqFiles)
    if (f) {
      // Same order as for the time files: stream first, then the file it points to.
      f->stream.reset();
      f->file.close();
    }
  g_freqFiles.clear();
  g_freqActive = false;
}
