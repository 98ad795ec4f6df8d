// The incident plane wave of a scattered-field run, for the outputs: the
// field arrays hold the scattered wave only, so a sampler that reports the
// total field adds these values to what it samples, in its own layout.
//
// The wave is the closed form of the set-up: at a point r and reference
// step n' the table position is s = n' - tau(r) / dt, tau(r) the arrival
// delay; the value is the component's amplitude times the incident table at
// trunc(s x subdivisions) while 0.5 <= s <= the waveform's sample count, 0
// otherwise.  E is evaluated at n' = n + 0.5, H at n' = n, each component at
// its Yee position (i, j, k are local indices).  Nothing here writes the
// field arrays; concurrent calls are safe.
#pragma once

#include "base/FloatComplex.h"

// The samplers add the incident wave while this holds: a plane wave in the
// scattered-field formulation whose record asks for total-field outputs.
bool PlaneWave_IncidentOutputs();

// One component (type 0, 1, 2 = x, y, z) at one position and step; 0 from
// step PlaneWave_Steps on and for any other type.
float PlaneWave_IncField_E(int type, int i, int j, int k, int n);
float PlaneWave_IncField_H(int type, int i, int j, int k, int n);

// Time-domain adders over the index box (i0, j0, k0) .. (i1, j1, k1): the
// last index visited along an exclusive axis is the bound minus 1, along the
// others the bound itself.  Lines (axis 0, 1, 2) add into values[i - i0],
// [j - j0] or [k - k0]; planes with normal x, y, z into acc[j - j0][k - k0],
// acc[k - k0][i - i0] or acc[i - i0][j - j0].  Exclusive axes: Ex along x,
// Ey along y, Ez along z; Hx along y and z, Hy along x and z, Hz along x and
// y.  Each skips its work when the incident window excludes the eight
// corners of its component's non-PML region on this worker.
void PlaneWave_IncField_Ex_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n);
void PlaneWave_IncField_Ey_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n);
void PlaneWave_IncField_Ez_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* values, int n);
void PlaneWave_IncField_Ex_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
void PlaneWave_IncField_Ey_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
void PlaneWave_IncField_Ez_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
void PlaneWave_IncField_Hx_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
void PlaneWave_IncField_Hy_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
void PlaneWave_IncField_Hz_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** acc, int n);
// The E component of type 0, 1, 2 over the box, every bound inclusive, at
// acc[i - x0][j - y0][k - z0].
void PlaneWave_IncField_Box(int type, int x0, int y0, int z0, int x1, int y1, int z1, float*** acc, int n);

// The incident spectrum of the waveform at f hertz: the sum over the whole
// steps e = 0 .. N of table[e x subdivisions] exp(-j 2 pi f e dt), without a
// dt factor, in single precision.
FloatComplex PlaneWave_IncidentSpectrum(float f);
// Frequency-domain adders (the same boxes, layouts and exclusive axes as
// the time-domain ones): the incident spectrum of the E component,
// G exp(-j 2 pi f tau) with tau the arrival delay, added into re[] and im[]
// (lines) or re[][] and im[][] (planes).  It is the transform of the
// incident E samples (table position n + 1/2 - tau / dt) taken at the
// monitors' times (n + 1/2) dt, so it adds in step with their E spectra.
void PlaneWave_IncSpectrum_Ex_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f);
void PlaneWave_IncSpectrum_Ey_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f);
void PlaneWave_IncSpectrum_Ez_Line(int axis, int i0, int j0, int k0, int i1, int j1, int k1, float* re,
                                   float* im, float f);
void PlaneWave_IncSpectrum_Ex_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f);
void PlaneWave_IncSpectrum_Ey_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f);
void PlaneWave_IncSpectrum_Ez_Plane(int normal, int i0, int j0, int k0, int i1, int j1, int k1, float** re,
                                    float** im, float f);
// The incident H spectrum of type 0, 1, 2 at the Yee position of the E
// component of the same axis, without a half-step delay; 0 for another type.
FloatComplex PlaneWave_IncSpectrum_H(int type, int i, int j, int k, float f);
// The phase reference of the frequency monitors, radians:
// -2 pi f PlaneWave_CornerDelay - arg G(f); 0 outside the scattered-field
// formulation.
float PlaneWave_IncPhase(float f);
