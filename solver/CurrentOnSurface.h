// Current-on-surface outputs of a worker.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int CurrentOnSurface_Count;
void CurrentOnSurface_Reset();
void CurrentOnSurface_Update(int step);
void CurrentOnSurface_Free();
