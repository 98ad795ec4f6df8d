/*
 * Process 0 parses and checks a waveguide port record, sends it to the workers in stages and keeps
 * its own entries for the port; the workers rebuild the port from those messages. The broadcasts
 * carry no labels, so receivePort and receivePortBoxAndOutput must take them in exactly the order
 * of sendPortHead, sendPortMode, setupPortBox and sendPortBlock, and leave early under the same
 * conditions. A main-case record adds a port, while a configuration's record goes through the same
 * parsing and checks and then renews the port of its name. The set of excitation groups, the
 * path-mode flag and the port lists are shared across records, so the outcome for one port depends
 * on those read before it.
 */
#include "Case_PortExcitation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "Case_PMLTerminator.h"
#include "ExcitationPort.h"
#include "PMLTerminator.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// Tags of the optional sub-records. readPortSubRecords tests for them in one fixed order:
// differential, group, terminator, shift, path.
constexpr uint8_t kDifferential = 126;
constexpr uint8_t kGroup = 127;
constexpr uint8_t kTerminator = 125;
constexpr uint8_t kMask = 124;
constexpr uint8_t kShift = 143;
constexpr uint8_t kPath = 123;

// Callers test the result for null before they index it and fall back to 0.
const float* nodesOf(int a) { return a == 0 ? Grid_NodeX : (a == 1 ? Grid_NodeY : Grid_NodeZ); }
const float* widthsOf(int a) {
  return a == 0 ? Grid_CellWidthX : (a == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}

// The bytes are dropped without a look at their values.
void skipSeparators(Data_Stream& s, int n) {
  for (int i = 0; i < n; ++i) s.readU8();
}

// start is the position of the record's code byte. A text longer than the buffer is cut, not
// overrun.
[[noreturn]] void refuse(int64_t start, const char* name, const char* what) {
  char text[600];
  std::snprintf(text, sizeof text, "port \"%s\": %s", name, what);
  Case_Fail(kExcitationPort, start, text);
}

// The file order of the tabulated components of a mode kind.
std::vector<PortComponent> fileComponents(int kind) {
  // Each entry is field, axis (1 = u, 2 = v, 3 = normal), dh and dv, where dh and dv say how many
  // samples fewer than nodes there are along h and v. With 5 x 4 nodes, {'E', 1, 1, 0} has 4 x 4
  // samples and {'H', 3, 1, 1} has 4 x 3. Kind 0 adds a normal H, kind 1 a normal E, kind 2
  // neither.
  if (kind == 0) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'H', 3, 1, 1}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  if (kind == 1) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'E', 3, 0, 0}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  return {{'E', 1, 1, 0}, {'E', 2, 0, 1}, {'H', 1, 0, 1}, {'H', 2, 1, 0}};
}
// E components take the keys 1 to 3 and H components 4 to 6, so no two collide in the table.
int componentKey(const PortComponent& c) { return (c.field == 'E' ? 0 : 3) + c.axis; }

}  // namespace

// ---- process 0 ---------------------------------------------------------------------
//
// Record 115 in stages: parse the head and check it, send its first part
// (stage A), parse and check the mode block and the sub-records, place the
// port, send the mode (stages B to D), apply (terminator box, the port's
// records, the measurement block: stages E to G).  Each check and each
// collective call runs where it always ran.

namespace {

// Record 115 as the file holds it.
struct PortExcitationFields {
  char name[kNameBytes + 1];
  int hard = 0, axis = 0, positive = 0;
  float amplitude = 0.0f;
  int bc[4] = {0, 0, 0, 0};
  int analytic = 0, shape = 0, orientation = 0;
  // Kept beside the normalised flag so that checkPortHead can still refuse a byte such as 2, which
  // analytic has already turned into 1.
  int analyticByte = 0;  // as the file holds it
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float width = 0.0f, height = 0.0f, radius = 0.0f;
  // Counts are nodes, not cells: a port over 4 cells has a count of 5. h and v are the two axes
  // that follow the normal in cyclic order.
  int p = 0, hCount = 0, vCount = 0, hStart = 0, vStart = 0;
  int kind = 0, modeIndex = 0;
  // the mode block
  int m = 0, n = 0;
  // The cut-off stays 0 for a tabulated port of kind 2, whose record holds no such value.
  float cutoff = 0.0f, normalisation = 0.0f;
  // Keyed rather than listed because the file's component order need not be the order in which the
  // workers expect them.
  std::map<int, std::vector<float>> table;  // by component key
  float delay = 0.0f;
  // the optional sub-records
  int differential = 0, group = 0, terminator = 0, shiftMode = 0;
  float diffAmplitude = 0.0f, diffDelay = 0.0f, shiftLength = 0.0f;
  // Holds when the record has no shift sub-record. placePort may lower it to what the grid has
  // room for.
  unsigned shiftCells = 4;
  // Row-major flags of (hCount - 1) x vCount and hCount x (vCount - 1) edges; filled for tabulated
  // ports with a terminator sub-record only.
  std::vector<int32_t> maskU, maskV;
  int hasPath = 0;
  // Start x, y, z, then end x, y, z, as node indices.
  int path[6] = {0, 0, 0, 0, 0, 0};
  // Flat pairs: the h index, then the v index of each loop point.
  std::vector<int32_t> loop;
  int loopPlane = 0;

