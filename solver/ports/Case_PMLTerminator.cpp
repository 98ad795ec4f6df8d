#include "Case_PMLTerminator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "CircularAperture.h"
#include "PMLTerminator.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "farfield/FarField.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "power/poynting.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

constexpr uint8_t kExtensionTag = 0x7E;  // "~"

// A terminator that asks for its power while the far field is on gets a
// frequency-domain Poynting box one cell into the model from its plane,
// whose flux the far-field results count as power leaving through the port.
bool asksForPower(const TerminatorSetup& t) {
  return t.poyntingRequested != 0 && FarField_Settings.enabled == 1 && FarField_Settings.freqCount > 0;
}

// The box around the plane (two cells thick along the normal, the port's
// cross-section across it) and its one face on the model side.
void portBoxBounds(int axis, int direction, int plane, int start1, int end1, int start2, int end2,
                   int32_t box[6], uint8_t faces[6]) {
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  box[axis] = plane - 1;
  box[axis + 3] = plane + 1;
  box[u] = start1;
  box[u + 3] = end1;
  box[v] = start2;
  box[v + 3] = end2;
  for (int f = 0; f < 6; ++f) faces[f] = 0;
  if (direction == 0) faces[2 * axis] = 1;
  else if (direction == 1) faces[2 * axis + 1] = 1;
}

void addPortPowerRecord(const TerminatorSetup& t) {
  auto* r = new PoyntingOutRecord_Freq;
  portBoxBounds(t.axis, t.direction, t.planeIndex, t.startU, t.startU + t.countU - 1, t.startV,
                t.startV + t.countV - 1, r->globalBox, r->faceRequested);
  r->portAttached = 1;
  r->name = t.name;
  r->freqCount = FarField_Settings.freqCount;
  r->freqs.assign(FarField_Settings.freqList.begin(),
                  FarField_Settings.freqList.begin() +
                      std::min<std::ptrdiff_t>(FarField_Settings.freqCount,
                                               std::ptrdiff_t(FarField_Settings.freqList.size())));
  r->freqs.resize(std::size_t(r->freqCount), 0.0f);
  append(PoyntingOut_Freq_Connector_List, r);
}

// A configuration's terminator takes its power where it now stands; the
// record keeps its frequencies and its results' place.
void renewPortPowerRecord(const TerminatorSetup& t) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next)
    if (r->portAttached && r->name == t.name) {
      portBoxBounds(t.axis, t.direction, t.planeIndex, t.startU, t.startU + t.countU - 1, t.startV,
                    t.startV + t.countV - 1, r->globalBox, r->faceRequested);
      return;
    }
}

// Lower and upper node of worker w's box along an axis.
void rowRange(const SubdomainRow& r, int a, int& lo, int& hi) {
  lo = a == 0 ? r.x0 : (a == 1 ? r.y0 : r.z0);
  hi = a == 0 ? r.x1 : (a == 1 ? r.y1 : r.z1);
}

}  // namespace

TerminatorPart Terminator_WorkerPart(const TerminatorSetup& t, int w) {
  TerminatorPart part;
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(w)];
  const int n = t.axis, u = (n + 1) % 3, v = (n + 2) % 3;
  int loN, hiN, loU, hiU, loV, hiV;
  rowRange(row, n, loN, hiN);
  rowRange(row, u, loU, hiU);
  rowRange(row, v, loV, hiV);
  part.loU = std::max(loU, t.startU);
  part.hiU = std::min(hiU, t.startU + t.countU - 1);
  part.loV = std::max(loV, t.startV);
  part.hiV = std::min(hiV, t.startV + t.countV - 1);
  int on = 0;
  // The cell layer on the model side of the plane must be the worker's own.
  if (t.planeIndex >= loN && t.planeIndex <= hiN) {
    if (t.direction == 0)
      on = t.planeIndex != loN;
    else if (t.direction == 1)
      on = t.planeIndex != hiN;
  }
  if (part.loU > part.hiU || part.loV > part.hiV) on = 0;
  part.on = on;
  return part;
}

