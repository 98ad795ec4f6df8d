// Process 0: the reflection and transmission spectra of the periodic run,
// normalised by the incident spectrum, into "Near_To_Far_PBC_S_Para.dat"
// (per configuration one block; per frequency, per mode, the transmission
// then the reflection sextet |x|, dB x, phase x, |y|, dB y, phase y).
#include "PBC_RT.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "sources/Case_PlaneWave.h"
#include "Case_FarField.h"
#include "PBC_RT_Files.h"

// Six 4-byte floats per mode and side make the 24 bytes: 3 frequencies, 9 modes and 2 sides take
// 1296. Near_To_Far_PBC_Out_Connector must write exactly this much, or the rewind positions no
// longer match the blocks.
int64_t PBC_RT_BlockBytes(int F, int modes, int planes) {
  return int64_t(F) * int64_t(modes) * 24 * int64_t(planes);
}

// Half a cosine period: j = 0 gets the sum of both constants, and the 0.5 added to N keeps the
// angle below pi for every j below N.
float PBC_RT_WindowWeight(int j, int N) {
  return float(Solver_HammingA0 + Solver_HammingA1 * std::cos(double(j) * Solver_Pi / (double(N) + 0.5)));
}

// The floor is 50 dB below a negative peak and a fixed -50 otherwise: a peak of -10 gives -60, a
// peak of 3 gives -50. If all entries are -1e30, the peak is too and they stay unchanged.
void PBC_RT_FloorDB(std::vector<float>& dB) {
  float L = -1.0e30f;
  for (float v : dB) L = std::max(L, v);
  for (float& v : dB) {
    if (L < 0.0f) {
      if (v - L < -50.0f) v = L - 50.0f;
    } else if (v < -50.0f) {
      v = -50.0f;
    }
  }
}

namespace {

int planes() { return int(PBC_RT_Settings.transmission != 0) + int(PBC_RT_Settings.reflection != 0); }
bool sideOn(int side) {
  return side == 0 ? PBC_RT_Settings.transmission != 0 : PBC_RT_Settings.reflection != 0;
}

using Spectrum = std::vector<std::complex<float>>;

Spectrum transform(const std::vector<float>& s) {
  Spectrum out;
  Spectrum_DFT(s, out, Case_FieldFrequencies, Case_FieldFreqCount, Case_TimeStep);
  return out;
}

}  // namespace

// Weights the records in place, so it must run once, before Near_To_Far_PBC_Out_Connector
// transforms them; a second call would apply the window twice.
void Near_To_Far_PBC_Window_Connector() {
  const int modes = PBC_RT_Settings.modeCount;
  for (int q = 0; q < modes; ++q)
    for (int side = 0; side < 2; ++side) {
      if (!sideOn(side)) continue;
      auto& rec = Near_To_Far_PBC_Records[side];
      // The first part's length sets the window for all four; the size test below keeps a shorter
      // part from being overrun.
      const int N = int(rec[0][std::size_t(q)].size());
      for (int j = 0; j < N; ++j) {
        const float w = PBC_RT_WindowWeight(j, N);
        for (auto& part : rec)
          if (std::size_t(j) < part[std::size_t(q)].size()) part[std::size_t(q)][std::size_t(j)] *= w;
      }
    }
}

// The position follows from c alone, so a configuration that wrote no block does not shift later
// ones. The selected sides and the mode count must be the same as when writing.
void Near_To_Far_PBC_Rewind_Connector(int c, int) {
  if (!Case_PBCMode) return;
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  if (F.sParaStream)
    F.sParaStream->seek(int64_t(c) * PBC_RT_BlockBytes(Case_FieldFreqCount, PBC_RT_Settings.modeCount, planes()));
}

