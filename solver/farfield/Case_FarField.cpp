/*
 * Reads the far-field request (record 50) and the reflection/transmission box (record 51) on
 * process 0, checks them and passes them to the workers. Process 0 parses into its settings, fails
 * the case on an impossible value, settles the flags and counts that depend on each other, and
 * only then broadcasts value by value. The workers receive in the same sequence and convert the
 * values to the form they keep. Nothing in the message names a field, so a change to the order,
 * number or condition of the sends needs the same change in the matching receiver.
 */
#include "Case_FarField.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>

#include "FarField_Directions.h"
#include "FarField_Results.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Values.h"

using namespace CaseRecord;

// The settings records are what process 0 keeps; ReadHuygenBox fills Far_Time_Request and
// Mono_RCS_Request on the workers instead.
Far_Time_RequestRecord Far_Time_Settings;
Far_Time_RequestRecord Mono_RCS_Settings;
PBC_RT_SettingsRecord PBC_RT_Settings;
int Case_HuygensBoxRead = 0;
int PbcRT_Enabled = 0;

int FarField_FaceActive[6] = {0, 0, 0, 0, 0, 0};
// The low and high z bounds of the record 51 box; the workers do not keep its x and y bounds.
int PbcRT_PlaneLow = 0, PbcRT_PlaneHigh = 0;
int PbcRT_OrderM = 0, PbcRT_OrderN = 0;
int PbcRT_PlaneChoice = 0;
unsigned char PbcRT_Transmission = 0, PbcRT_Reflection = 0;
int PbcRT_ModeCount = 0;

namespace {

using namespace CaseValue;

// Largest angle or frequency list a far-field request may hold.
constexpr int kMaxListEntries = 1 << 20;

// Face bit of each face in face order x-, x+, y-, y+, z-, z+.
constexpr int kFaceBit[6] = {0, 3, 1, 4, 2, 5};

// The count of a list, which must fit the far-field request.
int recvListCount(const char* what) {
  // The count sizes the list received right after it, so it is checked before anything is
  // allocated.
  const int n = recvInt();
  if (n < 0 || n > kMaxListEntries)
    Solver_Fatal("Worker %d: far-field %s %d received.", Mpi_WorkerIndex, what, n);
  return n;
}

void readRange(Data_Stream& s, float range[3]) {
  for (int i = 0; i < 3; ++i) range[i] = s.readF32();
}

// An i16 count followed by that many floats.
void readCountedList(Data_Stream& s, int64_t start, const char* what, int& count,
                     std::vector<float>& list) {
  // The count is signed and may read as negative. It is checked before it sizes the list, because
  // a negative value cast to size_t would be enormous.
  count = s.readI16();
  Case_CheckCount(s, kHuygensBox, start, count, 4, INT16_MAX, what);
  list.assign(std::size_t(count), 0.0f);
  for (float& v : list) v = s.readF32();
}

// The lists of a pattern axis; a step of 0 would give no count.
void buildPatternAxis(float range[3], const char* axis, int64_t start, int& count,
                      std::vector<float>& list) {
  if (range[2] == 0.0f || !std::isfinite(range[2])) {
    char text[96];
    std::snprintf(text, sizeof text, "the %s step of the far-field pattern is 0", axis);
    Case_Fail(kHuygensBox, start, text);
  }
  // A falling axis is allowed: 180 to 0 by -10 gives 19 angles. A step that points away from the
  // end gives 0 or a negative count, and only the negative one is refused here.
  const int n = FarField_AngleCount(range[0], range[1], range[2]);
  if (n < 0 || n > kMaxListEntries) {
    char text[128];
    std::snprintf(text, sizeof text, "the %s count %d of the far-field pattern is out of range (0 to %d)",
                  axis, n, kMaxListEntries);
    Case_Fail(kHuygensBox, start, text);
  }
  count = n;
  list.assign(std::size_t(n), 0.0f);
  // Each angle is computed from its index and not by adding the step again and again, so rounding
  // does not build up along the list.
  for (int i = 0; i < n; ++i) list[std::size_t(i)] = float(i) * range[2] + range[0];
}

// The box holds three low bounds followed by the three high ones. A flat box (hi equal to lo)
// passes, and hi may equal the cell count: 100 cells accept 0 .. 100.
void checkBox(const int box[6], int code, int64_t start, const char* what) {
  for (int a = 0; a < 3; ++a) {
    const int lo = box[a], hi = box[a + 3];
    if (lo < 0 || hi < lo || hi > Case_CellCount[a]) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "the %s bounds %d .. %d along %c lie outside the grid of %d cells", what, lo,
                    hi, "xyz"[a], Case_CellCount[a]);
      Case_Fail(code, start, text);
    }
  }
}

