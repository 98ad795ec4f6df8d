// The far-field evaluation of a worker: the face preparation with the
// power through the box, the radiation integral of one direction, the
// driver that walks every frequency and direction with process 0, and the
// backup of the accumulators around an intermediate evaluation.
#pragma once

#include <vector>

#include "base/FloatComplex.h"

// Scales the accumulators of every held face in place by the sample area
// (the electric pair also by the free-space wave impedance), fills the
// aperture values of the requested faces, and adds the power leaving the
// box through the held faces to FarField_Box_Power (doubled once per axis
// with a symmetry plane).  Per frequency one sum reduction of that power to
// process 0, then one barrier.
void FarField_PrepareFaces();
// The work of one frequency of it on this worker alone (no communication).
void FarField_PrepareFacesAt(int fi);
// The preparation of a space down-sampling request: pairs of faces whose
// in-face axes are both fine are prepared as above; the others get the
// overlap-weighted integrals of their fine currents on the coarse samples
// (the aperture values their mean fields), the box power always from the
// fine samples.  The same collective calls as FarField_PrepareFaces.
void FarField_PrepareFaces_DownSampled();
void FarField_PrepareFacesDownSampledAt(int fi);
// The aperture maps of the requested faces to process 0 (with
// Far_Aperture_Out_Connector): the path broadcasts, then per frequency the
// control word (2 ends the output), the unused normalisation power, one
// Output_Send_Aperture per requested face and a barrier.
void Far_Aperture_Out();
// Zeroes the element just past the last sample column of every
// accumulator row with an odd column count (the radiation integral reads
// rows two complex values at a time).
void FarField_ClearRowPadding();

// Scratch of the radiation integral: six column arrays per thread, sized
// for the widest held pair of faces, and the sums of every face row;
// allocated once per evaluation and checked (a failed allocation stops the
// run).  Release frees them.
void FarField_ScratchPrepare(int threads);
void FarField_ScratchRelease();

// One direction (degrees) at frequency index fi on a team of up to threads
// threads (FarField_DirectionSum), then four sum reductions to process 0
// (Re, Im of E_theta, then of E_phi) and a barrier.
void FarField_EvaluateDirection(float theta, float phi, int fi, int threads);

// This worker's far field of one direction (radians) at frequency index fi:
// E_theta and E_phi times r e^{jkr}, from the held face samples and their
// first images in the symmetry planes.  The team (up to threads threads, no
// more than the scratch holds) shares every face's rows in contiguous
// blocks; each row is summed alone and the rows are added in face and row
// order, so the result is the same bit for bit for any team size.
void FarField_DirectionSum(float theta, float phi, int fi, int threads, FloatComplex& eTheta,
                           FloatComplex& ePhi);

// The share of thread t of T of the same sum: the rows of its blocks, added
// in face and row order.  The shares of a team add up to the direction's
// sum within rounding.  Needs FarField_ScratchPrepare(T or more) first;
// concurrent calls for different t of one direction are safe.
void FarField_RadiationIntegral(float theta, float phi, int fi, int t, int T, FloatComplex& eTheta,
                                FloatComplex& ePhi);
