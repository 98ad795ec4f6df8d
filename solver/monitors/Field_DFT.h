// Whole-domain field DFT of a worker and its temporary file, and process
// 0's side of the frequency-domain line, plane and box monitors.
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

// The sampling interval M of the running DFTs, the same on every process:
// 1 without sub-sampling, else the truncated (Dft_SampleFactor x
// (1 / Source_FreqHigh)) / Case_TimeStep in single precision, at least 1
// (and 1 when the quotient is not a finite number within the int range).
// A step n is sampled when M is 1 or n is a multiple of M.
int Output_DftInterval(int subsampling);

// ---- workers: frequency-domain line, plane and box monitors ----
// The line list is built by the receiver of record 136 (Case_Monitor.h).
// Init returns 0 when the monitors cannot be set up; Reset zeroes the
// accumulators at the start of a run; the memory estimate terms
// (Memory_Report, mode 2) add nothing yet.
int Field_on_Line_Freq_Init();
void Field_on_Line_Freq_Accumulate(int step);
void Field_on_Line_Freq_Out();
void Field_on_Line_Freq_Reset();
void Field_on_Line_Freq_Free();
void Field_on_Line_Freq_Memory();

struct Field_in_Box_Freq_Node;
extern Field_in_Box_Freq_Node* Field_in_Box_Freq_List;
int Field_in_Box_Freq_Init();
void Field_in_Box_Freq_DFT_SSE(int step);
void Field_in_Box_Freq_Out();
void Field_in_Box_Freq_Reset();
void Field_in_Box_Freq_Free();
void Field_in_Box_Freq_Memory();

// ---- process 0: frequency-domain line, plane and box monitors ----
// Their frequency count sizes the per-record convergence arrays of the sweep
// results.
struct Field_on_Line_Freq_Connector_Node {
  std::string name;
  int32_t components = 0;
  std::vector<float> freqs;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1, lower <= upper on the axis
  int32_t axis = 0;
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_on_Line_Freq_Connector_Node* next = nullptr;
};
struct Field_in_Box_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_in_Box_Freq_Connector_Node* next = nullptr;
};
extern Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List;
extern Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List;

int Field_on_Line_Freq_Init_Connector(int c);
int Field_in_Box_Freq_Init_Connector(int c);
void Field_in_Box_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Line_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Line_Freq_Out_Connector(int m);
void Field_in_Box_Freq_Out_Connector(int d, int m);
void Field_on_Line_Freq_Seek_Connector(int c, int g);
void Field_in_Box_Freq_Seek_Connector(int c, int g);
void Field_in_Box_Freq_Free_Connector();
