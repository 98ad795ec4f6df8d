// source_spectrum_check <voltage_excitation.dat> <case.info>
//
// The source spectrum of an example case's differentiated-Gaussian pulse
// u exp((1 - u^2) / 2), u = (n - n0) / w, against its closed form.  The
// source values S of the written excitation file (8 bytes per step: M and
// S, big-endian) go through the solver's spectrum accumulation at 0.2 to 3
// times the pulse's peak frequency 1 / (2 pi T), T = w dt.  A source's value
// is its voltage per metre of its path, 1 V / L here, so |S(f)| dt L must
// equal sqrt(2 pi e) w T^2 exp(-w^2 T^2 / 2) (w = 2 pi f here, 1 V) within
// 1e-3 of the closed form's peak sqrt(2 pi) T.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sources/Excitation_Power.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "source_spectrum_check: %s\n", why.c_str());
  std::exit(1);
}

std::map<std::string, std::string> ReadInfo(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::map<std::string, std::string> info;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value) info.emplace(key, value);
  }
  return info;
}

double Number(const std::map<std::string, std::string>& info, const std::string& key) {
  const auto it = info.find(key);
  if (it == info.end()) Fail("the description has no \"" + key + "\" line");
  return std::strtod(it->second.c_str(), nullptr);
}

float BigEndianFloat(const unsigned char* b) {
  const uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  float f;
  static_assert(sizeof f == sizeof u, "4-byte floats");
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: source_spectrum_check <voltage_excitation.dat> <case.info>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail(std::string("cannot read ") + argv[1]);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() % 8) Fail(std::string(argv[1]) + " does not hold whole 8-byte records");
  const auto info = ReadInfo(argv[2]);
  const double dt = double(float(Number(info, "time_step")));
  const double width = Number(info, "pulse_width");
  const double T = width * dt;
  const double fPeak = 1.0 / (2.0 * M_PI * T);
  const double pathLength = Number(info, "source_path_length");
  const int pulseEnd = int(Number(info, "pulse_end"));
  const std::size_t steps = bytes.size() / 8;
  if (steps <= std::size_t(pulseEnd)) Fail("the file ends inside the pulse");

  // 0.2 to 3 times the peak frequency in 57 steps.
  std::vector<float> freqs;
  for (int k = 0; k <= 56; ++k) freqs.push_back(float(fPeak * (0.2 + 0.05 * k)));
  const int F = int(freqs.size());
  SourceSpectrumTable table;
  table.allocate(F, 1, 0, 0, 0);
  for (std::size_t n = 0; n < steps; ++n) {
    const float M = BigEndianFloat(&bytes[8 * n]), S = BigEndianFloat(&bytes[8 * n + 4]);
    SourceSpectrum_Accumulate(table, freqs.data(), F, 0, SourceSpectrumTable::kVoltageM, M, (double(n) + 0.5) * dt,
                              SourceSpectrumTable::kVoltageS, S, double(n) * dt);
  }

  const double peak = std::sqrt(2.0 * M_PI) * T;
  double worst = 0.0, worstF = 0.0;
  for (int k = 0; k < F; ++k) {
    const double re = table.at(SourceSpectrumTable::kVoltageS, k, 0);
    const double im = table.at(SourceSpectrumTable::kVoltageS + 1, k, 0);
    const double got = std::hypot(re, im) * dt * pathLength;
    const double w = 2.0 * M_PI * double(freqs[std::size_t(k)]);
    const double want = std::sqrt(2.0 * M_PI * std::exp(1.0)) * w * T * T * std::exp(-w * w * T * T / 2.0);
    const double error = std::fabs(got - want) / peak;
    if (error > worst) {
      worst = error;
      worstF = double(freqs[std::size_t(k)]) / fPeak;
    }
  }
  std::printf("source spectrum of %zu steps at %d frequencies: largest error %.3e of the peak at %.2f f_peak\n", steps,
              F, worst, worstF);
  if (!(worst <= 1e-3)) Fail("the spectrum departs from the closed form by more than 1e-3 of its peak");
  std::printf("source_spectrum_check: the spectrum follows the closed form\n");
  return 0;
}
