// The directions of one far-field evaluation, walked in the same order by
// the workers (which evaluate them) and by process 0 (which receives them):
// per frequency every constant-phi cut (each swept in theta), every
// constant-theta cut (each swept in phi), then the three-dimensional grid,
// phi outer and theta inner.  The count of a sweep follows from the same
// single-precision arithmetic on both sides, so the k-th group of
// reductions means the same direction everywhere.
#pragma once

#include <cmath>

#include "FarField.h"
#include "format/Case_Records.h"
#include "format/FarField_Sweep.h"

// Number of values of a sweep (from, to, step), counted once by the rule
// of format/FarField_Sweep.h: at least 1, and at most FarField_MaxSweepValues + 1, whatever the
// values (a step too small to move the accumulated float, or not positive,
// would otherwise never end the count).  A step that is not positive and
// finite sweeps the start alone; record 50 refuses such a step, and a
// count above FarField_MaxSweepValues, before the run.
constexpr int FarField_MaxSweepValues = CaseRecord::kFarFieldMaxAngles;
int FarField_SweepCount(float from, float to, float step);

// Calls visit(t) for the n values of a sweep that starts at from: from,
// then each the float sum of the previous value and the step.
template <class Visit>
void FarField_SweepValues(float from, float step, int n, Visit visit) {
  float t = from;
  for (int i = 0; i < n; ++i) {
    visit(t);
    t = t + step;
  }
}

// Sections of the directions of one frequency.
enum FarField_Section { FarField_PhiCuts = 0, FarField_ThetaCuts = 1, FarField_Grid3D = 2 };

// Every direction of one frequency in evaluation order.  visit(section,
// plane, i, j, theta, phi, reportedTheta): the plane index of a cut (-1 in
// the 3-D grid), the phi and theta indices of a grid point (-1 in the
// cuts), the direction to evaluate (theta >= 0; a negative swept theta of
// a constant-phi cut stands for |theta| at phi + 180) and the theta as
// requested.  Only the sections switched on with exactly 1 are walked.
template <class Visit>
void FarField_WalkDirectionsIndexed(const FarField_RequestRecord& q, Visit visit) {
  if (q.phiCut == 1) {
    const float* r = q.phiCutThetaRange;
    const int n = FarField_SweepCount(r[0], r[1], r[2]);
    for (int i = 0; i < q.phiCutCount; ++i) {
      const float phi = q.phiCutList[std::size_t(i)];
      FarField_SweepValues(r[0], r[2], n, [&](float t) {
        const float p = t < 0.0f ? phi + 180.0f : phi;
        visit(FarField_PhiCuts, i, -1, -1, std::fabs(t), p, t);
      });
    }
  }
  if (q.thetaCut == 1) {
    const float* r = q.thetaCutPhiRange;
    const int n = FarField_SweepCount(r[0], r[1], r[2]);
    for (int i = 0; i < q.thetaCutCount; ++i) {
      const float theta = q.thetaCutList[std::size_t(i)];
      FarField_SweepValues(r[0], r[2], n, [&](float p) { visit(FarField_ThetaCuts, i, -1, -1, theta, p, theta); });
    }
  }
  if (q.threeD == 1)
    for (int i = 0; i < q.phiCount; ++i)
      for (int j = 0; j < q.thetaCount; ++j) {
        const float phi = q.phiList[std::size_t(i)], theta = q.thetaList[std::size_t(j)];
        visit(FarField_Grid3D, -1, i, j, theta, phi, theta);
      }
}

// The same walk without the indices: visit(section, theta, phi,
// reportedTheta).
template <class Visit>
void FarField_WalkDirections(const FarField_RequestRecord& q, Visit visit) {
  FarField_WalkDirectionsIndexed(q, [&](int section, int, int, int, float theta, float phi, float reported) {
    visit(section, theta, phi, reported);
  });
}
