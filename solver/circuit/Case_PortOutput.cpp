/*
 * Carries the measurement data of a port from process 0 to the workers, where each keeps the part
 * that crosses its subdomain. Process 0 reads record 131 into plain fields, checks modes,
 * terminator and path, and starts broadcasting only when the whole record has passed. The sends
 * run as header, modes and tail, and the workers' receiver repeats that order call for call, so a
 * change on one side needs its twin on the other. Window and component-order helpers are shared by
 * both sides, which is how message lengths and tags agree without being sent. A configuration's
 * renewal takes the same route but replaces records by name instead of appending them.
 */
#include "Case_PortOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Circuit_Output.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "ports/Case_PMLTerminator.h"
#include "ports/ExcitationPort.h"
#include "ports/PMLTerminator.h"

using namespace CaseValue;

// One flag for the whole case: 0 while ports are measured modally, 1 when they are measured along
// a voltage path. Process 0 sets it when it applies a port, each worker from the path flag in the
// tail.
unsigned char Port_Output_PathMode = 0;

// ---- both sides ------------------------------------------------------------------

PortWindow Port_WorkerWindow(int w, int axis, int q, int hStart, int hCount, int vStart,
                             int vCount) {
  // A worker or axis out of range gets this window back exactly as its default constructor leaves
  // it.
  PortWindow win;
  if (w < 0 || std::size_t(w) >= Case_SubdomainTable.size() || axis < 0 || axis > 2) return win;
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(w)];
  const int lo[3] = {r.x0, r.y0, r.z0}, hi[3] = {r.x1, r.y1, r.z1};
  // The two cross-section axes follow the normal cyclically, so normal 1 (y) gives h = 2 (z) and v
  // = 0 (x). Every (u, v) pair, slice and mask in this code relies on that order.
  const int ha = (axis + 1) % 3, va = (axis + 2) % 3;
  // Both ranges are inclusive node ranges. A subdomain with nodes 0 to 10 and a port with hStart 8
  // and hCount 6 (nodes 8 to 13) share 8 to 10.
  win.firstH = std::max(lo[ha], hStart);
  win.lastH = std::min(hi[ha], hStart + hCount - 1);
  win.firstV = std::max(lo[va], vStart);
  win.lastV = std::min(hi[va], vStart + vCount - 1);
  // The window counts only if it spans at least one cell, that is two nodes, in both directions; a
  // subdomain that merely touches the port's edge is off. A plane on a face that two subdomains
  // list as their own is on for both.
  win.on = lo[axis] <= q && q <= hi[axis] && win.lastH - win.firstH >= 1 &&
           win.lastV - win.firstV >= 1;
  return win;
}

std::vector<float> Port_CutSlice(const std::vector<float>& full, int hCount, int vCount, int dh,
                                 int dv, const PortWindow& win, int hStart, int vStart) {
  // dh and dv are 1 where a component has one sample fewer than there are nodes in that direction.
  // The result must hold exactly nh * nv values, because the worker sizes its receive buffer from
  // the same window and shifts.
  const int nh = win.lastH - win.firstH + 1 - dh, nv = win.lastV - win.firstV + 1 - dv;
  const int cols = vCount - dv;
  std::vector<float> out;
  if (nh <= 0 || nv <= 0) return out;
  out.reserve(std::size_t(nh) * std::size_t(nv));
  // The table is stored row by row along h. With vCount 4 and dv 1 there are 3 columns, so a
  // window that starts 2 nodes after hStart and at vStart begins at sample 2 * 3 + 0 = 6.
  const int r0 = win.firstH - hStart, c0 = win.firstV - vStart;
  for (int i = 0; i < nh; ++i)
    for (int j = 0; j < nv; ++j) {
      const std::size_t at = std::size_t(r0 + i) * std::size_t(cols) + std::size_t(c0 + j);
      // A sample outside the table becomes 0 instead of being left out, so the slice keeps its
      // length even when the component list is short or empty.
      out.push_back(r0 + i < hCount - dh && at < full.size() ? full[at] : 0.0f);
    }
  return out;
}

// Gives field, axis (1 = u, 2 = v, 3 = normal), dh and dv of each component in sending order. The
// position in this list is part of the message tag and both sides call this function, so
// reordering it changes the protocol for both at once. Kind 0 adds the normal H, kind 1 the normal
// E, and any other kind has the four transverse components alone.
std::vector<PortComponent> Port_WireComponents(int modeKind) {
  if (modeKind == 0) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'H', 3, 1, 1}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  if (modeKind == 1) return {{'E', 3, 0, 0}, {'E', 1, 1, 0}, {'E', 2, 0, 1}, {'H', 1, 0, 1}, {'H', 2, 1, 0}};
  return {{'E', 1, 1, 0}, {'E', 2, 0, 1}, {'H', 1, 0, 1}, {'H', 2, 1, 0}};
}

// Returns the lowest worker index whose window is on, or -1 if the port meets no subdomain. Taking
// the first one gives a single owner even where several workers share the port, which the
// broadcast in Port_OwnerMedium needs for its root.
int Port_OwnerWorker(int axis, int q, int hStart, int hCount, int vStart, int vCount) {
  for (int w = 0; w < int(Case_SubdomainTable.size()); ++w)
    if (Port_WorkerWindow(w, axis, q, hStart, hCount, vStart, vCount).on) return w;
  return -1;
}

// ---- process 0 ---------------------------------------------------------------------

void Port_Output_SendHeader(const PortOutputBlock& b, int modeCount) {
  // The receiver picks these by position: 0 and 1 are axis and direction, 2 to 5 the boundary
  // codes, 6 the analytic flag that decides how each following mode is read.
  const int header[12] = {b.axis,  b.positive, b.boundary[0], b.boundary[1], b.boundary[2], b.boundary[3],
                          b.analytic, b.plane, b.hCount,     b.vCount,      b.hStart,      b.vStart};
  for (int v : header) bcastInt(v);
  bcastInt(modeCount);
  bcastName(b.name.c_str());
}

