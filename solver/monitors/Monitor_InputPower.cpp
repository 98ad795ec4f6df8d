/*
 * Works out the squared incident amplitude once and divides the sources' power at each table row
 * by it, leaving zero for requested frequencies that the table lacks.
 */
#include "Monitor_InputPower.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "case/Case_Division.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"

float Monitor_IncidentScale() {
  float A = 1.0f;
  if (Case_PBCMode && PBC_PlaneWave_Connector)
    A = PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
        PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta;
  // Tested second, so the plane-wave amplitudes replace the periodic ones when both are present.
  if (PlaneWave_Enabled())
    A = PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi +
        PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta;
  return A;
}

float Monitor_SourcePower(const SourceSpectrumTable& t, int f) {
  const bool planeWave = PlaneWave_Enabled();
  float p = 0.0f;
  if (Case_PBCMode || planeWave) p = std::fabs(SourceSpectrum_IncidentSquare(t, f));
  p = SourceSpectrum_AddSourceTerms(t, f, p, true);
  if (!planeWave)
    for (int axis = 0; axis < 3; ++axis) {
      const int lo = Face_KindGlobal[2 * axis], hi = Face_KindGlobal[2 * axis + 1];
      // There is one doubling per axis even when both of its faces are mirrors; mirrors on two
      // axes give a factor of 4.
      if (lo == 1 || lo == 3 || hi == 1 || hi == 3) p = 2.0f * p;
    }
  return p;
}

std::vector<float> Monitor_InputPower(const SourceSpectrumTable& t, int F) {
  // A negative F gives an empty vector.
  std::vector<float> P(std::size_t(std::max(F, 0)), 0.0f);
  const float A = Monitor_IncidentScale();
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) P[std::size_t(f)] = Monitor_SourcePower(t, f) / A;
  return P;
}
