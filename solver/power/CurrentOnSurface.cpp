#include "CurrentOnSurface.h"

int CurrentOnSurface_Count = 0;
void CurrentOnSurface_Reset() {}
void CurrentOnSurface_Update(int) {
}
void CurrentOnSurface_Out() {}
void CurrentOnSurface_Free() {}

// ---- process 0 ----

std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;

void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output*, int, int) {
}

void CurrentOnSurface_Out_Connector() {
}

void CurrentOnSurface_Free_Connector() {
}
