// Whole-domain field DFT of a worker and its temporary file, and process
// 0's side of the frequency-domain box monitors.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Field_on_Plane_Freq.h"

void Field_DFT_Open_Temp_File();
void Field_DFT_CloseTempFile();
void Field_DFT_Reset();
void Field_DFT_Free();
void Field_DFT_Ship();

// ---- workers: frequency-domain box monitors ----
// (The line and plane monitors are in Field_on_Line.h and
// Field_on_Plane_Freq.h.)

struct Field_in_Box_Freq_Node;
extern Field_in_Box_Freq_Node* Field_in_Box_Freq_List;
int Field_in_Box_Freq_Init();
void Field_in_Box_Freq_DFT_SSE(int step);
void Field_in_Box_Freq_Out();
void Field_in_Box_Freq_Reset();
void Field_in_Box_Freq_Free();
void Field_in_Box_Freq_Memory();

// ---- process 0: frequency-domain box monitors ----
// Their frequency count sizes the per-record convergence arrays of the sweep
// results.
struct Field_in_Box_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_in_Box_Freq_Connector_Node* next = nullptr;
};
extern Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List;

int Field_in_Box_Freq_Init_Connector(int c);
void Field_in_Box_Freq_Converge_Connector(int n, int c, int g);
void Field_in_Box_Freq_Out_Connector(int d, int m);
void Field_in_Box_Freq_Seek_Connector(int c, int g);
void Field_in_Box_Freq_Free_Connector();
