// The helpers that the lumped and wave port result files share (the
// per-port writer in LumpedWavePort.cpp, the paired writer in
// LumpedWavePort_Paired.cpp); not for other modules.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

class Data_Stream;
struct LumpedWavePortRecord;

namespace LumpedWavePortDetail {

int frequencyCount();
// A port's voltage samples (tap 0 of a four-probe port) and current
// samples (none for a four-probe port).
const std::vector<float>& voltages(const LumpedWavePortRecord& r);
const std::vector<float>& currents(const LumpedWavePortRecord& r);
// Spectra at the port frequencies over the run's sample window, and at the
// far-field frequencies.
void transform(const std::vector<float>& x, std::vector<std::complex<float>>& out);
void farTransform(const std::vector<float>& x, std::vector<std::complex<float>>& out);
// The same of current samples, at the instants of the voltage samples.
void transformCurrent(const std::vector<float>& x, std::vector<std::complex<float>>& out);
void farTransformCurrent(const std::vector<float>& x, std::vector<std::complex<float>>& out);
std::complex<float> divide(std::complex<float> x, std::complex<float> y);
std::complex<float> magnitudePhase(std::complex<float> S);
std::complex<float> fromMagnitudePhase(std::complex<float> mp);
void storeSpectrum(std::vector<std::vector<std::complex<float>>>& table, std::size_t r,
                   const std::vector<std::complex<float>>& s);
std::vector<float>* prevRow(int c, int g, std::size_t r);
bool farFieldCondition();
void sizeFarTables(std::size_t g, std::size_t e);
// S_para.dat and S_para_opt.dat (null when not open) and their flush.
Data_Stream* sParaStream();
Data_Stream* sParaOptStream();
void flushSParaFiles();

}  // namespace LumpedWavePortDetail
