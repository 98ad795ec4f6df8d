// Output index entries: per-group port-excitation counts.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <map>

extern std::map<int, int> Port_Excitation_GroupCount;
void Port_Excitation_CountInGroup(int groupId);
