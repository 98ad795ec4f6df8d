// Material records: interning by the locate routines, use counts, the
// update coefficients and the memory estimate.
#include <cmath>

#include "frame/Memory_Report.h"
#include "support/material_test_support.h"

namespace {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;

class MaterialLocateTest : public MaterialGridTest {
 protected:
  void SetUp() override { Build(MaterialGridSpec{}); }
};

TEST_F(MaterialLocateTest, SameValuesTwiceKeepTheRecordAndTheCounts) {
  E_Material_Record* r = Set(2, 2, 2, 0, 4.0f, 0.5f);
  ASSERT_EQ(r->useCount, 1);
  EXPECT_EQ(Set(2, 2, 2, 0, 4.0f, 0.5f), r);
  EXPECT_EQ(r->useCount, 1);
  EXPECT_EQ(E_Material_RecordCount, 1);
  EXPECT_EQ(Material_CellFlags[2][2][2], 1);
}

// Two cells with near-equal permittivities share a record only within the
// relative tolerance.
TEST_F(MaterialLocateTest, ToleranceDecidesSharing) {
  struct Row {
    double tolerance;
    float second;
    bool shared;
  };
  const Row rows[] = {
      {0.001, 4.003f, true},    // relative difference 0.00037
      {0.0001, 4.003f, false},
      {0.001, 4.01f, false},    // 0.00125
      {0.01, 4.01f, true},
  };
  for (const Row& row : rows) {
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Build(MaterialGridSpec{});
    Cli_Tolerance = row.tolerance;
    E_Material_Record* a = Set(1, 1, 1, 0, 4.0f, 0.0f);
    E_Material_Record* b = Set(2, 1, 1, 0, row.second, 0.0f);
    EXPECT_EQ(a == b, row.shared) << row.tolerance << " " << row.second;
    EXPECT_EQ(E_Material_RecordCount, row.shared ? 1 : 2);
  }
}

TEST_F(MaterialLocateTest, MissingComponentIsWrittenIntoTheSharedRecord) {
  E_Material_Record* r = Set(1, 1, 1, 0, 2.0f, 0.1f);
  E_Material_Record* other = Set(2, 1, 1, 0, 2.0f, 0.1f);
  ASSERT_EQ(r, other);
  EXPECT_EQ(Set(1, 1, 1, 1, 3.0f, 0.0f), r);
  EXPECT_EQ(E_Material_RecordCount, 1);
  EXPECT_EQ(r->valid, 3);
  EXPECT_FLOAT_EQ(r->eps_r[1], 3.0f);
  // The second cell on R takes the same y value and stays on R.
  EXPECT_EQ(Set(2, 1, 1, 1, 3.0f, 0.0f), r);
  EXPECT_EQ(r->useCount, 2);
  // A different y value on the second cell needs a record of its own that
  // keeps the cell's x value.
  E_Material_Record* s = Set(2, 1, 1, 1, 5.0f, 0.0f);
  ASSERT_NE(s, r);
  EXPECT_EQ(s->valid, 3);
  EXPECT_FLOAT_EQ(s->eps_r[0], 2.0f);
  EXPECT_FLOAT_EQ(s->sigma[0], 0.1f);
  EXPECT_EQ(r->useCount, 1);
  EXPECT_EQ(s->useCount, 1);
}

TEST_F(MaterialLocateTest, RecordWithoutUsersIsDeletedExceptTheHead) {
  E_Material_Record* head = Set(1, 1, 1, 0, 2.0f, 0.0f);
  Set(2, 1, 1, 0, 3.0f, 0.0f);
  ASSERT_EQ(E_Material_RecordCount, 2);
  // The second cell moves to the head's values: its old record goes.
  EXPECT_EQ(Set(2, 1, 1, 0, 2.0f, 0.0f), head);
  EXPECT_EQ(E_Material_RecordCount, 1);
  EXPECT_EQ(E_Material_List.head, head);
  EXPECT_EQ(E_Material_List.tail, head);
  EXPECT_EQ(head->next, nullptr);
  // Both cells leave the head: it stays, with no user.
  E_Material_Record* r = Set(1, 1, 1, 0, 7.0f, 0.0f);
  EXPECT_EQ(Set(2, 1, 1, 0, 7.0f, 0.0f), r);
  EXPECT_EQ(head->useCount, 0);
  EXPECT_EQ(E_Material_List.head, head);
  EXPECT_EQ(E_Material_RecordCount, 2);
  EXPECT_EQ(ListLength(), 2);
}

TEST_F(MaterialLocateTest, NegativeSigmaAndKeptDensity) {
  E_Material_Record* r = Set(1, 1, 1, 0, 2.0f, -5.0f, 0, 3.5f);
  EXPECT_EQ(r->sigma[0], 0.0f);
  EXPECT_FLOAT_EQ(r->density[0], 3.5f);
  // Density -1 keeps the cell's density of the component ...
  r = Set(1, 1, 1, 0, 2.5f, 0.0f, 0, -1.0f);
  EXPECT_FLOAT_EQ(r->density[0], 3.5f);
  // ... and is 0 for a component the cell did not have.
  r = Set(1, 1, 1, 1, 2.5f, 0.0f, 0, -1.0f);
  EXPECT_EQ(r->density[1], 0.0f);
  EXPECT_EQ(Set(3, 3, 3, 2, 1.0f, 0.0f)->density[2], 0.0f);
}

TEST_F(MaterialLocateTest, ExactValues) {
  // One user: the matching record is overwritten with the exact values.
  E_Material_Record* r = Set(1, 1, 1, 0, 4.0f, 0.0f);
  EXPECT_EQ(Set(1, 1, 1, 0, 4.002f, 0.0f, 1), r);
  EXPECT_FLOAT_EQ(r->eps_r[0], 4.002f);
  EXPECT_EQ(E_Material_RecordCount, 1);
  // Two users: a new record carries the exact values, the shared one stays.
  EXPECT_EQ(Set(2, 1, 1, 0, 4.002f, 0.0f), r);
  ASSERT_EQ(r->useCount, 2);
  E_Material_Record* e = Set(3, 1, 1, 0, 4.001f, 0.0f, 1);
  EXPECT_NE(e, r);
  EXPECT_FLOAT_EQ(e->eps_r[0], 4.001f);
  EXPECT_FLOAT_EQ(r->eps_r[0], 4.002f);
  EXPECT_EQ(E_Material_RecordCount, 2);
}

TEST_F(MaterialLocateTest, DispersiveModelIsKeptAndSeparatesRecords) {
  Dispersive_Model model = {};
  E_Material_Record* d = Set(1, 1, 1, 0, 2.0f, 0.0f, 0, -1.0f, 0.5f, &model);
  EXPECT_EQ(d->dispersiveModel, &model);
  // Same values without a model on another cell: a plain record.
  E_Material_Record* plain = Set(2, 1, 1, 0, 2.0f, 0.0f, 0, -1.0f, 0.5f, nullptr);
  EXPECT_NE(plain, d);
  EXPECT_EQ(plain->dispersiveModel, nullptr);
  // The dispersive cell keeps its model when a component comes without one.
  E_Material_Record* y = Set(1, 1, 1, 1, 3.0f, 0.0f);
  EXPECT_EQ(y->dispersiveModel, &model);
  EXPECT_FLOAT_EQ(y->dispersiveWeight[0], 0.5f);
  // Weights are compared absolutely.
  E_Material_Record* w = Set(3, 1, 1, 0, 2.0f, 0.0f, 0, -1.0f, 0.5f + 2e-6f, nullptr);
  EXPECT_NE(w, plain);
}

TEST_F(MaterialLocateTest, MagneticLocateInternsAndCounts) {
  Material_FreeMem();
  Free_Temp_Material_Memory();
  MaterialGridSpec spec;
  spec.magnetic = true;
  Build(spec);
  M_Material_Record* a = SetH(1, 1, 1, 0, 2.0f, -1.0f);
  EXPECT_EQ(a->sigma_m[0], 0.0f);
  EXPECT_EQ(SetH(2, 1, 1, 0, 2.001f, 0.0f), a);
  EXPECT_EQ(SetH(1, 1, 1, 1, 3.0f, 0.0f), a);  // a lacked y
  EXPECT_EQ(a->valid, 3);
  M_Material_Record* b = SetH(2, 1, 1, 1, 4.0f, 0.0f);
  ASSERT_NE(b, a);
  EXPECT_FLOAT_EQ(b->mu_r[0], 2.0f);  // copied from the cell's old record
  EXPECT_EQ(a->useCount, 1);
  EXPECT_EQ(b->useCount, 1);
  SetH(1, 1, 1, 1, 4.0f, 0.0f);  // cell 1 joins b; a (head) keeps no user
  EXPECT_EQ(a->useCount, 0);
  EXPECT_EQ(M_Material_List.head, a);
}

// ---------------------------------------------------------------------------
// Coefficients.

TEST_F(MaterialLocateTest, HalfStepOfTheCoefficients) {
  struct Row {
    int pbc;
    float theta;
    float factor;
  };
  const Row rows[] = {{0, 60.0f, 0.5f}, {1, 0.0f, 0.5f}, {1, 60.0f, 2.0f}, {1, 45.0f, 1.0f}};
  for (const Row& row : rows)
    EXPECT_NEAR(Material_HalfStepFor(2e-12f, row.pbc, row.theta) / 2e-12f, row.factor, 1e-5)
        << row.pbc << " " << row.theta;
}

TEST_F(MaterialLocateTest, CoefficientsMatchTheClosedForm) {
  struct Row {
    float eps, sigma;
  };
  const Row rows[] = {{1.0f, 0.0f}, {4.0f, 0.0f}, {2.5f, 0.05f}, {10.0f, 3.0f}, {1.0f, 1e30f}};
  const float dt = 1e-12f;
  Case_TimeStepUpdate = dt;
  int cell = 1;
  std::vector<E_Material_Record*> records;
  for (const Row& row : rows) {
    for (int c = 0; c < 3; ++c) Set(cell, 1, 1, c, row.eps, row.sigma);
    records.push_back(Material_CellMap[cell][1][1]);
    ++cell;
  }
  // A record with two components gets no coefficients.
  Set(1, 3, 3, 0, 7.0f, 0.0f);
  E_Material_Record* partial = Set(1, 3, 3, 1, 7.0f, 0.0f);
  partial->ca[0] = partial->cb[0] = -123.0f;
  E_Material_Coefficient_Init();
  EXPECT_EQ(partial->ca[0], -123.0f);
  EXPECT_EQ(partial->cb[0], -123.0f);
  const double h = dt * 0.5;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const double D = rows[n].eps * kEps0, S = rows[n].sigma * h;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(records[n]->cb[c], 1.0 / (D + S), 1e-6 / (D + S)) << n;
      const double ca = (D - S) / (D + S);
      EXPECT_NEAR(records[n]->ca[c], ca, 1e-6 * std::max(1.0, std::fabs(ca))) << n;
    }
  }
  // A perfect conductor turns the field over at every step.
  EXPECT_NEAR(records.back()->ca[0], -1.0f, 1e-6);
}

