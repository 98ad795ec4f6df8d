/*
 * Samples E and H at single grid points on the workers, sums them to process 0, and keeps the
 * histories, peaks and binary files there. Each side walks its own list, and one reduction and
 * barrier per node in Field_at_Point_Update pair with one of each in
 * Field_at_Point_Record_Connector, so both lists need the same points in the same order.
 * Field_at_Point_Init must run before sampling, since it fills the indices and weights. On resume
 * the saved steps are read back first, and the seek then sets the position for new records.
 */
#include "Field_at_Point.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Data_Stream.h"
#include "update/Field_Arrays.h"
#include "Case_Monitor.h"
#include "Field_DFT.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "case/Opt_Parameters.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "sources/PlaneWave_Incident.h"

Field_at_Point_Node* Field_at_Point_List = nullptr;

namespace {

bool wantsE(uint32_t mask) { return (mask & 3u) != 0; }
bool wantsH(uint32_t mask) { return (mask & 12u) != 0; }

// 1 unless the conductivity of the cell's edge along axis exceeds the metal
// threshold (a value that does not compare counts as non-metal).
int32_t weight(int i, int j, int k, int axis) {
  // Without a cell map, or with a null entry in it, the weight is 1, so the cell counts as
  // non-metal.
  const E_Material_Record* m = Material_CellMap ? Material_CellMap[i][j][k] : nullptr;
  return m && m->sigma[axis] > Monitor_PECThreshold ? 0 : 1;
}

// The four cells around a point's H component, in weight order.
struct Quad {
  int c[4][3];
};
// Component comp keeps its own index and steps back by one in the other two: for cell (5,5,5), Hx
// comes from (5,4,4), (5,5,4), (5,5,5) and (5,4,5). The weights and the hCorner entries are stored
// by position in this list, so its order must not change in one place only.
Quad hCells(int comp, int i, int j, int k) {
  switch (comp) {
    case 0:
      return {{{i, j - 1, k - 1}, {i, j, k - 1}, {i, j, k}, {i, j - 1, k}}};
    case 1:
      return {{{i - 1, j, k - 1}, {i, j, k - 1}, {i, j, k}, {i - 1, j, k}}};
    default:
      return {{{i - 1, j - 1, k}, {i, j - 1, k}, {i, j, k}, {i - 1, j, k}}};
  }
}

// The mean of the weighted cells; a cell with an entry in the edge list
// takes the value fetched from its holder.
float weightedMean(float*** field, const Quad& q, const int32_t w[4], const int32_t corner[4],
                   const std::vector<float>& fetched) {
  // Metal cells drop out of both sums: weights 1, 1, 0, 1 with H values 2, 4, 9, 6 give 12 / 3 =
  // 4.
  float sum = 0.0f, count = 0.0f;
  for (int p = 0; p < 4; ++p) {
    const float h = corner[p] >= 0 ? fetched[std::size_t(corner[p])] : field[q.c[p][0]][q.c[p][1]][q.c[p][2]];
    sum += float(w[p]) * h;
    count += float(w[p]);
  }
  // With all four cells in metal the count is 0, and the result is 0 instead of a division by
  // zero.
  return count != 0.0f ? sum / count : 0.0f;
}

// The incident H of component comp over the same cells and weights.
float incidentMean(int comp, const Quad& q, const int32_t w[4], int n) {
  // Uses the same weights and divisor as weightedMean, so adding the two results gives the mean of
  // the total field over the same cells.
  float sum = 0.0f, count = 0.0f;
  for (int p = 0; p < 4; ++p) {
    sum += float(w[p]) * PlaneWave_IncField_H(comp, q.c[p][0], q.c[p][1], q.c[p][2], n);
    count += float(w[p]);
  }
  return count != 0.0f ? sum / count : 0.0f;
}

// The edge list of a node: the H cells that each worker holding the point
// would read beyond two of its shared faces, in worker order.
void findCorners(Field_at_Point_Node& p) {
  // Bounded by the subdomain table as well, because it may have fewer rows than there are workers.
  const int rows = std::min(Mpi_WorkerCount, int(Case_SubdomainTable.size()));
  for (int w = 0; w < rows; ++w) {
    // Tests the boxes of all workers, not just this one, so that every worker builds the same list
    // and the later reductions over it line up.
    if (!Monitor_PointOwned(Grid_SubdomainBox(w), p.cell, Case_Is2D, Case_FlatAxis, Case_CellCount))
      continue;
    for (int comp = 0; comp < 3; ++comp) {
      const Quad q = hCells(comp, p.cell[0], p.cell[1], p.cell[2]);
      for (int n = 0; n < 4; ++n) {
        const int e = p.corners.Add(w, comp, q.c[n]);
        // Only this worker's own entries are remembered. A negative entry means the value is read
        // from the local field array.
        if (w == Mpi_WorkerIndex) p.hCorner[comp][n] = e;
      }
    }
  }
}

}  // namespace

