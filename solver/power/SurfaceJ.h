// Surface-current outputs.  The list and the routines below serve process 0
// and the workers alike.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

struct SurfaceJ_Record;
extern SurfaceJ_Record* SurfaceJ_List;

void SurfaceJ_Reset();
void SurfaceJ_Init(int c);
void SurfaceJ_DFT(int n);
void SurfaceJ_Out(int d, int m);
void SurfaceJ_Free();