  // Cyclic: for a normal along y (1), h is z (2) and v is x (0).
  int ha() const { return (axis + 1) % 3; }
  int va() const { return (axis + 2) % 3; }
  int N() const { return Case_CellCount[axis]; }
  bool teNegative() const { return kind == 0 && !positive; }
  // The excitation plane: behind the source plane for a TE port that
  // looks along -n.
  int excitationPlane() const {
    // One plane from p in the port's direction, held inside the grid. With p = 10 a positive port
    // gives 11, a negative one 9, and a negative port of kind 0 gives 8. At p = N a positive port
    // stays on N, and at p = 0 a negative one stays on 0.
    const int sp = positive ? (p < N() ? p + 1 : p) : (p > 0 ? p - 1 : 0);
    return teNegative() && sp > 0 ? sp - 1 : sp;
  }
};

// Reads the fields strictly in file order and judges none of them; checkPortHead does that
// afterwards. The split lets a configuration move the indices by the region's corner between the
// two.
void parsePortHead(Data_Stream& s, int64_t start, PortExcitationFields& f) {
  const int code = kExcitationPort;
  std::memset(f.name, 0, sizeof f.name);
  if (!s.readName(f.name, sizeof f.name)) Case_Fail(code, start, "the port's name runs past the end of the file");
  f.hard = s.readI8();
  f.axis = s.readI8();
  f.positive = s.readI8();
  s.readU8();
  f.amplitude = s.readF32();
  s.readU8();
  for (int& v : f.bc) v = s.readU8();
  f.analyticByte = s.readI8();
  f.analytic = f.analyticByte ? 1 : 0;
  if (f.analytic) {
    f.shape = s.readI8();
    s.readU8();
    for (float& c : f.centre) c = s.readF32();
    // The shape decides how many bytes follow. An unknown shape reads neither set, and
    // checkPortHead refuses it afterwards.
    if (f.shape == 1) {
      f.width = s.readF32();
      f.height = s.readF32();
    } else if (f.shape == 2) {
      f.radius = s.readF32();
      f.orientation = s.readI8();
    }
    s.readU8();
  }
  f.p = s.readI16();
  f.hCount = s.readI16(), f.vCount = s.readI16();
  f.hStart = s.readI16(), f.vStart = s.readI16();
  s.readU8();
  f.kind = s.readI8();
  f.modeIndex = s.readI16();
  s.readU8();
  Case_CheckRead(s, code, start);
}

// The order matters: the axis is checked before anything is indexed with it, and each node count
// before the first node, whose upper limit is derived from it. In a configuration the indices must
// already be relative to the whole grid.
void checkPortHead(int64_t start, const PortExcitationFields& f) {
  const int code = kExcitationPort;
  const char* name = f.name;
  // Flag bytes: any other byte would give a source neither hard nor soft,
  // or a direction or a kind of port that nobody asked for.
  Case_CheckFlag(code, start, f.hard, 1, "the hard-source flag of port \"%s\"", name);
  Case_CheckFlag(code, start, f.positive, 1, "the direction flag of port \"%s\"", name);
  Case_CheckFlag(code, start, f.analyticByte, 1, "the analytic flag of port \"%s\"", name);
  Case_CheckIndex(code, start, f.axis, 0, 2, "the axis of port \"%s\"", name);
  if (f.analytic) Case_CheckIndex(code, start, f.shape, 1, 2, "the guide shape of port \"%s\"", name);
  Case_CheckIndex(code, start, f.kind, 0, 2, "the mode kind of port \"%s\"", name);
  if (f.analytic && f.kind == 2)
    refuse(start, name, "an analytic TEM mode carries no mode data; the port cannot be built");
  // From here on ha, va and N() index Case_CellCount and the axis letters, which needs the axis to
  // have passed its check as 0 to 2.
  const int ha = f.ha(), va = f.va();
  // An axis of 20 cells has 21 nodes, so the count may be 2 to 21; fewer than 2 nodes would span
  // no cell.
  Case_CheckIndex(code, start, f.hCount, 2, Case_CellCount[ha] + 1, "the node count along %c of port \"%s\"",
                  "xyz"[ha], name);
  Case_CheckIndex(code, start, f.vCount, 2, Case_CellCount[va] + 1, "the node count along %c of port \"%s\"",
                  "xyz"[va], name);
  // The last node must still lie on the grid: with 20 cells and a count of 6 the first node may be
  // 0 to 15, and 15 + 5 is node 20.
  Case_CheckIndex(code, start, f.hStart, 0, Case_CellCount[ha] + 1 - f.hCount,
                  "the first node along %c of port \"%s\"", "xyz"[ha], name);
  Case_CheckIndex(code, start, f.vStart, 0, Case_CellCount[va] + 1 - f.vCount,
                  "the first node along %c of port \"%s\"", "xyz"[va], name);
  Case_CheckIndex(code, start, f.p, 0, f.N(), "the plane along %c of port \"%s\"", "xyz"[f.axis], name);
  Case_CheckAmplitude(code, start, f.amplitude, "the amplitude of port \"%s\"", name);
  // Every port of a case without a plane wave is driven, and its
  // S-parameters are divided by the wave it sends in.
  if (!Case_PlaneWave) Case_CheckDivisor(code, start, f.amplitude, "the amplitude of port \"%s\"", name);
  if (f.analytic) {
    for (float c : f.centre) Case_CheckFinite(code, start, c, "the guide centre of port \"%s\"", name);
    if (f.shape == 1) {
      Case_CheckPositive(code, start, f.width, "the guide width of port \"%s\"", name);
      Case_CheckPositive(code, start, f.height, "the guide height of port \"%s\"", name);
    } else {
      Case_CheckPositive(code, start, f.radius, "the guide radius of port \"%s\"", name);
    }
  }
}

// Stage A.
void sendPortHead(const PortExcitationFields& f) {
  // In the main case this goes out before the mode block is parsed, also when a plane wave drives
  // the case, so the workers must take it in before they decide whether to build a port.
  bcastInt(f.hard);
  bcastInt(f.analytic);
  for (int v : f.bc) bcastInt(v);
  bcastName(f.name);
}

// The mode block and the delay, each part checked as it is read.
void readPortMode(Data_Stream& s, int64_t start, PortExcitationFields& f) {
  const int code = kExcitationPort;
  const char* name = f.name;
  if (f.analytic) {
    f.m = s.readI16();
    f.n = s.readI16();
    f.cutoff = s.readF32();
    f.normalisation = s.readF32();
    s.readU8();
  } else {
    // Kind 2 has no cut-off in the file; reading one here would shift every later field by four
    // bytes.
    if (f.kind != 2) f.cutoff = s.readF32();
    f.normalisation = s.readF32();
    s.readU8();
    for (const PortComponent& c : fileComponents(f.kind)) {
      // Worked out in 64 bits from the node counts: 5 x 4 nodes with dh = 1 and dv = 0 give 16
      // samples. The count is checked before memory is set aside for it.
      const int64_t count = int64_t(f.hCount - c.dh) * int64_t(f.vCount - c.dv);
      Case_CheckCount(s, code, start, count, 4, count, "the mode samples of the port");
      std::vector<float> a(std::size_t(count), 0.0f);
      for (float& v : a) v = s.readF32();
      s.readU8();
      Case_CheckRead(s, code, start);
      Case_CheckFiniteList(code, start, a.data(), count, "the mode samples of port \"%s\"", name);
      f.table[componentKey(c)] = std::move(a);
    }
  }
  f.delay = s.readF32();
  skipSeparators(s, 2);
  Case_CheckRead(s, code, start);
  Case_CheckFinite(code, start, f.cutoff, "the cut-off frequency of port \"%s\"", name);
  // The normalisation must be usable as a divisor, so it is held to a stricter test than the
  // cut-off and the delay, which need only be finite.
  Case_CheckDivisor(code, start, f.normalisation, "the mode normalisation of port \"%s\"", name);
  Case_CheckFinite(code, start, f.delay, "the delay of port \"%s\"", name);
  // Every port of a case without a plane wave is driven.
  if (!Case_PlaneWave) Case_CheckSourceDelay(code, start, f.delay, "the delay of port \"%s\"", name);
  if (f.analytic && f.shape == 2) {
    Case_CheckIndex(code, start, f.m, 0, 11, "the azimuthal order of port \"%s\"", name);
    Case_CheckIndex(code, start, f.n, 1, 5, "the root number of port \"%s\"", name);
  }
}

// The differential, group, terminator, shift and path sub-records, each
// checked as it is read.
void readPortSubRecords(Data_Stream& s, int64_t start, PortExcitationFields& f) {
  const int code = kExcitationPort;
  const char* name = f.name;
  // A sub-record that is absent leaves its fields at their defaults, which are then sent like any
  // others.
  if (s.probe(kDifferential)) {
    f.differential = 1;
    f.diffAmplitude = s.readF32();
    f.diffDelay = s.readF32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
    Case_CheckAmplitude(code, start, f.diffAmplitude, "the second amplitude of port \"%s\"", name);
    Case_CheckFinite(code, start, f.diffDelay, "the second delay of port \"%s\"", name);
  }
  // The group is looked for only in a port scan; otherwise every port stays in group 0.
  if (Case_PortScan && s.probe(kGroup)) {
    f.group = s.readI32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
  }
  if (s.probe(kTerminator)) {
    f.terminator = s.readI8();
    skipSeparators(s, 2);
    // The masks belong to tabulated ports and follow whatever the value of the terminator flag is,
    // so they must be read even when that flag is 0.
    if (!f.analytic) {
      s.readU8();  // the mask tag (124)
      // With 5 x 4 nodes the first mask has 4 x 4 = 16 flags and the second 5 x 3 = 15. The first
      // factor is widened so that the product is formed in 64 bits.
      const int64_t masks[2] = {int64_t(f.hCount - 1) * f.vCount, int64_t(f.hCount) * (f.vCount - 1)};
      for (int which = 0; which < 2; ++which) {
        const int64_t count = masks[which];
        Case_CheckCount(s, code, start, count, 1, count, "the aperture mask of the port");
        std::vector<int32_t>& m = which == 0 ? f.maskU : f.maskV;
        m.resize(std::size_t(count));
        // One byte per flag in the file, widened to the 32-bit form that the terminator setup
        // takes.
        for (int32_t& v : m) v = s.readI8();
        s.readU8();
      }
      skipSeparators(s, 2);
    }
    Case_CheckRead(s, code, start);
  }
  if (s.probe(kShift)) {
    f.shiftMode = s.readI8();
    f.shiftCells = s.readU16();
    f.shiftLength = s.readF32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
    // Tests the value as the file gives it. placePort tests again after clipping, when the same
    // value may have become smaller.
    if (f.shiftCells < unsigned(kOutShiftMinCells)) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "OutShift of %u cell(s): the port measures its waves that many cells from its source, where "
                    "the derivatives take in the source's own fields; give it %d cells or more",
                    f.shiftCells, kOutShiftMinCells);
      refuse(start, name, text);
    }
  }
  if (!f.analytic && s.probe(kPath)) {
    f.hasPath = 1;
    s.readU8();
    for (int& v : f.path) v = s.readI16();
    s.readU8();
    const int K = s.readI16();
    // Six bytes per point: three 16-bit indices.
    Case_CheckCount(s, code, start, K, 6, 1 << 15, "the loop point count of the port");
    for (int k = 0; k < K; ++k) {
      int xyz[3];
      for (int& v : xyz) v = s.readI16();
      // Splits a grid point into its place in the port's plane and its place along the normal. For
      // a port along z the point (7, 3, 12) adds 7 and 3 to the loop and sets the loop's plane to
      // 12. The plane is that of the last point read.
      f.loop.push_back(xyz[f.ha()]);
      f.loop.push_back(xyz[f.va()]);
      f.loopPlane = xyz[f.axis];
    }
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
    // Path ends are nodes, so the index equal to the cell count is still allowed.
    for (int a = 0; a < 3; ++a) {
      Case_CheckIndex(code, start, f.path[a], 0, Case_CellCount[a], "the path start along %c of port \"%s\"",
                      "xyz"[a], name);
      Case_CheckIndex(code, start, f.path[3 + a], 0, Case_CellCount[a],
                      "the path end along %c of port \"%s\"", "xyz"[a], name);
    }
    if (K < 3) refuse(start, name, "the current loop has fewer than 3 points");
  }
}

