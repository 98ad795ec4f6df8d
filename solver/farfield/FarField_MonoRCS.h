// The monostatic radar cross-section on both sides: the workers' share of
// the far field of every direction of the monostatic list at every
// far-field frequency (direction outer, frequency inner; four sum
// reductions and a barrier each), and process 0's record of each in
// "MonoStatic_RCS.dat".
#pragma once

#include "FarField_Writers.h"

// Worker: after the pattern directions of an evaluation.
void MonoRCSFarField(int groupId);
// Process 0: always 1.
int MonoRCSFarField_Connector(int groupId, int groupIndex, int step);

// The record of one direction and frequency from the received sums
// (re1, im1, re2, im2, after the two-dimensional rotation).  The inputs
// are those of the power step: K the source power (after the mirror
// doubling), g and h the forward-limited and mismatch-corrected powers.
struct FarField_MonoInputs {
  float K = 0.0f, g = 0.0f, h = 0.0f, amp = 1.0f, Einc = 0.0f;
  double Prad = 0.0;
  float invLambda = 0.0f, invLambda2 = 0.0f;
  bool forwardLimited = false;  // exactly one kind of S-parameters
};
// Fills out with 15, 21, 27 or 33 floats; returns the count.
int FarField_MonoRecord(const float v[4], const FarField_WriterMode& mode, const FarField_MonoInputs& in,
                        float out[33]);
