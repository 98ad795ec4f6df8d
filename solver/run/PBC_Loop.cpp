#include "PBC_Loop.h"

bool PBC_Init() {
  return true;
}
void PBC_Time_Loop() {}