// The port against the ports read before; the measurement shift clipped to
// the grid, and the path moved by it.  Returns the shift.
int placePort(int64_t start, PortExcitationFields& f) {
  // Besides checking, this changes shared state (the path mode and the group set) and the port
  // itself. It must run once per record, before anything that uses the shift, the path or the loop
  // plane.
  const int code = kExcitationPort;
  const char* name = f.name;
  if (f.terminator && f.hasPath)
    Port_Output_CheckBoxedPath(code, start, name, f.axis, f.hStart, f.hCount, f.vStart, f.vCount, f.path, f.loop);
  // The first port of the case settles the mode, as the list is still empty then; each later one
  // must agree with it. The test has to come before the flag is set below, or a first path port
  // after modal ones would pass.
  if (Port_Output_Connector_List && bool(f.hasPath) != bool(Port_Output_PathMode))
    refuse(start, name, "mixed port measurement modes (path and modal) are not supported");

  if (f.hasPath) Port_Output_PathMode = 1;
  // For a configuration this adds nothing, since checkRenewedPort has already asked for a group
  // the case has. That check must therefore run before this function.
  Group_Map.insert(f.group);

  // The shift is counted from the excitation plane, not from the plane as read.
  const int N = f.N(), e = f.excitationPlane();
  // Clips the shift so that the measuring plane stays on the grid. With N = 20 and e = 18 a
  // positive port's shift of 4 becomes 2; with e = 3 a negative port's becomes 3.
  if (f.positive) {
    if (unsigned(e) + f.shiftCells > unsigned(N)) f.shiftCells = unsigned(N - e);
  } else if (int(e) - int(f.shiftCells) < 0) {
    f.shiftCells = unsigned(e);
  }
  // Inside the terminator box the measuring plane and its derivatives must
  // stay within the box's guide cells.
  if (f.terminator && int(f.shiftCells) > PMLTerminator_MaxDrivenShift()) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "OutShift of %u cells: the port measures inside its terminator box, whose guide cells leave room "
                  "for %d at most",
                  f.shiftCells, PMLTerminator_MaxDrivenShift());
    refuse(start, name, text);
  }
  const int shift = int(f.shiftCells);
  // Measured on the main grid, a port whose source lies next to the grid's
  // end has no room for its measuring plane.
  if (!f.terminator && shift < kOutShiftMinCells) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "its source lies %d cell(s) from the end of the grid along %c, too close for the measuring plane "
                  "(%d cells from the source); move the port inward or end it in a terminator",
                  shift, "xyz"[f.axis], kOutShiftMinCells);
    refuse(start, name, text);
  }
  // The path and the loop move along the normal with the measuring plane. This uses the clipped
  // shift, so the move must come after the clipping above.
  if (!f.analytic && f.hasPath) {
    const int d = f.positive ? shift : -shift;
    f.path[f.axis] += d;
    f.path[3 + f.axis] += d;
    f.loopPlane += d;
  }
  return shift;
}

