/*
 * Reads the two plane-wave records of a case, 52 and 53, on process 0 and rebuilds their settings
 * on each worker. The process-0 readers parse and check the stream, keep a connector record and
 * broadcast the values; the workers' twins receive them in exactly that order, so a change to one
 * side needs the same change on the other. From the received values each worker derives its
 * clipped box, the trigonometric terms and the incident E and H vectors. Results are left in
 * globals, which therefore hold defaults until the matching reader has run.
 */
#include "Case_PlaneWave.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "Planewave_Source.h"
#include "base/Solver_Fatal.h"
#include "base/Solver_Constants.h"
#include "case/Case_Values.h"

using namespace CaseRecord;

PlaneWave_ConnectorRecord* PlaneWave_Excitation_Connector = nullptr;
// Broadcast even when no beam was read; workers store the flag, point and radius in
// Case_PlaneWaveWindow, PlaneWave_WindowCentre and PlaneWave_WindowWidth.
int PlaneWave_BeamEnabled = 0;
float PlaneWave_BeamPoint[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_BeamRadius = 0.0f;
int Case_PbcReady = 0;
PBC_PlaneWave_ConnectorRecord* PBC_PlaneWave_Connector = nullptr;
float PBC_IncidentEx = 0.0f, PBC_IncidentEy = 0.0f;
int PBC_IncidentExUsed = 1, PBC_IncidentEyUsed = 1;

// Bounds are stored as lower/upper pairs per axis (x0, x1, y0, y1, z0, z1), unlike the file, which
// gives all lower bounds first. PlaneWave_FaceActive uses the same index: 2a is the lower face of
// axis a, 2a + 1 the upper one.
int PlaneWave_Box[6] = {0, 0, 0, 0, 0, 0};
int PlaneWave_LocalBox[6] = {0, 0, 0, 0, 0, 0};
unsigned char PlaneWave_FaceActive[6] = {0, 0, 0, 0, 0, 0};
// Holds phi and theta in degrees, then cos theta, sin theta, cos phi and sin phi.
float PlaneWave_Angles[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
float PlaneWave_Polarisation[2] = {0.0f, 0.0f};
float PlaneWave_Delay = 0.0f;
float PlaneWave_SourceParams[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_E0[3] = {0.0f, 0.0f, 0.0f}, PlaneWave_H0[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_WindowCentre[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_WindowWidth = 0.0f;
unsigned char PlaneWave_AddIncident = 1;
// On the workers these lists stay in degrees, because process 0 converts its own copies only after
// broadcasting them.
std::vector<float> PlaneWave_ThetaList, PlaneWave_PhiList;

int PBC_PlaneWaveBox[6] = {0, 0, 0, 0, 0, 0};
int PBC_PlaneWaveLocalBox[6] = {0, 0, 0, 0, 0, 0};
float PBC_PlaneWaveParams[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
float Case_PbcPhi = 0.0f, Case_PbcAngle = 0.0f;
float PBC_PlaneWavePolarisation[2] = {0.0f, 0.0f};
float PBC_PlaneWaveDelay = 0.0f;
float PBC_AngleTrig[4] = {0.0f, 0.0f, 0.0f, 0.0f};
float PBC_E0[3] = {0.0f, 0.0f, 0.0f}, PBC_H0[3] = {0.0f, 0.0f, 0.0f};
unsigned char PBC_SourcePlaneE = 0, PBC_SourcePlaneH = 0;

namespace {

using namespace CaseValue;

// Largest direction list of record 52.
constexpr int kMaxDirections = 1 << 20;

// Carries the part that records 52 and 53 have in common, so one reader, one check and one
// broadcast pair serve both. Angles are in degrees.
struct PlaneWaveFields {
  int enabled = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1 as in the file
  float phi = 0.0f, theta = 0.0f, ePhi = 0.0f, eTheta = 0.0f, delay = 0.0f;
};

// Fields 1 to 8 of records 52 and 53 (up to the trailer).
PlaneWaveFields readFields(Data_Stream& s) {
  // Reads in strict file order; the single bytes dropped between the groups keep the later floats
  // aligned. Nothing is validated here, so checkFields has to run before the values are used.
  PlaneWaveFields p;
  p.enabled = s.readI8();
  for (int& b : p.box) b = s.readI16();
  s.readU8();
  p.phi = s.readF32();
  p.theta = s.readF32();
  s.readU8();
  p.ePhi = s.readF32();
  p.eTheta = s.readF32();
  s.readU8();
  p.delay = s.readF32();
  return p;
}

// Tests the read itself first, since the values mean nothing after a short read. Both callers run
// this before broadcastFields, so the fields are checked before the workers get them.
void checkFields(Data_Stream& s, const PlaneWaveFields& p, int code, int64_t start) {
  Case_CheckRead(s, code, start);
  // Any other byte would switch the wave on unasked.
  Case_CheckFlag(code, start, p.enabled, 1, "the plane-wave enabled flag");
  // A disabled wave may carry arbitrary angles and bounds; they are still broadcast, but not
  // checked.
  if (!p.enabled) return;
  Case_CheckFinite(code, start, p.phi, "the plane-wave angle phi");
  Case_CheckFinite(code, start, p.theta, "the plane-wave angle theta");
  Case_CheckAmplitude(code, start, p.ePhi, "the plane-wave amplitude along phi");
  Case_CheckAmplitude(code, start, p.eTheta, "the plane-wave amplitude along theta");
  Case_CheckFinite(code, start, p.delay, "the plane-wave delay");
  for (int a = 0; a < 3; ++a) {
    const int lo = p.box[a], hi = p.box[a + 3];
    // Bounds are node indices, so the upper one may equal the cell count: with 100 cells, 0 .. 100
    // passes and 0 .. 101 fails. Equal bounds pass too; PlaneWave_ScatteredFieldBox deals with
    // such a flat box.
    if (lo < 0 || hi < lo || hi > Case_CellCount[a]) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "the plane-wave box bounds %d .. %d along %c lie outside the grid of %d cells",
                    lo, hi, "xyz"[a], Case_CellCount[a]);
      Case_Fail(code, start, text);
    }
  }
}

// Sends twelve separate values: the flag, six bounds in file order and five floats. receiveFields
// must take them one by one in the same order and with the same types.
void broadcastFields(const PlaneWaveFields& p) {
  bcastInt(p.enabled);
  for (int b : p.box) bcastInt(b);
  bcastFloat(p.phi);
  bcastFloat(p.theta);
  bcastFloat(p.ePhi);
  bcastFloat(p.eTheta);
  bcastFloat(p.delay);
}

PlaneWaveFields receiveFields() {
  PlaneWaveFields p;
  p.enabled = recvInt();
  for (int& b : p.box) b = recvInt();
  p.phi = recvFloat();
  p.theta = recvFloat();
  p.ePhi = recvFloat();
  p.eTheta = recvFloat();
  p.delay = recvFloat();
  return p;
}

// The direction list of a sub-record: i32 count and count (phi, theta).
void readDirections(Data_Stream& s, int64_t start, PlaneWave_ConnectorRecord& r) {
  const int32_t n = s.readI32();
  // Each entry takes 8 bytes, two 4-byte floats. The count is checked before the lists are sized
  // from it.
  Case_CheckCount(s, kPlaneWave, start, n, 8, kMaxDirections, "the direction count");
  if (n < 1) Case_Fail(kPlaneWave, start, "the direction list is empty");
  r.phiList.assign(std::size_t(n), 0.0f);
  r.thetaList.assign(std::size_t(n), 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    r.phiList[std::size_t(i)] = s.readF32();
    r.thetaList[std::size_t(i)] = s.readF32();
  }
  Case_CheckRead(s, kPlaneWave, start);
  for (int32_t i = 0; i < n; ++i) {
    Case_CheckFinite(kPlaneWave, start, r.phiList[std::size_t(i)], "the phi of incidence %d", i);
    Case_CheckFinite(kPlaneWave, start, r.thetaList[std::size_t(i)], "the theta of incidence %d", i);
  }
  // The count must match the length of both lists, because the broadcasts use it as their length.
  // The list replaces the single direction taken from the main fields.
  PlaneWave_AngleCount = n;
}

// One sub-record 0x7E of record 52, when the next byte opens one.
bool readSubRecord(Data_Stream& s, int64_t start, PlaneWave_ConnectorRecord& r, int& totalField) {
  // Without the opening byte nothing more is read, and the false result tells the caller to stop
  // looking.
  if (!s.probe(kPlaneWaveSubRecord)) return false;
  const uint8_t tag = s.readU8();
  if (tag == kPlaneWaveTagBeam) {
    PlaneWave_BeamEnabled = 1;
    const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
    // Moves the point to coordinates relative to the grid origin. With an origin of 2, a unit
    // scale of 0.001 and a file value of 0.005 the result is 0.003.
    for (int a = 0; a < 3; ++a) PlaneWave_BeamPoint[a] = s.readF32() - origin[a] * Case_UnitScale;
    s.readU8();
    PlaneWave_BeamRadius = s.readF32();
    Case_CheckRead(s, kPlaneWave, start);
    for (int a = 0; a < 3; ++a)
      Case_CheckFinite(kPlaneWave, start, PlaneWave_BeamPoint[a], "the beam point along %c", "xyz"[a]);
    Case_CheckPositive(kPlaneWave, start, PlaneWave_BeamRadius, "the beam radius");
    s.skip(2);
    // The case builder closes the beam with one more separator; the next
    // record or sub-record never starts with 0xFF.
    s.probe(kFill);
  } else if (tag == kPlaneWaveTagScattered) {
    s.readI8();
    s.skip(2);
    // Ends up as PlaneWave_AddIncident = 0 on process 0 and on the workers.
    totalField = 0;
  } else if (tag == kPlaneWaveTagDirections) {
    readDirections(s, start, r);
    s.skip(2);
  }
  Case_CheckRead(s, kPlaneWave, start);
  return true;
}

}  // namespace

// ---- arithmetic ----

void PlaneWave_IncidentFields(float phi, float theta, float ePhi, float eTheta, float trig[4],
                              float e0[3], float h0[3]) {
  // E is eTheta along the theta unit vector plus ePhi along the phi unit vector. H is k x E times
  // Solver_InvEta0, where k points opposite to the direction (theta, phi), so the angles name
  // where the wave comes from. For theta = 0, phi = 0, eTheta = 1, ePhi = 0, E is (1, 0, 0) and H
  // points along -y, which gives a wave travelling towards -z.
  const float ct = std::cos(theta * Solver_DegToRadF), st = std::sin(theta * Solver_DegToRadF);
  const float cp = std::cos(phi * Solver_DegToRadF), sp = std::sin(phi * Solver_DegToRadF);
  trig[0] = ct;
  trig[1] = st;
  trig[2] = cp;
  trig[3] = sp;
  e0[0] = eTheta * ct * cp - ePhi * sp;
  e0[1] = eTheta * ct * sp + ePhi * cp;
  e0[2] = -eTheta * st;
  const float hx = ct * e0[1] - st * sp * e0[2];
  const float hy = st * cp * e0[2] - ct * e0[0];
  const float hz = -st * (cp * e0[1] - sp * e0[0]);
  h0[0] = float(double(hx) * Solver_InvEta0);
  h0[1] = float(double(hy) * Solver_InvEta0);
  h0[2] = float(double(hz) * Solver_InvEta0);
}

// Clips the wave box to a worker's range and flags the box faces that lie in it. All three index
// arrays use lower/upper pairs per axis. If the clipped part is empty along one axis, all six
// flags are 0.
void PlaneWave_ClipFaces(const int box[6], const int row[6], const int cells[3], int lo[3],
                         int hi[3], unsigned char faces[6]) {
  const IndexBox part = IndexBox_Clip({{box[0], box[2], box[4]}, {box[1], box[3], box[5]}},
                                      {{row[0], row[2], row[4]}, {row[1], row[3], row[5]}});
  bool empty = false;
  for (int a = 0; a < 3; ++a) {
    lo[a] = part.lo[a];
    hi[a] = part.hi[a];
    if (lo[a] > hi[a]) empty = true;
  }
  for (int f = 0; f < 6; ++f) faces[f] = empty ? 0 : 1;
  if (empty) return;
  for (int a = 0; a < 3; ++a) {
    // A face counts only where the clipped bound is still the box's own and is not on the grid
    // boundary. For a box of 10 .. 50 along x in a grid of 100 cells, a worker with 0 .. 30 gets
    // 10 .. 30: its lower face is active, its upper one is not, since 30 is only the worker's
    // limit. A worker wholly inside the box has a part but no active face.
    if (lo[a] != box[2 * a] || lo[a] == 0) faces[2 * a] = 0;
    if (hi[a] != box[2 * a + 1] || hi[a] == cells[a]) faces[2 * a + 1] = 0;
  }
}

// Gives the same x and y components as e0 in PlaneWave_IncidentFields, without the z component and
// H.
void PBC_IncidentField(float phi, float theta, float ePhi, float eTheta, float& ex, float& ey) {
  const float p = phi * Solver_DegToRadF, t = theta * Solver_DegToRadF;
  ex = eTheta * std::cos(t) * std::cos(p) - ePhi * std::sin(p);
  ey = ePhi * std::cos(p) + eTheta * std::cos(t) * std::sin(p);
}

// ---- record 52 ----

void ReadPlanewave_Connector(Data_Stream& s) {
  // The code byte has already been consumed, so the record starts one byte back; error reports use
  // this position.
  const int64_t start = s.pos() - 1;
  // A repeated record reuses the same object and overwrites its values.
  if (!PlaneWave_Excitation_Connector) {
    PlaneWave_Excitation_Connector = new PlaneWave_ConnectorRecord;
    PlaneWave_Excitation_Connector->name = "planewave";
  }
  PlaneWave_ConnectorRecord& r = *PlaneWave_Excitation_Connector;
  const PlaneWaveFields p = readFields(s);
  checkFields(s, p, kPlaneWave, start);
  Case_PlaneWave = p.enabled;
  r.enabled = p.enabled != 0 ? 1 : 0;
  r.ePhi = p.ePhi;
  r.eTheta = p.eTheta;
  // Starts with the single direction of the main fields, so the lists have one entry even when no
  // direction list follows.
  PlaneWave_AngleCount = 1;
  r.thetaList.assign(1, p.theta);
  r.phiList.assign(1, p.phi);
  broadcastFields(p);
  s.skip(2);
  Case_CheckRead(s, kPlaneWave, start);

  PlaneWave_BeamEnabled = 0;
  int totalField = 1;
  // The second sub-record is tried only if the first was there. Their kinds may come in either
  // order, as the tag decides.
  if (readSubRecord(s, start, r, totalField)) readSubRecord(s, start, r, totalField);
  // These broadcasts run whether or not a sub-record was found, so the workers can receive a fixed
  // sequence.
  bcastInt(PlaneWave_BeamEnabled);
  bcastFloats(PlaneWave_BeamPoint, 3);
  bcastFloat(PlaneWave_BeamRadius);
  bcastInt(totalField);
  PlaneWave_AddIncident = totalField == 1 ? 1 : 0;

  if (s.probe(kPlaneWaveSubRecord)) {
    s.readU8();
    readDirections(s, start, r);
    s.skip(2);
    Case_CheckRead(s, kPlaneWave, start);
  }
  bcastInt(PlaneWave_AngleCount);
  bcastFloats(r.thetaList.data(), PlaneWave_AngleCount);
  bcastFloats(r.phiList.data(), PlaneWave_AngleCount);
  // Must stay after the broadcasts: the workers expect degrees, while process 0 keeps radians from
  // here on.
  for (float& t : r.thetaList) t *= Solver_DegToRadF;
  for (float& f : r.phiList) f *= Solver_DegToRadF;
}

// Returns 1 only for an enabled wave whose box has extent along all three axes; 5 .. 15, 6 .. 6, 7
// .. 17 gives 0. It reads PlaneWave_Box, so ReadPlanewave has to come first.
int PlaneWave_ScatteredFieldBox() {
  if (!Case_PlaneWave) return 0;
  for (int a = 0; a < 3; ++a)
    if (PlaneWave_Box[2 * a] == PlaneWave_Box[2 * a + 1]) return 0;
  return 1;
}

void ReadPlanewave() {
  const PlaneWaveFields p = receiveFields();
  Case_PlaneWave = p.enabled;
  // Reorders file order into pairs: 5, 6, 7, 15, 16, 17 becomes 5, 15, 6, 16, 7, 17.
  PlaneWave_Box[0] = p.box[0];
  PlaneWave_Box[1] = p.box[3];
  PlaneWave_Box[2] = p.box[1];
  PlaneWave_Box[3] = p.box[4];
  PlaneWave_Box[4] = p.box[2];
  PlaneWave_Box[5] = p.box[5];
  Case_PlaneWaveWindow = recvInt();
  recvFloats(PlaneWave_WindowCentre, 3);
  PlaneWave_WindowWidth = recvFloat();
  PlaneWave_AddIncident = recvInt() == 1 ? 1 : 0;
  const int n = recvInt();
  // Checked before the count is used as the length of the two receives below.
  if (n < 0 || n > kMaxDirections)
    Solver_Fatal("Worker %d: plane-wave direction count %d received.", Mpi_WorkerIndex, n);
  PlaneWave_AngleCount = n;
  // Theta comes before phi here, as in the broadcasts, although the file stores phi first in each
  // pair.
  PlaneWave_ThetaList = recvFloats(n);
  PlaneWave_PhiList = recvFloats(n);

  PlaneWave_SourceParams[0] = p.ePhi;
  PlaneWave_SourceParams[1] = p.eTheta;
  PlaneWave_SourceParams[2] = p.delay;
  const IndexBox own = Grid_OwnSubdomainBox();
  const int r[6] = {own.lo[0], own.hi[0], own.lo[1], own.hi[1], own.lo[2], own.hi[2]};
  IndexBox part;
  PlaneWave_ClipFaces(PlaneWave_Box, r, Case_CellCount, part.lo, part.hi, PlaneWave_FaceActive);
  const IndexBox local = Grid_BoxToLocal(part);
  for (int a = 0; a < 3; ++a) {
    PlaneWave_LocalBox[2 * a] = local.lo[a];
    PlaneWave_LocalBox[2 * a + 1] = local.hi[a];
  }
  PlaneWave_Angles[0] = p.phi;
  PlaneWave_Angles[1] = p.theta;
  // The offset of 2 puts the four trigonometric terms behind phi and theta in PlaneWave_Angles.
  PlaneWave_IncidentFields(p.phi, p.theta, p.ePhi, p.eTheta, PlaneWave_Angles + 2, PlaneWave_E0,
                           PlaneWave_H0);
  PlaneWave_Polarisation[0] = p.ePhi;
  PlaneWave_Polarisation[1] = p.eTheta;
  PlaneWave_Delay = p.delay;
}

// ---- record 53 ----

void ReadPBCPlanewave_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  if (!PBC_PlaneWave_Connector) {
    PBC_PlaneWave_Connector = new PBC_PlaneWave_ConnectorRecord;
    PBC_PlaneWave_Connector->name = "PBC_planewace";
  }
  PBC_PlaneWave_ConnectorRecord& r = *PBC_PlaneWave_Connector;
  const PlaneWaveFields p = readFields(s);
  checkFields(s, p, kPbcPlaneWave, start);
  r.enabled = p.enabled != 0 ? 1 : 0;
  Case_PbcReady = r.enabled;
  r.box[0] = p.box[0];
  r.box[1] = p.box[3];
  r.box[2] = p.box[1];
  r.box[3] = p.box[4];
  r.box[4] = p.box[2];
  r.box[5] = p.box[5];
  r.phi = p.phi;
  r.theta = p.theta;
  r.ePhi = p.ePhi;
  r.eTheta = p.eTheta;
  r.delay = p.delay;
  PBC_IncidentField(p.phi, p.theta, p.ePhi, p.eTheta, PBC_IncidentEx, PBC_IncidentEy);
  // A component this small is treated as absent, and its flag is cleared.
  if (std::fabs(PBC_IncidentEx) < 1e-10f) PBC_IncidentExUsed = 0;
  if (std::fabs(PBC_IncidentEy) < 1e-10f) PBC_IncidentEyUsed = 0;
  broadcastFields(p);
}

void ReadPBCPlanewave() {
  const PlaneWaveFields p = receiveFields();
  Case_PbcReady = p.enabled != 0 ? 1 : 0;
  PBC_PlaneWaveBox[0] = p.box[0];
  PBC_PlaneWaveBox[1] = p.box[3];
  PBC_PlaneWaveBox[2] = p.box[1];
  PBC_PlaneWaveBox[3] = p.box[4];
  PBC_PlaneWaveBox[4] = p.box[2];
  PBC_PlaneWaveBox[5] = p.box[5];
  const float params[5] = {p.phi, p.theta, p.ePhi, p.eTheta, p.delay};
  std::copy(params, params + 5, PBC_PlaneWaveParams);
  // The subdomain table must already be filled when this record arrives.
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const IndexBox local = Grid_LocalPart({{PBC_PlaneWaveBox[0], PBC_PlaneWaveBox[2], PBC_PlaneWaveBox[4]},
                                         {PBC_PlaneWaveBox[1], PBC_PlaneWaveBox[3], PBC_PlaneWaveBox[5]}});
  for (int a = 0; a < 3; ++a) {
    PBC_PlaneWaveLocalBox[2 * a] = local.lo[a];
    PBC_PlaneWaveLocalBox[2 * a + 1] = local.hi[a];
  }
  Case_PbcPhi = p.phi;
  Case_PbcAngle = p.theta;
  PBC_PlaneWavePolarisation[0] = p.ePhi;
  PBC_PlaneWavePolarisation[1] = p.eTheta;
  PBC_PlaneWaveDelay = p.delay;
  PlaneWave_IncidentFields(p.phi, p.theta, p.ePhi, p.eTheta, PBC_AngleTrig, PBC_E0, PBC_H0);
  const int z0 = PBC_PlaneWaveBox[4];
  // Both ends count for the E plane, so two workers that share node plane z0 both hold it.
  PBC_SourcePlaneE = (row.z0 <= z0 && z0 <= row.z1) ? 1 : 0;
  // With theta up to 90 the wave travels towards -z and the H plane has index z0; beyond that it
  // travels towards +z and the index is z0 - 1. The upper end is excluded for H, so one worker
  // takes it. For z0 = 20 and ranges 0 .. 20 and 20 .. 40, theta = 30 picks plane 20 in the second
  // range, theta = 120 plane 19 in the first.
  const int hPlane = p.theta <= 90.0f ? z0 : z0 - 1;
  PBC_SourcePlaneH = (row.z0 <= hPlane && hPlane < row.z1) ? 1 : 0;
}
