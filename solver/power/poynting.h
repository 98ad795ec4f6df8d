// Poynting outputs of a worker and of process 0.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <vector>

// Frequency-domain and time-domain Poynting boxes: set-up (0 when it
// fails), running DFT, time-domain samples, end-of-run results and release.
struct PoyntingOut_Freq_Node;
struct PoyntingOut_Time_Node;
extern PoyntingOut_Freq_Node* PoyntingOut_Freq_List;
extern PoyntingOut_Time_Node* PoyntingOut_Time_List;
int PoyntingOut_Freq_Init();
int PoyntingOut_Time_Init();
void PoyntingOut_DFT(int step);
void PoyntingOutTime_Out(int step);
void PoyntingOutFreq_Out();
void PoyntingOut_Reset();
void PoyntingOut_Free();
void PoyntingOut_Time_FreeBuffers();
// Memory estimate term of the Poynting outputs (Memory_Report, mode 2); it
// adds nothing yet.
void PoyntingOut_Memory();

// ---- process 0 ----
// The frequency count sizes the per-record convergence arrays of the sweep
// results.
struct PoyntingOut_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  PoyntingOut_Freq_Connector_Node* next = nullptr;
};
struct PoyntingOut_Time_Connector_Node;
extern PoyntingOut_Freq_Connector_Node* PoyntingOut_Freq_Connector_List;
extern PoyntingOut_Time_Connector_Node* PoyntingOut_Time_Connector_List;

int PoyntingOut_Freq_Init_Connector(int c);
int PoyntingOut_Time_Init_Connector(int c);
void PoyntingOutTime_Out_Connector(int n);
void PoyntingOut_Freq_Converge_Connector(int n, int c, int g);
void PoyntingOut_Freq_Seek_Connector(int c, int g);
void PoyntingOutFreq_Out_Connector(int c, int g, int m);
void PoyntingOut_Free_Connector();