// Works in two passes: the first sets indices and weights from local data, the second replaces the
// weights of edge cells with those of the holders. The second pass must follow, or the local
// values would overwrite the fetched ones.
int Field_at_Point_Init() {
  for (Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next) {
    if (!p->onWorker) continue;
    if (wantsE(p->components))
      for (int32_t* s : {p->ex, p->ey, p->ez}) {
        // E is taken from the point's own cell without averaging; only H needs the four-cell mean.
        s[0] = p->i;
        s[1] = p->j;
        s[2] = p->k;
      }
    if (wantsH(p->components)) {
      int32_t* w[3] = {p->wHx, p->wHy, p->wHz};
      for (int comp = 0; comp < 3; ++comp) {
        const Quad q = hCells(comp, p->i, p->j, p->k);
        for (int n = 0; n < 4; ++n) w[comp][n] = weight(q.c[n][0], q.c[n][1], q.c[n][2], comp);
      }
    }
  }
  for (Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next) {
    if (!wantsH(p->components)) continue;
    findCorners(*p);
    // Every worker takes part in this exchange, so the onWorker test may only come after it.
    // Moving the test up would leave the other workers waiting.
    Monitor_FetchCornerKeep(p->corners, Monitor_PECThreshold);
    if (!p->onWorker) continue;
    int32_t* w[3] = {p->wHx, p->wHy, p->wHz};
    for (int comp = 0; comp < 3; ++comp)
      for (int n = 0; n < 4; ++n)
        if (p->hCorner[comp][n] >= 0) w[comp][n] = p->corners.keep[std::size_t(p->hCorner[comp][n])];
  }
  return 1;
}

// The E indices and H weights must come from Field_at_Point_Init, and the edge values in
// corners.values from Monitor_FetchCorners at the same step.
void Field_at_Point_Sample(const Field_at_Point_Node& p, int n, float v[6]) {
  // A worker that does not hold the point keeps these zeros, which leave the sum reduction
  // unchanged.
  for (int c = 0; c < 6; ++c) v[c] = 0.0f;
  if (p.onWorker) {
    // A scattered-field run reports the total field: the incident wave at
    // the same positions, E at n + 1/2 and H at n, joins the samples.
    const bool incident = PlaneWave_IncidentOutputs();
    if (wantsE(p.components)) {
      v[0] = Field_Ex[p.ex[0]][p.ex[1]][p.ex[2]];
      v[1] = Field_Ey[p.ey[0]][p.ey[1]][p.ey[2]];
      v[2] = Field_Ez[p.ez[0]][p.ez[1]][p.ez[2]];
      if (incident) {
        v[0] += PlaneWave_IncField_E(0, p.ex[0], p.ex[1], p.ex[2], n);
        v[1] += PlaneWave_IncField_E(1, p.ey[0], p.ey[1], p.ey[2], n);
        v[2] += PlaneWave_IncField_E(2, p.ez[0], p.ez[1], p.ez[2], n);
      }
    }
    if (wantsH(p.components)) {
      float*** h[3] = {Field_Hx, Field_Hy, Field_Hz};
      const int32_t* w[3] = {p.wHx, p.wHy, p.wHz};
      for (int comp = 0; comp < 3; ++comp) {
        const Quad q = hCells(comp, p.i, p.j, p.k);
        v[3 + comp] = weightedMean(h[comp], q, w[comp], p.hCorner[comp], p.corners.values);
        if (incident) v[3 + comp] += incidentMean(comp, q, w[comp], n);
      }
    }
  }
  // Applied after the incident wave is added, so the window scales the total field and not just
  // the scattered part.
  for (int c = 0; c < 6; ++c) v[c] *= Source_WindowFactor;
}

