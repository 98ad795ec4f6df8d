// Field on a line: the six field components along a grid line parallel to
// one axis, sampled at chosen steps (time domain) or accumulated into
// running DFTs and written as magnitude and phase (frequency domain).
//
// The nodes are built by the receivers of record 136 (Case_Monitor.h).
// Every routine of a kind is collective: the workers and process 0 walk
// their lists in the same order and make the same broadcasts, reductions,
// line transfers and barriers, a worker without a part of the line taking
// part with empty slices and zeros.  The routines of a kind run only when
// its set-up ran (a swept case sets neither kind up, on either side).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Case_Monitor.h"

class Data_Stream;
class XmlWriter;

// ---- shared by both sides ----
// The sample test of a time-domain line at step n: with a step list, n is
// one of its steps; otherwise first' <= n <= last' and (n - first') is a
// multiple of the interval, where first' is 0 for -1, last' is runEnd for
// -1, and an interval of 0 or less counts as 1.
bool Line_SampleStep(int32_t first, int32_t last, int32_t interval, const std::vector<int32_t>& steps,
                     int n, int runEnd);
// Values of component c (0..5: Ex, Ey, Ez, Hx, Hy, Hz) on a line of m cells
// along axis: m for E along the line and H across it, m + 1 otherwise.
int Line_ComponentCount(int axis, int c, int m);
bool Line_WantsE(uint32_t mask);
bool Line_WantsH(uint32_t mask);
// Bytes of one time record: 4(3m + 2) for E plus 4(3m + 1) for H; and of one
// frequency record: twice that.  0 for an axis other than 0, 1, 2.
int32_t Line_TimeRecordBytes(int32_t mask, int axis, int m);
int32_t Line_FreqRecordBytes(int32_t mask, int axis, int m);
// A scattered-field-only plane-wave run asking for the total field: the
// line monitors add the incident field to every sample, time and frequency
// domain alike (E at n + 1/2, H at n, as the samples are taken).
bool Line_IncidentFieldRequested();
// The phase offset (degrees) of the points at frequency f: the incident
// wave's phase in a scattered-field run (PlaneWave_IncPhase, a transform of
// the whole waveform: taken once per frequency), as the plane monitors use
// it; 0 otherwise.
float Line_PhaseOffset(float f);
// The phase (degrees, below 360 in magnitude) written for a point whose
// spectrum is re + j im, with the frequency's offset.
float Line_FreqPhase(float re, float im, float offset);

// ---- workers: time domain ----
int Field_on_Line_Time_Init();
void Field_on_Line_Time_Update(int step);
void Field_on_Line_Time_Free();

// ---- workers: frequency domain ----
int Field_on_Line_Freq_Init();
void Field_on_Line_Freq_Reset();
void Field_on_Line_Freq_Accumulate(int step);
void Field_on_Line_Freq_Out();
void Field_on_Line_Freq_Free();
void Field_on_Line_Freq_Memory();
// Raw native-order blocks of every node holding points: E and H maxima,
// then the selected groups' accumulators (all F + 1 rows).  Reading fills
// the existing arrays; false with the reason in *why when the stream ends
// early.
bool Field_on_Line_Freq_WriteResume(Data_Stream& out);
bool Field_on_Line_Freq_ReadResume(Data_Stream& in, std::string* why = nullptr);

// ---- process 0: time domain ----
// Folder "Field_on_Line_Time", files "field_on_line<k>.dat"; they serve
// every run of the job.  Record: one gathered line per selected component.
int Field_on_Line_Time_Init_Connector(int c);
void Field_on_Line_Time_Record_Connector(int n);
// Resume of run (c, g): each file is placed after the records of every
// earlier run (each up to its end step, Table_EndStep) and of this run up
// to its saved step (Output_Saved_Step).
void Field_on_Line_Time_Seek_Connector(int c, int g);
// Records of one run the monitor writes over steps 0 .. last.
int64_t Field_on_Line_Time_RecordCount(const Field_on_Line_Time_Connector_Node& node, int last,
                                       int runEnd);
void Field_on_Line_Time_Free_Connector();

// ---- process 0: frequency domain ----
// Folder "Field_on_Line_Freq", files "Field_on_Line_Freq<k>.dat": one block
// of F records per run at (c x Group_Count + g) x F x record size; files are
// kept on resume, each block is flushed when written.
int Field_on_Line_Freq_Init_Connector(int c);
void Field_on_Line_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Line_Freq_Out_Connector(int m);
void Field_on_Line_Freq_Seek_Connector(int c, int g);
void Field_on_Line_Freq_WriteResume_Connector(Data_Stream& out);
bool Field_on_Line_Freq_ReadResume_Connector(Data_Stream& in);
// Closes the files (end of the job).
void Field_on_Line_Freq_Free_Connector();

// ---- output index ----
void OutputIndex_Field_on_Line_Time(XmlWriter& writer);
void OutputIndex_Field_on_Line_Freq(XmlWriter& writer);
