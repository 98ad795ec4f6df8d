/*
 * Process 0 parses and checks one configuration's surface record, and the workers receive its
 * contents by broadcast. Process 0 keeps the frequencies and the mesh with its triangles for the
 * result files, while each worker picks its own points and sets its surface up again. The two
 * functions form a pair: the broadcasts of the first and the receives of the second must agree in
 * mode, order and counts.
 */
#include "Opt_CurrentOnSurface.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Case_CurrentOnSurface.h"
#include "CurrentOnSurface.h"
#include "base/Data_Stream.h"
#include "case/Case_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "format/Case_Records.h"
#include "frame/Parallel.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// Frequencies, points and triangle values a record may hold.
constexpr int64_t kMaxCount = 0x7fffffff / 12;

}  // namespace

// The whole record is read and checked before the first broadcast, so the workers get only values
// that passed. In modes other than ConfigReal the same reading and checks run, but nothing is
// changed or sent.
void ReadOptOutput_COF_Connector(Record_Read& r) {
  Data_Stream& s = r.stream;
  const bool send = r.mode == Record_Mode::ConfigReal;
  std::printf("ReadOptOutput_COF_Connector  index = %d skipRead = %d\n", r.config, send ? 0 : 1);
  std::fflush(stdout);
  Opt_CheckMarkers(r, 2);
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  CCurrentOnSurface_Output* output = nullptr;
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector)
    if (!output && o->name == name) output = o;
  if (!output) {
    // The workers would set nothing up, and the output would keep the main
    // case's surface without a word.
    char text[400];
    std::snprintf(text, sizeof text,
                  "configuration %d names current-on-surface output \"%s\", which the case does not hold",
                  r.config + 1, name);
    Case_Fail(r.code, r.start, text);
  }

  const int32_t nf = s.readI32();
  Case_CheckCount(s, r.code, r.start, nf, 4, kMaxCount, "the frequency count");
  // The spare element gives data() real storage even when nf is 0; the loops and the broadcast
  // stop at nf.
  std::vector<float> freqs(std::size_t(nf) + 1, 0.0f);
  for (int32_t i = 0; i < nf; ++i) freqs[std::size_t(i)] = s.readF32();
  Case_CheckRead(s, r.code, r.start);
  for (int32_t i = 0; i < nf; ++i)
    Case_CheckNonNegative(r.code, r.start, freqs[std::size_t(i)], "current-on-surface frequency %d", int(i));

  const int32_t c = s.readI32();
  // Each point takes 24 bytes in the record: three position and three normal floats of 4 bytes,
  // stored as two separate lists.
  Case_CheckCount(s, r.code, r.start, c, 24, kMaxCount, "the surface point count");
  std::vector<float> points(3 * std::size_t(c) + 1, 0.0f), normals(3 * std::size_t(c) + 1, 0.0f);
  for (int64_t i = 0; i < 3 * int64_t(c); ++i) points[std::size_t(i)] = s.readF32();
  for (int64_t i = 0; i < 3 * int64_t(c); ++i) normals[std::size_t(i)] = s.readF32();
  Case_CheckRead(s, r.code, r.start);
  Case_CheckFiniteList(r.code, r.start, points.data(), 3 * int64_t(c), "surface point coordinate");
  Case_CheckFiniteList(r.code, r.start, normals.data(), 3 * int64_t(c), "surface normal component");

  const int32_t e = s.readI32();
  Case_CheckCount(s, r.code, r.start, e, 4, kMaxCount, "the triangle value count");
  std::vector<int32_t> triangles(std::size_t(e) + 1, 0);
  for (int32_t i = 0; i < e; ++i) triangles[std::size_t(i)] = s.readI32();
  Case_CheckRead(s, r.code, r.start);
  // e counts values, not triangles. With e = 8, T is 2 and the corners of triangle 1 are values 5,
  // 6 and 7; value 4, which leads its group, is not checked as a corner.
  const int32_t T = e / 4;
  for (int32_t t = 0; t < T; ++t)
    for (int q = 1; q <= 3; ++q)
      Case_CheckIndex(r.code, r.start, triangles[std::size_t(4 * t + q)], 0, int64_t(c) - 1,
                      "corner %d of surface triangle %d", q, int(t));
  Opt_CheckMarkers(r, 2);
  if (!send) return;

  bcastName(name);
  output->setFrequencyCount(nf);
  output->setFrequencies(nf, freqs.data());
  bcastInt(nf);
  // An empty list is not broadcast at all; the worker skips its receive on the same condition.
  if (nf > 0) bcastFloats(freqs.data(), nf);
  bcastInt(c);
  if (c > 0) {
    bcastFloats(points.data(), 3 * c);
    bcastFloats(normals.data(), 3 * c);
  }
  output->writeMesh(r.config, -1, c, T, points.data(), normals.data(), triangles.data());
}

void ReadOptOutput_COF(Record_Receive& r) {
  // Process 0 broadcasts nothing in the other modes, so a receive here would have no partner.
  if (r.mode != Record_Mode::ConfigReal) return;
  const std::string name = recvName();
  const int nf = recvCount("current-on-surface frequency count");
  std::vector<float> freqs = nf > 0 ? recvFloats(nf) : std::vector<float>();
  const int c = recvCount("current-on-surface point count");
  std::vector<float> points, normals;
  if (c > 0) {
    points = recvFloats(3 * c);
    normals = recvFloats(3 * c);
  }
  CurrentOnSurface* surface = nullptr;
  for (auto& s : CurrentOnSurface_Vector)
    if (!surface && CurrentOnSurface_Name(*s) == name) surface = s.get();
  // This test comes after the last receive, so a worker without the surface has still taken part
  // in every broadcast.
  if (!surface) return;
  // The lists are captured by value because this function's locals end with the call; the surface
  // itself stays owned by CurrentOnSurface_Vector.
  Opt_AfterList([surface, nf, freqs, c, points, normals]() {
    // Each point is sampled once, by its owner, as in the main case.
    const std::vector<int32_t> inside = CurrentOnSurface_OwnedPoints(points.data(), normals.data(), c,
                                                                     Case_SubdomainTable, Mpi_WorkerIndex);
    CurrentOnSurface_Setup(*surface, nf, freqs.data(), c, points.data(), normals.data(), inside);
  });
}
