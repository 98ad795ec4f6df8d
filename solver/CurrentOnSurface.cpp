#include "CurrentOnSurface.h"

int CurrentOnSurface_Count = 0;
void CurrentOnSurface_Reset() {}
void CurrentOnSurface_Update(int step) {
  (void)step;
}
void CurrentOnSurface_Free() {}
