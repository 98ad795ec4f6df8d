#include "SurfaceJ.h"

void SurfaceJ_Reset() {}
