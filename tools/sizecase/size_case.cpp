// size_case: writes a vacuum box whose sizes are chosen on the command line,
// for the memory tests and the memory-estimate bench.
//
//   size_case <file.pcf> [--cells NX NY NZ] [--pml N] [--steps N]
//                        [--band FMIN FMAX STEP] [--monitors K]
//     --cells   cells per axis (default 20 20 20)
//     --pml     a convolutional PML of N layers on all six faces (default:
//               perfectly conducting walls); N may exceed the cells
//     --steps   fixed step count of the run settings, any 32-bit value
//               (default 100)
//     --band    result frequencies from FMIN to FMAX in steps of STEP (Hz)
//     --monitors K point monitors along the box's diagonal (default 0)
//     --sine    an analytic sine of 40 steps a period in place of the pulse
//               (the solver samples it over every step of the run)
// A one-edge voltage source near the lower corner drives a short pulse.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "size_case: %s\n", why);
  std::fprintf(stderr,
               "usage: size_case <file.pcf> [--cells NX NY NZ] [--pml N] [--steps N]\n"
               "                 [--band FMIN FMAX STEP] [--monitors K] [--sine]\n");
  std::exit(2);
}

long long Int(const char* text, long long lo, long long hi) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (!end || *end || end == text || v < lo || v > hi) Usage((std::string("bad value ") + text).c_str());
  return v;
}

float Real(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end || end == text || !std::isfinite(v)) Usage((std::string("bad value ") + text).c_str());
  return float(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') Usage("no case file named");
  int cells[3] = {20, 20, 20};
  int pml = 0, monitors = 0;
  int32_t steps = 100;
  bool band = false, sine = false;
  float fmin = 0.0f, fmax = 0.0f, fstep = 0.0f;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) Usage((a + " needs values").c_str());
    };
    if (a == "--cells") {
      need(3);
      for (int& c : cells) c = int(Int(argv[++i], 4, 65535));
    } else if (a == "--pml") {
      need(1);
      pml = int(Int(argv[++i], 0, 255));
    } else if (a == "--steps") {
      need(1);
      steps = int32_t(Int(argv[++i], 1, INT32_MAX));
    } else if (a == "--band") {
      need(3);
      fmin = Real(argv[++i]);
      fmax = Real(argv[++i]);
      fstep = Real(argv[++i]);
      band = true;
    } else if (a == "--sine") {
      sine = true;
    } else if (a == "--monitors") {
      need(1);
      monitors = int(Int(argv[++i], 0, 1000));
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  const double c0 = 2.99792458e8, d = 1e-3;
  Case_Spec spec;
  spec.cells = {cells[0], cells[1], cells[2]};
  spec.unit = 0.001f;
  const int kind = pml > 0 ? 4 : 0;
  spec.faceKinds = {kind, kind, kind, kind, kind, kind};
  spec.pmlLayers = pml > 0 ? pml : 8;
  spec.alphaScale = 1.0f;
  spec.dt = float(0.95 * d / (c0 * std::sqrt(3.0)));
  spec.waveform.clear();
  for (int n = 0; n <= 60; ++n) {
    const double u = (n - 30) / 6.0;
    spec.waveform.push_back(float(u * std::exp(0.5 - 0.5 * u * u)));
  }
  if (sine) {
    spec.analyticType = 5;
    spec.analyticParams = {float(40.0 * double(spec.dt)), 0.0f, 0.0f, 0.0f};
    spec.analyticCycles = 0;
  }
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer records;
  records.eMaterials({});
  Case_Writer::VoltageSource v;
  v.name = "pulse";
  v.nodes = {2, 2, 2, 3, 2, 2};
  records.voltageSource(v);
  for (int m = 0; m < monitors; ++m) {
    int p[3];
    for (int a = 0; a < 3; ++a) p[a] = 1 + (m * (cells[a] - 2)) / (monitors > 1 ? monitors - 1 : 1);
    for (int& x : p) x = std::max(1, x);
    for (int a = 0; a < 3; ++a) p[a] = std::min(p[a], cells[a] - 1);
    records.fieldAtPoint("probe" + std::to_string(m), 3, p[0], p[1], p[2]);
  }
  if (band) records.resultFrequencies(fmin, fmax, fstep, {});
  spec.beforeEnd = records.bytes();
  if (!Case_WriteSpec(spec).save(argv[1])) {
    std::fprintf(stderr, "size_case: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