// ---- process 0 -----------------------------------------------------------------------

namespace {

// renew: a configuration describes the terminator again; its power box
// replaces the one of the same name.
void sendTerminator(const TerminatorSetup& t, bool renew) {
  if (asksForPower(t)) {
    if (renew)
      renewPortPowerRecord(t);
    else
      addPortPowerRecord(t);
  }
  // B1 .. B15.
  bcastInt(t.hasExtension);
  bcastInt(t.poyntingRequested);
  bcastName(t.name.c_str());
  bcastInt(t.startU);
  bcastInt(t.startU + t.countU - 1);
  bcastInt(t.startV);
  bcastInt(t.startV + t.countV - 1);
  bcastInt(t.axis);
  bcastInt(t.direction);
  bcastInt(t.planeIndex);
  bcastInt(t.countU);
  bcastInt(t.countV);
  bcastInt(t.startU);
  bcastInt(t.startV);
  bcastInt(t.fromPort);

  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const TerminatorPart part = Terminator_WorkerPart(t, w);
    const int dest = w + 1, tag = w + 1;
    const int head[4] = {part.on, t.axis, t.direction, t.planeIndex};
    for (int k = 0; k < 4; ++k) {
      MPI_Request r;
      Comm_Isend(&head[k], 1, MPI_INT, dest, tag + k, Mpi_ActiveComm, &r);
      Comm_Wait(&r);
    }
    if (!part.on) continue;
    const int ranges[4] = {part.loU, part.hiU, part.loV, part.hiV};
    MPI_Request rr[4];
    for (int k = 0; k < 4; ++k) Comm_Isend(&ranges[k], 1, MPI_INT, dest, tag + 4 + k, Mpi_ActiveComm, &rr[k]);
    Comm_Waitall(4, rr);
    const int c1 = part.hiU - part.loU + 1, c2 = part.hiV - part.loV + 1;
    std::vector<char> first(std::size_t(c1) * std::size_t(c2), 0), second(first.size(), 0);
    for (int r = 0; r < c1; ++r)
      for (int c = 0; c < c2; ++c) {
        const int gu = r + part.loU - t.startU, gv = c + part.loV - t.startV;
        if (r < c1 - 1) first[std::size_t(r) * std::size_t(c2) + std::size_t(c)] = char(t.edgeU(gu, gv) & 0xFF);
        if (c < c2 - 1) second[std::size_t(r) * std::size_t(c2) + std::size_t(c)] = char(t.edgeV(gu, gv) & 0xFF);
      }
    MPI_Request rm[2];
    Comm_Isend(first.data(), int(first.size()), MPI_CHAR, dest, tag + 8, Mpi_ActiveComm, &rm[0]);
    Comm_Isend(second.data(), int(second.size()), MPI_CHAR, dest, tag + 9, Mpi_ActiveComm, &rm[1]);
    Comm_Waitall(2, rm);
    const int closing = 0;
    MPI_Request rc;
    Comm_Isend(&closing, 1, MPI_INT, dest, tag + 10, Mpi_ActiveComm, &rc);
    Comm_Wait(&rc);
  }
}

}  // namespace

void setPMLTerminator_info(const TerminatorSetup& t) { sendTerminator(t, false); }

void setOptPMLTerminator_info(const TerminatorSetup& t) { sendTerminator(t, true); }