// Kind and index go to all workers first. An analytic mode then follows as broadcasts of its
// parameters, from which each worker computes its own samples; a tabulated mode goes out as
// separate messages with the samples each worker needs.
void Port_Output_SendMode(const PortOutputBlock& b) {
  bcastInt(b.modeKind);
  bcastInt(b.modeIndex);
  if (b.analytic) {
    bcastInt(b.shape);
    // Axis, direction and geometry are repeated although the header had them, because
    // Port_ReceiveAnalytic reads a self-contained description and does not see the header.
    bcastInt(b.axis);
    bcastInt(b.positive);
    bcastFloat(b.cutoff);
    bcastFloat(b.normalisation);
    bcastInt(b.m);
    bcastInt(b.n);
    bcastInt(b.plane);
    bcastInt(b.hCount);
    bcastInt(b.vCount);
    bcastInt(b.hStart);
    bcastInt(b.vStart);
    for (float c : b.centre) bcastFloat(c);
    // The owner has its fixed place between the centre and the guide's size. It may be -1, in
    // which case no worker broadcasts a medium.
    bcastInt(Port_OwnerWorker(b.axis, b.plane, b.hStart, b.hCount, b.vStart, b.vCount));
    // The number and type of the remaining values depend on the shape, and the receiver branches
    // on the shape it was sent first.
    if (b.shape == 1) {
      bcastFloat(b.width);
      bcastFloat(b.height);
    } else if (b.shape == 2) {
      bcastFloat(b.radius);
      bcastInt(b.orientation);
    }
    return;
  }
  const std::vector<PortComponent> comps = Port_WireComponents(b.modeKind);
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const PortWindow win = Port_WorkerWindow(w, b.axis, b.plane, b.hStart, b.hCount, b.vStart, b.vCount);
    const int dest = w + 1;
    MPI_Request req;
    // Each worker gets this flag even when the port misses it, since it waits for one per
    // tabulated mode; after a 0 neither side exchanges anything more for that mode.
    Comm_Isend(&win.on, 1, MPI_INT, dest, w + 1, Mpi_ActiveComm, &req);
    Comm_Wait(&req);
    if (!win.on) continue;
    // Kind 2 has no cut-off frequency, so 0 is sent whatever the block holds.
    const float cut = b.modeKind == 2 ? 0.0f : b.cutoff;
    const int ints[7] = {b.axis, b.positive, b.plane, win.firstH, win.lastH, win.firstV, win.lastV};
    // Tags run on from the worker index: for w = 3 the flag has tag 4, these nine values have tags
    // 5 to 13 and the slices start at 14. Worker w is rank w + 1, as process 0 takes rank 0.
    MPI_Request r9[9];
    Comm_Isend(&ints[0], 1, MPI_INT, dest, w + 2, Mpi_ActiveComm, &r9[0]);
    Comm_Isend(&ints[1], 1, MPI_INT, dest, w + 3, Mpi_ActiveComm, &r9[1]);
    Comm_Isend(&cut, 1, MPI_FLOAT, dest, w + 4, Mpi_ActiveComm, &r9[2]);
    Comm_Isend(&b.normalisation, 1, MPI_FLOAT, dest, w + 5, Mpi_ActiveComm, &r9[3]);
    for (int k = 0; k < 5; ++k)
      Comm_Isend(&ints[2 + k], 1, MPI_INT, dest, w + 6 + k, Mpi_ActiveComm, &r9[4 + k]);
    // The sends do not block and their buffers are locals of this loop pass, so they must complete
    // before the pass ends.
    Comm_Waitall(9, r9);
    std::vector<std::vector<float>> slices;
    for (std::size_t c = 0; c < comps.size(); ++c)
      slices.push_back(Port_CutSlice(c < b.components.size() ? b.components[c] : std::vector<float>{},
                                     b.hCount, b.vCount, comps[c].dh, comps[c].dv, win, b.hStart,
                                     b.vStart));
    // All slices are cut before the first is sent: growing the outer vector while sends are
    // pending could move the slice objects, and the wait below keeps the buffers alive until they
    // are done.
    std::vector<MPI_Request> rs(slices.size());
    for (std::size_t c = 0; c < slices.size(); ++c)
      Comm_Isend(slices[c].data(), int(slices[c].size()), MPI_FLOAT, dest, w + 11 + int(c),
                 Mpi_ActiveComm, &rs[c]);
    Comm_Waitall(int(rs.size()), rs.data());
  }
}

// Sends what belongs to the port as a whole and not to a mode: terminator flag, terminator setup
// if there is one, path flag, then path and loop. Both flags go out even when 0, because the
// workers read them unconditionally.
void Port_Output_SendTail(const PortOutputBlock& b) {
  bcastInt(b.terminator);
  // The box lies on the far side of the plane from the model: an output
  // port looking along +n has the model on its -n side.
  if (b.terminator)
    SetupPortPMLTerminator_Connector(b.analytic, b.shape, b.terminatorPlane, b.hStart, b.vStart, b.hCount, b.vCount,
                                     b.axis, b.positive ? 0 : 1, b.name.c_str(), b.maskU, b.maskV, b.centre[0],
                                     b.centre[1], b.centre[2], b.radius, b.renewed);
  // This flag also sets the measurement mode on every worker, so it is sent for modal ports too.
  bcastInt(b.pathFlag);
  if (b.pathFlag) {
    for (int v : b.path) bcastInt(v);
    if (!b.boxed) {
      OutputCurrent_SendLoop(b.loopKind, b.loopPlane, b.loopPoints);
    } else {
      // Measured inside the box: the worker that holds the box takes the
      // whole loop across its part of the cross-section (its plane along
      // the normal belongs to that worker alone), the others none of it.
      TerminatorSetup t;
      // The box is described by its own plane and direction, not by the shifted measurement plane,
      // so that Terminator_WorkerPart finds the worker that holds the box.
      t.axis = b.axis;
      t.direction = b.boxDirection;
      t.planeIndex = b.boxPlane;
      t.startU = b.hStart, t.countU = b.hCount;
      t.startV = b.vStart, t.countV = b.vCount;
      std::vector<std::array<int32_t, 6>> rows = OutputCurrent_SubdomainRows();
      for (int w = 0; w < Mpi_WorkerCount; ++w) {
        std::array<int32_t, 6>& row = rows[std::size_t(w)];
        const bool holds = Terminator_WorkerPart(t, w).on != 0;
        // Only the range along the normal is replaced; the cross-section limits stay those of the
        // subdomain. For loopPlane 40 the holder gets 39 to 41, with the plane strictly inside,
        // and every other worker gets -2 to -2, which contains no plane of the grid.
        row[std::size_t(2 * b.axis)] = holds ? b.loopPlane - 1 : -2;
        row[std::size_t(2 * b.axis + 1)] = holds ? b.loopPlane + 1 : -2;
      }
      OutputCurrent_SendLoopRows(b.loopKind, b.loopPlane, b.loopPoints, rows);
    }
  }
}

// Sends a block that carries a single mode, in the one order receiveOutputPort accepts. Ports with
// more modes need the three steps called separately, with one Port_Output_SendMode per counted
// mode.
void Port_Output_SendBlock(const PortOutputBlock& b) {
  Port_Output_SendHeader(b, 1);
  Port_Output_SendMode(b);
  Port_Output_SendTail(b);
}

void Port_Output_CheckBoxedPath(int code, int64_t start, const char* name, int axis, int hStart, int hCount,
                                int vStart, int vCount, const int path[6], const std::vector<int32_t>& loop) {
  // Only cross-section indices are compared; the position along the normal is not looked at here.
  // The first point found outside is the one reported, with the path tested before the loop.
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  // Limits are inclusive nodes: hStart 5 with hCount 4 admits 5 to 8.
  auto inside = [&](int a, int b) {
    return a >= hStart && a <= hStart + hCount - 1 && b >= vStart && b <= vStart + vCount - 1;
  };
  const char* what = nullptr;
  int at[2] = {0, 0};
  // Pass 0 tests the start of the path and pass 1 its end, as path holds x, y, z of the start
  // followed by x, y, z of the end.
  for (int c = 0; c < 2 && !what; ++c)
    if (!inside(path[3 * c + u], path[3 * c + v])) {
      what = "its voltage path";
      at[0] = path[3 * c + u], at[1] = path[3 * c + v];
    }
  for (std::size_t k = 0; k + 1 < loop.size() && !what; k += 2)
    if (!inside(loop[k], loop[k + 1])) {
      what = "its current loop";
      at[0] = loop[k], at[1] = loop[k + 1];
    }
  if (!what) return;
  char text[600];
  std::snprintf(text, sizeof text,
                "port \"%s\" is measured inside its PML terminator, but %s reaches (%c %d, %c %d) outside the "
                "port's cross-section (%c %d .. %d, %c %d .. %d)",
                name, what, "xyz"[u], at[0], "xyz"[v], at[1], "xyz"[u], hStart, hStart + hCount - 1, "xyz"[v], vStart,
                vStart + vCount - 1);
  Case_Fail(code, start, text);
}

