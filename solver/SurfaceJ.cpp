#include "SurfaceJ.h"

void SurfaceJ_Reset() {}

SurfaceJ_Record* SurfaceJ_List = nullptr;

void SurfaceJ_Init(int c) {
  (void)c;
}

void SurfaceJ_DFT(int n) {
  (void)n;
}

void SurfaceJ_Out(int d, int m) {
  (void)d;
  (void)m;
}

void SurfaceJ_Free() {
}
