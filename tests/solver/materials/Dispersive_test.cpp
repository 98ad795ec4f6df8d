// Dispersive edge list, the four pole kernels, the group reset and the
// checkpoint block, on a small worker grid whose fields the test drives.
#include <QBuffer>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "materials/Dispersive.h"
#include "support/material_test_support.h"
#include "update/Field_Arrays.h"

namespace {

constexpr double kEps0 = 8.854817187e-12;

// A model with the same poles on every axis but along `emptyAxis` (none
// there when it is 0..2).
struct OwnedModel {
  Dispersive_Model m{};
  std::vector<std::vector<float>> store;
  OwnedModel(const std::vector<std::array<float, 6>>& poles, int emptyAxis = -1) {
    for (int c = 0; c < 3; ++c) {
      const int P = c == emptyAxis ? 0 : int(poles.size());
      m.poleCount[c] = P;
      float** dst[6] = {&m.newRe[c], &m.newIm[c], &m.oldRe[c], &m.oldIm[c], &m.factorRe[c], &m.factorIm[c]};
      for (int v = 0; v < 6; ++v) {
        store.emplace_back(std::size_t(P) + 1, 0.0f);
        for (int p = 0; p < P; ++p) store.back()[std::size_t(p)] = poles[std::size_t(p)][std::size_t(v)];
        *dst[v] = store.back().data();
      }
    }
  }
};

// Field arrays of the local grid, owned by the test.
struct Fields {
  std::vector<float> data[3];
  std::vector<float*> rows[3];
  std::vector<float**> planes[3];
  void Allocate() {
    const int nx = Local_Nx + 1, ny = Local_Ny + 1, nz = Local_Nz + 1;
    float**** out[3] = {&Field_Ex, &Field_Ey, &Field_Ez};
    for (int c = 0; c < 3; ++c) {
      data[c].assign(std::size_t(nx * ny * nz), 0.0f);
      rows[c].resize(std::size_t(nx * ny));
      planes[c].resize(std::size_t(nx));
      for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) rows[c][std::size_t(i * ny + j)] = &data[c][std::size_t((i * ny + j) * nz)];
        planes[c][std::size_t(i)] = &rows[c][std::size_t(i * ny)];
      }
      *out[c] = planes[c].data();
    }
  }
};

class DispersiveTest : public MaterialGridTest {
 protected:
  void SetUp() override {
    saveRealOnly_ = DM_RealPolesOnly;
    Build(MaterialGridSpec{});
  }
  void TearDown() override {
    DM_FreeMem();
    Case_DispersiveE = 0;
    DM_RealPolesOnly = saveRealOnly_;
    Field_Ex = Field_Ey = Field_Ez = nullptr;
    MaterialGridTest::TearDown();
  }

  // Vacuum everywhere; then the given cells' components become dispersive.
  void FillVacuum() {
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k)
          for (int c = 0; c < 3; ++c) Set(i, j, k, c, 1.0f, 0.0f);
  }
  void SetDispersive(int i, int j, int k, Dispersive_Model* model, float weight, float eps = 3.0f,
                     float sigma = 0.2f) {
    for (int c = 0; c < 3; ++c) Set(i, j, k, c, eps, sigma, 0, -1.0f, weight, model);
  }
  void Ready() {
    E_Material_Coefficient_Init();
    Case_DispersiveE = 1;
    ASSERT_EQ(Dispersive_Init(), 1);
    fields_.Allocate();
  }

  // One step of a stand-in update: every E decays and gains a source term
  // that depends on the position and the step, around the store and the
  // pole update of the module.
  static void Step(int n) {
    DM_EField_Store();
    float*** F[3] = {Field_Ex, Field_Ey, Field_Ez};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j)
          for (int k = 0; k <= Local_Nz; ++k)
            F[c][i][j][k] = 0.9f * F[c][i][j][k] + float(std::sin(0.3 * n + 0.7 * i + 1.1 * j + 1.7 * k + c));
    DM_EField_Update();
  }

  std::vector<float> Snapshot() const {
    std::vector<float> s;
    for (int c = 0; c < 3; ++c) s.insert(s.end(), fields_.data[c].begin(), fields_.data[c].end());
    for (int32_t e = 0; e < DM_CountE[0] + DM_CountE[1] + DM_CountE[2]; ++e) {
      s.push_back(DM_CellsE[e].storedField);
      for (int p = 0; p < DM_MaxPolesE; ++p) {
        s.push_back(DM_CellsE[e].realState[p]);
        if (DM_CellsE[e].imagState) s.push_back(DM_CellsE[e].imagState[p]);
      }
    }
    return s;
  }

  Fields fields_;
  unsigned char saveRealOnly_ = 1;
};

