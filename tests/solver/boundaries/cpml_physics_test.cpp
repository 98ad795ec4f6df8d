// The convolutional PML as an absorber: a pulse from a point source in a
// vacuum box leaves through the layers; what comes back to a probe near the
// layer is compared with a run in a much larger box, whose own boundary is
// too far away to be seen within the time window.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "boundaries/CPML_Setup.h"
#include "boundaries/PML_Update_SSE.h"
#include "walls_world.h"

namespace {

using walls::World;

struct Run {
  int interior;  // interior cells per axis
  int layers;    // CPML cells on every face
};

// Ez at the probe for every step.  The source sits at the centre, the probe
// 'offset' cells from it along +x.
std::vector<double> PointSourceRun(const Run& r, int offset, int steps) {
  const int cells[3] = {r.interior, r.interior, r.interior};
  // Constructed with uniaxial faces so that the world counts the layer
  // cells; the faces are then turned into convolutional ones.
  const int kinds[6] = {CaseRecord::kFaceUpml, CaseRecord::kFaceUpml, CaseRecord::kFaceUpml, CaseRecord::kFaceUpml, CaseRecord::kFaceUpml, CaseRecord::kFaceUpml};
  const int layers[6] = {r.layers, r.layers, r.layers, r.layers, r.layers, r.layers};
  World w(cells, kinds, layers, 0.5);
  for (int f = 0; f < 6; ++f) Face_Kind[f] = CaseRecord::kFaceCpml;
  Face_HasSecondPml = 0;
  Pml_Variant = 1;
  Pml_KappaMax = 1.0f;
  Pml_AlphaScale = 1.0f;
  Source_FreqLow = 5e9f;
  Case_PBCMode = 0;
  float** inv[6] = {&Local_InvCellWidthX, &Local_InvCellWidthY, &Local_InvCellWidthZ,
                    &Local_InvDualWidthX, &Local_InvDualWidthY, &Local_InvDualWidthZ};
  float** invKappa[6] = {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E,
                         &Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H};
  float** kappa[6] = {&Pml_ProfileX_E[0], &Pml_ProfileY_E[0], &Pml_ProfileZ_E[0],
                      &Pml_ProfileX_H[0], &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0]};
  for (int n = 0; n < 6; ++n) {
    const std::size_t len = AlignedArray_RowLength(std::size_t(w.N[n % 3]) + 3);
    *inv[n] = w.Aligned(len, float(1.0 / w.d));
    *invKappa[n] = w.Aligned(len, 1.0f);
    *kappa[n] = w.Aligned(len, 1.0f);
  }
  EXPECT_EQ(CPML_Init(double(Case_TimeStepUpdate)), 1);

  // One thread: the result does not depend on the split (see the thread
  // test of the kernels), and a busy machine makes teams slow.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const int centre = 1 + r.layers + r.interior / 2;
  std::vector<double> out;
  out.reserve(std::size_t(steps));
  for (int n = 0; n < steps; ++n) {
    H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
    H_Field_NonMagnetic_Update_PML_SSE(n, Field_KernelTable, Update_RangeH);
    E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
    E_Field_Update_PML_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
    // A differentiated Gaussian: no static charge is left behind.
    const double t = (n - 20.0) / 6.0;
    Field_Ez[centre][centre][centre] += float(-t * std::exp(-t * t));
    out.push_back(Field_Ez[centre + offset][centre][centre]);
  }
  omp_set_num_threads(threads);
  CPML_FreeMem();
  for (float** p : inv) *p = nullptr;
  for (float** p : invKappa) *p = nullptr;
  for (float** p : kappa) *p = nullptr;
  return out;
}

struct AbsorptionCase {
  int layers;
  double minimum;  // required reflection loss (dB)
};

class CpmlAbsorption : public ::testing::TestWithParam<AbsorptionCase> {};

constexpr int kInterior = 16, kOffset = 5, kSteps = 125;

// The reference box, shared by the cases: its layers lie 28 cells further
// out on every side, so their echo needs 56 cells (112 steps) more than the
// nearest one of the box under test and arrives after the window.
const std::vector<double>& Reference() {
  static const std::vector<double> ref = PointSourceRun({kInterior + 56, 8}, kOffset, kSteps);
  return ref;
}

TEST_P(CpmlAbsorption, PulseComesBackFarBelowTheIncidentOne) {
  const AbsorptionCase ac = GetParam();
  const std::vector<double> test = PointSourceRun({kInterior, ac.layers}, kOffset, kSteps);
  const std::vector<double>& ref = Reference();
  double incident = 0.0, reflected = 0.0;
  for (int n = 0; n < kSteps; ++n) {
    incident = std::max(incident, std::abs(ref[std::size_t(n)]));
    reflected = std::max(reflected, std::abs(test[std::size_t(n)] - ref[std::size_t(n)]));
  }
  ASSERT_GT(incident, 0.0);
  const double loss = 20.0 * std::log10(incident / std::max(reflected, 1e-30));
  EXPECT_GE(loss, ac.minimum) << ac.layers << " layers: reflection " << loss << " dB down";
  std::printf("%d layers: reflection %.1f dB below the incident pulse\n", ac.layers, loss);
}

INSTANTIATE_TEST_SUITE_P(Layers, CpmlAbsorption,
                         ::testing::Values(AbsorptionCase{8, 40.0}, AbsorptionCase{16, 55.0}));

}  // namespace