// Moves the measuring plane two cells to the model's side of the port and reports the distance
// moved. Plane 10 becomes 8 for a positive port and 12 for a negative one. Where two cells do not
// fit (p below 2, or p from N - 1 upwards) the plane stays and offset is 0, so a plane within 0 to
// N yields a result within 0 to N.
int Port_Output_MeasurePlane(int p, int positive, int N, int& offset) {
  int r = p;
  if (positive) {
    if (p >= 2) r = p - 2;
  } else if (p < N - 1) {
    r = p + 2;
  }
  offset = std::abs(p - r);
  return r;
}

namespace {

constexpr uint8_t kTerminatorTag = 125;
constexpr uint8_t kPathTag = 123;

// The file order of the tabulated components of a mode kind.
std::vector<PortComponent> outputFileComponents(int kind) {
  // Kind 1 is the case where file and wire order differ: the file has the transverse H first, the
  // wire the normal E first. The reader therefore stores by key and reorders afterwards.
  if (kind == 0) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'H', 3, 1, 1}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  if (kind == 1) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'E', 3, 0, 0}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  return {{'E', 1, 1, 0}, {'E', 2, 0, 1}, {'H', 1, 0, 1}, {'H', 2, 1, 0}};
}
// Maps E components to 1 to 3 and H components to 4 to 6, so H along axis 2 gets 5 and no two
// components share a key.
int outputComponentKey(const PortComponent& c) { return (c.field == 'E' ? 0 : 3) + c.axis; }

// Callers rely on this not returning: the code after a refusal uses the values that were just
// tested.
[[noreturn]] void refusePort(int64_t start, const char* name, const char* what) {
  char text[700];
  std::snprintf(text, sizeof text, "output port \"%s\": %s", name, what);
  Case_Fail(CaseRecord::kOutputPort, start, text);
}

// ---- record 131 on process 0, in stages ----
//
// parse the head, check it, parse and check the modes and the sub-records,
// check the placement, apply (the port's output record), send.  Each check
// runs where it always ran: a fault in a record is reported the same way
// before and after the split.

// Record 131 as the file holds it.
struct OutputPortFields {
  // One byte more than the longest name, for the terminating zero.
  char name[CaseRecord::kNameBytes + 1];
  int axis = 0, positive = 0;
  int bc[4] = {0, 0, 0, 0};
  int analytic = 0, shape = 0, orientation = 0;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float width = 0.0f, height = 0.0f, radius = 0.0f;
  int p = 0, hCount = 0, vCount = 0, hStart = 0, vStart = 0;
  int modes = 0;
  // These blocks are copies made before terminator, masks and path are known, so they serve
  // Port_Output_SendMode only; the tail is sent from the port's common block.
  std::vector<PortOutputBlock> blocks;  // one per mode
  int terminator = 0;
  int hasPath = 0;
  int path[6] = {0, 0, 0, 0, 0, 0};
  std::vector<int32_t> loop;  // (u, v) pairs
  // Index along the normal, shifted together with the path when the port is placed.
  int loopPlane = 0;
  int K = 0;  // loop points as read
};

constexpr int kOutputPortCode = CaseRecord::kOutputPort;

// The name, the port's plane and cross-section, up to the mode count.
void parseOutputPortHead(Data_Stream& s, int64_t start, OutputPortFields& f) {
  const int code = kOutputPortCode;
  // Clearing the buffer first leaves no undefined bytes behind a short name, which later goes into
  // messages and records.
  std::memset(f.name, 0, sizeof f.name);
  if (!s.readName(f.name, sizeof f.name)) Case_Fail(code, start, "the port's name runs past the end of the file");
  f.axis = s.readU8();
  // Any nonzero byte counts as positive. The reads whose result is dropped still matter, as they
  // move the stream over bytes of the record that are not used here.
  f.positive = s.readU8() ? 1 : 0;
  s.readU8();
  for (int& v : f.bc) v = s.readU8();
  f.analytic = s.readU8() ? 1 : 0;
  if (f.analytic) {
    f.shape = s.readU8();
    s.readU8();
    for (float& c : f.centre) c = s.readF32();
    // An unknown shape reads no size at all; checkOutputPortHead refuses it before the sizes are
    // used.
    if (f.shape == 1) {
      f.width = s.readF32();
      f.height = s.readF32();
    } else if (f.shape == 2) {
      f.radius = s.readF32();
      f.orientation = s.readU8();
    }
    s.readU8();
  }
  f.p = s.readI16();
  f.hCount = s.readI16(), f.vCount = s.readI16();
  f.hStart = s.readI16(), f.vStart = s.readI16();
  s.readU8();
  f.modes = s.readI16();
  Case_CheckRead(s, code, start);
}

void checkOutputPortHead(Data_Stream& s, int64_t start, const OutputPortFields& f) {
  const int code = kOutputPortCode;
  const char* name = f.name;
  // The axis comes first because the following tests use it to index Case_CellCount and the axis
  // letters.
  Case_CheckIndex(code, start, f.axis, 0, 2, "the axis of output port \"%s\"", name);
  if (f.analytic) Case_CheckIndex(code, start, f.shape, 1, 2, "the guide shape of output port \"%s\"", name);
  const int ha = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
  const int N = Case_CellCount[f.axis];
  // Counts are nodes, one more than cells, and a cross-section needs at least two nodes to hold a
  // cell.
  Case_CheckIndex(code, start, f.hCount, 2, Case_CellCount[ha] + 1,
                  "the node count along %c of output port \"%s\"", "xyz"[ha], name);
  Case_CheckIndex(code, start, f.vCount, 2, Case_CellCount[va] + 1,
                  "the node count along %c of output port \"%s\"", "xyz"[va], name);
  // Depends on the count tested just before. With 10 cells and hCount 4 the first node may be 0 to
  // 7, and 7 puts the last node on 10, the end of the grid.
  Case_CheckIndex(code, start, f.hStart, 0, Case_CellCount[ha] + 1 - f.hCount,
                  "the first node along %c of output port \"%s\"", "xyz"[ha], name);
  Case_CheckIndex(code, start, f.vStart, 0, Case_CellCount[va] + 1 - f.vCount,
                  "the first node along %c of output port \"%s\"", "xyz"[va], name);
  Case_CheckIndex(code, start, f.p, 0, N, "the plane along %c of output port \"%s\"", "xyz"[f.axis], name);
  // A mode block is at least 4 bytes.
  Case_CheckCount(s, code, start, f.modes, 4, 1 << 15, "the mode count of the output port");
  if (f.modes < 1) refusePort(start, name, "the record holds no mode");
  if (f.analytic) {
    for (float c : f.centre) Case_CheckFinite(code, start, c, "the guide centre of output port \"%s\"", name);
    if (f.shape == 1) {
      Case_CheckPositive(code, start, f.width, "the guide width of output port \"%s\"", name);
      Case_CheckPositive(code, start, f.height, "the guide height of output port \"%s\"", name);
    } else {
      // The shape is 1 or 2 at this point, so this branch is the circular guide.
      Case_CheckPositive(code, start, f.radius, "the guide radius of output port \"%s\"", name);
    }
  }
}

// The measurement block of the port, which every mode starts from; offset
// receives the shift of the measurement plane.
PortOutputBlock outputPortBlock(const OutputPortFields& f, int& offset) {
  PortOutputBlock b;
  offset = 0;
  b.axis = f.axis;
  b.positive = f.positive;
  std::copy(f.bc, f.bc + 4, b.boundary);
  b.analytic = f.analytic;
  // From here on the block's plane is the measuring plane, while f.p remains the port's own plane,
  // which the terminator box uses.
  b.plane = Port_Output_MeasurePlane(f.p, f.positive, Case_CellCount[f.axis], offset);
  b.hCount = f.hCount, b.vCount = f.vCount, b.hStart = f.hStart, b.vStart = f.vStart;
  b.name = f.name;
  b.shape = f.shape;
  std::copy(f.centre, f.centre + 3, b.centre);
  b.width = f.width, b.height = f.height, b.radius = f.radius;
  b.orientation = f.orientation;
  return b;
}

