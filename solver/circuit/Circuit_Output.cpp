/*
 * Samples voltages as line integrals of E along staircase paths, and holds the spectrum sums that
 * turn sampled signals into frequency values. Each worker clips a path to its own box, and on
 * every step the partial integrals are summed onto process 0, which scales, stores and writes
 * them. Both sides walk their own list and enter one reduction and one barrier per record, so the
 * lists must agree in length and order. On process 0 the files are opened first, then reset or
 * restored and positioned, then updated, and released last. The file layout is one float per
 * file-backed record and step.
 */
#include "Circuit_Output.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "case/Case_Division.h"
#include "case/Case_Values.h"
#include "base/Data_Stream.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "case/Opt_Parameters.h"
#include "index/OutputIndex.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "index/XmlWriter.h"
#include "boundaries/Boundary_Dispatch.h"
#include "sources/PlaneWave_Incident.h"

// ---- spectrum ----------------------------------------------------------------

void Spectrum_DFT(const std::vector<float>& signal, std::vector<std::complex<float>>& spectrum,
                  const float* freqs, int32_t count, float dt) {
  // A count of zero or less gives an empty spectrum, and freqs is then not read.
  const std::size_t m = count > 0 ? std::size_t(count) : 0;
  spectrum.assign(m, std::complex<float>(0.0f, 0.0f));
  for (std::size_t j = 0; j < m; ++j) {
    double re = 0.0, im = 0.0;
    for (std::size_t k = 0; k < signal.size(); ++k) {
      // Sample k is taken at time (k + 0.5) dt, the middle of its step. The sum is not multiplied
      // by dt, so a caller that needs the integral has to apply that factor itself.
      const double theta = ((Solver_TwoPi * double(freqs[j])) * double(dt)) * (double(k) + 0.5);
      double s = 0.0, c = 0.0;
      ::sincos(theta, &s, &c);
      const double x = double(signal[k]);
      re += x * c;
      // The minus sign gives the kernel exp(-i theta). Spectrum_AlignCurrent relies on this sign
      // for the direction of its shift.
      im += x * -s;
    }
    spectrum[j] = std::complex<float>(float(re), float(im));
  }
}

// Multiplies each value by exp(+i pi f dt), which cancels the half step built into Spectrum_DFT,
// so the samples count as taken at k dt. With f dt = 0.05 the turn is 0.157 rad, or 9 degrees.
// Entries beyond the shorter of spectrum and count stay as they are.
void Spectrum_AlignCurrent(std::vector<std::complex<float>>& spectrum, const float* freqs, std::size_t count,
                           float dt) {
  for (std::size_t j = 0; j < spectrum.size() && j < count; ++j) {
    const double a = Solver_PiDouble * double(freqs[j]) * double(dt);
    spectrum[j] = std::complex<float>(std::complex<double>(spectrum[j]) * std::complex<double>(std::cos(a), std::sin(a)));
  }
}

// ---- workers ------------------------------------------------------------------

OutputVoltageRecord* OutputVoltage_List = nullptr;
int OutputVoltage_Count = 0;

namespace {

// Both bounds are inclusive, so a node on a face shared by two boxes lies in both. The weights of
// crossWeight make up for the double count.
bool insideBox(const int32_t p[3], const int32_t box[6]) {
  for (int a = 0; a < 3; ++a)
    if (p[a] < box[2 * a] || p[a] > box[2 * a + 1]) return false;
  return true;
}

// Halves the weight once when a shared face (kind 7) holds the segment's
// fixed coordinate on a cross axis.
float crossWeight(int axis, int32_t v, const int32_t box[6], const int faceKind[6]) {
  if ((v == box[2 * axis] && faceKind[2 * axis] == CaseRecord::kFaceNeighbour) ||
      (v == box[2 * axis + 1] && faceKind[2 * axis + 1] == CaseRecord::kFaceNeighbour))
    return 0.5f;
  return 1.0f;
}

void appendRecord(OutputVoltageRecord* r) { CaseValue::append(OutputVoltage_List, r); }

}  // namespace