// Stages B (an analytic mode), C (the sub-records) and D (a tabulated
// mode, cut per worker).  Returns the tabulated components in wire order.
std::vector<std::vector<float>> sendPortMode(PortExcitationFields& f, int shift) {
  // The same plane goes to analytic and tabulated ports and to the window and owner calculations;
  // all of them must agree on it.
  const int e = f.excitationPlane();
  if (f.analytic) {
    // Stage B.
    bcastInt(f.shape);
    bcastInt(f.axis);
    bcastInt(f.positive);
    bcastFloat(f.amplitude);
    bcastFloat(f.delay);
    bcastInt(f.kind);
    bcastInt(f.modeIndex);
    bcastFloat(f.cutoff);
    bcastFloat(f.normalisation);
    bcastInt(f.m);
    bcastInt(f.n);
    bcastInt(e);
    bcastInt(f.hCount);
    bcastInt(f.vCount);
    bcastInt(f.hStart);
    bcastInt(f.vStart);
    for (float c : f.centre) bcastFloat(c);
    // Names one worker to all of them; receivePort hands it to Port_OwnerMedium for the medium the
    // mode is computed with.
    bcastInt(Port_OwnerWorker(f.axis, e, f.hStart, f.hCount, f.vStart, f.vCount));
    if (f.shape == 1) {
      bcastFloat(f.width);
      bcastFloat(f.height);
    } else {
      bcastFloat(f.radius);
      bcastInt(f.orientation);
    }
  }
  // Stage C.
  bcastInt(f.differential);
  bcastFloat(f.diffAmplitude);
  bcastFloat(f.diffDelay);
  bcastInt(f.group);
  bcastInt(f.terminator);
  bcastInt(f.shiftMode);
  // The clipped shift in place of the file's value, so the workers need not clip again.
  bcastInt(shift);
  bcastFloat(f.shiftLength);

  // Stays empty for an analytic port, whose mode the workers compute themselves.
  std::vector<std::vector<float>> wire;
  if (!f.analytic) {
    const int axis = f.axis, positive = f.positive, kind = f.kind;
    const int hStart = f.hStart, hCount = f.hCount, vStart = f.vStart, vCount = f.vCount;
    // Reorders the samples from file order to wire order. The table must hold each component named
    // here: a missing key would yield an empty array without any complaint.
    for (const PortComponent& c : Port_WireComponents(kind)) wire.push_back(f.table[componentKey(c)]);
    // Stage D.
    const std::vector<PortComponent> comps = Port_WireComponents(kind);
    // Unlike the broadcasts, these are separate messages to each worker. Worker index 2 is rank 3
    // and gets its fourteen values under tags 3 to 16 and its samples from tag 17 on.
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      const PortWindow win = Port_WorkerWindow(w, axis, e, hStart, hCount, vStart, vCount);
      const int dest = w + 1;
      // The zeros hold the places of values 4, 5, 8 and 9, which travel as floats from the array
      // below. The positions are fixed by the receiver, which reads them back by index.
      const int ints[14] = {win.on, axis, positive, 0, 0, kind, f.modeIndex, 0, 0, e,
                            win.firstH, win.lastH, win.firstV, win.lastV};
      const float floats[4] = {f.amplitude, f.delay, kind == 2 ? 0.0f : f.cutoff, f.normalisation};
      MPI_Request req[14];
      for (int k = 1; k <= 14; ++k) {
        const bool isFloat = k == 4 || k == 5 || k == 8 || k == 9;
        const float* v = k == 4 ? &floats[0] : k == 5 ? &floats[1] : k == 8 ? &floats[2] : &floats[3];
        if (isFloat)
          Comm_Isend(v, 1, MPI_FLOAT, dest, w + k, Mpi_ActiveComm, &req[k - 1]);
        else
          Comm_Isend(&ints[k - 1], 1, MPI_INT, dest, w + k, Mpi_ActiveComm, &req[k - 1]);
      }
      // The sends read straight from the arrays of this pass of the loop, so they must finish
      // before the pass ends.
      Comm_Waitall(14, req);
      // A worker that the port misses still gets the fourteen values, which tell it so, but no
      // samples; it does not wait for any.
      if (!win.on) continue;
      // The slices must outlive their sends, so all of them are built first and kept until the
      // wait below returns.
      std::vector<std::vector<float>> slices;
      for (std::size_t c = 0; c < comps.size(); ++c)
        slices.push_back(Port_CutSlice(wire[c], hCount, vCount, comps[c].dh, comps[c].dv, win, hStart, vStart));
      std::vector<MPI_Request> rs(slices.size());
      for (std::size_t c = 0; c < slices.size(); ++c)
        Comm_Isend(slices[c].data(), int(slices[c].size()), MPI_FLOAT, dest, w + 15 + int(c),
                   Mpi_ActiveComm, &rs[c]);
      Comm_Waitall(int(rs.size()), rs.data());
    }
  }
  // These are the whole arrays, not the slices: the measurement block takes them over afterwards.
  return wire;
}