const std::vector<std::array<float, 6>> kDebye1{{0.05f, 0.0f, 0.02f, 0.0f, 0.9f, 0.0f}};
const std::vector<std::array<float, 6>> kDebye2{{0.05f, 0.0f, 0.02f, 0.0f, 0.9f, 0.0f},
                                                {0.03f, 0.0f, 0.01f, 0.0f, 0.7f, 0.0f}};
const std::vector<std::array<float, 6>> kLorentz1{{0.04f, -0.03f, 0.015f, 0.01f, 0.95f, 0.2f}};
const std::vector<std::array<float, 6>> kLorentzDebye{{0.04f, -0.03f, 0.015f, 0.01f, 0.95f, 0.2f},
                                                      {0.03f, 0.0f, 0.01f, 0.0f, 0.7f, 0.0f}};

TEST_F(DispersiveTest, ListsWeightedEdgesInPassOrderAndSetsTheirScale) {
  OwnedModel model(kDebye2);
  FillVacuum();
  SetDispersive(2, 1, 3, &model.m, 0.5f);
  SetDispersive(1, 2, 2, &model.m, 1.0f);
  SetDispersive(3, 3, 1, &model.m, 0.0f);   // weight 0: not listed
  SetDispersive(3, 2, 1, &model.m, -1.0f);  // negative weight: not listed
  DM_RealPolesOnly = 1;
  Ready();
  ASSERT_TRUE(Case_DispersiveE);
  EXPECT_EQ(DM_CountE[0], 2);
  EXPECT_EQ(DM_CountE[1], 2);
  EXPECT_EQ(DM_CountE[2], 2);
  EXPECT_EQ(DM_MaxPolesE, 2);
  // x index outermost: (1, 2, 2) before (2, 1, 3) in every component.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(DM_CellsE[2 * c].i, 1);
    EXPECT_EQ(DM_CellsE[2 * c].k, 2);
    EXPECT_EQ(DM_CellsE[2 * c + 1].i, 2);
    EXPECT_EQ(DM_CellsE[2 * c + 1].k, 3);
    EXPECT_EQ(DM_CellsE[2 * c].poleCount, 2);
    EXPECT_EQ(DM_CellsE[2 * c].imagState, nullptr);
  }
  const E_Material_Record* r = Material_CellMap[2][1][3];
  EXPECT_EQ(r->dispersiveScale[1], float(double(0.5f * r->cb[1]) * kEps0));
}

// The flag stays: a later parameter configuration may put dispersive
// edges on this worker, and its set-up must then list them.
TEST_F(DispersiveTest, NoWeightedEdgeLeavesTheBlockEmptyAndKeepsTheFlag) {
  OwnedModel model(kDebye1);
  FillVacuum();
  SetDispersive(2, 2, 2, &model.m, 0.0f);
  Ready();
  EXPECT_EQ(Case_DispersiveE, 1);
  EXPECT_EQ(DM_CellsE, nullptr);
  EXPECT_EQ(DM_ResumeBytes(), 0);
}

TEST_F(DispersiveTest, CollapsedAxisListsOneEdgeFurther) {
  // The z edge at the last node plane is listed only along a collapsed z
  // axis; the x and y edges there are listed in both.
  for (int flatAxis : {3, 2}) {
    SCOPED_TRACE(flatAxis);
    DM_FreeMem();
    Material_FreeMem();
    Free_Temp_Material_Memory();
    MaterialGridSpec spec;
    spec.flatAxis = flatAxis;
    Build(spec);
    OwnedModel model(kDebye1);
    FillVacuum();
    SetDispersive(2, 2, Update_RangeE[5], &model.m, 1.0f);
    Ready();
    EXPECT_EQ(DM_CountE[0], 1);
    EXPECT_EQ(DM_CountE[1], 1);
    EXPECT_EQ(DM_CountE[2], flatAxis == 2 ? 1 : 0);
  }
}

