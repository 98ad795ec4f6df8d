// The output index "Output_Index.oix" of process 0 and the pulse file
// "Pulse.dat" beside the results.
//
// OutputIndex_Write rebuilds the whole index from the process-0 output
// lists and the run-wide values as they stand: the head (run settings,
// stamp, pulse file, frequency settings, end steps of the groups), then one
// section per output kind in a fixed order, each only when its kind has
// requests.  The document is written to "Output_Index.oix.tmp" and renamed
// over the index when complete, so a reader never finds half an index.
//
// Port_Excitation_CountInGroup counts the waveguide excitation ports that
// one group drives (1 for the all-excited group of a job with several
// groups) and stores the count in Port_Excitation_GroupCount.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XmlWriter;

extern int32_t Port_Excitation_GroupCount;
void Port_Excitation_CountInGroup(int32_t groupId);

// Process 0: replaces the index in Run_WorkDir and Pulse.dat in
// Output_FolderPath.  The content depends on neither argument.
void OutputIndex_Write(int configuration, int group);

// The sections are the output kinds' own (each in its folder, called by the
// Index phase of the module table); the value forms below are theirs to use.

// ---- value forms of the index ----
std::string OutputIndex_Int(long long value);
std::string OutputIndex_Real(float value);      // %g
std::string OutputIndex_TimeStep(float value);  // %E
// The head's frequency setting: from, to, step of a list of frequencies,
// all "0" for fewer than two.
void OutputIndex_FrequencySetting(XmlWriter& writer, const float* frequencies, int count);
// Largest entry of the list, starting from 0.
int OutputIndex_LargestEndStep(const std::vector<int>& endSteps);
// The head's timeStep: the end step (Run_EndStep in periodic mode, else the
// largest of Group_EndSteps), or the steps of a run that has ended
// (Group_StepsDone) when more, so that it counts the records of the time
// files.
int OutputIndex_StepCount();