// The angles, rates and frequencies of an enabled far-field request.
void checkRequestValues(const FarField_RequestRecord& f, int64_t start) {
  const int code = kHuygensBox;
  for (int a = 0; a < 3; ++a)
    Case_CheckFinite(code, start, f.refPoint[a], "the far-field reference point along %c", "xyz"[a]);
  const struct {
    const float* range;
    const char* what;
  } ranges[4] = {{f.phiRange, "the far-field phi range"},
                 {f.thetaRange, "the far-field theta range"},
                 {f.phiCutThetaRange, "the theta range of the phi cuts"},
                 {f.thetaCutPhiRange, "the phi range of the theta cuts"}};
  static const char* const parts[3] = {"start", "end", "step"};
  for (const auto& r : ranges)
    for (int i = 0; i < 3; ++i) Case_CheckFinite(code, start, r.range[i], "%s %s", r.what, parts[i]);
  Case_CheckFiniteList(code, start, f.phiCutList.data(), int64_t(f.phiCutList.size()), "phi cut");
  Case_CheckFiniteList(code, start, f.thetaCutList.data(), int64_t(f.thetaCutList.size()), "theta cut");
  Case_CheckFiniteList(code, start, f.timePhiList.data(), int64_t(f.timePhiList.size()),
                       "the phi of time-domain direction");
  Case_CheckFiniteList(code, start, f.timeThetaList.data(), int64_t(f.timeThetaList.size()),
                       "the theta of time-domain direction");
  // The rates are judged only when down-sampling is on; otherwise they may hold anything.
  if (f.downSampling)
    for (int a = 0; a < 3; ++a)
      Case_CheckPositive(code, start, f.downSamplingRates[a], "the down-sampling rate along %c", "xyz"[a]);
  for (std::size_t i = 0; i < f.freqList.size(); ++i)
    Case_CheckNonNegative(code, start, f.freqList[i], "far-field frequency %d", int(i));
  // A cut is swept until its end: the step must move towards it.
  if (f.phiCut && f.phiCutCount > 0)
    Case_CheckPositive(code, start, f.phiCutThetaRange[2], "the theta step of the phi cuts");
  if (f.thetaCut && f.thetaCutCount > 0)
    Case_CheckPositive(code, start, f.thetaCutPhiRange[2], "the phi step of the theta cuts");
  // Every cut is evaluated at every swept angle: a step small beside the
  // range (or too small to move the angle at all) would sweep on and on.
  const struct {
    bool on;
    const float* range;
    const char* what;
  } cuts[2] = {{f.phiCut && f.phiCutCount > 0, f.phiCutThetaRange, "theta count of the phi cuts"},
               {f.thetaCut && f.thetaCutCount > 0, f.thetaCutPhiRange, "phi count of the theta cuts"}};
  for (const auto& cut : cuts) {
    // An unused cut is skipped, since its range has not been checked for a positive step.
    if (!cut.on || FarField_SweepCount(cut.range[0], cut.range[1], cut.range[2]) <= FarField_MaxSweepValues)
      continue;
    char text[200];
    std::snprintf(text, sizeof text, "the %s, from %g to %g by %g, is out of range (1 to %d)", cut.what,
                  double(cut.range[0]), double(cut.range[1]), double(cut.range[2]), FarField_MaxSweepValues);
    Case_Fail(code, start, text);
  }
}

