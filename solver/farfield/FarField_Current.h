// The per-step accumulation of the Huygens-box surface currents on a worker:
// the face samples of the tangential fields, the running DFTs of
// J = n x H and M = -n x E at every far-field frequency, and the
// convergence measures.  FarField_EM_Current_SSE and FarField_EM_Current_2D
// (FarField.h) are these steps followed by the two maximum reductions of
// the measures and the restart of the sums of a periodic source.
#pragma once

#include "base/FloatComplex.h"

// One held face as the accumulation sees it: rows outer samples of cols
// inner samples; the sample rows (E_u, E_v, H_u, H_v) hold at least
// FarField_RowLength(cols) floats, the accumulator rows (A0..A3, per
// frequency) as many complex values, every row 16-byte aligned.
struct FarField_FaceBlock {
  int face = 0;
  int rows = 0, cols = 0;
  float** sample[4] = {nullptr, nullptr, nullptr, nullptr};
  FloatComplex*** acc[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The elements of a row that the four-wide loop handles: cols rounded up
// to an even count (two complex values per vector).
inline int FarField_RowLength(int cols) { return (cols + 1) & ~1; }

// Rows [begin, end) of thread t of T: floor(t G / T) to floor((t + 1) G / T),
// so that the T blocks cover every row exactly once.
void FarField_ThreadRows(int G, int T, int t, int& begin, int& end);

// The phase factors of step n at frequency f: (cos(theta) M W, -sin(theta) M W)
// with theta = 2 pi f (n + 1/2) dt for E and 2 pi f n dt for H (the angle in
// double precision, rounded to float).
void FarField_PhaseFactors(float f, int n, float dt, int M, float window, FloatComplex& pE,
                           FloatComplex& pH);

// The held faces of this worker (FarField_Face_Flag) as blocks, in face
// order; returns their number.
int FarField_HeldFaces(FarField_FaceBlock blocks[6]);

// The three-dimensional samples of one held face from the field arrays
// (Ex, Ey, Ez, Hx, Hy, Hz), plane index p along the normal, the clipped
// box's low corner, the face's two weights; an OpenMP team over the outer
// index (threads <= 0: the run time's team size).
void FarField_SampleFace3D(const FarField_FaceBlock& b, float*** const fields[6], int p, const int low[3],
                           float w0, float w1, int threads);

// Adds one step at frequency index fi to the held faces' accumulators and
// raises convA[fi] / convB[fi] to the largest |A0|^2 + |A1|^2 and
// |A2|^2 + |A3|^2 of the updated elements.  Four-wide SSE over whole padded
// rows, one OpenMP team (threads <= 0: the run time's size), one critical
// section for the maxima.
void FarField_AccumulateSSE(const FarField_FaceBlock* blocks, int count, int fi, const FloatComplex& pE,
                            const FloatComplex& pH, float* convA, float* convB, int threads);
// The same arithmetic element by element on one thread: the reference of
// the four-wide kernel (equal bit for bit).
void FarField_AccumulateScalar(const FarField_FaceBlock* blocks, int count, int fi, const FloatComplex& pE,
                               const FloatComplex& pH, float* convA, float* convB);

// The work of a sampled three-dimensional step without the reductions:
// the face samples, then every frequency.  threads <= 0: the run time's
// team size.
void FarField_AccumulateStep3D(int n, int M, int threads);
// The two-dimensional twin (one thread; collapsed-axis neighbours summed,
// measures as magnitudes, the sample ranges only).
void FarField_AccumulateStep2D(int n, int M);

// The restart of the sums of a periodic source after step n: in three
// dimensions at the steps n that are multiples of the window, in two at
// the steps before them (both after the start step and the minimum
// number of windows).
bool FarField_PeriodicRestart3D(int n);
bool FarField_PeriodicRestart2D(int n);
