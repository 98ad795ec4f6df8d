// The envelope correlation file nearfield_ECC.dat of the port results on
// process 0 (one file object; each port family names it in its folder).
#pragma once

#include <complex>
#include <string>

#include "Port_ResultFile.h"

class Data_Stream;

extern Port_ResultFile LumpedWavePort_EccFile;

// |a* b + c* d|^2 / ((1 - |a|^2 - |c|^2)(1 - |d|^2 - |b|^2)) in single
// precision (S11 = a, S21 = c from one record, S12 = b, S22 = d from the
// other); 0 when a factor is negative, the quotient as computed when one is
// 0.
float Port_EnvelopeCorrelation(std::complex<float> a, std::complex<float> c, std::complex<float> b,
                               std::complex<float> d);
// Opens folder/nearfield_ECC.dat (kept on resume, emptied otherwise);
// false (reported) when it cannot be opened.
bool Port_Ecc_Open(const std::string& folder, const char* kind);
// Flushes and closes the file when it is open.
void Port_Ecc_Close(const char* kind);
// Per configuration c: the record of the lumped and wave ports (from
// S_para.dat) and of the waveguide ports (from Port_S_Para_Output.dat).
void LumpedWavePort_Opt_Out_Connector(Data_Stream& stream, int c);
void Port_Output_Opt_Out_Connector(Data_Stream& stream, int c);