void readPMLTerminator_record(Data_Stream& s, TerminatorSetup& t, bool inList) {
  const int code = kPortPmlTerminator;
  const int64_t start = s.pos() - 1;
  char name[kNameBytes];
  std::memset(name, 0, sizeof name);
  if (!s.readName(name, sizeof name)) Case_Fail(code, start, "the terminator's name runs past the end of the file");
  name[sizeof name - 1] = '\0';
  t.name = name;
  t.axis = s.readI8();
  t.direction = s.readI8();
  s.readU8();
  t.planeIndex = s.readI16();
  t.countU = s.readI16();
  t.countV = s.readI16();
  t.startU = s.readI16();
  t.startV = s.readI16();
  s.readU8();
  Case_CheckRead(s, code, start);
  Case_CheckIndex(code, start, t.axis, 0, 2, "the normal axis of terminator \"%s\"", name);
  Case_CheckIndex(code, start, t.direction, 0, 1, "the direction of terminator \"%s\"", name);
  const int n = t.axis, u = (n + 1) % 3, v = (n + 2) % 3;
  // A configuration's indices are relative to the region's lower corner.
  if (inList) {
    t.planeIndex = Opt_AddCorner(n, t.planeIndex);
    t.startU = Opt_AddCorner(u, t.startU);
    t.startV = Opt_AddCorner(v, t.startV);
  }
  Case_CheckIndex(code, start, t.planeIndex, 0, Case_CellCount[n], "the plane along %c of terminator \"%s\"",
                  "xyz"[n], name);
  Case_CheckIndex(code, start, t.countU, 1, Case_CellCount[u] + 1, "the node count along %c of terminator \"%s\"",
                  "xyz"[u], name);
  Case_CheckIndex(code, start, t.countV, 1, Case_CellCount[v] + 1, "the node count along %c of terminator \"%s\"",
                  "xyz"[v], name);
  Case_CheckIndex(code, start, t.startU, 0, Case_CellCount[u] + 1 - t.countU,
                  "the first node along %c of terminator \"%s\"", "xyz"[u], name);
  Case_CheckIndex(code, start, t.startV, 0, Case_CellCount[v] + 1 - t.countV,
                  "the first node along %c of terminator \"%s\"", "xyz"[v], name);
  const int64_t countU = int64_t(t.countU - 1) * t.countV, countV = int64_t(t.countU) * (t.countV - 1);
  Case_CheckCount(s, code, start, countU, 9, countU, "the u-edge flags of the terminator");
  // The case builder flags with 1 every edge outside the sheet or on its
  // rim, 0 an edge the sheet covers: the flags are the metal mask of the
  // port plane as they stand (non-zero: metal, 0: inside the opening).
  t.edgesU.assign(std::size_t(countU), 1);
  for (int c = 0; c < t.countV; ++c)
    for (int r = 0; r + 1 < t.countU; ++r) {
      const int flag = s.readI8();
      s.readF32();
      s.readF32();
      t.edgesU[std::size_t(r) * std::size_t(t.countV) + std::size_t(c)] = flag != 0 ? 1 : 0;
    }
  s.readU8();
  Case_CheckRead(s, code, start);
  Case_CheckCount(s, code, start, countV, 9, countV, "the v-edge flags of the terminator");
  t.edgesV.assign(std::size_t(countV), 1);
  for (int c = 0; c + 1 < t.countV; ++c)
    for (int r = 0; r < t.countU; ++r) {
      const int flag = s.readI8();
      s.readF32();
      s.readF32();
      t.edgesV[std::size_t(r) * std::size_t(t.countV - 1) + std::size_t(c)] = flag != 0 ? 1 : 0;
    }
  s.readU8();
  s.readU8();
  s.readU8();
  Case_CheckRead(s, code, start);
  // The optional extension; a byte that is not "~" belongs to the next record.
  t.hasExtension = 0;
  t.poyntingRequested = 0;
  if (s.probe(kExtensionTag)) {
    t.hasExtension = 1;
    t.poyntingRequested = s.readI8();
    s.readU8();
    s.readU8();
    Case_CheckRead(s, code, start);
  }
  t.fromPort = 0;
  // The power is taken on the plane one cell into the model, which needs a
  // cell on both of its sides.
  if (asksForPower(t)) {
    const int face = t.direction == 0 ? t.planeIndex - 1 : t.planeIndex + 1;
    if (face < 1 || face > Case_CellCount[n] - 1)
      Case_Fail(code, start,
                ("terminator \"" + t.name + "\" asks for the power through its port, but the plane " +
                 std::to_string(face) + " one cell into the model has no cell on one side (the grid has " +
                 std::to_string(Case_CellCount[n]) + " cells along " + "xyz"[n] + ")")
                    .c_str());
  }
  // A port box extends its guide along every transverse axis, which a
  // two-dimensional case does not have: its collapsed axis would get the
  // box's full cross-section and no cell widths.
  if (Case_Is2D)
    Case_Fail(code, start,
              ("terminator \"" + t.name + "\" ends a port in a two-dimensional case; port boxes run only in "
               "three-dimensional cases")
                  .c_str());
}

