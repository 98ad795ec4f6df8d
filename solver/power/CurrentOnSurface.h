// Current-on-surface outputs of a worker and of process 0.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <vector>

extern int CurrentOnSurface_Count;
void CurrentOnSurface_Reset();
void CurrentOnSurface_Update(int step);
// End-of-run results, sent to process 0 (CurrentOnSurface_Out_Connector).
void CurrentOnSurface_Out();
void CurrentOnSurface_Free();

// ---- process 0 ----
class CCurrentOnSurface_Output;
extern std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;
// CCurrentOnSurface_Output::writeMesh(c, g, -1, -1, null, null, null).
void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output* output, int c, int g);
void CurrentOnSurface_Out_Connector();
void CurrentOnSurface_Free_Connector();
