/*
 * Evaluates the incident plane wave in closed form, so that samplers can add it to arrays holding
 * the scattered field, as time values or as spectra. The public adders pass a component code (0-2
 * for E, 3-5 for H) to a line or plane helper; this walks the index box with forEach, computes the
 * value at the Yee position and adds it to the slot of that point. The set-up of the current
 * incidence must have run first, because origin, direction, amplitudes and table are read from its
 * globals. While the table pointer is null, the adders leave their arrays unchanged.
 */
#include "PlaneWave_Incident.h"

#include <cmath>

#include "Case_PlaneWave.h"
#include "Planewave_Source.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"

namespace {

// Coordinates along axis a of the Yee position of component c (0 Ex .. 5 Hz).
const float* coordinates(int c, int a) {
  const bool electric = c < 3;
  // Ex (c = 0) sits at a cell centre along x and on nodes along y and z; Hx (c = 3) sits on a node
  // along x and at centres along y and z.
  const bool centre = electric ? a == c % 3 : a != c % 3;
  switch (a) {
    case 0:
      return centre ? Local_CellCentreX : Local_NodeX;
    case 1:
      return centre ? Local_CellCentreY : Local_NodeY;
    default:
      return centre ? Local_CellCentreZ : Local_NodeZ;
  }
}

// k . (r - origin) in single precision, r the Yee position of c at (i, j, k).
float projection(int c, int i, int j, int k) {
  // PlaneWave_Origin is the domain corner that the wave meets first, already moved into the local
  // coordinate frame, so it can be subtracted from local coordinates directly. The result is the
  // distance travelled from that corner.
  const float* o = PlaneWave_Origin;
  const float* d = PlaneWave_Direction;
  return d[0] * (coordinates(c, 0)[i] - o[0]) + d[1] * (coordinates(c, 1)[j] - o[1]) +
         d[2] * (coordinates(c, 2)[k] - o[2]);
}

// Fractional number of steps since the start of the waveform reached the point. The delay is
// worked out in double and narrowed at the end. With ref = 100.5 and tau equal to 20.25 time steps
// the result is 80.25.
float tablePosition(int c, int i, int j, int k, double ref) {
  const double tau = double(PlaneWave_Delay) + double(projection(c, i, j, k)) * Solver_InvLightSpeed;
  return float(ref - tau * double(Case_TimeStepUpdateInv));
}

float amplitude(int c) { return c < 3 ? PlaneWave_E0[c] : PlaneWave_H0[c - 3]; }

double referenceStep(int c, int n) { return c < 3 ? double(n) + 0.5 : double(n); }

// The time-domain value of component c, without the step test.
float value(int c, int i, int j, int k, int n) {
  const float s = tablePosition(c, i, j, k, referenceStep(c, n));
  // The negated test also turns a NaN position into 0. The upper limit keeps the index at or below
  // Case_WaveformCount x PlaneWave_Subdivisions, which lies inside the table.
  if (!(s >= 0.5f && s <= float(Case_WaveformCount))) return 0.0f;
  return amplitude(c) * PlaneWave_IncidentTable[int(s * float(PlaneWave_Subdivisions))];
}

// True when the window excludes the eight corners of the non-PML region of
// component c on this worker (so nothing of the wave is there).  An empty
// region is never skipped.
bool regionOutsideWindow(int c, int n) {
  const bool electric = c < 3;
  const int* R = electric ? Update_RangeE : Update_RangeH;
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = R[2 * a] + Face_PmlCells[2 * a];
    hi[a] = R[2 * a + 1] - Face_PmlCells[2 * a + 1];
    if (a == c % 3) hi[a] += electric ? -1 : 1;
    if (lo[a] > hi[a]) return false;
  }
  const double ref = referenceStep(c, n);
  float smin = 0.0f, smax = 0.0f;
  // The position s varies linearly in space, so its extremes over the box are found at corners.
  // Bits 0, 1 and 2 of corner choose the high end along x, y and z: corner 5 is high x, low y,
  // high z.
  for (int corner = 0; corner < 8; ++corner) {
    const float s = tablePosition(c, corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                                  corner & 4 ? hi[2] : lo[2], ref);
    if (corner == 0 || s < smin) smin = s;
    if (corner == 0 || s > smax) smax = s;
  }
  return smax < 0.5f || smin > float(Case_WaveformCount);
}

// The adders depend on this for the null table, since value() reads the table unchecked. The
// region test comes last because it costs eight projections.
bool skipStep(int c, int n) { return n >= PlaneWave_Steps || !PlaneWave_IncidentTable || regionOutsideWindow(c, n); }