namespace {
// Process 0: the names of the ports the main case ends in a terminator box.
std::set<std::string>& boxedPorts() {
  static std::set<std::string> names;
  return names;
}

// Process 0: the main case's stand-alone terminators (record 116) by name:
// how many carry the name, and whether they take their power.
struct MainTerminator {
  int count = 0;
  bool power = false;
};
std::map<std::string, MainTerminator>& standAlone() {
  static std::map<std::string, MainTerminator> names;
  return names;
}

[[noreturn]] void refuseRenewal(int64_t start, const std::string& name, const char* format) {
  char text[kNameBytes + 400];
  std::snprintf(text, sizeof text, format, name.c_str());
  Case_Fail(kPortPmlTerminator, start, text);
}

// What a configuration may not change of a stand-alone terminator: the
// workers replace the box of the same name, and its power box with it.
void checkRenewedTerminator(int64_t start, const TerminatorSetup& t) {
  const auto it = standAlone().find(t.name);
  if (it == standAlone().end())
    refuseRenewal(start, t.name,
                  Terminator_PortIsBoxed(t.name)
                      ? "the configuration describes the PML terminator box of port \"%s\" as a terminator of "
                        "its own; the port's record describes its box"
                      : "the configuration renews the terminator \"%s\", which the case does not have");
  if (it->second.count > 1 || Terminator_PortIsBoxed(t.name))
    refuseRenewal(start, t.name,
                  "the case has more than one terminator named \"%s\"; a configuration cannot tell which one "
                  "it renews");
  if (asksForPower(t) != it->second.power)
    refuseRenewal(start, t.name,
                  it->second.power ? "the configuration takes the power box of the terminator \"%s\" away"
                                   : "the configuration asks for the power through the terminator \"%s\", "
                                     "which the case does not");
}
}  // namespace

void readPMLTerminator_connector(Data_Stream& s) {
  TerminatorSetup t;
  readPMLTerminator_record(s, t);
  MainTerminator& known = standAlone()[t.name];
  ++known.count;
  known.power = asksForPower(t);
  setPMLTerminator_info(t);
}

void readOptPMLTerminator_connector(Data_Stream& s, int, bool skip) {
  const int64_t start = s.pos() - 1;
  TerminatorSetup t;
  readPMLTerminator_record(s, t, true);
  checkRenewedTerminator(start, t);
  if (!skip) setOptPMLTerminator_info(t);
}

