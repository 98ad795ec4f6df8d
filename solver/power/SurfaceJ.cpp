#include "SurfaceJ.h"

void SurfaceJ_Reset() {}

SurfaceJ_Record* SurfaceJ_List = nullptr;

void SurfaceJ_Init(int) {
}

void SurfaceJ_DFT(int) {
}

void SurfaceJ_Out(int, int) {
}

void SurfaceJ_Free() {
}