// Splits a step into an x, a y and a z piece in that order, through the corners c1 and c2. From
// (2,3,4) to (3,4,4) it gives the x edge at j = 3, then the y edge at i = 3. Each piece keeps its
// direction, which later decides its sign.
void OutputVoltage_InsertStep(const int32_t a[3], const int32_t b[3], const int32_t box[6],
                              const int faceKind[6], std::vector<PathSegment>& out) {
  // Each axis piece of the step is kept when both of its ends lie in the
  // box: a piece of an oblique step that runs in a shared face is then held
  // by both boxes of the face even when the step's other end lies in only
  // one of them.
  const int32_t c1[3] = {b[0], a[1], a[2]}, c2[3] = {b[0], b[1], a[2]};
  if (a[0] != b[0] && insideBox(a, box) && insideBox(c1, box)) {
    PathSegment s{a[0], b[0], a[1], a[1], a[2], a[2], 1.0f};
    // Only the two axes across the piece are weighted. An edge lying in two shared faces gets
    // 0.25, so the four boxes around it add up to one whole edge in the reduction.
    s.weight = crossWeight(1, a[1], box, faceKind) * crossWeight(2, a[2], box, faceKind);
    out.push_back(s);
  }
  if (a[1] != b[1] && insideBox(c1, box) && insideBox(c2, box)) {
    PathSegment s{b[0], b[0], a[1], b[1], a[2], a[2], 1.0f};
    s.weight = crossWeight(0, b[0], box, faceKind) * crossWeight(2, a[2], box, faceKind);
    out.push_back(s);
  }
  if (a[2] != b[2] && insideBox(c2, box) && insideBox(b, box)) {
    PathSegment s{b[0], b[0], b[1], b[1], a[2], b[2], 1.0f};
    s.weight = crossWeight(0, b[0], box, faceKind) * crossWeight(1, b[1], box, faceKind);
    out.push_back(s);
  }
}

// Walks from start to end in as many steps as the largest index difference, so an axis normally
// advances by at most one node per step. From (0,0,0) to (4,2,0) the nodes are (1,0,0), (2,1,0),
// (3,1,0), (4,2,0). Every worker walks the whole path and keeps just the pieces in its box, so all
// follow the same staircase.
void OutputVoltage_PathInBox(const int32_t start[3], const int32_t end[3], const int32_t box[6],
                             const int faceKind[6], std::vector<PathSegment>& out) {
  int32_t d[3], n = 0;
  for (int a = 0; a < 3; ++a) {
    d[a] = end[a] - start[a];
    n = std::max(n, std::abs(d[a]));
  }
  float step[3] = {0.0f, 0.0f, 0.0f}, f[3];
  int32_t prev[3];
  for (int a = 0; a < 3; ++a) {
    // A single point has n = 0; the guard avoids the division, and the one step from the point to
    // itself appends nothing.
    if (n > 0) step[a] = float(d[a]) / float(n);
    f[a] = float(start[a]);
    prev[a] = start[a];
  }
  // Exactly n steps (one for a single point); the single-precision walk
  // can miss the end point by one index on a long oblique path, so the last
  // step is made to end on it.
  const int steps = std::max(n, 1);
  for (int s = 1; s <= steps; ++s) {
    int32_t next[3];
    for (int a = 0; a < 3; ++a) {
      f[a] += step[a];
      // The cast truncates, so the 0.001 keeps a sum that rounding left just under an integer from
      // falling to the node below.
      next[a] = s == steps ? end[a] : int32_t(f[a] + 0.001f);
    }
    OutputVoltage_InsertStep(prev, next, box, faceKind, out);
    for (int a = 0; a < 3; ++a) prev[a] = next[a];
  }
}