// Every direction of a frequency is evaluated in turn: the cuts and the
// 3-D grid together must stay within what a frequency may hold (each of
// their counts is already bounded).
void checkDirectionCount(const FarField_RequestRecord& f, int64_t start) {
  // Needs FarField_ApplyConsistency to have run, so that outputs switched off there count as 0,
  // and checkRequestValues before it, so that the steps of the cuts in use are positive. The
  // angles of a cut that is off are not counted at all.
  const int64_t phiCuts = f.phiCut == 1 ? f.phiCutCount : 0;
  const int64_t thetaCuts = f.thetaCut == 1 ? f.thetaCutCount : 0;
  const int64_t thetaAngles = phiCuts ? FarField_CutAngleCount(f.phiCutThetaRange) : 0;
  const int64_t phiAngles = thetaCuts ? FarField_CutAngleCount(f.thetaCutPhiRange) : 0;
  const int64_t gridPhi = f.threeD == 1 ? f.phiCount : 0, gridTheta = f.threeD == 1 ? f.thetaCount : 0;
  const int64_t n = FarField_DirectionCount(phiCuts, thetaAngles, thetaCuts, phiAngles, gridPhi, gridTheta);
  if (n <= kFarFieldMaxDirections) return;
  char text[400];
  std::snprintf(text, sizeof text,
                "the far field holds %" PRId64 " directions per frequency (%" PRId64 " phi cut%s of %" PRId64
                " theta angles, %" PRId64 " theta cut%s of %" PRId64 " phi angles, a 3-D pattern of %" PRId64
                " x %" PRId64 "), more than the %" PRId64 " a frequency may hold",
                n, phiCuts, phiCuts == 1 ? "" : "s", thetaAngles, thetaCuts, thetaCuts == 1 ? "" : "s", phiAngles,
                gridPhi, gridTheta, kFarFieldMaxDirections);
  Case_Fail(kHuygensBox, start, text);
}

// The request's flag bytes are each 0 or 1 (the face mask is a bit set);
// a damaged one would switch an output on unasked.  The magnetic-currents
// mode is left out: the workers read a mode other than 0 or 1 as 0.
void checkFlags(const FarField_RequestRecord& f, int64_t start) {
  const struct {
    int value;
    const char* what;
  } flags[] = {{f.enabled, "enabled"},
               {f.pattern, "far-field pattern"},
               {f.monostaticRcs, "monostatic RCS"},
               {f.bistaticRcs, "bistatic RCS"},
               {f.polarization, "polarization"},
               {f.axialRatio, "axial ratio"},
               {f.directivity, "directivity"},
               {f.tiltAngle, "tilt angle"},
               {f.timeDomain, "time-domain"},
               {f.aperture, "aperture"},
               {f.threeD, "3D pattern"},
               {f.phiCut, "phi-cut"},
               {f.thetaCut, "theta-cut"},
               {f.downSampling, "down-sampling"}};
  for (const auto& flag : flags)
    Case_CheckFlag(kHuygensBox, start, flag.value, 1, "the %s flag", flag.what);
}

// Optional sub-records of record 50: 0x8D, 50, c, FF FF FF (cross
// polarisation, c != 32) and 0x8D, 50, 32, e, FF FF FF (output per
// excitation).  Returns false when the next byte does not open one.
bool readExtension(Data_Stream& s, FarField_RequestRecord& f, bool& wasCrossPolarization) {
  if (!s.probe(kFarFieldExtensionTag)) return false;
  s.readU8();
  // The byte after the record code decides the form. The value 32 marks the longer one, whose flag
  // is in the next byte; any other value is itself the cross-polarisation setting. Thus 0x8D, 50,
  // 1 sets crossPolarization to 1, and 0x8D, 50, 32, 1 sets eachExcitation to 1.
  const int8_t c = s.readI8();
  if (uint8_t(c) != kFarFieldEachExcitation) {
    f.crossPolarization = c;
    wasCrossPolarization = true;
  } else {
    f.eachExcitation = s.readI8();
    wasCrossPolarization = false;
  }
  s.skip(3);
  return true;
}

