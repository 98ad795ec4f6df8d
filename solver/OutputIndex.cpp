#include "OutputIndex.h"

std::map<int, int> Port_Excitation_GroupCount;
void Port_Excitation_CountInGroup(int groupId) {
  Port_Excitation_GroupCount[groupId] = 0;
}