// Exclusive upper bounds of component c (E: its own axis; H: the other two).
void visitedBounds(int c, const int hi[3], int last[3]) {
  for (int a = 0; a < 3; ++a) {
    // With hi = (10, 5, 5), Ex visits up to (9, 5, 5) and Hx up to (10, 4, 4).
    const bool exclusive = c < 3 ? a == c % 3 : a != c % 3;
    last[a] = exclusive ? hi[a] - 1 : hi[a];
  }
}

template <typename Visit>
void forEach(int c, int i0, int j0, int k0, int i1, int j1, int k1, Visit&& visit) {
  const int hi[3] = {i1, j1, k1};
  int last[3];
  visitedBounds(c, hi, last);
  // A box whose lower bound lies above its last index visits nothing; this includes a box one node
  // thick along an exclusive axis.
  for (int i = i0; i <= last[0]; ++i)
    for (int j = j0; j <= last[1]; ++j)
      for (int k = k0; k <= last[2]; ++k) visit(i, j, k);
}

int lineIndex(int axis, int i, int j, int k, int i0, int j0, int k0) {
  return axis == 0 ? i - i0 : (axis == 1 ? j - j0 : k - k0);
}

void planeIndex(int normal, int i, int j, int k, int i0, int j0, int k0, int& u, int& v) {
  // The indices follow the normal in cyclic order. For normal y the point (i0 + 2, j0, k0 + 5)
  // goes to u = 5, v = 2, so the caller's array for that normal is z by x.
  if (normal == 0) {
    u = j - j0;
    v = k - k0;
  } else if (normal == 1) {
    u = k - k0;
    v = i - i0;
  } else {
    u = i - i0;
    v = j - j0;
  }
}

void addLine(int c, int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n) {
  if (skipStep(c, n)) return;
  // Points that differ only across the line share one slot, so their values are summed.
  forEach(c, i0, j0, k0, i1, j1, k1, [&](int i, int j, int k) {
    values[lineIndex(axis, i, j, k, i0, j0, k0)] += value(c, i, j, k, n);
  });
}

void addPlane(int c, int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  if (skipStep(c, n)) return;
  forEach(c, i0, j0, k0, i1, j1, k1, [&](int i, int j, int k) {
    int u, v;
    planeIndex(normal, i, j, k, i0, j0, k0, u, v);
    acc[u][v] += value(c, i, j, k, n);
  });
}

// exp(-j phi) times a.
FloatComplex rotated(const FloatComplex& a, float phi) {
  return a.times(FloatComplex(std::cos(phi), -std::sin(phi)));
}

// The phase of the incident E spectrum of component c at (i, j, k): the
// arrival delay alone.  The monitors transform their E samples of step n at
// time (n + 1/2) dt, and the incident E added to those samples is the wave
// at table position n + 1/2 - tau / dt, so its transform is G exp(-j w tau)
// with no further half step (one would put the incident part half a step
// behind the scattered part of every total).
float spectrumPhase(int c, int i, int j, int k, float f) {
  const double tau = double(PlaneWave_Delay) + double(projection(c, i, j, k)) * Solver_InvLightSpeed;
  return float(Solver_TwoPi * double(f) * tau);
}

template <typename Add>
void addSpectrum(int c, int i0, int j0, int k0, int i1, int j1, int k1, float f, Add&& add) {
  if (!PlaneWave_IncidentTable) return;
  // The spectrum is a sum over the whole waveform and does not depend on position, so it is formed
  // once per call and only turned in phase at the points. The code c must be 0 to 2, as it indexes
  // PlaneWave_E0.
  const FloatComplex g = PlaneWave_IncidentSpectrum(f).timesFloat(PlaneWave_E0[c]);
  forEach(c, i0, j0, k0, i1, j1, k1, [&](int i, int j, int k) {
    add(i, j, k, rotated(g, spectrumPhase(c, i, j, k, f)));
  });
}

void spectrumLine(int c, int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re, float* im,
                  float f) {
  addSpectrum(c, i0, j0, k0, i1, j1, k1, f, [&](int i, int j, int k, const FloatComplex& v) {
    const int p = lineIndex(axis, i, j, k, i0, j0, k0);
    re[p] += v.re;
    im[p] += v.im;
  });
}

void spectrumPlane(int c, int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re, float** im,
                   float f) {
  addSpectrum(c, i0, j0, k0, i1, j1, k1, f, [&](int i, int j, int k, const FloatComplex& v) {
    int u, w;
    planeIndex(normal, i, j, k, i0, j0, k0, u, w);
    re[u][w] += v.re;
    im[u][w] += v.im;
  });
}

}  // namespace

bool PlaneWave_IncidentOutputs() { return Case_PlaneWave && Case_ScatteredOnly && PlaneWave_AddIncident; }

float PlaneWave_IncField_E(int type, int i, int j, int k, int n) {
  if (type < 0 || type > 2 || n >= PlaneWave_Steps || !PlaneWave_IncidentTable) return 0.0f;
  return value(type, i, j, k, n);
}