// The modes, each parsed and checked in turn, before anything is sent.
void readOutputPortModes(Data_Stream& s, int64_t start, const PortOutputBlock& b, OutputPortFields& f) {
  const int code = kOutputPortCode;
  const char* name = f.name;
  const int hCount = f.hCount, vCount = f.vCount;
  for (int i = 0; i < f.modes; ++i) {
    // Each mode starts as a copy of the common block, so all modes of a port share plane and
    // cross-section and each worker is on or off for all of them alike.
    PortOutputBlock m = b;
    m.modeKind = s.readU8();
    m.modeIndex = s.readI16();
    s.readU8();
    Case_CheckRead(s, code, start);
    Case_CheckIndex(code, start, m.modeKind, 0, 2, "the kind of mode %d of output port \"%s\"", i, name);
    if (f.analytic) {
      // Workers allocate and compute analytic profiles for kinds 0 and 1 only, so kind 2 is
      // refused before it can be sent.
      if (m.modeKind == 2)
        refusePort(start, name, "an analytic TEM mode carries no mode data; the port cannot be built");
      m.m = s.readI16();
      m.n = s.readI16();
      m.cutoff = s.readF32();
      m.normalisation = s.readF32();
      s.readU8();
      Case_CheckRead(s, code, start);
      // The circular guide takes its root number from 1, the rectangular guide takes both indices
      // from 0, hence the separate limits.
      if (f.shape == 2) {
        Case_CheckIndex(code, start, m.m, 0, 11, "the azimuthal order of mode %d of output port \"%s\"", i, name);
        Case_CheckIndex(code, start, m.n, 1, 5, "the root number of mode %d of output port \"%s\"", i, name);
      } else {
        Case_CheckIndex(code, start, m.m, 0, 1 << 14, "the first mode index of mode %d of output port \"%s\"", i,
                        name);
        Case_CheckIndex(code, start, m.n, 0, 1 << 14, "the second mode index of mode %d of output port \"%s\"", i,
                        name);
      }
    } else {
      // Kind 2 has no cut-off in the file; the block keeps its default value, and reading one here
      // would shift every later field by four bytes.
      if (m.modeKind != 2) m.cutoff = s.readF32();
      m.normalisation = s.readF32();
      s.readU8();
      std::map<int, std::vector<float>> table;
      for (const PortComponent& c : outputFileComponents(m.modeKind)) {
        // The product is formed in 64 bits, and the count is checked before memory is reserved for
        // it. A 5 by 4 node port has 5 * 3 = 15 samples for H along u (dh 0, dv 1).
        const int64_t count = int64_t(hCount - c.dh) * int64_t(vCount - c.dv);
        Case_CheckCount(s, code, start, count, 4, count, "the mode samples of the output port");
        std::vector<float> a(std::size_t(count), 0.0f);
        for (float& v : a) v = s.readF32();
        s.readU8();
        Case_CheckRead(s, code, start);
        Case_CheckFiniteList(code, start, a.data(), count, "the mode samples of mode %d of output port \"%s\"", i,
                             name);
        table[outputComponentKey(c)] = std::move(a);
      }
      // Turns file order into wire order. Both lists name the same components for a given kind, so
      // every lookup finds a table that was just read.
      for (const PortComponent& c : Port_WireComponents(m.modeKind))
        m.components.push_back(table[outputComponentKey(c)]);
    }
    s.readU8();
    s.readU8();
    Case_CheckRead(s, code, start);
    Case_CheckFinite(code, start, m.cutoff, "the cut-off frequency of mode %d of output port \"%s\"", i, name);
    // Zero and non-finite values are refused here, before any block reaches a worker.
    if (!std::isfinite(m.normalisation) || m.normalisation == 0.0f) {
      char text[160];
      std::snprintf(text, sizeof text, "mode %d has the normalisation %g, by which no measurement can be divided", i,
                    double(m.normalisation));
      refusePort(start, name, text);
    }
    f.blocks.push_back(std::move(m));
  }
}

// The optional terminator sub-record; a tabulated port's aperture masks go
// into the measurement block.
void parseOutputPortTerminator(Data_Stream& s, int64_t start, OutputPortFields& f, PortOutputBlock& b) {
  const int code = kOutputPortCode;
  // Without the sub-record, f.terminator stays 0 and the masks stay empty.
  if (!s.probe(kTerminatorTag)) return;
  f.terminator = s.readU8();
  s.readU8();
  s.readU8();
  if (!f.analytic) {
    s.readU8();  // the mask tag (124)
    // The first mask has one entry per edge along u, the second per edge along v: a 5 by 4 node
    // port gives 4 * 4 = 16 and 5 * 3 = 15. These are the sample counts of the two transverse E
    // components.
    const int64_t masks[2] = {int64_t(f.hCount - 1) * f.vCount, int64_t(f.hCount) * (f.vCount - 1)};
    for (int which = 0; which < 2; ++which) {
      const int64_t count = masks[which];
      Case_CheckCount(s, code, start, count, 1, count, "the aperture mask of the output port");
      std::vector<int32_t>& m = which == 0 ? b.maskU : b.maskV;
      m.resize(std::size_t(count));
      for (int32_t& v : m) v = s.readI8();
      s.readU8();
    }
    s.readU8();
    s.readU8();
  }
  Case_CheckRead(s, code, start);
}

// The optional voltage path and current loop.
void parseOutputPortPath(Data_Stream& s, int64_t start, OutputPortFields& f) {
  const int code = kOutputPortCode;
  // A record without a path leaves hasPath 0, which makes the port a modal one.
  if (!s.probe(kPathTag)) return;
  const int ha = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
  f.hasPath = 1;
  s.readU8();
  for (int& v : f.path) v = s.readI16();
  s.readU8();
  f.K = s.readI16();
  // Each loop point takes 6 bytes, three 16-bit indices.
  Case_CheckCount(s, code, start, f.K, 6, 1 << 15, "the loop point count of the output port");
  for (int k = 0; k < f.K; ++k) {
    int xyz[3];
    for (int& v : xyz) v = s.readI16();
    // Points are stored as x, y, z but kept as cyclic (u, v) pairs. For axis 1 the point (3, 7, 9)
    // gives u = 9, v = 3 and plane 7. The loop is treated as flat, with the last point's normal
    // index as its plane.
    f.loop.push_back(xyz[ha]);
    f.loop.push_back(xyz[va]);
    f.loopPlane = xyz[f.axis];
  }
  s.readU8();
  s.readU8();
  Case_CheckRead(s, code, start);
}

void checkOutputPortPath(int64_t start, const OutputPortFields& f) {
  if (!f.hasPath) return;
  // Fewer than three points cannot enclose an area.
  if (f.K < 3) refusePort(start, f.name, "the current loop has fewer than 3 points");
  // A voltage path yields one voltage for the port, so there is nothing to tell several modes
  // apart.
  if (f.modes > 1) refusePort(start, f.name, "a port measured along a voltage path carries one mode only");
}