void setDirectionRequest(Far_Time_RequestRecord& r, const FarField_RequestRecord& f, int enabled,
                         int count, const std::vector<float>& phi, const std::vector<float>& theta) {
  // Starts from a fresh record, so nothing of an earlier request survives.
  r = Far_Time_RequestRecord{};
  r.enabled = enabled ? 1 : 0;
  for (int i = 0; i < 6; ++i) r.box[i] = f.box[i];
  // The mask keeps the low faces in bits 0 to 2 and the high faces in bits 3 to 5, while faceFlags
  // alternates low and high per axis. A mask of 9 (bits 0 and 3) therefore sets entries 0 and 1,
  // the two x faces.
  for (int k = 0; k < 6; ++k) r.faceFlags[k] = (f.faceBits >> kFaceBit[k]) & 1;
  r.count = count;
  // Both lists must hold at least count entries; what lies beyond them is left out.
  r.phiList.assign(phi.begin(), phi.begin() + count);
  r.thetaList.assign(theta.begin(), theta.begin() + count);
}

}  // namespace

// ---- arithmetic ----

int FarField_AngleCount(float from, float to, float step) {
  const float q = (to - from) / step;
  // The 1 counts the start angle and the 0.001 makes up for a quotient rounded just below a whole
  // number. 0 to 360 by 5 gives 72 + 1.001, cut to 73; a quotient of 71.9995 still gives 73. A NaN
  // quotient ends up as INT_MAX, which buildPatternAxis refuses.
  const double n = double(q) + 1.001;
  // A count beyond an int (or none at all) is out of every request's range.
  if (!(n > double(INT_MIN) && n < double(INT_MAX))) return n < 0.0 ? INT_MIN : INT_MAX;
  return int(n);
}

// Entry f is 1 for a PEC mirror face, -1 for a PMC mirror face and 0 for any other kind. Process 0
// and the workers each derive it from Face_KindGlobal, so it is not broadcast.
void FarField_SymmetryOf(const int kinds[6], int symmetry[6]) {
  for (int f = 0; f < 6; ++f)
    symmetry[f] = kinds[f] == kFacePecMirror ? 1 : kinds[f] == kFacePmcMirror ? -1 : 0;
}

void FarField_ApplyConsistency(FarField_RequestRecord& s, Far_Time_RequestRecord& time,
                               Far_Time_RequestRecord& mono) {
  // This also clears the one-entry lists that ReadHuygenBox_Connector sets up when the 3-D pattern
  // is off, so both counts are then sent as 0.
  if (!s.threeD || (s.phiCount == 0 && s.thetaCount == 0)) {
    s.threeD = 0;
    s.phiCount = s.thetaCount = 0;
    s.phiList.clear();
    s.thetaList.clear();
  }
  if (!s.phiCut || s.phiCutCount == 0) {
    s.phiCut = s.phiCutCount = 0;
    s.phiCutList.clear();
  }
  if (!s.thetaCut || s.thetaCutCount == 0) {
    s.thetaCut = s.thetaCutCount = 0;
    s.thetaCutList.clear();
  }
  // Relies on the three blocks above having cleared the flags of outputs without entries. The
  // monostatic request is looked at before the block below can clear it, so a direction list alone
  // is enough to keep the frequencies here.
  const bool anyResult = s.thetaCut || s.phiCut || s.threeD || s.aperture || mono.enabled ||
                         mono.count > 0;
  // Frequencies and frequency-domain outputs need each other: when either side is missing, both
  // are dropped.
  if (s.freqCount == 0 || !anyResult) {
    s.freqCount = 0;
    s.freqList.clear();
    s.thetaCut = s.phiCut = s.threeD = s.aperture = 0;
  }
  if (time.count == 0 || !time.enabled) {
    time.count = 0;
    time.enabled = 0;
    mono.count = 0;
    mono.enabled = 0;
  }
  // The time request ends up disabled in every case, though its count survives when the directions
  // were asked for. From here on mono.enabled tells whether they were.
  time.enabled = 0;
}

// ---- record 50, process 0 ----