void Near_To_Far_PBC_Out_Connector() {
  const int F = Case_FieldFreqCount;
  if (F < 1 || planes() == 0 || !(PBC_IncidentExUsed || PBC_IncidentEyUsed)) return;
  const Spectrum X = transform(Near_To_Far_PBC_IncidentX);
  const Spectrum Y = transform(Near_To_Far_PBC_IncidentY);
  std::vector<float> Pin(static_cast<std::size_t>(F));
  Spectrum ref(static_cast<std::size_t>(F));
  for (int j = 0; j < F; ++j) {
    const float x2 = std::norm(X[std::size_t(j)]), y2 = std::norm(Y[std::size_t(j)]);
    Pin[std::size_t(j)] = PBC_IncidentExUsed && PBC_IncidentEyUsed ? x2 + y2 : PBC_IncidentExUsed ? x2 : y2;
    ref[std::size_t(j)] = PBC_IncidentEyUsed ? Y[std::size_t(j)] : X[std::size_t(j)];
    if (!(Pin[std::size_t(j)] > 0.0f)) {
      std::printf("Warning: the incident spectrum of the periodic plane wave is 0 at %g Hz; its "
                  "reflection and transmission are written as 0.\n",
                  double(Case_FieldFrequencies[j]));
      std::fflush(stdout);
    }
  }
  const int modes = PBC_RT_Settings.modeCount;
  for (int q = 0; q < modes; ++q) {
    PBC_RT_ModeResult& res = Near_To_Far_PBC_Results[std::size_t(q)];
    // Values are appended below, so those of an earlier configuration must go first.
    for (auto& v : res.value) v.clear();
    for (int side = 0; side < 2; ++side) {
      if (!sideOn(side)) continue;
      auto& rec = Near_To_Far_PBC_Records[side];
      // The x and y coefficients: (transform of Re) + i (transform of Im).
      for (int comp = 0; comp < 2; ++comp) {
        const Spectrum a = transform(rec[2 * comp][std::size_t(q)]);
        const Spectrum b = transform(rec[2 * comp + 1][std::size_t(q)]);
        // Slots 0 and 1 hold transmission x and y, slots 2 and 3 reflection x and y; k / 2 below
        // recovers the side.
        auto& out = res.value[2 * side + comp];
        for (int j = 0; j < F; ++j) {
          const std::size_t f = std::size_t(j);
          // Both transforms are complex, so i times b puts the negated imaginary part of b into
          // the real sum.
          const float sr = a[f].real() - b[f].imag(), si = a[f].imag() + b[f].real();
          const float cr = ref[f].real(), ci = ref[f].imag();
          float rr = 0.0f, ri = 0.0f;
          // Multiplying by the conjugate of ref and dividing by Pin gives the ratio s / ref when
          // one incident component is used. With s = 2 and ref = 2i, Pin is 4 and the result is
          // -i, phase -90.
          if (Pin[f] > 0.0f) {
            rr = (sr * cr + si * ci) / Pin[f];
            ri = (si * cr - sr * ci) / Pin[f];
          }
          const float mag = std::sqrt(rr * rr + ri * ri);
          // A zero coefficient has phase 0 (not the +-180 of a signed zero).
          out.emplace_back(mag, mag > 0.0f ? std::atan2(ri, rr) * Solver_RadToDegF : 0.0f);
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      std::vector<float>& d = res.dB[k];
      d.assign(std::size_t(F), 0.0f);
      if (!sideOn(k / 2)) continue;
      for (int j = 0; j < F; ++j) {
        const float m = res.value[k][std::size_t(j)].first;
        // A zero magnitude has no level: it takes the lowest value, which
        // the floor below lifts to the sequence's range.
        d[std::size_t(j)] = m > 0.0f ? 20.0f * std::log10(m) : -1.0e30f;
      }
      PBC_RT_FloorDB(d);
    }
  }
  PBC_RT_FileSet& files = Near_To_Far_PBC_Files;
  Data_Stream* out = files.sParaStream.get();
  // Without a stream the results still remain in Near_To_Far_PBC_Results.
  if (!out) return;
  for (int j = 0; j < F; ++j)
    for (int q = 0; q < modes; ++q) {
      const PBC_RT_ModeResult& res = Near_To_Far_PBC_Results[std::size_t(q)];
      for (int side = 0; side < 2; ++side) {
        if (!sideOn(side)) continue;
        for (int comp = 0; comp < 2; ++comp) {
          const int k = 2 * side + comp;
          out->writeF32(res.value[k][std::size_t(j)].first);
          out->writeF32(res.dB[k][std::size_t(j)]);
          out->writeF32(res.value[k][std::size_t(j)].second);
        }
      }
    }
  files.sParaFile->flush();
}