void Field_at_Point_Update(int n) {
  for (Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next) {
    float v[6], unused[6];
    // Must come before the sampling, which reads the fetched H of edge cells, and runs on every
    // worker, whether or not it holds the point.
    Monitor_FetchCorners(p->corners);
    Field_at_Point_Sample(*p, n, v);
    // The result arrives at rank 0 only; the receive buffer here just fills the argument.
    Comm_Reduce(v, unused, 6, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_at_Point_ClearList() {
  while (Field_at_Point_List) {
    Field_at_Point_Node* next = Field_at_Point_List->next;
    delete Field_at_Point_List;
    Field_at_Point_List = next;
  }
}

// ---- process 0 ---------------------------------------------------------------

Field_at_Point_Connector_Node* Field_at_Point_Connector_List = nullptr;
// Run-wide peaks over all points, the reference for the gate in Field_at_Point_CheckDecay.
float Field_at_Point_Max_E = 0.0f;
float Field_at_Point_Max_H = 0.0f;

namespace {

// The stream points at the file. Members are destroyed in reverse order, so the stream goes first;
// swapping the two would leave it pointing at a destroyed file.
struct PointFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
// [configuration][group]
std::vector<std::vector<std::unique_ptr<PointFile>>> g_files;
bool g_initialised = false;

// Returns null for an index out of range or a slot without a stream. Callers then skip the file
// work, but the recording still does its reductions.
PointFile* fileOf(int c, int g) {
  if (c < 0 || std::size_t(c) >= g_files.size()) return nullptr;
  if (g < 0 || std::size_t(g) >= g_files[std::size_t(c)].size()) return nullptr;
  PointFile* f = g_files[std::size_t(c)][std::size_t(g)].get();
  return f && f->stream ? f : nullptr;
}

// Bytes of one time step over all points: an E-only point and a point with both fields give 12 +
// 24 = 36.
int recordLength() {
  int r = 0;
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next)
    r += Field_at_Point_RecordBytes(p->components);
  return r;
}

// The components a point stores: first index and count.
void storedRange(int32_t mask, int& first, int& count) {
  const bool e = wantsE(uint32_t(mask)), h = wantsH(uint32_t(mask));
  // Mask 1 gives components 0 to 2, mask 4 gives 3 to 5, and mask 5 gives all six. Mask 0 also
  // gives six, because both tests are equally false.
  first = e == h ? 0 : (e ? 0 : 3);
  count = e == h ? 6 : 3;
}

}  // namespace

// Must equal four bytes times the count from storedRange: records are written with that range, but
// the resume position is computed from this size.
int Field_at_Point_RecordBytes(int32_t components) {
  return wantsE(uint32_t(components)) != wantsH(uint32_t(components)) ? 12 : 24;
}

std::string Field_at_Point_FileName(int c, int g) {
  return Output_FolderPath + "/Field_at_Point/field_at_point_" + std::to_string(c) + "_" +
         std::to_string(g) + ".dat";
}

int Field_at_Point_Init_Connector(int) {
  if (g_initialised) return 1;
  g_initialised = true;
  // Without points neither folder nor files are made, and fileOf returns null from then on.
  if (!Field_at_Point_Connector_List) return 1;
  const std::string dir = Output_FolderPath + "/Field_at_Point";
  if (!Dir_EnsureExists(dir.c_str())) {
    std::printf("Cannot create the folder %s for the field at point results.\n", dir.c_str());
    std::fflush(stdout);
    return 0;
  }
  // At least one configuration and one group get a file, even when the map is empty.
  const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, Group_Count);
  g_files.clear();
  g_files.resize(std::size_t(C));
  for (int ci = 0; ci < C; ++ci) {
    g_files[std::size_t(ci)].resize(std::size_t(G));
    for (int gi = 0; gi < G; ++gi) {
      auto f = std::make_unique<PointFile>();
      const std::string name = Field_at_Point_FileName(ci, gi);
      f->file.setFileName(QString::fromStdString(name));
      // A resumed run opens for reading and writing, which keeps the saved records; a new run
      // truncates the file.
      const bool ok = Run_ResumeRequested ? f->file.open(QIODevice::ReadWrite)
                                          : f->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
      if (!ok) {
        std::printf("Cannot open the field at point result file %s.\n", name.c_str());
        std::fflush(stdout);
        return 0;
      }
      f->stream = std::make_unique<Data_Stream>(&f->file);
      g_files[std::size_t(ci)][std::size_t(gi)] = std::move(f);
    }
  }
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next)
    for (auto& h : p->history) h.clear();
  return 1;
}

void Field_at_Point_Reset_Connector() {
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next) {
    for (auto& h : p->history) h.clear();
    p->peakE = p->peakH = 0.0f;
    // Components 0 and 3 are the first of E and of H, so the decay test has a valid index before
    // anything is recorded.
    p->peakEComponent = 0;
    p->peakHComponent = 3;
  }
  Field_at_Point_Max_E = Field_at_Point_Max_H = 0.0f;
  for (auto* r = Field_on_Plane_Freq_Connector_List; r; r = r->next)
    for (auto& a : r->convergence) std::fill(a.begin(), a.end(), 0.0f);
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next)
    for (auto& a : r->convergence) std::fill(a.begin(), a.end(), 0.0f);
  for (auto* r = Field_in_Box_Freq_Connector_List; r; r = r->next)
    for (auto& a : r->convergence) std::fill(a.begin(), a.end(), 0.0f);
}