void ReadHuygenBox_Connector(Data_Stream& s) {
  // One byte before the record's body; the failure messages of the whole record refer to this
  // position.
  const int64_t start = s.pos() - 1;
  FarField_RequestRecord& f = FarField_Settings;
  f = FarField_RequestRecord{};
  f.enabled = s.readU8();
  f.mcOnly = s.readI8();
  f.pattern = s.readI8();
  f.monostaticRcs = s.readI8();
  f.bistaticRcs = s.readI8();
  f.polarization = s.readI8();
  f.axialRatio = s.readI8();
  f.directivity = s.readI8();
  f.tiltAngle = s.readI8();
  f.timeDomain = s.readI8();
  f.faceBits = s.readU8();
  f.aperture = s.readI8();
  // This byte and the other single bytes read without being stored lie between the groups of
  // fields. Leaving one out would shift every field after it.
  s.readU8();
  for (int& b : f.box) b = s.readI16();
  s.readU8();
  for (float& p : f.refPoint) p = s.readF32();
  // The case builder closes the reference point with a separator; a flag
  // byte is never 0xFF, so a file without it reads the same.
  s.probe(kFill);
  f.threeD = s.readI8();
  readRange(s, f.phiRange);
  readRange(s, f.thetaRange);
  s.readU8();
  f.phiCut = s.readI8();
  readCountedList(s, start, "the phi-cut count", f.phiCutCount, f.phiCutList);
  readRange(s, f.phiCutThetaRange);
  s.readU8();
  f.thetaCut = s.readI8();
  readCountedList(s, start, "the theta-cut count", f.thetaCutCount, f.thetaCutList);
  readRange(s, f.thetaCutPhiRange);
  s.readU8();
  f.timeCount = s.readI16();
  // Each direction takes 8 bytes, a phi followed by its theta; they alternate in the file but are
  // kept in two lists.
  Case_CheckCount(s, kHuygensBox, start, f.timeCount, 8, INT16_MAX, "the time-domain direction count");
  f.timePhiList.assign(std::size_t(f.timeCount), 0.0f);
  f.timeThetaList.assign(std::size_t(f.timeCount), 0.0f);
  for (int i = 0; i < f.timeCount; ++i) {
    f.timePhiList[std::size_t(i)] = s.readF32();
    f.timeThetaList[std::size_t(i)] = s.readF32();
  }
  s.readU8();
  f.downSampling = s.readI8();
  readRange(s, f.downSamplingRates);
  s.readU8();
  readCountedList(s, start, "the frequency count", f.freqCount, f.freqList);
  s.readU8();
  s.readU8();
  // A record that ends early is caught here, before the next byte is taken for the start of an
  // extension; the second call covers the extensions themselves.
  Case_CheckRead(s, kHuygensBox, start);
  bool crossForm = false;
  // At most two extensions are read, and the second is looked for only after a cross-polarisation
  // one. An each-excitation extension in first place ends the search.
  if (readExtension(s, f, crossForm) && crossForm) readExtension(s, f, crossForm);
  Case_CheckRead(s, kHuygensBox, start);
  checkFlags(f, start);
  // A request that is not enabled may carry an unusable box or range without failing the case.
  if (f.enabled) checkBox(f.box, kHuygensBox, start, "Huygens box");
  if (f.enabled) checkRequestValues(f, start);

  FarField_SymmetryOf(Face_KindGlobal, f.symmetry);
  // A 2-D case has no use for the two faces across its flat axis. With axis 2, bits 2 and 5 are
  // cleared and a full mask of 63 becomes 27.
  if (Case_Is2D) f.faceBits &= ~((1 << Case_FlatAxis) | (1 << (Case_FlatAxis + 3)));
  if (Case_PortScan || Case_SweepFlag) f.aperture = 0;
  if (f.threeD) {
    buildPatternAxis(f.phiRange, "phi", start, f.phiCount, f.phiList);
    buildPatternAxis(f.thetaRange, "theta", start, f.thetaCount, f.thetaList);
  } else {
    // Without a 3-D pattern both axes are reduced to their start angle, so none of the step checks
    // apply to them.
    f.phiCount = f.thetaCount = 1;
    f.phiList.assign(1, f.phiRange[0]);
    f.thetaList.assign(1, f.thetaRange[0]);
  }
  // A periodic source has a single frequency, the reciprocal of its first wave parameter, and the
  // list in the record is replaced by it. This has to come before FarField_ApplyConsistency; done
  // later, it would bring back a frequency that had been dropped for want of an output.
  if (Source_Periodic) {
    f.freqCount = 1;
    f.freqList.assign(1, 1.0f / Source_WaveParams[0]);
  }
  // Both requests start out equal, from the same box, faces and directions;
  // FarField_ApplyConsistency is what makes them differ.
  setDirectionRequest(Far_Time_Settings, f, f.timeDomain, f.timeCount, f.timePhiList, f.timeThetaList);
  setDirectionRequest(Mono_RCS_Settings, f, f.timeDomain, f.timeCount, f.timePhiList, f.timeThetaList);
  FarField_ApplyConsistency(f, Far_Time_Settings, Mono_RCS_Settings);
  // Comes after the consistency step because that may switch outputs off or empty their lists.
  if (f.enabled) checkDirectionCount(f, start);
  // The workers build their direction requests from what follows: send
  // what process 0 keeps, so that both sides agree on them.
  f.timeDomain = Mono_RCS_Settings.enabled;
  f.timeCount = Mono_RCS_Settings.count;
  Case_HuygensBoxRead = 1;

  // The whole message is sent even when the request is not enabled, since the workers read every
  // field before they look at the flag.
  bcastInt(f.enabled);
  bcastInt(f.pattern);
  bcastInt(f.bistaticRcs);
  bcastInt(f.polarization);
  bcastInt(f.axialRatio);
  bcastInt(f.directivity);
  bcastInt(f.faceBits);
  bcastInt(f.timeDomain);
  bcastInt(f.aperture);
  bcastInt(f.tiltAngle);
  bcastInt(f.crossPolarization);
  bcastInt(f.eachExcitation);
  for (int b : f.box) bcastInt(b);
  for (float p : f.refPoint) bcastFloat(p);
  bcastInt(f.threeD);
  bcastInt(f.phiCount);
  // Sent without a test of the count, as the theta list is, while the other lists are skipped when
  // empty. ReadHuygenBox makes the same distinction, and a guard added on one side alone would put
  // the two out of step.
  bcastFloats(f.phiList.data(), f.phiCount);
  for (float r : f.phiRange) bcastFloat(r);
  bcastInt(f.thetaCount);
  bcastFloats(f.thetaList.data(), f.thetaCount);
  for (float r : f.thetaRange) bcastFloat(r);
  bcastInt(f.phiCut);
  bcastInt(f.phiCutCount);
  if (f.phiCutCount > 0) bcastFloats(f.phiCutList.data(), f.phiCutCount);
  for (float r : f.phiCutThetaRange) bcastFloat(r);
  bcastInt(f.thetaCut);
  bcastInt(f.thetaCutCount);
  if (f.thetaCutCount > 0) bcastFloats(f.thetaCutList.data(), f.thetaCutCount);
  for (float r : f.thetaCutPhiRange) bcastFloat(r);
  bcastInt(f.timeCount);
  // The two direction lists follow only when directions were kept; the count sent is the settled
  // one, which may be 0 although the record listed some.
  if (f.timeCount > 0) {
    bcastFloats(f.timePhiList.data(), f.timeCount);
    bcastFloats(f.timeThetaList.data(), f.timeCount);
  }
  bcastInt(f.monostaticRcs);
  bcastInt(f.freqCount);
  if (f.freqCount > 0) bcastFloats(f.freqList.data(), f.freqCount);
  bcastInt(f.mcOnly);
  bcastInt(f.downSampling);
  bcastFloats(f.downSamplingRates, 3);

  Memory_Report(1);
}

