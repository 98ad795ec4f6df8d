#include "Circuit_Output.h"

void Excitation_CountActive(int groupId, int& voltageCount, int& currentCount) {
  voltageCount = 0;
  currentCount = 0;
  (void)groupId;
}
