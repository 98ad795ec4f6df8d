/*
 * Carries a current-on-surface record from the case file to the workers. The reading side checks
 * each part of the record before broadcasting it and writes the triangle mesh itself. The
 * receiving side takes index, name, frequencies, points and normals in exactly the order they were
 * sent, so a change to one sequence needs the same change in the other. Each worker then sets up
 * its surface with the indices of the points it owns. A separate geometric test lists the points
 * inside one subdomain's slightly widened box.
 */
#include "Case_CurrentOnSurface.h"

#include <cstdint>
#include <string>
#include <vector>

#include "CurrentOnSurface.h"
#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// Frequencies, points and triangles a record may hold.
constexpr int64_t kMaxCount = 0x7fffffff / 12;

}  // namespace

void ReadOutput_COF_Connector(Data_Stream& s) {
  // One byte back from the current position; every check below receives it as the place of the
  // record.
  const int64_t start = s.pos() - 1;
  const int code = kCurrentOnSurface;
  s.readU8();
  s.readU8();
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  Case_CheckRead(s, code, start);
  // Taken before the push, so it equals the entry's position in the vector: the first record gets
  // 0.
  const int32_t index = int32_t(CurrentOnSurface_Connector_Vector.size());
  auto* output = new CCurrentOnSurface_Output(index, name);
  CurrentOnSurface_Connector_Vector.push_back(output);
  bcastInt(index);
  bcastName(name);

  const int32_t n = s.readI32();
  Case_CheckCount(s, code, start, n, 4, kMaxCount, "frequency count");
  // The extra element keeps the vector non-empty, so data() is a valid pointer even when n is 0.
  std::vector<float> freqs(std::size_t(n) + 1, 0.0f);
  for (int32_t i = 0; i < n; ++i) freqs[std::size_t(i)] = s.readF32();
  Case_CheckRead(s, code, start);
  Case_CheckFiniteList(code, start, freqs.data(), n, "current-on-surface frequency");
  for (int32_t i = 0; i < n; ++i)
    Case_CheckNonNegative(code, start, freqs[std::size_t(i)], "current-on-surface frequency %d", int(i));
  output->setFrequencyCount(n);
  output->setFrequencies(n, freqs.data());
  bcastInt(n);
  if (n > 0) bcastFloats(freqs.data(), n);

  const int32_t P = s.readI32();
  // A point takes 24 bytes: three floats of position and three of normal. The limit kMaxCount is
  // 178956970, so 3 * P still fits an int, and so do the 12 * P bytes of one array.
  Case_CheckCount(s, code, start, P, 24, kMaxCount, "surface point count");
  std::vector<float> points(3 * std::size_t(P) + 1, 0.0f), normals(3 * std::size_t(P) + 1, 0.0f);
  for (int64_t i = 0; i < 3 * int64_t(P); ++i) points[std::size_t(i)] = s.readF32();
  for (int64_t i = 0; i < 3 * int64_t(P); ++i) normals[std::size_t(i)] = s.readF32();
  Case_CheckRead(s, code, start);
  Case_CheckFiniteList(code, start, points.data(), 3 * int64_t(P), "surface point coordinate");
  Case_CheckFiniteList(code, start, normals.data(), 3 * int64_t(P), "surface normal component");
  bcastInt(P);
  // The count is sent even when it is zero, but the arrays are not; the receiver makes the same
  // test, which keeps both sides in step.
  if (P > 0) {
    bcastFloats(points.data(), 3 * P);
    bcastFloats(normals.data(), 3 * P);
  }

  // K counts integers, four to a triangle, with the corners in the last three. K = 8 gives T = 2,
  // with corners at elements 1 to 3 and 5 to 7.
  const int32_t K = s.readI32();
  Case_CheckCount(s, code, start, K, 4, kMaxCount, "triangle index count");
  std::vector<int32_t> triangles(std::size_t(K) + 1, 0);
  for (int32_t i = 0; i < K; ++i) triangles[std::size_t(i)] = s.readI32();
  Case_CheckRead(s, code, start);
  const int32_t T = K / 4;
  // The mesh file refers to the points by these indices.
  for (int32_t t = 0; t < T; ++t)
    for (int q = 1; q <= 3; ++q)
      Case_CheckIndex(code, start, triangles[std::size_t(4 * t + q)], 0, int64_t(P) - 1,
                      "corner %d of surface triangle %d", q, int(t));
  // The triangles go only into the mesh and are not broadcast; workers get just points and
  // normals.
  output->writeMesh(-1, -1, P, T, points.data(), normals.data(), triangles.data());
  s.readU8();
  s.readU8();
}

void ReadOutput_COF() {
  const int32_t index = recvInt();
  const std::string name = recvName();
  const int n = recvCount("current-on-surface frequency count");
  std::vector<float> freqs = n > 0 ? recvFloats(n) : std::vector<float>();
  const int P = recvCount("current-on-surface point count");
  std::vector<float> points, normals;
  if (P > 0) {
    points = recvFloats(3 * P);
    normals = recvFloats(3 * P);
  }
  // A point near a face shared by two subdomains is sampled once.
  const std::vector<int32_t> inside =
      CurrentOnSurface_OwnedPoints(points.data(), normals.data(), P, Case_SubdomainTable, Mpi_WorkerIndex);
  std::unique_ptr<CurrentOnSurface> surface = CurrentOnSurface_Create(index, name);
  CurrentOnSurface_Setup(*surface, n, freqs.data(), P, points.data(), normals.data(), inside);
  // The vector takes ownership here and surface is null afterwards, so set-up has to come first.
  CurrentOnSurface_Vector.push_back(std::move(surface));
  CurrentOnSurface_Count = int(CurrentOnSurface_Vector.size());
}

// Returns indices into points in ascending order. Because of the widening, two subdomains that
// share a face plane both select a point lying on it.
std::vector<int32_t> CurrentOnSurface_SelectPoints(const float* points, int P, const SubdomainRow& row) {
  // This subdomain in the case's length unit, widened by a thousandth of
  // its first and last cell.
  const IndexBox box = IndexBox_OfRow(row);
  const int* first = box.lo;
  const int* last = box.hi;
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  double lower[3], upper[3];
  for (int a = 0; a < 3; ++a) {
    const float* x = nodes[a];
    const float lo = x[first[a]] + origin[a], hi = x[last[a]] + origin[a];
    // Node positions plus origin are divided by Case_UnitScale to reach the unit of the points.
    // With a first node at 10, origin 0, a cell width of 2 and a scale of 0.001, the bound is (10
    // - 0.002) / 0.001 = 9998. The widths read nodes first + 1 and last - 1, so both must exist.
    lower[a] = (double(lo) - 0.001 * (double(x[first[a] + 1]) - double(x[first[a]]))) / double(Case_UnitScale);
    upper[a] = (double(hi) + 0.001 * (double(x[last[a]]) - double(x[last[a] - 1]))) / double(Case_UnitScale);
  }
  std::vector<int32_t> inside;
  for (int p = 0; p < P; ++p) {
    bool in = true;
    // Stops at the first axis on which the point falls outside.
    for (int a = 0; a < 3 && in; ++a) {
      const double v = points[3 * std::size_t(p) + std::size_t(a)];
      in = lower[a] - 1e-6 < v && v < upper[a] + 1e-6;
    }
    if (in) inside.push_back(p);
  }
  return inside;
}