// ---- record 50, workers ----

void Convert_Far_Data(const FarField_RequestRecord& r, FarField_RequestRecord& q) {
  q = FarField_RequestRecord{};
  q.enabled = r.enabled ? 1 : 0;
  // A request that is not enabled leaves the target at its defaults, whatever else was received.
  if (!q.enabled) return;
  // Result flags such as pattern and directivity and the time-domain directions are not copied;
  // ReadHuygenBox passes the directions on from the received record itself.
  q.crossPolarization = r.crossPolarization;
  q.eachExcitation = r.eachExcitation;
  q.faceBits = r.faceBits;
  q.aperture = r.aperture;
  for (int i = 0; i < 6; ++i) q.box[i] = r.box[i];
  for (int i = 0; i < 3; ++i) q.refPoint[i] = r.refPoint[i];
  q.freqCount = r.freqCount;
  q.freqList = r.freqList;
  q.threeD = r.threeD;
  q.phiCount = r.phiCount;
  q.thetaCount = r.thetaCount;
  q.phiList = r.phiList;
  q.thetaList = r.thetaList;
  for (int i = 0; i < 3; ++i) {
    q.phiRange[i] = r.phiRange[i];
    q.thetaRange[i] = r.thetaRange[i];
    q.phiCutThetaRange[i] = r.phiCutThetaRange[i];
    q.thetaCutPhiRange[i] = r.thetaCutPhiRange[i];
  }
  q.phiCut = r.phiCut;
  q.phiCutCount = r.phiCutCount;
  q.phiCutList = r.phiCutList;
  q.thetaCut = r.thetaCut;
  q.thetaCutCount = r.thetaCutCount;
  q.thetaCutList = r.thetaCutList;
  q.mcOnly = (r.mcOnly == 0 || r.mcOnly == 1) ? r.mcOnly : 0;
  for (int k = 0; k < 6; ++k) q.faceFlags[k] = (r.faceBits >> kFaceBit[k]) & 1;
  // The size in cells along each axis: bounds 10 .. 60 give 50, and a flat box gives 0.
  for (int a = 0; a < 3; ++a) q.extent[a] = r.box[a + 3] - r.box[a];
  FarField_SymmetryOf(Face_KindGlobal, q.symmetry);
  q.downSampling = r.downSampling ? 1 : 0;
  // The one flag of the record is spread over every entry.
  for (unsigned char& b : q.downSamplingFlags) b = r.downSampling ? 1 : 0;
  for (int i = 0; i < 3; ++i) q.downSamplingRates[i] = r.downSamplingRates[i];
}

