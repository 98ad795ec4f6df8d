#include "Field_DFT.h"

#include <cmath>
#include <limits>

#include "case/Case_File.h"
#include "frame/Run_Values.h"

void Field_DFT_Open_Temp_File() {}
void Field_DFT_CloseTempFile() {}
void Field_DFT_Reset() {}
void Field_DFT_Free() {}
void Field_DFT_Ship() {}

int Output_DftInterval(int subsampling) {
  if (!subsampling) return 1;
  float q = 1.0f / Source_FreqHigh;
  q = Dft_SampleFactor * q;
  q = q / Case_TimeStep;
  if (!std::isfinite(q) || q >= float(std::numeric_limits<int>::max())) return 1;
  const int m = int(q);
  return m > 1 ? m : 1;
}

// ---- workers: frequency-domain line, plane and box monitors ----------------

int Field_on_Line_Freq_Init() { return 1; }
void Field_on_Line_Freq_Accumulate(int) {}
void Field_on_Line_Freq_Out() {}
void Field_on_Line_Freq_Reset() {}
void Field_on_Line_Freq_Free() {}
void Field_on_Line_Freq_Memory() {}

Field_in_Box_Freq_Node* Field_in_Box_Freq_List = nullptr;
int Field_in_Box_Freq_Init() { return 1; }
void Field_in_Box_Freq_DFT_SSE(int) {}
void Field_in_Box_Freq_Out() {}
void Field_in_Box_Freq_Reset() {}
void Field_in_Box_Freq_Free() {}
void Field_in_Box_Freq_Memory() {}

// ---- process 0: frequency-domain line, plane and box monitors --------------

Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List = nullptr;
Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List = nullptr;

int Field_on_Line_Freq_Init_Connector(int) {
  return 1;
}

int Field_in_Box_Freq_Init_Connector(int) {
  return 1;
}

void Field_in_Box_Freq_Converge_Connector(int, int, int) {
}

void Field_on_Line_Freq_Converge_Connector(int, int, int) {
}

void Field_on_Line_Freq_Out_Connector(int) {
}

void Field_in_Box_Freq_Out_Connector(int, int) {
}

void Field_on_Line_Freq_Seek_Connector(int, int) {
}

void Field_in_Box_Freq_Seek_Connector(int, int) {
}

void Field_in_Box_Freq_Free_Connector() {
}