TEST_F(MaterialLocateTest, MagneticCoefficientsMatchTheClosedForm) {
  Material_FreeMem();
  Free_Temp_Material_Memory();
  MaterialGridSpec spec;
  spec.magnetic = true;
  Build(spec);
  const float dt = 2e-12f;
  Case_TimeStepUpdate = dt;
  for (int c = 0; c < 3; ++c) SetH(1, 1, 1, c, 3.0f, 2e4f);
  M_Material_Record* r = Material_CellMapH[1][1][1];
  M_Material_Coefficient_Init();
  const double D = 3.0 * kMu0, S = 2e4 * dt * 0.5;
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(r->invMu_r[c], 1.0f / 3.0f);
    EXPECT_NEAR(r->db[c], 1.0 / (D + S), 1e-6 / (D + S));
    EXPECT_NEAR(r->da[c], (D - S) / (D + S), 1e-6);
    EXPECT_NEAR(r->sigmaStep[c], 2e4 / 3.0 * 795774.7442 * dt, 1e-6);
  }
}

TEST_F(MaterialLocateTest, MemoryEstimateCountsMapsAndRecords) {
  Set(1, 1, 1, 0, 2.0f, 0.0f);
  Set(2, 1, 1, 0, 3.0f, 0.0f);
  Memory_EstimateBytes = 0.0;
  Material_MemoryEstimate();
  // The record map (a heap row per plane row, each with its 16-byte head)
  // and the records; apart, the three fill maps and the three byte maps of
  // the reception.
  const double nx = Local_Nx + 3, ny = Local_Ny + 3, nz = Local_Nz + 3;
  const double rowLength = double(Material_MapRowLength());
  const double map = nx * 8 + nx * ny * 8 + nx * ny * (rowLength * 8 + 16);
  const double tables = nx * 8 + nx * ny * 8;
  const double reception = 3 * (tables + nx * ny * nz * 4) + 3 * (tables + nx * ny * nz);
  EXPECT_DOUBLE_EQ(Memory_EstimateBytes, map + 2 * 144.0);
  EXPECT_DOUBLE_EQ(Material_TemporaryMemoryEstimate(), reception);
}

}  // namespace
