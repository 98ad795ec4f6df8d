// Internal pieces of the Poynting outputs shared by their frequency- and
// time-domain files.
#pragma once

#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Path_Field.h"
#include "frame/Parallel.h"
#include "sources/PlaneWave_Incident.h"
#include "update/Field_Arrays.h"
#include "poynting.h"

namespace Poynting {

// The result folders of the two kinds.
const char* const kFreqFolder = "PoyntingVector_Freq";
const char* const kTimeFolder = "PoyntingVector_Time";

// Process 0: set-up done for each kind.
extern bool g_rootFreqInit, g_rootTimeInit;

// Workers
inline float*** eField(int axis) { return axis == 0 ? Field_Ex : axis == 1 ? Field_Ey : Field_Ez; }
inline float*** hField(int axis) { return axis == 0 ? Field_Hx : axis == 1 ? Field_Hy : Field_Hz; }
const float* globalWidths(int axis);
const float* localWidths(int axis);
Clip clipHere(const int32_t g[6], const uint8_t requested[kFaces]);
void boxWeights(const int32_t g[6], float w[6][2]);
int flatAxis(const int32_t g[6]);
void buildFaceMask(const std::vector<uint8_t>& aperture, const int32_t g[6], const int32_t local[6],
                   const int32_t cells[3], std::vector<float>& mask, int& maskAxis);

// The four samples of one face cell (E1, E2, H1, H2) at local row index a
// and column index t of the face on plane p.
struct Samples {
  float e1, e2, h1, h2;
};

// Total fields of a scattered-field run (incident true): each sample takes
// the incident wave of the step at the same positions with the same weights.
inline Samples sampleCell(int face, int p, int a, int t, float wB, float wA, bool incident, int step) {
  const int n = normalAxis(face), d1 = firstAxis(face), d2 = secondAxis(face);
  float*** E1 = eField(d1);
  float*** E2 = eField(d2);
  float*** H1 = hField(d1);
  float*** H2 = hField(d2);
  auto at = [&](float*** A, int pn, int pa, int pt) {
    int idx[3];
    idx[n] = pn;
    idx[d1] = pa;
    idx[d2] = pt;
    return A[idx[0]][idx[1]][idx[2]];
  };
  Samples s;
  s.e1 = 0.5f * (at(E1, p, a, t) + at(E1, p, a, t + 1));
  s.e2 = 0.5f * (at(E2, p, a, t) + at(E2, p, a + 1, t));
  s.h1 = wB * (at(H1, p - 1, a, t) + at(H1, p - 1, a + 1, t)) + wA * (at(H1, p, a, t) + at(H1, p, a + 1, t));
  s.h2 = wB * (at(H2, p - 1, a, t) + at(H2, p - 1, a, t + 1)) + wA * (at(H2, p, a, t) + at(H2, p, a, t + 1));
  if (incident) {
    auto inc = [&](bool electric, int c, int pn, int pa, int pt) {
      int idx[3];
      idx[n] = pn;
      idx[d1] = pa;
      idx[d2] = pt;
      return electric ? PlaneWave_IncField_E(c, idx[0], idx[1], idx[2], step)
                      : PlaneWave_IncField_H(c, idx[0], idx[1], idx[2], step);
    };
    s.e1 += 0.5f * (inc(true, d1, p, a, t) + inc(true, d1, p, a, t + 1));
    s.e2 += 0.5f * (inc(true, d2, p, a, t) + inc(true, d2, p, a + 1, t));
    s.h1 += wB * (inc(false, d1, p - 1, a, t) + inc(false, d1, p - 1, a + 1, t)) +
            wA * (inc(false, d1, p, a, t) + inc(false, d1, p, a + 1, t));
    s.h2 += wB * (inc(false, d2, p - 1, a, t) + inc(false, d2, p - 1, a, t + 1)) +
            wA * (inc(false, d2, p, a, t) + inc(false, d2, p, a, t + 1));
  }
  return s;
}

inline int facePlane(const int32_t local[6], int face) {
  return local[normalAxis(face) + (isMaxFace(face) ? 3 : 0)];
}

// The six aperture file names process 0 broadcast, in slot order.
template <class Box>
void nameBroadcasts(Box& box) {
  static const int kSlots[kFaces] = {0, 3, 1, 4, 2, 5};
  for (int f = 0; f < kFaces; ++f) box.apertureFileNames[kSlots[f]] = Comm_RecvPath(Mpi_ActiveComm);
}

// Process 0
Data_Stream& sinkStream();
Data_Stream& target(const std::unique_ptr<QFile>& file, const std::unique_ptr<Data_Stream>& stream);
void reportUnopened(const std::string& path, const char* what);
bool openKeep(std::unique_ptr<QFile>& file, std::unique_ptr<Data_Stream>& stream, const std::string& path,
              const char* what);
void checkPathLength(const std::string& path, const std::string& name);
void writeHeader(Data_Stream& s, const std::vector<float> centres[3], const int32_t cells[3], int face);
int64_t headerBytes(const int32_t g[6], int face);
int64_t planeFloats(const int32_t g[6], int face);

}  // namespace Poynting