// The terminator box and the path against the port and the ports read
// before; the path and the loop move with the measurement plane (4 cells).
void placeOutputPort(int64_t start, OutputPortFields& f, PortOutputBlock& b) {
  const int code = kOutputPortCode;
  const char* name = f.name;
  const int axis = f.axis;
  const int ha = (axis + 1) % 3, va = (axis + 2) % 3;
  const int N = Case_CellCount[axis];
  b.terminator = f.terminator ? 1 : 0;
  // Box and terminator sit on the port's own plane, not on the measuring plane moved two cells
  // away. The direction, 0 for a positive port, is the same value the tail passes to the
  // terminator setup.
  b.terminatorPlane = f.p;
  b.boxed = f.terminator ? 1 : 0;
  b.boxPlane = f.p;
  b.boxDirection = f.positive ? 0 : 1;
  if (f.terminator && f.hasPath)
    Port_Output_CheckBoxedPath(code, start, name, axis, f.hStart, f.hCount, f.vStart, f.vCount, f.path, f.loop);
  // The first port in the list is free to choose; each later one must agree with the flag.
  // applyOutputPort raises the flag only after this test, otherwise a path port would be compared
  // with its own setting.
  if (Port_Output_Connector_List && bool(f.hasPath) != bool(Port_Output_PathMode))
    refusePort(start, name, "mixed port measurement modes (path and modal) are not supported");

  if (!f.hasPath) return;
  // The limits are tested on the measuring plane, which has already moved. A positive port on
  // plane 10 measures on 8, so path and loop move from 10 to 6; on plane 3 it measures on 1 and
  // they stay where they are.
  int d = 0;
  if (f.positive && b.plane >= 2) d = -4;
  if (!f.positive && b.plane < N - 1) d = 4;
  f.path[axis] += d;
  f.path[3 + axis] += d;
  f.loopPlane += d;
  // The indices are checked after the move, since it could push a path that was on the grid over
  // its edge.
  for (int a = 0; a < 3; ++a) {
    Case_CheckIndex(code, start, f.path[a], 0, Case_CellCount[a], "the path start along %c of output port \"%s\"",
                    "xyz"[a], name);
    Case_CheckIndex(code, start, f.path[3 + a], 0, Case_CellCount[a],
                    "the path end along %c of output port \"%s\"", "xyz"[a], name);
  }
  // Stricter than for the path: the planes on both sides of the loop must exist as well, and the
  // tail uses loopPlane - 1 and loopPlane + 1 for a boxed port.
  Case_CheckIndex(code, start, f.loopPlane, 1, N - 1, "the loop plane along %c of output port \"%s\"", "xyz"[axis],
                  name);
  for (std::size_t k = 0; k < f.loop.size(); k += 2) {
    Case_CheckIndex(code, start, f.loop[k], 0, Case_CellCount[ha], "a loop point along %c of output port \"%s\"",
                    "xyz"[ha], name);
    Case_CheckIndex(code, start, f.loop[k + 1], 0, Case_CellCount[va],
                    "a loop point along %c of output port \"%s\"", "xyz"[va], name);
  }
}

// Per mode what its propagation constant on the grid needs.
std::vector<PortOutputRecord::GuideMode> guideModes(const OutputPortFields& f) {
  std::vector<PortOutputRecord::GuideMode> out;
  for (const PortOutputBlock& m : f.blocks) {
    PortOutputRecord::GuideMode g;
    g.kind = m.modeKind;
    // Only an analytic guide of shape 1 counts as rectangular; tabulated ports and circular guides
    // are both marked false.
    g.rectangular = f.analytic && f.shape == 1;
    g.m = m.m, g.n = m.n;
    g.cutoff = m.modeKind == 2 ? 0.0f : m.cutoff;
    out.push_back(g);
  }
  return out;
}

// Process 0 keeps the port's output record (and the path mode of the case).
void applyOutputPort(const OutputPortFields& f, const PortOutputBlock& b, int offset) {
  // The flag is only ever raised here, so a modal port leaves it as it was.
  if (f.hasPath) Port_Output_PathMode = 1;
  auto* out = new PortOutputRecord;
  out->name = f.name;
  out->excited = 0;
  out->key = 0;
  out->axis = f.axis;
  out->positive = f.positive;
  out->hStart = f.hStart, out->vStart = f.vStart, out->hCount = f.hCount, out->vCount = f.vCount;
  out->portPlane = f.p;
  out->shiftCells = offset;
  out->refPlane = b.plane;
  // Picks the node coordinates along the normal; if that array is not there, the reference
  // position is recorded as 0.
  const float* nodes = f.axis == 0 ? Grid_NodeX : (f.axis == 1 ? Grid_NodeY : Grid_NodeZ);
  out->refPosition = nodes ? nodes[b.plane] : 0.0f;
  out->modeCount = f.modes;
  out->guideModes = guideModes(f);
  if (f.hasPath) {
    // These are the indices after the move towards the model, the same ones the workers receive.
    out->pathX[0] = f.path[0], out->pathX[1] = f.path[3];
    out->pathY[0] = f.path[1], out->pathY[1] = f.path[4];
    out->pathZ[0] = f.path[2], out->pathZ[1] = f.path[5];
  }
  append(Port_Output_Connector_List, out);
}

// The workers get the header, every mode and the tail.
void sendOutputPort(OutputPortFields& f, PortOutputBlock& b) {
  // The path goes into the block only now, after placeOutputPort has moved it, so the workers get
  // the final indices.
  b.pathFlag = f.hasPath;
  std::copy(f.path, f.path + 6, b.path);
  // Direction codes run from 1 to 6, two per axis with the positive one odd: axis 1 negative gives
  // 4, and (4 - 1) / 2 leads back to axis 1.
  b.loopKind = f.positive ? 2 * f.axis + 1 : 2 * f.axis + 2;
  b.loopPlane = f.loopPlane;
  // Moves the points out of f, so nothing after this line may read f.loop.
  b.loopPoints = std::move(f.loop);
  // The announced mode count must equal the number of blocks sent next, as the workers loop over
  // that count.
  Port_Output_SendHeader(b, f.modes);
  for (const PortOutputBlock& m : f.blocks) Port_Output_SendMode(m);
  Port_Output_SendTail(b);
}

}  // namespace

// Returns the first record of that name, or null if no port has it; the caller must test before
// use.
PortOutputRecord* Port_Output_Find(const std::string& name) {
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->name == name) return r;
  return nullptr;
}

// The format must contain exactly one %s, for the port's name, and no other conversion. The call
// ends in Case_Fail, and its callers go on to use pointers they have just refused as null.
void Port_RefuseRenewal(int code, int64_t start, const char* name, const char* format) {
  char text[CaseRecord::kNameBytes + 400];
  std::snprintf(text, sizeof text, format, name);
  Case_Fail(code, start, text);
}

namespace {

// The indices of a configuration's record are relative to the region's
// lower corner.
void outputPortFromCorner(OutputPortFields& f) {
  // This runs before the head is checked, so the axis needs its own guard; a bad axis is left
  // unchanged for checkOutputPortHead to report.
  if (f.axis < 0 || f.axis > 2) return;
  f.p = Opt_AddCorner(f.axis, f.p);
  f.hStart = Opt_AddCorner((f.axis + 1) % 3, f.hStart);
  f.vStart = Opt_AddCorner((f.axis + 2) % 3, f.vStart);
}

// What a configuration may not change of a port measured by record 131.
void checkRenewedOutputPort(int64_t start, const OutputPortFields& f) {
  const int code = kOutputPortCode;
  const char* name = f.name;
  if (!f.analytic)
    Port_RefuseRenewal(code, start, name,
                       "the configuration renews the tabulated output port \"%s\"; only a port whose mode the "
                       "solver computes (a rectangular or circular guide) may change between configurations");
  // The lookup must come before the tests below, which compare the new record with the one the
  // case already has.
  const PortOutputRecord* main = Port_Output_Find(name);
  if (!main)
    Port_RefuseRenewal(code, start, name, "the configuration renews the output port \"%s\", which the case does not have");
  if (main->excited)
    Port_RefuseRenewal(code, start, name,
                       "the configuration measures the driven port \"%s\" as a passive output port; every port "
                       "stays driven or passive as the case has it");
  if (main->modeCount != f.modes) {
    char format[200];
    // The text is formatted twice. The doubled percent sign survives this pass as %s, so 2 modes
    // against 1 gives a format with the numbers filled in and the name still open for
    // Port_RefuseRenewal.
    std::snprintf(format, sizeof format,
                  "the configuration gives the output port \"%%s\" %d modes, the case %d; the mode count stays",
                  f.modes, main->modeCount);
    Port_RefuseRenewal(code, start, name, format);
  }
  if (bool(f.terminator) != Terminator_PortIsBoxed(name))
    Port_RefuseRenewal(code, start, name,
                       f.terminator ? "the configuration ends the output port \"%s\" in a PML terminator box, "
                                      "which the case does not"
                                    : "the configuration takes the PML terminator box of the output port \"%s\" "
                                      "away");
}

}  // namespace

