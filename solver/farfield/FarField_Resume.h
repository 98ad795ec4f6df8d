// The far field's checkpoint data.
//
// Worker block (FarField_WriteResume / FarField_ReadResume): for each held
// face x-, x+, y-, y+, z-, z+ its four accumulators, components 0..3, each
// as its whole data block ([frequency][row][column], every allocated
// column, the padding column included), 8 bytes per element in the
// machine's order, with no header.  A worker without faces writes nothing.
//
// Process 0's record (FarField_WriteResume_Connector /
// FarField_ReadResume_Connector), written only while far-field output is
// active: the four convergence arrays (F raw floats each), the driven-port
// numbers of the first j + i entries (raw 32-bit), then per group the
// lumped and the waveguide S tables, (j + 1) and (i + 1) rows of F + 1
// complex values as big-endian float pairs.  F, G, j and i come from the
// case, as the writer counted them.
//
// The readers refuse a stream that does not hold the whole block (false,
// with the reason in *why) before reading any of it.
#pragma once

#include <cstdint>
#include <string>

class Data_Stream;

// Padded column count and bytes of one accumulator array of a face, and
// the bytes of this worker's whole block.
int FarField_ResumePaddedColumns(int face);
uint64_t FarField_ResumeArrayBytes(int face);
uint64_t FarField_ResumeBlockBytes();

bool FarField_WriteResume(Data_Stream& out);
bool FarField_ReadResume(Data_Stream& in, std::string* why);

// Bytes of process 0's record for the current case (0 when inactive).
uint64_t FarField_ResumeRecordBytes();
bool FarField_WriteResume_Connector(int configuration, int group, Data_Stream& out);
bool FarField_ReadResume_Connector(int configuration, int group, Data_Stream& in, std::string* why);