void SetupPortPMLTerminator_Connector(int analytic, int shape, int plane, int hStart, int vStart, int hCount,
                                      int vCount, int axis, int direction, const char* name,
                                      const std::vector<int32_t>& maskU, const std::vector<int32_t>& maskV,
                                      float centreX, float centreY, float centreZ, float radius, bool renewed) {
  if (Case_Is2D)
    Solver_Fatal("Case file %s: the port \"%s\" asks for a port box, which runs only in three-dimensional cases; "
                 "this case is two-dimensional.\nProgram abort!",
                 Case_FilePath.c_str(), name);
  TerminatorSetup t;
  t.name = name;
  t.axis = axis;
  t.direction = direction;
  t.planeIndex = plane;
  t.countU = hCount;
  t.countV = vCount;
  t.startU = hStart;
  t.startV = vStart;
  t.fromPort = 1;
  const std::size_t nU = std::size_t(std::max(hCount - 1, 0)) * std::size_t(std::max(vCount, 0));
  const std::size_t nV = std::size_t(std::max(hCount, 0)) * std::size_t(std::max(vCount - 1, 0));
  t.edgesU.assign(nU, 0);
  t.edgesV.assign(nV, 0);
  if (!analytic) {
    if (maskU.size() == nU) t.edgesU = maskU;
    if (maskV.size() == nV) t.edgesV = maskV;
  } else if (shape != 1) {
    std::vector<int*> rowsU(std::size_t(std::max(hCount - 1, 0))), rowsV(std::size_t(std::max(hCount, 0)));
    std::vector<int> blockU(nU, 0), blockV(nV, 0);
    for (std::size_t r = 0; r < rowsU.size(); ++r) rowsU[r] = blockU.data() + r * std::size_t(vCount);
    for (std::size_t r = 0; r < rowsV.size(); ++r) rowsV[r] = blockV.data() + r * std::size_t(vCount - 1);
    CircularApertureMask(hStart, hStart + hCount, vStart, vStart + vCount, axis, centreX - Grid_OriginX,
                         centreY - Grid_OriginY, centreZ - Grid_OriginZ, radius, rowsU.data(), rowsV.data());
    t.edgesU.assign(blockU.begin(), blockU.end());
    t.edgesV.assign(blockV.begin(), blockV.end());
  }
  if (renewed) {
    setOptPMLTerminator_info(t);
    return;
  }
  boxedPorts().insert(t.name);
  setPMLTerminator_info(t);
}

bool Terminator_PortIsBoxed(const std::string& name) { return boxedPorts().count(name) != 0; }

// ---- workers ---------------------------------------------------------------------------