// Every variant against a direct evaluation of one step; an edge whose
// model has no poles along its axis stays uncorrected in all of them.
TEST_F(DispersiveTest, KernelsFollowTheRecursionInEveryVariant) {
  struct Row {
    const char* name;
    const std::vector<std::array<float, 6>>* poles;
    unsigned char realOnly;
  };
  const Row rows[] = {{"real single", &kDebye1, 1},
                      {"real loop", &kDebye2, 1},
                      {"complex single", &kLorentz1, 0},
                      {"complex loop", &kLorentzDebye, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DM_FreeMem();
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Build(MaterialGridSpec{});
    OwnedModel model(*row.poles);
    OwnedModel noY(*row.poles, 1);
    FillVacuum();
    SetDispersive(2, 2, 2, &model.m, 1.0f);
    SetDispersive(3, 1, 2, &noY.m, 1.0f);
    DM_RealPolesOnly = row.realOnly;
    Ready();
    const int P = int(row.poles->size());
    ASSERT_EQ(DM_MaxPolesE, P);
    // Give the states known values, then one step on known fields.
    for (int32_t e = 0; e < DM_CountE[0] + DM_CountE[1] + DM_CountE[2]; ++e)
      for (int p = 0; p < DM_CellsE[e].poleCount; ++p) {
        DM_CellsE[e].realState[p] = 0.01f * float(p + 1) + 0.001f * float(e);
        if (DM_CellsE[e].imagState) DM_CellsE[e].imagState[p] = -0.02f * float(p + 1);
      }
    Field_Ey[2][2][2] = 1.5f;
    Field_Ey[3][1][2] = 1.5f;
    DM_EField_Store();
    Field_Ey[2][2][2] = 2.0f;
    Field_Ey[3][1][2] = 2.0f;
    // The y record of cell (2, 2, 2): the second of the y records (x index
    // outermost puts (2, 2, 2) before (3, 1, 2)).
    DM_Cell_Record* y = &DM_CellsE[DM_CountE[0]];
    ASSERT_EQ(y->i, 2);
    std::vector<float> R(y->realState, y->realState + P), I(P, 0.0f);
    if (y->imagState) I.assign(y->imagState, y->imagState + P);
    DM_EField_Update();
    double sum = 0.0;
    for (float v : R) sum += double(v);
    const float s = Material_CellMap[2][2][2]->dispersiveScale[1];
    const float eNew = float(2.0 + double(s) * sum);
    EXPECT_EQ(Field_Ey[2][2][2], eNew);
    const Dispersive_Model& m = model.m;
    for (int p = 0; p < P; ++p) {
      if (row.realOnly) {
        EXPECT_EQ(y->realState[p], (m.newRe[1][p] * eNew + m.oldRe[1][p] * 1.5f) + R[std::size_t(p)] * m.factorRe[1][p]);
      } else {
        const float re = R[std::size_t(p)], im = I[std::size_t(p)];
        EXPECT_EQ(y->realState[p], (re * m.factorRe[1][p] - im * m.factorIm[1][p]) +
                                       (m.newRe[1][p] * eNew + m.oldRe[1][p] * 1.5f));
        EXPECT_EQ(y->imagState[p], (re * m.factorIm[1][p] + im * m.factorRe[1][p]) +
                                       (m.newIm[1][p] * eNew + m.oldIm[1][p] * 1.5f));
      }
    }
    // The edge without y poles: listed, no correction, state untouched.
    DM_Cell_Record* empty = &DM_CellsE[DM_CountE[0] + 1];
    ASSERT_EQ(empty->i, 3);
    EXPECT_EQ(empty->poleCount, 0);
    EXPECT_EQ(Field_Ey[3][1][2], 2.0f);
    for (int p = 0; p < P; ++p) EXPECT_EQ(empty->realState[p], 0.0f);
  }
}

TEST_F(DispersiveTest, GroupResetZeroesStoredFieldsAndStates) {
  OwnedModel model(kLorentzDebye);
  FillVacuum();
  SetDispersive(2, 2, 2, &model.m, 1.0f);
  DM_RealPolesOnly = 0;
  Ready();
  for (int n = 0; n < 20; ++n) Step(n);
  bool moved = false;
  for (int p = 0; p < DM_MaxPolesE; ++p) moved = moved || DM_CellsE[0].realState[p] != 0.0f;
  ASSERT_TRUE(moved);
  Dispersive_ResetGroup();
  for (int32_t e = 0; e < DM_CountE[0] + DM_CountE[1] + DM_CountE[2]; ++e) {
    EXPECT_EQ(DM_CellsE[e].storedField, 0.0f);
    for (int p = 0; p < DM_MaxPolesE; ++p) {
      EXPECT_EQ(DM_CellsE[e].realState[p], 0.0f);
      EXPECT_EQ(DM_CellsE[e].imagState[p], 0.0f);
    }
  }
}

// N steps, the block written, the list built afresh and read, M more steps:
// the same bits as N + M steps in one go.
TEST_F(DispersiveTest, CheckpointBlockContinuesBitIdentically) {
  struct Row {
    const char* name;
    const std::vector<std::array<float, 6>>* poles;
    unsigned char realOnly;
  };
  const Row rows[] = {{"real", &kDebye2, 1}, {"complex", &kLorentzDebye, 0}, {"complex single", &kLorentz1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DM_FreeMem();
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Build(MaterialGridSpec{});
    OwnedModel model(*row.poles);
    FillVacuum();
    SetDispersive(2, 2, 2, &model.m, 1.0f);
    SetDispersive(2, 3, 2, &model.m, 0.5f);
    SetDispersive(1, 1, 4, &model.m, 1.0f);
    DM_RealPolesOnly = row.realOnly;
    Ready();
    constexpr int N = 37, M = 25;
    for (int n = 0; n < N + M; ++n) Step(n);
    const std::vector<float> straight = Snapshot();

    // Again from rest: N steps, save.
    for (auto& d : fields_.data) std::fill(d.begin(), d.end(), 0.0f);
    DM_ResetState();
    for (int n = 0; n < N; ++n) Step(n);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
      Data_Stream out(&buffer);
      ASSERT_TRUE(DM_WriteResume(out));
    }
    const int64_t edges = DM_CountE[0] + DM_CountE[1] + DM_CountE[2];
    EXPECT_EQ(edges, 9);
    EXPECT_EQ(buffer.size(), edges * 4 * (1 + DM_MaxPolesE * (row.realOnly ? 1 : 2)));
    EXPECT_EQ(buffer.size(), DM_ResumeBytes());
    // The stored field goes through the stream's float: big-endian.
    const float first = DM_CellsE[0].storedField;
    uint32_t bits;
    std::memcpy(&bits, &first, 4);
    const QByteArray bytes = buffer.data();
    EXPECT_EQ(uint8_t(bytes[0]), uint8_t(bits >> 24));
    EXPECT_EQ(uint8_t(bytes[3]), uint8_t(bits));

    // A fresh list, the block read back, M more steps.
    DM_FreeMem();
    Case_DispersiveE = 1;
    ASSERT_EQ(Dispersive_Init(), 1);
    buffer.seek(0);
    {
      Data_Stream in(&buffer);
      std::string why;
      ASSERT_TRUE(DM_ReadResume(in, &why)) << why;
    }
    for (int n = N; n < N + M; ++n) Step(n);
    EXPECT_TRUE(Snapshot() == straight);
  }
}

TEST_F(DispersiveTest, ShortBlockIsRefusedWithItsReasonAndChangesNothing) {
  OwnedModel model(kLorentzDebye);
  FillVacuum();
  SetDispersive(2, 2, 2, &model.m, 1.0f);
  DM_RealPolesOnly = 0;
  Ready();
  for (int n = 0; n < 5; ++n) Step(n);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  {
    Data_Stream out(&buffer);
    ASSERT_TRUE(DM_WriteResume(out));
  }
  const QByteArray whole = buffer.data();
  for (int cut : {0, 1, 4, int(whole.size()) - 1}) {
    SCOPED_TRACE(cut);
    QByteArray part = whole.left(cut);
    QBuffer shortBuffer(&part);
    shortBuffer.open(QIODevice::ReadOnly);
    for (int p = 0; p < DM_MaxPolesE; ++p) DM_CellsE[0].realState[p] = 42.0f;
    Data_Stream in(&shortBuffer);
    std::string why;
    EXPECT_FALSE(DM_ReadResume(in, &why));
    EXPECT_NE(why.find("dispersive block needs"), std::string::npos) << why;
    EXPECT_EQ(DM_CellsE[0].realState[0], 42.0f);
  }
}

TEST(DispersiveRecords, AllocatedRecordsAreZeroedAndOwnTheirStates) {
  const unsigned char save = DM_RealPolesOnly;
  for (unsigned char realOnly : {1, 0}) {
    DM_RealPolesOnly = realOnly;
    DM_Cell_Record* r = DM_AllocateCellRecords(5, 3);
    ASSERT_NE(r, nullptr);
    for (int e = 0; e < 5; ++e) {
      EXPECT_EQ(r[e].i, 0);
      EXPECT_EQ(r[e].poleCount, 0);
      EXPECT_EQ(r[e].storedField, 0.0f);
      for (int p = 0; p < 3; ++p) EXPECT_EQ(r[e].realState[p], 0.0f);
      EXPECT_EQ(r[e].imagState == nullptr, realOnly == 1);
      // Distinct arrays per record.
      if (e > 0) {
        EXPECT_GE(r[e].realState, r[e - 1].realState + 3);
      }
    }
    DM_FreeCellRecords(r, 5);
  }
  DM_FreeCellRecords(nullptr, 3);
  EXPECT_EQ(DM_AllocateCellRecords(-1, 2), nullptr);
  DM_RealPolesOnly = save;
}

}  // namespace