// Reads and checks the whole record even with skipRead, so that the stream stands at the next
// record and faults are still reported; only then does it return, without changing process 0's
// list or sending anything. The workers must be given the same skipRead, since their side returns
// without receiving.
void ReadOptOutput_Port_Connector(Data_Stream& s, int, bool skipRead) {
  const int64_t start = s.pos() - 1;
  OutputPortFields f;
  parseOutputPortHead(s, start, f);
  outputPortFromCorner(f);
  checkOutputPortHead(s, start, f);
  int offset = 0;
  PortOutputBlock b = outputPortBlock(f, offset);
  readOutputPortModes(s, start, b, f);
  parseOutputPortTerminator(s, start, f, b);
  parseOutputPortPath(s, start, f);
  checkOutputPortPath(start, f);
  checkRenewedOutputPort(start, f);
  placeOutputPort(start, f, b);
  if (skipRead) return;
  // Process 0 keeps its record in the list; the port's place follows the
  // configuration.
  PortOutputRecord* out = Port_Output_Find(f.name);
  // The existing record is updated in place, so its position in the list, its name and its mode
  // count stay. The pointer cannot be null here because checkRenewedOutputPort has refused unknown
  // names.
  out->hStart = f.hStart, out->vStart = f.vStart, out->hCount = f.hCount, out->vCount = f.vCount;
  out->portPlane = f.p;
  out->shiftCells = offset;
  out->refPlane = b.plane;
  out->guideModes = guideModes(f);
  // Passed on to the terminator setup, matching the workers, which take the renewing receiver for
  // the box.
  b.renewed = true;
  sendOutputPort(f, b);
}

void ReadOutput_Port_Connector(Data_Stream& s) {
  // The record's code byte has already been read, so the record itself starts one byte back;
  // messages report this position.
  const int64_t start = s.pos() - 1;
  OutputPortFields f;
  parseOutputPortHead(s, start, f);
  checkOutputPortHead(s, start, f);
  int offset = 0;
  PortOutputBlock b = outputPortBlock(f, offset);
  readOutputPortModes(s, start, b, f);
  parseOutputPortTerminator(s, start, f, b);
  parseOutputPortPath(s, start, f);
  checkOutputPortPath(start, f);
  // Must precede applyOutputPort, which adds the port to the list and raises the flag this step
  // compares against, and sendOutputPort, which sends the indices it moves.
  placeOutputPort(start, f, b);
  applyOutputPort(f, b, offset);
  sendOutputPort(f, b);
}

// ---- workers -----------------------------------------------------------------------