// Appends one step in global nodes, clipped to this worker's row of the subdomain table; segments
// already in the record are kept.
void insertOutVoltagePath(int i0, int j0, int k0, int i1, int j1, int k1,
                          OutputVoltageRecord& record) {
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int32_t box[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
  const int32_t a[3] = {i0, j0, k0}, b[3] = {i1, j1, k1};
  OutputVoltage_InsertStep(a, b, box, Face_Kind, record.segments);
}

void OutputVoltage_BuildPath(OutputVoltageRecord& record) {
  ++OutputVoltage_Count;
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int32_t box[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
  const int32_t start[3] = {record.x0, record.y0, record.z0};
  const int32_t end[3] = {record.x1, record.y1, record.z1};
  // Clearing first lets a record be built again without counting its edges twice.
  record.segments.clear();
  OutputVoltage_PathInBox(start, end, box, Face_Kind, record.segments);
}

// Appends a copy and returns it; the caller keeps its own record. The path is not built here, so
// the segments must already be in place, unlike in OutputVoltage_Replace.
OutputVoltageRecord* InertOutputVoltage(const OutputVoltageRecord& record) {
  auto* copy = new (std::nothrow) OutputVoltageRecord(record);
  if (!copy) Memory_AllocationError("InertOutputVoltage");
  copy->next = nullptr;
  appendRecord(copy);
  return copy;
}

// Builds the path in the caller's record, then puts a copy in place of the first entry of the same
// name, or at the end when there is none. Pointers to the replaced entry are invalid afterwards.
OutputVoltageRecord* OutputVoltage_Replace(OutputVoltageRecord& record) {
  OutputVoltage_BuildPath(record);
  auto* copy = new (std::nothrow) OutputVoltageRecord(record);
  if (!copy) Memory_AllocationError("InertOutputVoltage");
  copy->next = nullptr;
  for (OutputVoltageRecord** p = &OutputVoltage_List; *p; p = &(*p)->next) {
    if ((*p)->name == record.name) {
      // The copy takes over the old entry's position, because the reductions are matched by list
      // order and not by name.
      copy->next = (*p)->next;
      delete *p;
      *p = copy;
      return copy;
    }
  }
  appendRecord(copy);
  return copy;
}

// Returns this worker's share of the integral of E from start to end, without mirror scale or
// window factor. It is zero when no segment lies in its box; step matters only for the incident
// field.
float OutputVoltage_PathValue(const OutputVoltageRecord& record, int step) {
  // A scattered-field run integrates the total field: the incident E at
  // each sampled edge joins the scattered one.
  const bool incident = PlaneWave_IncidentOutputs();
  auto field = [incident, step](float*** E, int c, int i, int j, int k) {
    return incident ? E[i][j][k] + PlaneWave_IncField_E(c, i, j, k, step) : E[i][j][k];
  };
  float v = 0.0f;
  for (const PathSegment& s : record.segments) {
    int a0, b0, c0, a1, b1, c1;
    Grid_GlobalToLocal(s.i0, s.j0, s.k0, a0, b0, c0);
    Grid_GlobalToLocal(s.i1, s.j1, s.k1, a1, b1, c1);
    // The field and cell width are read at the lower node of the edge, whichever way it runs. An
    // edge from 5 to 4 therefore subtracts E at 4 times the width of cell 4.
    if (s.i0 < s.i1)
      v += field(Field_Ex, 0, a0, b0, c0) * Local_CellWidthX[a0] * s.weight;
    else if (s.i1 < s.i0)
      v -= field(Field_Ex, 0, a1, b1, c1) * Local_CellWidthX[a1] * s.weight;
    else if (s.j0 < s.j1)
      v += field(Field_Ey, 1, a0, b0, c0) * Local_CellWidthY[b0] * s.weight;
    else if (s.j1 < s.j0)
      v -= field(Field_Ey, 1, a1, b1, c1) * Local_CellWidthY[b1] * s.weight;
    else if (s.k0 < s.k1)
      v += field(Field_Ez, 2, a0, b0, c0) * Local_CellWidthZ[c0] * s.weight;
    else if (s.k1 < s.k0)
      v -= field(Field_Ez, 2, a1, b1, c1) * Local_CellWidthZ[c1] * s.weight;
  }
  return v;
}

// A worker without any edge of a path still contributes its zero, since skipping the collective
// calls would leave the others waiting. OutputVoltage_Update_Connector is the matching side on
// process 0.
void OutputVoltage_Update(int n) {
  for (OutputVoltageRecord* r = OutputVoltage_List; r; r = r->next) {
    const float v = OutputVoltage_PathValue(*r, n) * Source_WindowFactor;
    float unused = 0.0f;
    Comm_Reduce(&v, &unused, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// Bit 0 of flag also deletes the record itself. Without it only the segments and name are emptied
// and the record stays linked. Null is accepted.
void OutputVoltage_Node_Free(OutputVoltageRecord* record, int flag) {
  if (!record) return;
  record->segments.clear();
  record->segments.shrink_to_fit();
  record->name.clear();
  if (flag & 1) delete record;
}

void OutputVoltage_Free() {
  while (OutputVoltage_List) {
    OutputVoltageRecord* next = OutputVoltage_List->next;
    OutputVoltage_Node_Free(OutputVoltage_List, 1);
    OutputVoltage_List = next;
  }
  OutputVoltage_Count = 0;
}

// ---- process 0 ----------------------------------------------------------------

VoltageOutputRecord* OutputVoltage_Connector_List = nullptr;
// The largest magnitude among the file-backed records of the current run, the reference for the
// gate in OutputVoltage_CheckDecay.
float OutputVoltage_GlobalPeak = 0.0f;

namespace {

// The stream works on the file, so it is declared after it and is destroyed first. The entries are
// held by pointer because a QFile cannot be copied or moved.
struct VoltageFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
std::vector<std::vector<std::unique_ptr<VoltageFile>>> g_voltageFiles;
bool g_voltageInitialised = false;

// Returns null for an index out of range or a file that is not open; callers then go on without
// file access.
VoltageFile* voltageFile(int c, int g) {
  if (c < 0 || g < 0 || std::size_t(c) >= g_voltageFiles.size()) return nullptr;
  auto& row = g_voltageFiles[std::size_t(c)];
  if (std::size_t(g) >= row.size() || !row[std::size_t(g)]) return nullptr;
  VoltageFile* f = row[std::size_t(g)].get();
  return f->file.isOpen() ? f : nullptr;
}


}  // namespace

// This count is also the number of floats per step in each file, so the seek position and the
// index stride depend on it.
int OutputVoltage_FileRecordCount() {
  int f = 0;
  for (auto* r = OutputVoltage_Connector_List; r; r = r->next)
    if (!r->noFile) ++f;
  return f;
}

std::string OutputVoltage_FileName(const std::string& folder, int c, int g) {
  return folder + "/Voltage/voltage_" + std::to_string(c) + "_" + std::to_string(g) + ".dat";
}

// Doubles the value for each mirror face that a straight path touches with an end. A z path from 0
// to 10 in a grid of 10 cells gets 2 with one z mirror and 4 with both. Paths that run along more
// than one axis keep 1.
float OutputVoltage_MirrorScale(const VoltageOutputRecord& r, const int faceKind[6],
                                const int cells[3]) {
  int axis = -1;
  int32_t a = 0, b = 0;
  if (r.y0 == r.y1 && r.z0 == r.z1 && r.x0 != r.x1) {
    axis = 0, a = r.x0, b = r.x1;
  } else if (r.x0 == r.x1 && r.z0 == r.z1 && r.y0 != r.y1) {
    axis = 1, a = r.y0, b = r.y1;
  } else if (r.x0 == r.x1 && r.y0 == r.y1) {
    axis = 2, a = r.z0, b = r.z1;
  }
  float s = 1.0f;
  if (axis < 0) return s;
  if (Face_IsMirror(faceKind[2 * axis]) && (a == 0 || b == 0)) s *= 2.0f;
  if (Face_IsMirror(faceKind[2 * axis + 1]) && (a == cells[axis] || b == cells[axis])) s *= 2.0f;
  return s;
}

// Returns 1 on success and 0 after printing a message. The first call opens the files of all
// configurations and groups at once.
int OutputVoltage_Init_Connector(int c) {
  if (!OutputVoltage_Connector_List) return 1;
  if (!g_voltageInitialised) {
    g_voltageInitialised = true;
    if (OutputVoltage_FileRecordCount() > 0) {
      const std::string dir = Output_FolderPath + "/Voltage";
      if (!Dir_EnsureExists(dir.c_str())) {
        std::printf("Cannot create the folder %s for the voltage results.\n", dir.c_str());
        std::fflush(stdout);
        return 0;
      }
      const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, Group_Count);
      g_voltageFiles.clear();
      g_voltageFiles.resize(std::size_t(C));
      for (int ci = 0; ci < C; ++ci) {
        g_voltageFiles[std::size_t(ci)].resize(std::size_t(G));
        for (int gi = 0; gi < G; ++gi) {
          auto f = std::make_unique<VoltageFile>();
          const std::string name = OutputVoltage_FileName(Output_FolderPath, ci, gi);
          f->file.setFileName(QString::fromStdString(name));
          // A resumed run opens without truncating, because OutputVoltage_Restore_Connector reads
          // the earlier steps back from the same file.
          const bool ok = Run_ResumeRequested
                              ? f->file.open(QIODevice::ReadWrite)
                              : f->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
          if (!ok) {
            std::printf("Cannot open the voltage result file %s.\n", name.c_str());
            std::fflush(stdout);
            return 0;
          }
          f->stream = std::make_unique<Data_Stream>(&f->file);
          g_voltageFiles[std::size_t(ci)][std::size_t(gi)] = std::move(f);
        }
      }
    }
  }
  if (c == 0)
    for (auto* r = OutputVoltage_Connector_List; r; r = r->next)
      r->scale = OutputVoltage_MirrorScale(*r, Face_KindGlobal, Case_CellCount);
  return 1;
}

void OutputVoltage_Reset_Connector() {
  // Sample i of a voltage output is step i of the current run: the
  // convergence test reads them so (a port's records are emptied by its
  // port's reset).
  for (auto* r = OutputVoltage_Connector_List; r; r = r->next) {
    r->peak = 0.0f;
    if (!r->noFile) r->samples.clear();
  }
  OutputVoltage_GlobalPeak = 0.0f;
}

// Process 0 adds zero to the sum and receives the total of the workers. Records marked noFile must
// still be reduced to stay in step with the workers, but they touch neither the file nor the
// peaks.
void OutputVoltage_Update_Connector(int, int c, int g, int) {
  VoltageFile* f = voltageFile(c, g);
  for (auto* r = OutputVoltage_Connector_List; r; r = r->next) {
    const float zero = 0.0f;
    float v = 0.0f;
    Comm_Reduce(&zero, &v, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    v *= r->scale;
    if (!r->noFile) {
      OutputVoltage_GlobalPeak = std::max(OutputVoltage_GlobalPeak, std::fabs(v));
      r->peak = std::max(r->peak, std::fabs(v));
      if (f) f->stream->writeF32(v);
    }
    r->samples.push_back(v);
  }
}

// Tests just the records whose peak exceeds the gate's share of the global peak, so that a weak
// signal cannot hold up the run. With no such record the result is 1. The test stands left of the
// && and so runs for every gated record, even after one has not decayed.
int OutputVoltage_CheckDecay(int n) {
  int decayed = 1;
  for (const VoltageOutputRecord* r = OutputVoltage_Connector_List; r; r = r->next)
    if (!r->noFile && double(r->peak) > OutputVoltage_DecayGate * double(OutputVoltage_GlobalPeak))
      decayed = TimeSignal_CheckDecay(r->samples, n) && decayed;
  return decayed;
}

void OutputVoltage_Close_Connector(int c, int g) {
  if (!OutputVoltage_Connector_List) return;
  // A failed write names the file through the stream layer.
  if (VoltageFile* f = voltageFile(c, g)) f->stream->checkWrites();
}

// Reads steps 0 to s back in the order they were written, step by step and record by record. The
// values were stored after scaling, so the mirror scale is not applied again. With s = -1 nothing
// is read.
void OutputVoltage_Restore_Connector(int c, int g) {
  if (!Run_ResumeRequested || !OutputVoltage_Connector_List) return;
  for (auto* r = OutputVoltage_Connector_List; r; r = r->next) r->samples.clear();
  VoltageFile* f = voltageFile(c, g);
  if (OutputVoltage_FileRecordCount() == 0 || !f) return;
  f->stream->seek(0);
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  for (int k = 0; k <= s; ++k)
    for (auto* r = OutputVoltage_Connector_List; r; r = r->next)
      if (!r->noFile) r->samples.push_back(f->stream->readF32());
}

void OutputVoltage_Seek_Connector(int c, int g) {
  if (!Run_ResumeRequested || !OutputVoltage_Connector_List) return;
  const int F = OutputVoltage_FileRecordCount();
  VoltageFile* f = voltageFile(c, g);
  if (F == 0 || !f) return;
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  // Places the stream just behind the last saved step. With s = 9 and three records that is byte
  // 10 * 4 * 3 = 120. The 64-bit product keeps long runs from overflowing.
  f->stream->seek((int64_t(s) + 1) * 4 * F);
}

void OutputVoltage_Free_Connector() {
  for (auto& row : g_voltageFiles)
    for (auto& f : row)
      if (f) {
        // The stream goes before its file is closed, as it refers to that file.
        f->stream.reset();
        f->file.close();
      }
  g_voltageFiles.clear();
  g_voltageInitialised = false;
  while (OutputVoltage_Connector_List) {
    auto* next = OutputVoltage_Connector_List->next;
    delete OutputVoltage_Connector_List;
    OutputVoltage_Connector_List = next;
  }
}

// Describes the file layout for readers: distance is the bytes per step and offset the place
// within a step. Three records give distance 12 and offsets 0, 4 and 8. Attributes are queued
// ahead of the element they belong to.
void OutputIndex_VoltageOutputs(XmlWriter& writer) {
  const int F = OutputVoltage_FileRecordCount();
  if (F == 0) return;
  writer.queueAttribute("fileName", "voltage");
  writer.queueAttribute("distance", OutputIndex_Int(4LL * F));
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Voltage");
  writer.startElement("VoltageOutputs");
  int m = 0;
  for (auto* r = OutputVoltage_Connector_List; r; r = r->next) {
    // Skipped records must not advance m, or the offsets would no longer match the order in which
    // the values are written.
    if (r->noFile) continue;
    writer.queueAttribute("objectname", r->name);
    writer.queueAttribute("offset", OutputIndex_Int(4LL * m++));
    writer.startElement("VoltageOutput");
    writer.startElement("Position");
    writer.queueAttribute("x", OutputIndex_Int(r->x0));
    writer.queueAttribute("y", OutputIndex_Int(r->y0));
    writer.queueAttribute("z", OutputIndex_Int(r->z0));
    writer.startElement("Startpoint");
    writer.endEmptyElement();
    writer.queueAttribute("x", OutputIndex_Int(r->x1));
    writer.queueAttribute("y", OutputIndex_Int(r->y1));
    writer.queueAttribute("z", OutputIndex_Int(r->z1));
    writer.startElement("Endpoint");
    writer.endEmptyElement();
    writer.endElement();  // Position
    writer.endElement();  // VoltageOutput
  }
  writer.endElement();  // VoltageOutputs
}

// ---- port results ---------------------------------------------------------------



PortOutputRecord* Port_Output_Connector_List = nullptr;

// Walks the whole list on each call, so the result follows any change to it; an empty list gives
// 0.
int Port_Output_Count() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) ++n;
  return n;
}