// The matching reductions run in Field_at_Point_Update, so the loop goes through every point even
// when the file is absent.
void Field_at_Point_Record_Connector(int, int c, int g) {
  PointFile* f = fileOf(c, g);
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next) {
    const float zeros[6] = {0, 0, 0, 0, 0, 0};
    float v[6] = {0, 0, 0, 0, 0, 0};
    // Process 0 contributes zeros, so v ends up holding the sum of the workers' samples.
    Comm_Reduce(zeros, v, 6, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    for (int k = 0; k < 6; ++k) p->history[k].push_back(v[k]);
    for (int k = 0; k < 3; ++k) {
      const float e = std::fabs(v[k]);
      // Tested before the peak is raised, and with <=, so a tie goes to the later component: 0.5,
      // 0.5, 0.2 selects component 1. A NaN fails the test and leaves the peak as it was.
      if (p->peakE <= e) p->peakEComponent = k;
      p->peakE = std::max(p->peakE, e);
      Field_at_Point_Max_E = std::max(Field_at_Point_Max_E, e);
    }
    for (int k = 3; k < 6; ++k) {
      const float h = std::fabs(v[k]);
      if (p->peakH <= h) p->peakHComponent = k;
      p->peakH = std::max(p->peakH, h);
      Field_at_Point_Max_H = std::max(Field_at_Point_Max_H, h);
    }
    if (f) {
      int first = 0, count = 0;
      storedRange(p->components, first, count);
      // The histories get all six components, but the file only the stored range.
      for (int k = first; k < first + count; ++k) f->stream->writeF32(v[k]);
    }
  }
}

int32_t Field_at_Point_DesignatedComponent(const Field_at_Point_Connector_Node& p) {
  const bool electric = (p.components & 3) != 0, magnetic = (p.components & 12) != 0;
  return electric || !magnetic ? p.peakEComponent : p.peakHComponent;
}

// Returns 1 when no point is tested, as with an empty list or fields that stayed zero, because the
// gate comparison is strict. With a largest E peak of 10, a point whose peak is 0.8 is passed over
// and one with 1.5 is tested.
int Field_at_Point_CheckDecay(int n) {
  int decayed = 1;
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next) {
    const int32_t k = Field_at_Point_DesignatedComponent(*p);
    bool tested = false;
    if (k >= 0 && k <= 2)
      tested = double(p->peakE) > Field_at_Point_DecayGateE * double(Field_at_Point_Max_E);
    else if (k >= 3 && k <= 5)
      tested = double(p->peakH) > Field_at_Point_DecayGateH * double(Field_at_Point_Max_H);
    // The test stands left of the && so that it runs for every gated point, even after an earlier
    // one has failed.
    if (tested) decayed = TimeSignal_CheckDecay(p->history[k], n) && decayed;
  }
  return decayed;
}

void Field_at_Point_Close_Connector(int c, int g) {
  // Flushes only; the file stays open until Field_at_Point_Free_Connector.
  if (PointFile* f = fileOf(c, g)) f->file.flush();
}

void Field_at_Point_Restore_Connector(int c, int g) {
  PointFile* f = fileOf(c, g);
  if (!Run_ResumeRequested || !f) return;
  f->stream->seek(0);
  // The value is the last saved step, so s + 1 records are read; -1 means none and the loop does
  // not run.
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  for (int step = 0; step <= s; ++step)
    for (auto* p = Field_at_Point_Connector_List; p; p = p->next) {
      int first = 0, count = 0;
      storedRange(p->components, first, count);
      float v[6] = {0, 0, 0, 0, 0, 0};
      for (int k = first; k < first + count; ++k) v[k] = f->stream->readF32();
      // Components missing from the file are appended as 0, which keeps the six histories equally
      // long and indexed by step.
      for (int k = 0; k < 6; ++k) p->history[k].push_back(v[k]);
    }
  if (!f->stream->ok())
    std::printf("Warning: the field at point file of run (%d, %d) holds fewer than %d saved steps.\n",
                c, g, s + 1);
}

void Field_at_Point_Seek_Connector(int c, int g) {
  PointFile* f = fileOf(c, g);
  if (!Run_ResumeRequested || !f) return;
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  // Steps 0 to s fill s + 1 records: with s = 99 and 36 bytes per step, writing continues at byte
  // 3600. The widening comes before the product, so a long run does not overflow an int.
  f->stream->seek(int64_t(s + 1) * recordLength());
}

void Field_at_Point_Free_Connector() {
  for (auto& row : g_files)
    for (auto& f : row)
      if (f) {
        // The stream is dropped before its file is closed, since it works on that file.
        f->stream.reset();
        f->file.close();
      }
  g_files.clear();
  while (Field_at_Point_Connector_List) {
    auto* next = Field_at_Point_Connector_List->next;
    delete Field_at_Point_Connector_List;
    Field_at_Point_Connector_List = next;
  }
}

void SAR_at_Point_Init(int) {
}

void SAR_at_Point_Out() {
}

void SAR_at_Point_Memory() {}
