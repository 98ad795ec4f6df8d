// The frame records of the case: the short records the two record loops
// handle themselves (stamp, warnings, length unit, source waveform, run
// settings, cell counts, port scan, result frequencies, TDR request, sweep
// marker, sub-grid count, end of case).  They set the case values declared
// in Case_File.h.
//
// Each process-0 reader takes the record's fields from the stream (the
// record code is already read and broadcast; start is its byte offset),
// checks them and broadcasts the values on Mpi_ActiveComm; the workers'
// receiver, which follows it in Case_Frame.cpp, takes the same values in the
// same order.  Records 2 and 3 carry nothing for the workers.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Data_Stream.h"

namespace CaseFrame {

// Record 2: the case stamp (Run_Stamp).
void readStamp(Data_Stream& s, int64_t start);
// Record 3: the validation warnings, read past.
void readWarnings(Data_Stream& s, int64_t start);

// Record 4: the length unit; unit receives it for the grid records.
void readLengthUnit(Data_Stream& s, int64_t start, float& unit);
void receiveLengthUnit();

// Record 5: the sampled source waveform and the time step.
void readSampledWaveform(Data_Stream& s, int64_t start);
void receiveSampledWaveform();

// Record 81: the analytic source waveform and the time step.
void readAnalyticWaveform(Data_Stream& s, int64_t start);
void receiveAnalyticWaveform();

// Record 6: run settings (steps, convergence, frequencies, sub-records).
void readRunSettings(Data_Stream& s, int64_t start);
void receiveRunSettings();

// Record 16: the cell counts; an empty axis makes the case flat.
void readCellCounts(Data_Stream& s, int64_t start);
void receiveCellCounts();

// Record 112: port scan.
void readPortScan(Data_Stream& s, int64_t start);
void receivePortScan();

// Record 186: the result frequencies.
void readResultFrequencies(Data_Stream& s, int64_t start);
void receiveResultFrequencies();

// Record 187: TDR request.
void readTdrRequest(Data_Stream& s, int64_t start);
void receiveTdrRequest();

// Record 192: the parameter-sweep marker.
void readSweepMarker(Data_Stream& s, int64_t start);
void receiveSweepMarker();

// Record 208: the sub-grid count.
void readSubgridCount(Data_Stream& s, int64_t start);
void receiveSubgridCount();

// Record 240: returns 1 when the record ends the case.
int readEndOfCase(Data_Stream& s, int64_t start);
int receiveEndOfCase();

}  // namespace CaseFrame

// Case_Is2D and Case_FlatAxis from Case_CellCount (record 16): the first
// empty axis is flat; Case_FlatAxis is 3 when no axis is empty.
void Case_SetFlatAxis();
// Time-step factor of the conformal factor f (records 5 and 81); resets f
// to 0.55 when it is out of range.
float Case_TimeStepFactor(float& conformalFactor);
// The result frequency list of record 186.
void Case_BuildFieldFrequencies(float fmin, float fmax, float step, const std::vector<float>& read,
                                std::vector<float>& list);