namespace {

struct Received {
  std::string name;
  int on = 0, axis = 0, direction = 0, plane = 0;
  int start1 = 0, end1 = 0, start2 = 0, end2 = 0;
  int lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
  std::vector<signed char> first, second;
  PoyntingFreqBox* powerBox = nullptr;
};

// The workers' twin of the process-0 power record: same bounds and face, the
// far-field frequencies, and the port's masks where this worker holds the
// terminator.  A worker that holds the face but not the terminator (the
// face plane is its last node, the port plane the next worker's first
// interior node) has no masks: it takes the whole cross-section, as the
// fields outside a port's opening lie in its walls.
PoyntingFreqBox* newPortPowerBox(const Received& d, int axis, int direction, int plane) {
  auto* b = new PoyntingFreqBox;
  portBoxBounds(axis, direction, plane, d.start1, d.end1, d.start2, d.end2, b->globalBox, b->faceRequested);
  b->portAttached = 1;
  b->name = d.name;
  b->freqCount = FarField_Request.freqCount;
  b->freqs.assign(std::size_t(b->freqCount) + 1, 0.0f);
  for (int f = 0; f < b->freqCount && std::size_t(f) < FarField_Request.freqList.size(); ++f)
    b->freqs[std::size_t(f)] = FarField_Request.freqList[std::size_t(f)];
  b->maxJ.assign(std::size_t(std::max(b->freqCount, 0)), 0.0f);
  b->maxM = b->maxJ;
  return b;
}

// A configuration's power box takes the place of the terminator's power box
// of the same name (the old one is freed).  The Poynting outputs set their
// boxes up once, with the first configuration: this one is set up on the
// grid in metres after the list.
void renewPortPowerBox(PoyntingFreqBox* b) {
  for (PoyntingFreqBox** p = &PoyntingOut_Freq_List; *p; p = &(*p)->next) {
    PoyntingFreqBox* old = *p;
    if (!old->portAttached || old->name != b->name) continue;
    b->next = old->next;
    *p = b;
    delete old;
    Opt_AfterList([name = b->name] {
      for (PoyntingFreqBox* q = PoyntingOut_Freq_List; q; q = q->next)
        if (q->portAttached && q->name == name) PoyntingOut_Freq_SetUpBox(*q);
    });
    return;
  }
  const std::string name = b->name;
  delete b;
  Solver_Fatal("Worker %d: a configuration describes the power box of terminator \"%s\", which the case does "
               "not hold.",
               Mpi_WorkerIndex, name.c_str());
}

// renew: a configuration describes the terminator again; its power box
// replaces the one of the same name.
void receive(Received& d, bool renew) {
  recvInt();  // extension flag
  const int power = recvInt();
  d.name = recvName();
  d.start1 = recvInt();
  d.end1 = recvInt();
  d.start2 = recvInt();
  d.end2 = recvInt();
  // Axis, direction and plane arrive again point to point.
  const int axis = recvInt();
  const int direction = recvInt();
  const int plane = recvInt();
  recvInt();  // counts and first nodes: the ranges above hold them
  recvInt();
  recvInt();
  recvInt();
  recvInt();  // from a port record or not
  if (power != 0 && FarField_Request.enabled == 1 && FarField_Request.freqCount > 0 && axis >= 0 && axis <= 2) {
    d.powerBox = newPortPowerBox(d, axis, direction, plane);
    if (renew)
      renewPortPowerBox(d.powerBox);
    else
      append(PoyntingOut_Freq_List, d.powerBox);
  }
  const int w = Mpi_WorkerIndex, tag = w + 1;
  int* head[4] = {&d.on, &d.axis, &d.direction, &d.plane};
  for (int k = 0; k < 4; ++k) {
    MPI_Request r;
    Comm_Irecv(head[k], 1, MPI_INT, 0, tag + k, Mpi_ActiveComm, &r);
    Comm_Wait(&r);
  }
  if (!d.on) {
    if (d.powerBox) {
      // No masks for this worker: nothing removed where it holds the face.
      TerminatorSetup t;
      t.axis = d.axis;
      t.startU = d.start1;
      t.countU = d.end1 - d.start1 + 1;
      t.startV = d.start2;
      t.countV = d.end2 - d.start2 + 1;
      const TerminatorPart part = Terminator_WorkerPart(t, w);
      if (part.loU <= part.hiU && part.loV <= part.hiV) {
        const std::size_t n = std::size_t(part.hiU - part.loU + 1) * std::size_t(part.hiV - part.loV + 1);
        d.powerBox->portMasks[0].assign(n, 0);
        d.powerBox->portMasks[1].assign(n, 0);
      }
    }
    return;
  }
  int ranges[4] = {0, 0, 0, 0};
  MPI_Request rr[4];
  for (int k = 0; k < 4; ++k) Comm_Irecv(&ranges[k], 1, MPI_INT, 0, tag + 4 + k, Mpi_ActiveComm, &rr[k]);
  Comm_Waitall(4, rr);
  d.lo1 = ranges[0], d.hi1 = ranges[1], d.lo2 = ranges[2], d.hi2 = ranges[3];
  if (d.axis < 0 || d.axis > 2 || d.hi1 < d.lo1 || d.hi2 < d.lo2)
    Solver_Fatal("Worker %d: terminator \"%s\" arrives with axis %d and ranges %d..%d, %d..%d.", w, d.name.c_str(),
                 d.axis, d.lo1, d.hi1, d.lo2, d.hi2);
  const std::size_t c = std::size_t(d.hi1 - d.lo1 + 1) * std::size_t(d.hi2 - d.lo2 + 1);
  d.first.assign(c, 0);
  d.second.assign(c, 0);
  MPI_Request rm[2];
  Comm_Irecv(d.first.data(), int(c), MPI_CHAR, 0, tag + 8, Mpi_ActiveComm, &rm[0]);
  Comm_Irecv(d.second.data(), int(c), MPI_CHAR, 0, tag + 9, Mpi_ActiveComm, &rm[1]);
  Comm_Waitall(2, rm);
  int closing = 0;
  MPI_Request rc;
  Comm_Irecv(&closing, 1, MPI_INT, 0, tag + 10, Mpi_ActiveComm, &rc);
  Comm_Wait(&rc);
  if (closing != 0)
    Solver_Fatal("Worker %d: terminator \"%s\" closes with %d instead of 0.", w, d.name.c_str(), closing);
  // The power box's masks, indexed like its face's cells: a non-zero flag
  // (an edge outside the opening) removes that edge's components.
  if (d.powerBox) {
    d.powerBox->portMasks[0].assign(d.first.begin(), d.first.end());
    d.powerBox->portMasks[1].assign(d.second.begin(), d.second.end());
  }
}

void place(int axis, int plane, int a, int b, int* xyz) {
  xyz[axis] = plane;
  xyz[(axis + 1) % 3] = a;
  xyz[(axis + 2) % 3] = b;
}

// coefficients: false leaves PMLTerminator::setupCoefficients, which takes
// the grid in metres, to the caller.
PMLTerminator* build(const Received& d, ExcitationPortRecord* excitationPort, OutputPortRecord* outputPort,
                     bool coefficients) {
  auto* box = new PMLTerminator;
  int g0[3], g1[3];
  place(d.axis, d.plane, d.start1, d.start2, g0);
  place(d.axis, d.plane, d.end1, d.end2, g1);
  box->setRange(g0[0], g0[1], g0[2], g1[0], g1[1], g1[2]);
  box->name = d.name;
  if (d.on) {
    IndexBox part;
    place(d.axis, d.plane, d.lo1, d.lo2, part.lo);
    place(d.axis, d.plane, d.hi1, d.hi2, part.hi);
    const IndexBox local = Grid_BoxToLocal(part);
    const int* l0 = local.lo;
    const int* l1 = local.hi;
    box->setFaceKinds(l0[0], l1[0], l0[1], l1[1], l0[2], l1[2], Face_Kind, Neighbour_Worker);
    box->allocateMem(l0[0], l0[1], l0[2], l1[0], l1[1], l1[2], d.direction != 0);
    if (coefficients) box->setupCoefficients();
    const int c1 = d.hi1 - d.lo1 + 1, c2 = d.hi2 - d.lo2 + 1;
    std::vector<int32_t> blockU(std::size_t(c1) * std::size_t(c2), 0), blockV(blockU.size(), 0);
    std::vector<int32_t*> rowsU(static_cast<std::size_t>(c1)), rowsV(static_cast<std::size_t>(c1));
    for (int r = 0; r < c1; ++r) {
      rowsU[std::size_t(r)] = blockU.data() + std::size_t(r) * std::size_t(c2);
      rowsV[std::size_t(r)] = blockV.data() + std::size_t(r) * std::size_t(c2);
      for (int c = 0; c < c2; ++c) {
        const std::size_t i = std::size_t(r) * std::size_t(c2) + std::size_t(c);
        if (r < c1 - 1) blockU[i] = d.first[i];
        if (c < c2 - 1) blockV[i] = d.second[i];
      }
    }
    box->setApertureMask(rowsU.data(), rowsV.data());
    box->normalAxis = d.axis;
    box->setActive(1);
  } else {
    box->setActive(0);
  }
  box->setOutputPort(outputPort);
  box->setExcitationPort(excitationPort);
  return box;
}

}  // namespace

PMLTerminator* ReadPMLTerminator(ExcitationPortRecord* excitationPort, OutputPortRecord* outputPort) {
  Received d;
  receive(d, false);
  PMLTerminator* box = build(d, excitationPort, outputPort, true);
  PMLTerminator_Append(box);
  return box;
}

PMLTerminator* ReadOptPMLTerminator(int, bool skip, ExcitationPortRecord* excitationPort,
                                    OutputPortRecord* outputPort) {
  if (skip) return nullptr;
  Received d;
  receive(d, true);
  PMLTerminator* box = build(d, excitationPort, outputPort, false);
  if (!PMLTerminator_Replace(box)) {
    const std::string name = box->name;
    delete box;
    Solver_Fatal("Worker %d: a configuration describes terminator \"%s\", which the case does not hold.",
                 Mpi_WorkerIndex, name.c_str());
  }
  // The list's records may see the grid in case-file units: the
  // coefficients wait for the end of the list.
  Opt_AfterList([name = box->name] {
    for (PMLTerminator* t = PMLTerminator_List; t; t = t->next)
      if (t->name == name) t->setupCoefficients();
  });
  return box;
}