// Stage E: the port's terminator box (behind the plane as read); renewed:
// a configuration describes it again.
void setupPortBox(const PortExcitationFields& f, bool renewed) {
  // Passes the plane as read, not the excitation plane. The box goes out between the mode and the
  // measurement block, which is where the workers wait for it.
  if (f.terminator)
    SetupPortPMLTerminator_Connector(f.analytic, f.shape, f.p, f.hStart, f.vStart, f.hCount, f.vCount, f.axis,
                                     f.positive ? 1 : 0, f.name, f.maskU, f.maskV, f.centre[0], f.centre[1],
                                     f.centre[2], f.radius, renewed);
}

// What the port's propagation constant on the grid needs.
PortOutputRecord::GuideMode guideMode(const PortExcitationFields& f) {
  PortOutputRecord::GuideMode g;
  g.kind = f.kind;
  g.rectangular = f.analytic && f.shape == 1;
  g.m = f.m, g.n = f.n;
  // Kind 2 counts as having no cut-off, whatever an earlier stage left in the field.
  g.cutoff = f.kind == 2 ? 0.0f : f.cutoff;
  return g;
}

// The measurement plane of the port.
int measurePlane(const PortExcitationFields& f, int shift) {
  // A negative port of kind 0 is excited one plane further back, and the added 1 undoes that, so
  // its waves are measured on the same plane as those of other kinds. With p = 10 and a shift of
  // 4, kind 0 has e = 8 and base 9, kind 1 has e = 9 and base 9, and both measure on plane 5.
  const int base = f.teNegative() ? f.excitationPlane() + 1 : f.excitationPlane();
  return f.positive ? base + shift : base - shift;
}

// Stage G: the measurement block.
void sendPortBlock(PortExcitationFields& f, std::vector<std::vector<float>> wire, int r, bool renewed);

// Stages F and G of the main case: the port's excitation and output
// records, and its measurement block.
void applyPort(PortExcitationFields& f, int shift, std::vector<std::vector<float>> wire) {
  const int axis = f.axis, positive = f.positive, N = f.N(), e = f.excitationPlane();
  ++Port_Excitation_Count;
  // The list takes over the node; a configuration later finds it by name and changes it in place.
  auto* node = new ExcitationPort_Connector_Node;
  node->groupId = f.group;
  node->modeKind = f.kind;
  node->name = f.name;
  node->position = nodesOf(axis) ? nodesOf(axis)[e] : 0.0f;
  append(ExcitationPort_Connector_List, node);

  const int r = measurePlane(f, shift);

  auto* out = new PortOutputRecord;
  out->name = f.name;
  out->excited = 1;
  out->key = f.group;
  out->axis = axis;
  out->positive = positive;
  out->hStart = f.hStart, out->vStart = f.vStart, out->hCount = f.hCount, out->vCount = f.vCount;
  out->portPlane = f.p;
  out->shiftCells = shift;
  out->refPlane = r;
  // The index is held to 0 to N so that the look-up cannot leave the node array; refPlane itself
  // keeps the value as computed.
  out->refPosition = nodesOf(axis) ? nodesOf(axis)[std::clamp(r, 0, N)] : 0.0f;
  out->modeCount = 1;
  out->guideModes = {guideMode(f)};
  if (Port_Output_PathMode) {
    // The path is stored by axis as start and end, whereas the record holds all three starts
    // before the ends.
    out->pathX[0] = f.path[0], out->pathX[1] = f.path[3];
    out->pathY[0] = f.path[1], out->pathY[1] = f.path[4];
    out->pathZ[0] = f.path[2], out->pathZ[1] = f.path[5];
  }
  // From now on the list is not empty, which is what makes placePort hold the following ports to
  // this port's measurement mode.
  append(Port_Output_Connector_List, out);
  sendPortBlock(f, std::move(wire), r, false);
}