void ReadHuygenBox() {
  // A local record takes the raw values; the workers' shared request is written once the message
  // has been read whole.
  FarField_RequestRecord r;
  r.enabled = recvInt() ? 1 : 0;
  r.pattern = recvInt();
  r.bistaticRcs = recvInt();
  r.polarization = recvInt();
  r.axialRatio = recvInt();
  r.directivity = recvInt();
  r.faceBits = recvInt();
  r.timeDomain = recvInt();  // enables the direction requests
  r.aperture = recvInt();
  r.tiltAngle = recvInt();
  r.crossPolarization = recvInt();
  r.eachExcitation = recvInt();
  for (int& b : r.box) b = recvInt();
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  // The workers hold the reference point relative to the grid origin, while process 0 keeps the
  // value of the record. A point at 0.005 with an origin of 2 and a unit scale of 0.001 becomes
  // 0.003. The origin and the scale must be set before this record arrives.
  for (int a = 0; a < 3; ++a) r.refPoint[a] = recvFloat() - origin[a] * Case_UnitScale;
  r.threeD = recvInt();
  r.phiCount = recvListCount("phi count");
  r.phiList = recvFloats(r.phiCount);
  for (float& v : r.phiRange) v = recvFloat();
  r.thetaCount = recvListCount("theta count");
  r.thetaList = recvFloats(r.thetaCount);
  for (float& v : r.thetaRange) v = recvFloat();
  r.phiCut = recvInt();
  r.phiCutCount = recvListCount("phi-cut count");
  if (r.phiCutCount > 0) r.phiCutList = recvFloats(r.phiCutCount);
  for (float& v : r.phiCutThetaRange) v = recvFloat();
  r.thetaCut = recvInt();
  r.thetaCutCount = recvListCount("theta-cut count");
  if (r.thetaCutCount > 0) r.thetaCutList = recvFloats(r.thetaCutCount);
  for (float& v : r.thetaCutPhiRange) v = recvFloat();
  r.timeCount = recvListCount("direction count");
  if (r.timeCount > 0) {
    r.timePhiList = recvFloats(r.timeCount);
    r.timeThetaList = recvFloats(r.timeCount);
  }
  r.monostaticRcs = recvInt();
  r.freqCount = recvListCount("frequency count");
  if (r.freqCount > 0) r.freqList = recvFloats(r.freqCount);
  r.mcOnly = recvInt();
  r.downSampling = recvInt();
  recvFloats(r.downSamplingRates, 3);

  // Has to precede the two direction requests, which take their box and face mask from the
  // converted record.
  Convert_Far_Data(r, FarField_Request);
  Far_Time_Request = Far_Time_RequestRecord{};
  Mono_RCS_Request = Far_Time_RequestRecord{};
  // When the request is not enabled, both direction requests keep the defaults given just above.
  if (r.enabled) {
    setDirectionRequest(Far_Time_Request, FarField_Request, r.timeDomain, r.timeCount, r.timePhiList,
                        r.timeThetaList);
    setDirectionRequest(Mono_RCS_Request, FarField_Request, r.timeDomain, r.timeCount, r.timePhiList,
                        r.timeThetaList);
  }
  // Mirrors the end of FarField_ApplyConsistency on process 0; the monostatic request keeps the
  // flag that was sent.
  Far_Time_Request.enabled = 0;
  Case_HuygensBoxRead = 1;
  Memory_Report(1);
}

