// Array figures of the three-dimensional patterns of port groups, on
// process 0, after each group's evaluation when the 3-D pattern is on:
//   * FarField_ECC_Connector: the envelope correlation of the patterns of
//     the two port groups of a job with exactly two port groups and the
//     all-excited group, one value per far-field frequency, written into
//     "farfield_ECC.dat" at the second port group;
//   * FarField_MEG_Connector: the mean effective gain of the group's
//     pattern (both partial forward gains weighted 0.5, averaged over the
//     sphere), one value per frequency appended to "farfield_MEG.dat";
//     after the final evaluation of the all-excited group the
//     configuration's block of that file is rewritten frequency by
//     frequency (per frequency the value of every group, in group order).
// Both read the pattern files back from where the evaluation left them and
// put them back there.  A zero self-correlation gives 0.
#pragma once

// Set by the run driver while an evaluation of the results at a save point
// or on request runs (not the end of a run): the mean effective gain then
// leaves its file by groups, so that the final evaluation regroups the
// block once.
extern unsigned char FarField_IntermediateEvaluation;

// 0 when per-excitation output is off, otherwise 1 when farfield_3d.dat is
// back at its position (0 when it could not be put back).
int FarField_ECC_Connector(int groupId, int groupIndex);
void FarField_MEG_Connector(int groupId, int groupIndex);