// The poles of a dispersive record against the material of its edges: a
// Debye pole whose permittivity and conductivity include it (the builder's
// effective values) keeps the field bounded and runs; the same pole with
// its second coefficient, its first or its recursion factor out of step
// with that material grows and stops the job, naming the case file, the
// material and the growth.  1 mm cells, dt 1 ps (the limit is 1.93 ps).
TEST_F(DispersiveTest, PolesThatGrowInTheirMaterialAreRefused) {
  const double dt = 1e-12;
  const double de = 3.0, epsInf = 2.0, E = std::exp(-0.2);  // tau = 5 dt
  const double chi0 = de * (1.0 - E), xi0 = de * (5.0 * (1.0 - E) - E);
  const float chi = float((1.0 - E) * chi0), xi = float((1.0 - E) * xi0);
  const float eps = float(epsInf + chi0 / 2.0 - xi0), sigma = float(chi0 * kEps0 / dt);
  // The model's arrays as the receiver stores them: new-field coefficient
  // chi - xi, old-field coefficient xi, recursion factor e; a share of an
  // edge mixes the material with vacuum.
  const float epsMix = 0.3f * eps + 0.7f, sigmaMix = 0.3f * sigma;
  struct Row {
    const char* what;
    float chi, xi, e;
    float weight, eps, sigma;
    bool refused;
  };
  const Row rows[] = {
      {"the pole of the material", chi, xi, float(E), 1.0f, eps, sigma, false},
      {"the pole of the material, a share of the edge", chi, xi, float(E), 0.3f, epsMix, sigmaMix, false},
      {"a recursion factor of 0 (a pole faster than the step)", chi, xi, 0.0f, 1.0f, eps, sigma, false},
      {"no susceptibility", 0.0f, 0.0f, float(E), 1.0f, eps, sigma, false},
      {"the second coefficient -1", chi, -1.0f, float(E), 1.0f, eps, sigma, true},
      {"the second coefficient -1, a share of the edge", chi, -1.0f, float(E), 0.3f, epsMix, sigmaMix, true},
      {"a first coefficient of 10000", 10000.0f, 0.0f, 0.9f, 1.0f, 4.0f, 0.01f, true},
      {"a first coefficient of 0.01 that the material leaves out", 0.01f, 0.0f, 0.9f, 1.0f, 4.0f, 0.01f, true},
  };
  float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  const int cells[3] = {Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]};
  const float step = Case_TimeStepUpdate;
  std::vector<float> mm(16, 1e-3f);
  Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = mm.data();
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = 8;
  Case_TimeStepUpdate = float(dt);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    OwnedModel model({{r.chi - r.xi, 0.0f, r.xi, 0.0f, r.e, 0.0f}});
    auto run = [&] {
      DM_FreeMem();
      FillVacuum();
      SetDispersive(1, 1, 1, &model.m, r.weight, r.eps, r.sigma);
      Ready();
      Dispersive_CheckStability();
    };
    if (r.refused)
      EXPECT_EXIT(
          {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the refusal goes to standard output
            run();
          },
          testing::ExitedWithCode(1),
                  "Case file .*: the poles along x of dispersive material 0 \\(record 80\\) are not stable in the "
                  "material of their edges \\(relative permittivity [^,]+, conductivity [^ ]+ S/m, dispersive "
                  "share [^)]+\\): its field grows by a factor [0-9.e+]+ a step");
    else
      run();
  }
  Grid_CellWidthX = widths[0], Grid_CellWidthY = widths[1], Grid_CellWidthZ = widths[2];
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = cells[a];
  Case_TimeStepUpdate = step;
}