namespace {


// Allocates the profiles of one mode for a window of d1 by d2 cells. The normal component exists
// for one field only, Hn for kind 0 and En for kind 1; the other pointer stays null.
void allocateModeArrays(OutputPortRecord& r, int i, int kind, int d1, int d2) {
  const char* routine = "ReadOutput_Port";
  r.profileEu[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
  r.profileEv[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
  r.profileHu[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
  r.profileHv[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
  if (kind == 0) r.profileHn[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
  if (kind == 1) r.profileEn[std::size_t(i)] = Port_AllocateProfile(d1, d2, routine);
}

// Finds the profile array for a component by field and axis. The normal arrays are null for kinds
// that do not have them, so c must come from Port_WireComponents of the same kind.
float** slotOf(OutputPortRecord& r, std::size_t i, const PortComponent& c) {
  if (c.field == 'E') return c.axis == 1 ? r.profileEu[i] : (c.axis == 2 ? r.profileEv[i] : r.profileEn[i]);
  return c.axis == 1 ? r.profileHu[i] : (c.axis == 2 ? r.profileHv[i] : r.profileHn[i]);
}

}  // namespace

void Port_OwnerMedium(int owner, int axis, const PortWindow& win, int plane, float& eps, float& mu) {
  eps = float(Solver_Eps0);
  mu = float(Solver_Mu0);
  // Every worker holds the same owner value, so all of them leave here together with the vacuum
  // constants and none waits in a broadcast.
  if (owner < 0) return;
  if (Mpi_WorkerIndex == owner && win.on) {
    const IndexBox local = Grid_BoxToLocal(Port_WindowBox(axis, plane, win));
    int c[3];
    // The medium is sampled at one cell in the middle of the owner's part of the port: local nodes
    // 4 to 9 give 6. Along the normal the window is a single plane, taken as it is.
    for (int a = 0; a < 3; ++a) c[a] = (local.lo[a] + local.hi[a]) / 2;
    c[axis] = local.lo[axis];
    // No map, or no material record in that cell, counts as a relative value of 1.
    const E_Material_Record* e = Material_CellMap ? Material_CellMap[c[0]][c[1]][c[2]] : nullptr;
    eps = float(double(e ? e->eps_r[axis] : 1.0f) * Solver_Eps0);
    const M_Material_Record* h = Material_CellMapH ? Material_CellMapH[c[0]][c[1]][c[2]] : nullptr;
    mu = Material_CellMapH ? float(double(h ? h->mu_r[axis] : 1.0f) * Solver_Mu0) : Solver_Mu0F;
  }
  // A collective call: every worker must get here for every analytic mode, also those without a
  // window, or the others wait forever.
  Comm_BcastFloat(&eps, 1, owner, Mpi_WorkerComm);
  Comm_BcastFloat(&mu, 1, owner, Mpi_WorkerComm);
}

void Port_ComputeMode(const PortAnalyticMode& a, const PortWindow& win, float eps, float mu,
                      float** Eu, float** Ev, float** Hu, float** Hv) {
  // Called for workers outside the window as well, with on = 0 and null arrays. Kind 0 selects the
  // TE routine and any other kind TM, so callers must filter out kind 2; an unknown shape computes
  // nothing.
  const int on = win.on;
  if (a.shape == 1) {
    (a.kind == 0 ? Port_Mode_Rect_TE : Port_Mode_Rect_TM)(
        eps, mu, a.m, a.n, a.cutoff, Eu, Ev, Hu, Hv, win.firstH, win.lastH, win.firstV, win.lastV,
        a.axis, a.centre[0], a.centre[1], a.centre[2], a.width, a.height, on);
  } else if (a.shape == 2) {
    (a.kind == 0 ? Port_Mode_Circ_TE : Port_Mode_Circ_TM)(
        eps, mu, a.m, a.n, a.cutoff, Eu, Ev, Hu, Hv, win.firstH, win.lastH, win.firstV, win.lastV,
        a.axis, a.centre[0], a.centre[1], a.centre[2], a.radius, a.orientation, on);
  }
}

// Reads the values in the order the analytic branch of Port_Output_SendMode sends them after kind
// and index. With withMode set it expects four more after the direction: amplitude, delay, kind
// and number.
PortAnalyticMode Port_ReceiveAnalytic(bool withMode) {
  PortAnalyticMode a;
  a.shape = recvInt();
  a.axis = recvInt();
  a.positive = recvInt();
  if (withMode) {
    a.amplitude = recvFloat();
    a.delay = recvFloat();
    a.kind = recvInt();
    a.number = recvInt();
  }
  a.cutoff = recvFloat();
  a.normalisation = recvFloat();
  a.m = recvInt();
  a.n = recvInt();
  a.plane = recvInt();
  a.hCount = recvInt();
  a.vCount = recvInt();
  a.hStart = recvInt();
  a.vStart = recvInt();
  const float* origin[3] = {&Grid_OriginX, &Grid_OriginY, &Grid_OriginZ};
  // The centre is a position, so it is scaled and then made relative to the grid's origin: 12 with
  // scale 0.001 and origin 0.002 gives 0.010. Widths and radii below are lengths and are only
  // scaled.
  for (int k = 0; k < 3; ++k) a.centre[k] = recvFloat() * Case_UnitScale - *origin[k];
  a.owner = recvInt();
  if (a.shape == 1) {
    a.width = recvFloat() * Case_UnitScale;
    a.height = recvFloat() * Case_UnitScale;
  } else if (a.shape == 2) {
    a.radius = recvFloat() * Case_UnitScale;
    a.orientation = recvInt();
  }
  return a;
}

namespace {

// Receives one block into a new record that no list holds yet; renew: the
// block's terminator replaces the box of the same name.
OutputPortRecord* receiveOutputPort(ExcitationPortRecord* excitation, int offset, bool renew) {
  int header[12];
  for (int& v : header) v = recvInt();
  const int axis = header[0], positive = header[1], analytic = header[6];
  const int modes = recvCount("port mode count");
  auto* r = new OutputPortRecord;
  r->name = recvName();
  r->offset = offset;
  r->modeCount = modes;
  const std::size_t M = std::size_t(modes);
  // The lists cover all modes from the start, with zeros and null pointers. Modes that do not
  // reach this worker keep them, and deleteOutputPort skips the nulls.
  r->m.assign(M, 0), r->n.assign(M, 0), r->modeKind.assign(M, 0), r->modeNumber.assign(M, 0);
  r->cutoff.assign(M, 0.0f), r->normalisation.assign(M, 0.0f);
  for (auto* t : {&r->profileEu, &r->profileEv, &r->profileEn, &r->profileHu, &r->profileHv, &r->profileHn})
    t->assign(M, nullptr);
  r->normalAxis = axis;
  r->positive = positive ? 1 : 0;

  // Stores the window in local indices as three lower bounds followed by three upper bounds.
  auto storeBox = [&](const PortWindow& win, int plane, int ax) {
    const IndexBox local = Grid_BoxToLocal(Port_WindowBox(ax, plane, win));
    std::copy(local.lo, local.lo + 3, r->box);
    std::copy(local.hi, local.hi + 3, r->box + 3);
  };

  const int w = Mpi_WorkerIndex;
  for (std::size_t i = 0; i < M; ++i) {
    const int kind = recvInt(), number = recvInt();
    if (analytic) {
      PortAnalyticMode a = Port_ReceiveAnalytic(false);
      // The description was read without its mode part, so the kind received just before is filled
      // in here.
      a.kind = kind;
      const PortWindow win =
          Port_WorkerWindow(w, a.axis, a.plane, a.hStart, a.hCount, a.vStart, a.vCount);
      float eps = 0.0f, mu = 0.0f;
      // Stays outside the test of win.on because it may broadcast among all workers.
      Port_OwnerMedium(a.owner, a.axis, win, a.plane, eps, mu);
      if (win.on) {
        r->onThisRank = 1;
        std::copy(header + 2, header + 6, r->boundary);
        r->cutoff[i] = a.cutoff, r->normalisation[i] = a.normalisation;
        r->modeKind[i] = kind, r->modeNumber[i] = number;
        r->m[i] = a.m, r->n[i] = a.n;
        r->normalAxis = a.axis;
        r->positive = a.positive ? 1 : 0;
        storeBox(win, a.plane, a.axis);
        if (kind == 0 || kind == 1)
          allocateModeArrays(*r, int(i), kind, win.lastH - win.firstH, win.lastV - win.firstV);
      }
      if (kind == 0 || kind == 1)
        Port_ComputeMode(a, win, eps, mu, r->profileEu[i], r->profileEv[i], r->profileHu[i],
                         r->profileHv[i]);
      if (!win.on) r->onThisRank = 0;
    } else {
      int on = 0;
      // Waits for process 0's flag for this mode; after a 0 no further message for it is sent to
      // this worker, so continue keeps both sides in step.
      Comm_Recv(&on, 1, MPI_INT, 0, w + 1, Mpi_ActiveComm);
      if (!on) {
        r->onThisRank = 0;
        continue;
      }
      int ints[7];
      float cut = 0.0f, norm = 0.0f;
      MPI_Request r9[9];
      // The tags mirror the sender's: w + 2 to w + 10 here, w + 11 onwards for the samples. The
      // last five integers are the plane, firstH, lastH, firstV and lastV.
      Comm_Irecv(&ints[0], 1, MPI_INT, 0, w + 2, Mpi_ActiveComm, &r9[0]);
      Comm_Irecv(&ints[1], 1, MPI_INT, 0, w + 3, Mpi_ActiveComm, &r9[1]);
      Comm_Irecv(&cut, 1, MPI_FLOAT, 0, w + 4, Mpi_ActiveComm, &r9[2]);
      Comm_Irecv(&norm, 1, MPI_FLOAT, 0, w + 5, Mpi_ActiveComm, &r9[3]);
      for (int k = 0; k < 5; ++k)
        Comm_Irecv(&ints[2 + k], 1, MPI_INT, 0, w + 6 + k, Mpi_ActiveComm, &r9[4 + k]);
      Comm_Waitall(9, r9);
      PortWindow win;
      win.on = 1;
      win.firstH = ints[3], win.lastH = ints[4], win.firstV = ints[5], win.lastV = ints[6];
      // Cells, not nodes. The sender marks a window as on only from one cell upwards, so a smaller
      // one means the two sides disagree.
      const int d1 = win.lastH - win.firstH, d2 = win.lastV - win.firstV;
      if (d1 < 1 || d2 < 1) Solver_Fatal("Worker %d: port \"%s\" arrives with an empty part.", w, r->name.c_str());
      r->onThisRank = 1;
      r->cutoff[i] = cut, r->normalisation[i] = norm;
      r->modeKind[i] = kind, r->modeNumber[i] = number;
      r->normalAxis = ints[0];
      r->positive = ints[1] ? 1 : 0;
      storeBox(win, ints[2], ints[0]);
      const std::vector<PortComponent> comps = Port_WireComponents(kind);
      std::vector<std::vector<float>> bufs(comps.size());
      std::vector<MPI_Request> rs(comps.size());
      for (std::size_t c = 0; c < comps.size(); ++c) {
        // Must match the slice length on process 0. A window of 6 by 4 nodes has d1 = 5 and d2 =
        // 3, so H along u needs (5 + 1 - 0) * (3 + 1 - 1) = 18 values.
        bufs[c].assign(std::size_t(d1 + 1 - comps[c].dh) * std::size_t(d2 + 1 - comps[c].dv), 0.0f);
        Comm_Irecv(bufs[c].data(), int(bufs[c].size()), MPI_FLOAT, 0, w + 11 + int(c), Mpi_ActiveComm,
                   &rs[c]);
      }
      Comm_Waitall(int(rs.size()), rs.data());
      const char* routine = "ReadOutput_Port";
      r->profileEu[i] = Port_AllocateProfile(d1, d2, routine);
      r->profileEv[i] = Port_AllocateProfile(d1, d2, routine);
      r->profileHu[i] = Port_AllocateProfile(d1, d2, routine);
      r->profileHv[i] = Port_AllocateProfile(d1, d2, routine);
      if (kind == 0) r->profileHn[i] = Port_AllocateProfile(d1, d2, routine);
      if (kind == 1) r->profileEn[i] = Port_AllocateProfile(d1, d2, routine);
      for (std::size_t c = 0; c < comps.size(); ++c) {
        float** dst = slotOf(*r, i, comps[c]);
        // Unpacks row by row along h, with the component's own column count as stride.
        const int rows = d1 + 1 - comps[c].dh, cols = d2 + 1 - comps[c].dv;
        for (int a = 0; a < rows; ++a)
          for (int b = 0; b < cols; ++b) dst[a][b] = bufs[c][std::size_t(a) * std::size_t(cols) + std::size_t(b)];
      }
    }
  }

  // Read after all modes, as the tail is sent last. The two readers differ in that a renewal
  // replaces the box of the same name.
  if (recvInt() != 0)
    r->terminator = renew ? ReadOptPMLTerminator(0, false, nullptr, r) : ReadPMLTerminator(nullptr, r);
  const int pathFlag = recvInt();
  Port_Output_PathMode = pathFlag ? 1 : 0;
  if (pathFlag) {
    int p[6];
    for (int& v : p) v = recvInt();
    r->path.x0 = p[0], r->path.y0 = p[1], r->path.z0 = p[2];
    r->path.x1 = p[3], r->path.y1 = p[4], r->path.z1 = p[5];
    // A driven port's box belongs to its excitation record, so that one is looked at when an
    // excitation is given; otherwise the box just received counts.
    const PMLTerminator* box = excitation ? excitation->terminator : r->terminator;
    if (!box)
      Output_Port_BuildPath(r->path);
    else
      Output_Port_BuildBoxedPath(r->path, axis, box->active != 0);
    // A temporary node that only receives the loop; its segments are moved into the record. A
    // worker the loop does not reach stores code 1, plane 0 and no segments.
    OutputCurrent_Node node;
    int kind = 1, plane = 0;
    const int count = OutputCurrent_ReceiveLoop(node, kind, plane);
    r->loop.code = count ? kind : 1;
    r->loop.plane = count ? plane : 0;
    r->loop.count = count;
    r->loop.segments = std::move(node.segments);
  }
  return r;
}

// Frees the profile arrays and the record, but leaves the terminator it points to alone. The
// record must not be reachable through Output_Port_List afterwards.
void deleteOutputPort(OutputPortRecord* r) {
  for (auto* t : {&r->profileEu, &r->profileEv, &r->profileEn, &r->profileHu, &r->profileHv, &r->profileHn})
    for (float** a : *t)
      if (a) Array_Free2D(reinterpret_cast<void**>(a));
  delete r;
}

}  // namespace

// Turns a window into a box in global node indices, one plane thick along the normal. The cyclic
// axis order must match Port_WorkerWindow.
IndexBox Port_WindowBox(int axis, int plane, const PortWindow& win) {
  IndexBox b;
  b.lo[axis] = b.hi[axis] = plane;
  b.lo[(axis + 1) % 3] = win.firstH, b.hi[(axis + 1) % 3] = win.lastH;
  b.lo[(axis + 2) % 3] = win.firstV, b.hi[(axis + 2) % 3] = win.lastV;
  return b;
}

// Appends the record only when it has been received completely, so the list holds no half-built
// port. The list keeps ownership and the caller gets a plain pointer.
OutputPortRecord* ReadOutput_Port(ExcitationPortRecord* excitation, int offset) {
  OutputPortRecord* r = receiveOutputPort(excitation, offset, false);
  append(Output_Port_List, r);
  return r;
}

// Receives the port again and puts it in the place of the one with the same name. The old record
// is deleted, so pointers to it become invalid and the caller must continue with the returned one.
OutputPortRecord* Output_Port_Renew(ExcitationPortRecord* excitation, int offset) {
  OutputPortRecord* r = receiveOutputPort(excitation, offset, true);
  // Process 0 has checked the name against the case's ports.
  if (OutputPortRecord* old = Opt_ReplaceByName(Output_Port_List, r)) {
    deleteOutputPort(old);
    return r;
  }
  // The name is copied because the record that holds it is deleted before the message is written.
  const std::string name = r->name;
  deleteOutputPort(r);
  Solver_Fatal("Worker %d: a configuration renews the output port \"%s\", which the case does not hold.",
               Mpi_WorkerIndex, name.c_str());
}

void ReadOptOutput_Port(int, bool skipRead) {
  if (skipRead) return;
  // The port's centre and size arrive scaled, so the grid must be scaled too before profiles are
  // computed on it; the test prevents scaling it twice.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  Output_Port_Renew(nullptr, 0);
}

// Adds one step of a path, given by its two end nodes, to the segments in this worker. The box
// here is ordered low, high per axis, unlike the record's own box, which has all lows first.
void insertOutVoltagePath(int i0, int j0, int k0, int i1, int j1, int k1, PortVoltagePath& path) {
  const SubdomainRow& w = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int32_t box[6] = {w.x0, w.x1, w.y0, w.y1, w.z0, w.z1};
  const int32_t a[3] = {i0, j0, k0}, b[3] = {i1, j1, k1};
  OutputVoltage_InsertStep(a, b, box, Face_Kind, path.segments);
}

namespace {

// The path's edges in this worker's subdomain; along `boxedAxis` (0 to 2)
// the path is taken whole, with no shared face there.
void buildPath(PortVoltagePath& path, int boxedAxis) {
  const SubdomainRow& w = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  int32_t box[6] = {w.x0, w.x1, w.y0, w.y1, w.z0, w.z1};
  const int32_t start[3] = {path.x0, path.y0, path.z0};
  const int32_t end[3] = {path.x1, path.y1, path.z1};
  int kinds[6];
  std::copy(Face_Kind, Face_Kind + 6, kinds);
  // For z from 40 to 46 and boxedAxis 2, box[4] and box[5] become 40 and 46 whatever the
  // subdomain's limits are, so no part of the path is cut off along the normal.
  if (boxedAxis >= 0) {
    box[2 * boxedAxis] = std::min(start[boxedAxis], end[boxedAxis]);
    box[2 * boxedAxis + 1] = std::max(start[boxedAxis], end[boxedAxis]);
    kinds[2 * boxedAxis] = kinds[2 * boxedAxis + 1] = 0;
  }
  // Cleared first so that building a path a second time does not double its segments.
  path.segments.clear();
  OutputVoltage_PathInBox(start, end, box, kinds, path.segments);
}

}  // namespace

// With -1 no axis is treated as boxed, and the path is cut to the subdomain in all three
// directions.
void Output_Port_BuildPath(PortVoltagePath& path) { buildPath(path, -1); }

void Output_Port_BuildBoxedPath(PortVoltagePath& path, int axis, bool holdsBox) {
  // A worker that does not hold the box ends with an empty path, which prevents the same edges
  // from being counted on two workers.
  path.segments.clear();
  // The box's measuring plane belongs to this worker alone: the path is
  // taken whole along the normal, across the normal as on the main grid.
  if (holdsBox) buildPath(path, axis);
}

void Output_Port_FreeList() {
  OutputPortRecord* r = Output_Port_List;
  while (r) {
    // The link is read before the record is deleted. Setting the head to null at the end lets the
    // list be filled again, and makes a second call do nothing.
    OutputPortRecord* next = r->next;
    deleteOutputPort(r);
    r = next;
  }
  Output_Port_List = nullptr;
}