// ---- record 51 ----

void ReadPBCRTBox_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  PBC_RT_SettingsRecord& p = PBC_RT_Settings;
  p = PBC_RT_SettingsRecord{};
  p.enabled = s.readI8();
  for (int& b : p.box) b = s.readI16();
  s.readU8();
  p.orderM = s.readI8();
  p.orderN = s.readI8();
  p.planeCount = s.readI8();
  p.reflection = s.readI8();
  p.transmission = s.readI8();
  Case_CheckRead(s, kPbcRtBox, start);
  // The flags are judged before the next step can set them to 0, which would hide a damaged value.
  Case_CheckFlag(kPbcRtBox, start, p.enabled, 1, "the enabled flag");
  Case_CheckFlag(kPbcRtBox, start, p.reflection, 1, "the reflection flag");
  Case_CheckFlag(kPbcRtBox, start, p.transmission, 1, "the transmission flag");
  // A box that asks for neither reflection nor transmission has no result to give, so it is
  // switched off as a whole and its bounds go unchecked.
  if (p.enabled == 0 || (p.reflection == 0 && p.transmission == 0))
    p.enabled = p.reflection = p.transmission = 0;
  if (p.enabled) {
    checkBox(p.box, kPbcRtBox, start, "reflection/transmission box");
    if (p.orderM < 0 || p.orderN < 0) {
      char text[96];
      std::snprintf(text, sizeof text, "the Floquet orders %d and %d are negative", p.orderM,
                    p.orderN);
      Case_Fail(kPbcRtBox, start, text);
    }
  }
  // Orders run from -M to M and from -N to N: orderM = 1 and orderN = 2 give 5 * 3 = 15 modes. The
  // count is not sent; ReadPBCRTBox computes it again from the orders.
  p.modeCount = (2 * p.orderN + 1) * (2 * p.orderM + 1);
  // The position in this array is the protocol: ReadPBCRTBox picks its values by index, so a new
  // entry belongs at the end and both array sizes must grow.
  const int values[12] = {p.enabled, p.box[0], p.box[1], p.box[2], p.box[3], p.box[4], p.box[5],
                          p.orderM, p.orderN, p.planeCount, p.reflection, p.transmission};
  for (int v : values) bcastInt(v);
}

void ReadPBCRTBox() {
  int v[12];
  // All twelve values are taken even when the box is off, so that the next receive starts at the
  // right place.
  for (int& x : v) x = recvInt();
  PbcRT_Enabled = v[0] != 0 ? 1 : 0;
  // Entries 1 to 6 are the box, low bounds first, so 3 and 6 are its z bounds.
  PbcRT_PlaneLow = v[3];
  PbcRT_PlaneHigh = v[6];
  PbcRT_OrderM = v[7];
  PbcRT_OrderN = v[8];
  PbcRT_ModeCount = (2 * PbcRT_OrderN + 1) * (2 * PbcRT_OrderM + 1);
  PbcRT_PlaneChoice = v[9];
  // Process 0 sends the reflection flag before the transmission flag.
  PbcRT_Reflection = v[10] != 0 ? 1 : 0;
  PbcRT_Transmission = v[11] != 0 ? 1 : 0;
}