// Takes over the sample arrays and moves the loop points out of f, so it must be the last step
// that uses them.
void sendPortBlock(PortExcitationFields& f, std::vector<std::vector<float>> wire, int r, bool renewed) {
  const int axis = f.axis, positive = f.positive;
  PortOutputBlock b;
  b.renewed = renewed;
  b.axis = axis;
  b.positive = positive;
  std::copy(f.bc, f.bc + 4, b.boundary);
  b.analytic = f.analytic;
  // The block carries two planes: this one already includes the shift, while the box plane below
  // is the one the file gave.
  b.plane = r;
  b.hCount = f.hCount, b.vCount = f.vCount, b.hStart = f.hStart, b.vStart = f.vStart;
  b.name = f.name;
  b.modeKind = f.kind;
  b.modeIndex = f.modeIndex;
  b.shape = f.shape;
  b.cutoff = f.cutoff;
  b.normalisation = f.normalisation;
  b.m = f.m, b.n = f.n;
  std::copy(f.centre, f.centre + 3, b.centre);
  b.width = f.width, b.height = f.height, b.radius = f.radius;
  b.orientation = f.orientation;
  b.components = std::move(wire);
  b.boxed = f.terminator ? 1 : 0;
  b.boxPlane = f.p;
  b.boxDirection = positive ? 1 : 0;
  // Taken from the mode shared by the whole case and not from this port's own flag; placePort has
  // made sure that the two agree.
  b.pathFlag = Port_Output_PathMode ? 1 : 0;
  std::copy(f.path, f.path + 6, b.path);
  // Numbers the six directions: +x 1, -x 2, +y 3, -y 4, +z 5, -z 6.
  b.loopKind = positive ? 2 * axis + 1 : 2 * axis + 2;
  b.loopPlane = f.loopPlane;
  b.loopPoints = std::move(f.loop);
  Port_Output_SendBlock(b);
}

}  // namespace

// The code byte has been read already, hence the step back by one for the position used in
// messages. The whole record is read before the first early return, so the stream stands at the
// next record even when the port is dropped.
void ReadExcitationPort_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  PortExcitationFields f;
  parsePortHead(s, start, f);
  checkPortHead(start, f);
  sendPortHead(f);
  readPortMode(s, start, f);
  readPortSubRecords(s, start, f);
  // A plane-wave case drives no port: nothing more is sent or kept.
  if (Case_PlaneWave) return;
  // Only driven ports get here, so the delays of a plane-wave case are not kept.
  Case_KeepSourceDelay(kExcitationPort, start, f.delay, "the delay of port \"%s\"", f.name);
  const int shift = placePort(start, f);
  // A tabulated port of a sweep case is dropped here on both sides.
  if (!f.analytic && Case_SweepFlag) return;
  // From here on the broadcasts match what receivePort reads after its own early returns for
  // plane-wave and sweep cases.
  std::vector<std::vector<float>> wire = sendPortMode(f, shift);
  setupPortBox(f, false);
  applyPort(f, shift, std::move(wire));
}

namespace {

// The indices of a configuration's record are relative to the region's
// lower corner.
void portFromCorner(PortExcitationFields& f) {
  // Runs before the head is checked, so the axis may still be anything; a bad one is left for
  // checkPortHead to refuse. The path and the loop are not moved, since only tabulated ports have
  // them and a configuration may not renew those.
  if (f.axis < 0 || f.axis > 2) return;
  f.p = Opt_AddCorner(f.axis, f.p);
  f.hStart = Opt_AddCorner(f.ha(), f.hStart);
  f.vStart = Opt_AddCorner(f.va(), f.vStart);
}

ExcitationPort_Connector_Node* findPort(const char* name) {
  for (ExcitationPort_Connector_Node* n = ExcitationPort_Connector_List; n; n = n->next)
    if (n->name == name) return n;
  return nullptr;
}

// What a configuration may not change of a driven port.
ExcitationPort_Connector_Node* checkRenewedPort(int64_t start, const PortExcitationFields& f) {
  // The tests go from the particular to the general, so that a passive port of this name gets its
  // own message and not the one for an unknown name. The entry returned is the one the caller then
  // updates.
  const int code = kExcitationPort;
  const char* name = f.name;
  if (!f.analytic)
    Port_RefuseRenewal(code, start, name,
                       "the configuration renews the tabulated port \"%s\"; only a port whose mode the solver "
                       "computes (a rectangular or circular guide) may change between configurations");
  ExcitationPort_Connector_Node* node = findPort(name);
  if (!node && Port_Output_Find(name))
    Port_RefuseRenewal(code, start, name,
                       "the configuration drives the passive output port \"%s\"; every port stays driven or "
                       "passive as the case has it");
  if (!node)
    Port_RefuseRenewal(code, start, name, "the configuration renews the waveguide port \"%s\", which the case does not have");
  if (!Group_Map.count(f.group)) {
    char format[200];
    // The doubled percent sign survives this first formatting as a plain %s, which is filled with
    // the port's name later. Group 3 gives the text 'port "%s" the excitation group 3'.
    std::snprintf(format, sizeof format,
                  "the configuration gives the waveguide port \"%%s\" the excitation group %d, which the case "
                  "does not have",
                  f.group);
    Port_RefuseRenewal(code, start, name, format);
  }
  // Both sides are compared as yes or no: a configuration may move or resize a port's box, but
  // neither add nor remove it.
  if (bool(f.terminator) != Terminator_PortIsBoxed(name))
    Port_RefuseRenewal(code, start, name,
                       f.terminator ? "the configuration ends the waveguide port \"%s\" in a PML terminator box, "
                                      "which the case does not"
                                    : "the configuration takes the PML terminator box of the waveguide port "
                                      "\"%s\" away");
  return node;
}

}  // namespace

// Unlike the main case, nothing is sent until the whole record has been read and checked. A
// skipped configuration is thus still fully checked, and the workers, which return at once when
// skipping, are left with no message to wait for.
void ReadOptExcitationPort_Connector(Data_Stream& s, int, bool skipRead) {
  const int64_t start = s.pos() - 1;
  PortExcitationFields f;
  parsePortHead(s, start, f);
  portFromCorner(f);
  checkPortHead(start, f);
  readPortMode(s, start, f);
  readPortSubRecords(s, start, f);
  if (Case_PlaneWave) return;
  ExcitationPort_Connector_Node* node = checkRenewedPort(start, f);
  // Must follow checkRenewedPort, because it adds the record's group to the set that the check
  // compares against.
  const int shift = placePort(start, f);
  if (skipRead) return;
  // Process 0 keeps its records in their lists; the group and the place
  // follow the configuration.
  node->groupId = f.group;
  node->modeKind = f.kind;
  const int r = measurePlane(f, shift);
  // The output record is updated in place and not appended again, so the list keeps one entry per
  // port.
  if (PortOutputRecord* out = Port_Output_Find(f.name)) {
    out->key = f.group;
    out->hStart = f.hStart, out->vStart = f.vStart, out->hCount = f.hCount, out->vCount = f.vCount;
    out->portPlane = f.p;
    out->shiftCells = shift;
    out->refPlane = r;
    out->guideModes = {guideMode(f)};
  }
  // The same order of messages as in the main case; the workers use one receiving routine for
  // both.
  sendPortHead(f);
  std::vector<std::vector<float>> wire = sendPortMode(f, shift);
  setupPortBox(f, true);
  sendPortBlock(f, std::move(wire), r, true);
}