float PlaneWave_IncField_H(int type, int i, int j, int k, int n) {
  // The type is checked before 3 + type is formed, because a bad one would name another component
  // or run past PlaneWave_H0: type -1 would select Ez.
  if (type < 0 || type > 2 || n >= PlaneWave_Steps || !PlaneWave_IncidentTable) return 0.0f;
  return value(3 + type, i, j, k, n);
}

void PlaneWave_IncField_Ex_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n) {
  addLine(0, axis, i0, j0, k0, i1, j1, k1, values, n);
}
void PlaneWave_IncField_Ey_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n) {
  addLine(1, axis, i0, j0, k0, i1, j1, k1, values, n);
}
void PlaneWave_IncField_Ez_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n) {
  addLine(2, axis, i0, j0, k0, i1, j1, k1, values, n);
}
void PlaneWave_IncField_Ex_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(0, normal, i0, j0, k0, i1, j1, k1, acc, n);
}
void PlaneWave_IncField_Ey_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(1, normal, i0, j0, k0, i1, j1, k1, acc, n);
}
void PlaneWave_IncField_Ez_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(2, normal, i0, j0, k0, i1, j1, k1, acc, n);
}
void PlaneWave_IncField_Hx_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(3, normal, i0, j0, k0, i1, j1, k1, acc, n);
}
void PlaneWave_IncField_Hy_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(4, normal, i0, j0, k0, i1, j1, k1, acc, n);
}
void PlaneWave_IncField_Hz_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n) {
  addPlane(5, normal, i0, j0, k0, i1, j1, k1, acc, n);
}

void PlaneWave_IncField_Box(int type, int x0, int y0, int z0, int x1, int y1, int z1, float*** acc, int n) {
  if (type < 0 || type > 2 || skipStep(2, n)) return;
  for (int i = x0; i <= x1; ++i)
    for (int j = y0; j <= y1; ++j)
      for (int k = z0; k <= z1; ++k) acc[i - x0][j - y0][k - z0] += value(type, i, j, k, n);
}

FloatComplex PlaneWave_IncidentSpectrum(float f) {
  FloatComplex g;
  if (!PlaneWave_IncidentTable) return g;
  const float w = float(Solver_TwoPi * double(f));
  const float dt = Case_TimeStepUpdate;
  for (int e = 0; e <= Case_WaveformCount; ++e) {
    const float a = float(e) * w * dt;
    // Only whole-step entries enter the sum: e = 3 reads entry 3 x PlaneWave_Subdivisions, whose
    // time is 3 dt.
    const float x = PlaneWave_IncidentTable[e * PlaneWave_Subdivisions];
    g.addAssign(FloatComplex(x * std::cos(a), -(x * std::sin(a))));
  }
  return g;
}

void PlaneWave_IncSpectrum_Ex_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f) {
  spectrumLine(0, axis, i0, j0, k0, i1, j1, k1, re, im, f);
}
void PlaneWave_IncSpectrum_Ey_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f) {
  spectrumLine(1, axis, i0, j0, k0, i1, j1, k1, re, im, f);
}
void PlaneWave_IncSpectrum_Ez_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f) {
  spectrumLine(2, axis, i0, j0, k0, i1, j1, k1, re, im, f);
}
void PlaneWave_IncSpectrum_Ex_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f) {
  spectrumPlane(0, normal, i0, j0, k0, i1, j1, k1, re, im, f);
}
void PlaneWave_IncSpectrum_Ey_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f) {
  spectrumPlane(1, normal, i0, j0, k0, i1, j1, k1, re, im, f);
}
void PlaneWave_IncSpectrum_Ez_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f) {
  spectrumPlane(2, normal, i0, j0, k0, i1, j1, k1, re, im, f);
}

FloatComplex PlaneWave_IncSpectrum_H(int type, int i, int j, int k, float f) {
  if (type < 0 || type > 2 || !PlaneWave_IncidentTable) return FloatComplex();
  // The amplitude comes from H, but the phase is taken with the plain code type, not 3 + type,
  // which is what places it at the E position.
  const FloatComplex g = PlaneWave_IncidentSpectrum(f).timesFloat(PlaneWave_H0[type]);
  return rotated(g, spectrumPhase(type, i, j, k, f));
}

float PlaneWave_IncPhase(float f) {
  if (!Case_PlaneWave || !Case_ScatteredOnly) return 0.0f;
  const FloatComplex g = PlaneWave_IncidentSpectrum(f);
  // PlaneWave_CornerDelay runs from the absolute coordinate origin to the domain corner, whereas
  // the delays in the adders start at the corner.
  const float delayPhase = float(-(2.0 * Solver_Pi * double(PlaneWave_CornerDelay)) * double(f));
  return delayPhase - g.phase();
}
