#include "Monitor_InputPower.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "case/Case_Division.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"

std::vector<float> Monitor_InputPower(const SourceSpectrumTable& t, int F) {
  std::vector<float> P(std::size_t(std::max(F, 0)), 0.0f);
  const bool planeWave = PlaneWave_Excitation_Connector && PlaneWave_Excitation_Connector->enabled;
  // Quadruples (first position) in summation order: current, voltage, the
  // two port quadruples, the two planar quadruples.
  const int quadruples[6] = {SourceSpectrumTable::kCurrentM, SourceSpectrumTable::kVoltageM,
                             SourceSpectrumTable::kPortEM,   SourceSpectrumTable::kPortES,
                             SourceSpectrumTable::kPlanarEM, SourceSpectrumTable::kPlanarES};
  float A = 1.0f;
  if (Case_PBCMode && PBC_PlaneWave_Connector)
    A = PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
        PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta;
  if (planeWave)
    A = PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi +
        PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta;
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) {
    float p = 0.0f;
    if (Case_PBCMode || planeWave) {
      const int v = SourceSpectrumTable::kVoltageM;
      const float a = t.at(v, f, 0), b = t.at(v + 1, f, 0), c = t.at(v + 2, f, 0), d = t.at(v + 3, f, 0);
      p = std::fabs(a * a + b * b + c * c + d * d);
    }
    for (int q : quadruples) {
      // Excitation e of a kind sits in column e (the last column is spare).
      const int sources = t.columns[std::size_t(q)] - 1;
      for (int e = 0; e < sources; ++e) {
        const float a = t.at(q, f, e), b = t.at(q + 1, f, e), c = t.at(q + 2, f, e), d = t.at(q + 3, f, e);
        p = float(double(p) + double(0.5f * std::fabs(c * a + b * d)));
      }
    }
    if (!planeWave)
      for (int axis = 0; axis < 3; ++axis) {
        const int lo = Face_KindGlobal[2 * axis], hi = Face_KindGlobal[2 * axis + 1];
        if (lo == 1 || lo == 3 || hi == 1 || hi == 3) p = 2.0f * p;
      }
    P[std::size_t(f)] = p / A;
  }
  return P;
}