// ---- workers -----------------------------------------------------------------------

namespace {

// What the worker keeps of a record besides its new entry.
struct ReceivedPort {
  // Null means that the record built no port, and the callers then stop without waiting for a box
  // or a measurement block.
  ExcitationPortRecord* record = nullptr;
  int terminator = 0;
  int shift = 0;
};

// Receives one port into a new record that no list holds yet (none for a
// record that builds no port).
ReceivedPort receivePort() {
  // Mirrors the sending side message by message. A value that is not needed must still be
  // received, or every later one would be taken for its neighbour.
  ReceivedPort got;
  const int hard = recvInt();
  const int analytic = recvInt();
  int bc[4];
  for (int& v : bc) v = recvInt();
  const std::string name = recvName();
  // The name is the last thing sent for a plane-wave case, so the return has to stand exactly
  // here. The next line does the same for a tabulated port of a sweep case.
  if (Case_PlaneWave) return got;
  if (!analytic && Case_SweepFlag) return got;

  PortAnalyticMode a;
  if (analytic) a = Port_ReceiveAnalytic(true);
  recvInt();  // differential flag
  const float amplitude2 = recvFloat();
  const float delay2 = recvFloat();
  const int group = recvInt();
  const int terminator = recvInt();
  recvInt();  // shift mode
  const int shift = recvInt();
  recvFloat();  // shift length
  // Each worker keeps its own set of groups, built from the broadcasts.
  Group_Map.insert(group);

  auto* r = new ExcitationPortRecord;
  r->name = name;
  r->hardSource = hard;
  std::copy(bc, bc + 4, r->boundary);
  r->groupId = group;
  r->amplitude2 = amplitude2;
  r->delay2 = delay2;
  const int w = Mpi_WorkerIndex;
  // An analytic port's window is worked out here from the broadcast geometry; a tabulated port's
  // arrives ready-made from process 0.
  PortWindow win;
  int axis = 0, plane = 0;
  if (analytic) {
    axis = a.axis;
    plane = a.plane;
    win = Port_WorkerWindow(w, axis, plane, a.hStart, a.hCount, a.vStart, a.vCount);
    r->amplitude1 = a.amplitude;
    r->delay1 = a.delay;
    r->modeKind = a.kind;
    r->modeNumber = a.number;
    r->cutoff = a.cutoff;
    r->normalisation = a.normalisation;
    r->normalAxis = axis;
    r->positive = a.positive ? 1 : 0;
  } else {
    // The slots of values 4, 5, 8 and 9 stay zero here, since those values arrive in the float
    // array. Value k lands in slot k - 1.
    int ints[14] = {};
    float floats[4] = {};
    MPI_Request req[14];
    for (int k = 1; k <= 14; ++k) {
      const bool isFloat = k == 4 || k == 5 || k == 8 || k == 9;
      float* f = k == 4 ? &floats[0] : k == 5 ? &floats[1] : k == 8 ? &floats[2] : &floats[3];
      if (isFloat)
        Comm_Irecv(f, 1, MPI_FLOAT, 0, w + k, Mpi_ActiveComm, &req[k - 1]);
      else
        Comm_Irecv(&ints[k - 1], 1, MPI_INT, 0, w + k, Mpi_ActiveComm, &req[k - 1]);
    }
    Comm_Waitall(14, req);
    win.on = ints[0];
    win.firstH = ints[10], win.lastH = ints[11], win.firstV = ints[12], win.lastV = ints[13];
    axis = ints[1];
    plane = ints[9];
    r->normalAxis = axis;
    r->positive = ints[2] ? 1 : 0;
    r->amplitude1 = floats[0];
    r->delay1 = floats[1];
    r->modeKind = ints[5];
    r->modeNumber = ints[6];
    r->cutoff = floats[2];
    r->normalisation = floats[3];
    // A part must span at least one cell in each direction. The test precedes every array size
    // derived from the window.
    if (win.on && (win.lastH - win.firstH < 1 || win.lastV - win.firstV < 1))
      Solver_Fatal("Worker %d: port \"%s\" arrives with an empty part.", w, name.c_str());
  }
  // Stops before the axis is used to index the local box and the grid's widths.
  if (axis < 0 || axis > 2) Solver_Fatal("Worker %d: port \"%s\" has axis %d.", w, name.c_str(), axis);
  r->globalPlane = plane;

  // Cell counts, one less than the nodes of the window. They are used only where the port touches
  // this worker.
  const int d1 = win.lastH - win.firstH, d2 = win.lastV - win.firstV;
  if (win.on) {
    // The window is in indices of the whole grid; the record's ranges are local to this worker,
    // while globalPlane keeps the global index.
    const IndexBox local = Grid_BoxToLocal(Port_WindowBox(axis, plane, win));
    r->planeIndex = local.lo[axis];
    r->uFirst = local.lo[(axis + 1) % 3], r->uLast = local.hi[(axis + 1) % 3];
    r->vFirst = local.lo[(axis + 2) % 3], r->vLast = local.hi[(axis + 2) % 3];
  }

  const char* routine = "ReadExcitationPort";
  if (analytic) {
    // Obtaining the medium and computing the mode both stand outside the tests of win.on, so every
    // worker makes these calls, also one that the port misses.
    float eps = 0.0f, mu = 0.0f;
    Port_OwnerMedium(a.owner, axis, win, plane, eps, mu);
    if (win.on) {
      r->profileEu = Port_AllocateProfile(d1, d2, routine);
      r->profileEv = Port_AllocateProfile(d1, d2, routine);
      r->profileHu = Port_AllocateProfile(d1, d2, routine);
      r->profileHv = Port_AllocateProfile(d1, d2, routine);
      if (a.kind == 0) r->profileHn = Port_AllocateProfile(d1, d2, routine);
    }
    Port_ComputeMode(a, win, eps, mu, r->profileEu, r->profileEv, r->profileHu, r->profileHv);
  } else if (win.on) {
    const std::vector<PortComponent> comps = Port_WireComponents(r->modeKind);
    std::vector<std::vector<float>> bufs(comps.size());
    std::vector<MPI_Request> rs(comps.size());
    for (std::size_t c = 0; c < comps.size(); ++c) {
      // Must equal the size of the slice that process 0 cut. A window of nodes 10 to 14 gives d1 =
      // 4, thus 5 rows for dh = 0 and 4 rows for dh = 1.
      bufs[c].assign(std::size_t(d1 + 1 - comps[c].dh) * std::size_t(d2 + 1 - comps[c].dv), 0.0f);
      Comm_Irecv(bufs[c].data(), int(bufs[c].size()), MPI_FLOAT, 0, w + 15 + int(c), Mpi_ActiveComm, &rs[c]);
    }
    // The samples are copied only after this wait, and the buffers may not be resized before it,
    // because the receives write straight into them.
    Comm_Waitall(int(rs.size()), rs.data());
    r->profileEu = Port_AllocateProfile(d1, d2, routine);
    r->profileEv = Port_AllocateProfile(d1, d2, routine);
    r->profileHu = Port_AllocateProfile(d1, d2, routine);
    r->profileHv = Port_AllocateProfile(d1, d2, routine);
    if (r->modeKind == 0) r->profileHn = Port_AllocateProfile(d1, d2, routine);
    if (r->modeKind == 1) r->profileEn = Port_AllocateProfile(d1, d2, routine);
    for (std::size_t c = 0; c < comps.size(); ++c) {
      const PortComponent& pc = comps[c];
      // Axis 1 goes to the u profile, 2 to the v profile and 3 to the normal one. The normal
      // profiles exist only for the kind that has such a component: H for kind 0, E for kind 1.
      float** dst = pc.field == 'E' ? (pc.axis == 1 ? r->profileEu : pc.axis == 2 ? r->profileEv : r->profileEn)
                                    : (pc.axis == 1 ? r->profileHu : pc.axis == 2 ? r->profileHv : r->profileHn);
      // The buffer is packed row by row with the component's own column count, so cols, and not
      // the node count, is the stride.
      const int rows = d1 + 1 - pc.dh, cols = d2 + 1 - pc.dv;
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) dst[i][j] = bufs[c][std::size_t(i) * std::size_t(cols) + std::size_t(j)];
    }
  }

  // One cell along the normal at the plane, on the source's side.
  const float* widths = widthsOf(axis);
  // With 100 cells, plane 40 gives cell 39 for a positive port and cell 40 for a negative one. At
  // the ends the index is held to 0 and 99.
  const int cell = r->positive ? std::max(plane - 1, 0) : std::min(plane, Case_CellCount[axis] - 1);
  const float width = widths ? widths[std::max(cell, 0)] : 0.0f;
  r->onThisRank = win.on != 0;
  // The first delay is kept only by workers that hold a part of the port.
  if (!r->onThisRank) r->delay1 = 0.0f;
  float mu_r = 1.0f, eps_r = 1.0f;
  Port_Excitation_LocateMedium(*r, mu_r, eps_r);
  // The time a wave needs to cross that cell in the port's medium. With eps_r = 4 and mu_r = 1 it
  // travels at half the speed of light, which doubles the delay. The division runs in double and
  // is rounded once at the end.
  r->planeDelay = float(double(width) / (Solver_LightSpeed / std::sqrt(double(eps_r) * double(mu_r))));
  got.record = r;
  got.terminator = terminator;
  got.shift = shift;
  return got;
}

// Stage E and the measurement block: the box that drives and measures the
// port (renew: they replace the entries of the same name).
void receivePortBoxAndOutput(const ReceivedPort& got, bool renew) {
  ExcitationPortRecord* r = got.record;
  // The box has to be received before the output port, as process 0 sends it first. Without a box
  // no message was sent, so none may be waited for.
  if (got.terminator)
    r->terminator = renew ? ReadOptPMLTerminator(0, false, r, nullptr) : ReadPMLTerminator(r, nullptr);
  OutputPortRecord* out = renew ? Output_Port_Renew(r, got.shift) : ReadOutput_Port(r, got.shift);
  // Box and output port point at each other, and this can be done only once both exist.
  if (r->terminator && out) {
    r->terminator->setOutputPort(out);
    out->terminator = r->terminator;
  }
}

}  // namespace

// The record enters the list and is counted before its box and output port are received.
void ReadExcitationPort() {
  ReceivedPort got = receivePort();
  if (!got.record) return;
  append(Port_Excitation_List, got.record);
  ++Port_Excitation_Count;
  receivePortBoxAndOutput(got, false);
}

void ReadOptExcitationPort(int, bool skipRead) {
  // Process 0 sends nothing for a skipped configuration, so waiting for a message here would hang.
  if (skipRead) return;
  // The port is placed and its medium taken on the grid in metres.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  ReceivedPort got = receivePort();
  if (!got.record) return;
  // Process 0 has checked the name against the case's ports.
  ExcitationPortRecord* old = Opt_ReplaceByName(Port_Excitation_List, got.record);
  // No entry of that name was replaced, so the new record is still held here alone and is deleted
  // before the stop. Its name is copied first because the message needs it after the deletion.
  if (!old) {
    const std::string name = got.record->name;
    Port_Excitation_Delete(got.record);
    Solver_Fatal("Worker %d: a configuration renews the waveguide port \"%s\", which the case does not hold.",
                 Mpi_WorkerIndex, name.c_str());
  }
  // The new record has taken the old one's place in the list, so the old one is no longer
  // reachable from there and is freed here.
  Port_Excitation_Delete(old);
  receivePortBoxAndOutput(got, true);
}
