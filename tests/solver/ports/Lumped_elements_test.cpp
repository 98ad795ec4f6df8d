// Lumped elements: the edge materials of resistors, capacitors, inductors
// and ports, the mirror doubling, the raised source threshold, and the
// inductor update with its reset and checkpoint block.
#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "ports/Case_Lumped.h"
#include "ports/Lumped_elements.h"
#include "sources/Excitation_Source.h"
#include "support/material_test_support.h"

namespace {

// A global grid of 4 x 4 x 4 cells of 1 mm, every face a PEC wall.
class LumpedGlobalGrid : public ::testing::Test {
 protected:
  // Only the first four widths of an axis are cells; the three entries after them are zero
  // padding. The node positions are running sums of the widths: 0, 1, 2, 3 and 4 mm.
  void SetUp() override {
    for (int a = 0; a < 3; ++a) {
      Case_CellCount[a] = 4;
      width_[a].assign(7, 1e-3f);
      width_[a][4] = width_[a][5] = width_[a][6] = 0.0f;
      node_[a].assign(7, 0.0f);
      for (int i = 1; i <= 4; ++i) node_[a][std::size_t(i)] = node_[a][std::size_t(i - 1)] + 1e-3f;
    }
    // The grid globals are raw pointers. They are about to point into vectors owned by this
    // fixture, so the old values are kept and must go back in TearDown before those vectors are
    // destroyed.
    saved_ = {Grid_NodeX, Grid_NodeY, Grid_NodeZ, Grid_CellWidthX, Grid_CellWidthY,
              Grid_CellWidthZ};
    Grid_NodeX = node_[0].data(), Grid_NodeY = node_[1].data(), Grid_NodeZ = node_[2].data();
    Grid_CellWidthX = width_[0].data(), Grid_CellWidthY = width_[1].data();
    Grid_CellWidthZ = width_[2].data();
    for (int& k : Face_KindGlobal) k = CaseRecord::kFacePec;
    // The 10 nH row depends on this step: dt * length / (2 * L * area) = 1.9162e-12 * 1e-3 / (2 *
    // 10e-9 * 1e-6) = 0.0958 S/m.
    Case_TimeStep = 1.9162e-12f;
    Planar_PECThreshold = 400.0f;
  }
  void TearDown() override {
    Grid_NodeX = saved_[0], Grid_NodeY = saved_[1], Grid_NodeZ = saved_[2];
    Grid_CellWidthX = saved_[3], Grid_CellWidthY = saved_[4], Grid_CellWidthZ = saved_[5];
    for (int& k : Face_KindGlobal) k = 0;
    Planar_PECThreshold = 400.0f;
  }
  std::vector<float> width_[3], node_[3];
  std::vector<float*> saved_;
};

TEST_F(LumpedGlobalGrid, ElementMaterials) {
  struct Row {
    const char* what;
    int kind;
    float values[2];
    // An odd code selects the axis as (code - 1) / 2, so 1, 3 and 5 give x, y and z. The loop at
    // the end of the test checks that 0, 2, 4 and 6 give axis -1.
    int direction;
    // Start node i, j, k, followed by end node i, j, k.
    int ends[6];
    int zLowFace;
    int axis;
    bool setsSigma, setsEps;
    double sigma, eps, length, relTol;
  };
  // A resistor's sigma is length / (R * area): 1e-3 / (50 * 1e-6) = 20. An edge starting on a
  // mirror face counts its image too, so its length becomes 2 mm and sigma 40; a plain PEC wall
  // leaves both as they are. A zero resistance or inductance gives the 1e30 of a perfect
  // conductor.
  const Row rows[] = {
      {"50 ohm on a 1 mm z edge", 0, {50.0f, 0.0f}, 5, {2, 2, 1, 2, 2, 2}, 0, 2, true, false,
       20.0, 1.0, 1e-3, 1e-6},
      {"a short", 0, {0.0f, 0.0f}, 5, {2, 2, 1, 2, 2, 2}, 0, 2, true, false, 1e30, 1.0, 1e-3,
       1e-6},
      {"10 pF", 1, {10e-12f, 0.0f}, 5, {2, 2, 1, 2, 2, 2}, 0, 2, false, true, 0.0, 1130.33,
       1e-3, 1e-5},
      {"10 nH at dt = 1.9162e-12 s", 2, {10e-9f, 0.0f}, 5, {2, 2, 1, 2, 2, 2}, 0, 2, true,
       false, 0.0958, 1.0, 1e-3, 1e-3},
      {"an inductor short", 2, {0.0f, 0.0f}, 5, {2, 2, 1, 2, 2, 2}, 0, 2, true, false, 1e30,
       1.0, 1e-3, 1e-6},
      {"50 ohm from a PEC-mirror face", 0, {50.0f, 0.0f}, 5, {2, 2, 0, 2, 2, 1},
       CaseRecord::kFacePecMirror, 2, true, false, 40.0, 1.0, 2e-3, 1e-6},
      {"50 ohm from a PMC-mirror face", 0, {50.0f, 0.0f}, 5, {2, 2, 0, 2, 2, 1},
       CaseRecord::kFacePmcMirror, 2, true, false, 40.0, 1.0, 2e-3, 1e-6},
      {"50 ohm from a PEC wall", 0, {50.0f, 0.0f}, 5, {2, 2, 0, 2, 2, 1}, CaseRecord::kFacePec, 2,
       true, false, 20.0, 1.0, 1e-3, 1e-6},
      {"50 ohm on a 2 mm x edge", 0, {50.0f, 0.0f}, 1, {1, 2, 2, 3, 2, 2}, 0, 0, true, false, 40.0,
       1.0, 2e-3, 1e-6},
      // The widths along x at node 0: the first cell only.
      {"50 ohm y edge at x = 0", 0, {50.0f, 0.0f}, 3, {0, 1, 2, 0, 2, 2}, 0, 1, true, false, 20.0,
       1.0, 1e-3, 1e-6},
  };
  for (const Row& r : rows) {
    // Index 4 is the low z face. It is written for every row, so a mirror from one row can't
    // double the length in the next.
    Face_KindGlobal[4] = r.zLowFace;
    const LumpedElementMaterial m = LumpedElement_Material(r.kind, r.values, r.direction, r.ends);
    EXPECT_EQ(m.axis, r.axis) << r.what;
    EXPECT_EQ(m.setsSigma, r.setsSigma) << r.what;
    EXPECT_EQ(m.setsEps, r.setsEps) << r.what;
    EXPECT_NEAR(m.length, r.length, 1e-9) << r.what;
    EXPECT_NEAR(m.area, 1e-6, 1e-12) << r.what;
    // A value is compared only if the element sets it; the other column of the row is a filler
    // that isn't checked.
    if (r.setsSigma) {
      EXPECT_NEAR(m.sigma, r.sigma, r.sigma * r.relTol) << r.what;
    }
    if (r.setsEps) {
      EXPECT_NEAR(m.eps, r.eps, r.eps * r.relTol) << r.what;
    }
  }
  Face_KindGlobal[4] = 0;
  const float v[2] = {50.0f, 0.0f};
  for (int code : {0, 2, 4, 6}) {
    const int e[6] = {2, 2, 1, 2, 2, 2};
    EXPECT_EQ(LumpedElement_Material(0, v, code, e).axis, -1) << code;
  }
}

// The threshold moves only when the conductivity exceeds it, and then lands half a unit above: 20
// leaves 400 alone, 2000 gives 2000.5. At 1e30 a half is far below the spacing of floats, so the
// result is 1e30 itself. The calls build on each other, so their order matters.
TEST_F(LumpedGlobalGrid, ThresholdRisesWithTheConductivity) {
  LumpedElement_RaiseThreshold(20.0f);
  EXPECT_EQ(Planar_PECThreshold, 400.0f);
  LumpedElement_RaiseThreshold(2000.0f);
  EXPECT_EQ(Planar_PECThreshold, 2000.5f);
  LumpedElement_RaiseThreshold(Material_PECSigma);
  EXPECT_EQ(Planar_PECThreshold, 1e30f);
}

TEST_F(LumpedGlobalGrid, PortMirrorFactor) {
  struct Row {
    int ends[6];
    int face, kind;
    float factor;
  };
  // Either end of the port may touch the mirror, as the second row shows with its upper node
  // listed first. Face 5 is the high z face, reached at node 4, the cell count. A mirror on a face
  // that the port doesn't touch gives 1.
  const Row rows[] = {
      {{2, 2, 0, 2, 2, 2}, 4, CaseRecord::kFacePecMirror, 2.0f},
      {{2, 2, 2, 2, 2, 0}, 4, CaseRecord::kFacePmcMirror, 2.0f},
      {{2, 2, 0, 2, 2, 2}, 4, CaseRecord::kFacePec, 1.0f},
      {{2, 2, 0, 2, 2, 2}, 4, CaseRecord::kFaceCpml, 1.0f},
      {{2, 2, 2, 2, 2, 4}, 5, CaseRecord::kFacePecMirror, 2.0f},
      {{0, 2, 2, 2, 2, 2}, 0, CaseRecord::kFacePecMirror, 2.0f},
      {{2, 2, 0, 2, 2, 2}, 5, CaseRecord::kFacePecMirror, 1.0f},
      {{0, 0, 2, 1, 1, 2}, 0, CaseRecord::kFacePecMirror, 1.0f},  // not along one axis
  };
  for (const Row& r : rows) {
    // All faces return to PEC first, so the row's own face is the only one that can be a mirror.
    for (int& k : Face_KindGlobal) k = CaseRecord::kFacePec;
    Face_KindGlobal[r.face] = r.kind;
    EXPECT_EQ(LumpedPort_MirrorFactor(r.ends), r.factor)
        << r.ends[0] << r.ends[1] << r.ends[2] << r.ends[3] << r.ends[4] << r.ends[5];
  }
}

// The inductor kernel on a small local grid.
class InductorKernel : public MaterialGridTest {
 protected:
  void SetUp() override {
    Build(MaterialGridSpec{});
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k)
          for (int c = 0; c < 3; ++c) Set(i, j, k, c, 1.0f, c == 2 ? sigma_ : 0.0f);
    // 1 / 8e-12 = 1.25e11, which with the 2 ps step makes cb * dt = 0.25. It is written over the
    // cb of every record in the list, so this loop has to follow the Set calls that fill the grid.
    cb_ = 1.0f / 8.0e-12f;
    for (E_Material_Record* r = E_Material_List.head; r; r = r->next)
      for (int c = 0; c < 3; ++c) r->cb[c] = cb_;
    E_.assign(std::size_t((Local_Nx + 3) * (Local_Ny + 3) * (Local_Nz + 3)), 0.0f);
    // Both pointer tables get their final size before any address is stored, since a later resize
    // of E_ or rows_ would leave the entries dangling.
    rows_.resize(std::size_t((Local_Nx + 3) * (Local_Ny + 3)));
    planes_.resize(std::size_t(Local_Nx + 3));
    for (int i = 0; i < Local_Nx + 3; ++i) {
      for (int j = 0; j < Local_Ny + 3; ++j)
        rows_[std::size_t(i * (Local_Ny + 3) + j)] =
            &E_[std::size_t((i * (Local_Ny + 3) + j) * (Local_Nz + 3))];
      planes_[std::size_t(i)] = &rows_[std::size_t(i * (Local_Ny + 3))];
    }
    Case_TimeStep = 2e-12f;
  }
  void TearDown() override {
    // Each test counts on an empty list at its start; the checkpoint test, for one, reaches its
    // second inductor as Inductor_List->next.
    Inductor_Free();
    MaterialGridTest::TearDown();
  }
  // Places a z inductor at node (2, 2) from k = 1 to k = 3, which covers the two edges k = 1 and
  // 2. The list takes over the record, and the fixture never deletes it. Call it before
  // Inductor_AllocateMem.
  InductorRecord* Add(float L, float R) {
    auto* r = new InductorRecord;
    r->i0 = r->i1 = 2;
    r->j0 = r->j1 = 2;
    r->k0 = 1, r->k1 = 3;
    r->axis = 2;
    r->inductance = L;
    r->resistance = R;
    r->name = "L1";
    Inductor_Append(r);
    return r;
  }
  float& E(int i, int j, int k) { return planes_[std::size_t(i)][j][k]; }
  float*** field() { return planes_.data(); }
  float sigma_ = 0.05f;
  float cb_ = 0.0f;
  std::vector<float> E_;
  std::vector<float*> rows_;
  std::vector<float**> planes_;
};

TEST_F(InductorKernel, UpdatesTheEdgesBetweenItsEndPlanes) {
  Add(10e-9f, 1.0f);
  Inductor_AllocateMem();
  const double dt = 2e-12, L = 10e-9, R = 1.0;
  // The decay of the current over one step: (1e-8 - 1e-12) / (1e-8 + 1e-12), about 0.9998. With R
  // = 0 it would be exactly 1.
  const float q = float((L - 0.5 * dt * R) / (L + 0.5 * dt * R));
  // Model of one edge, in the kernel's float arithmetic.
  float J = 0.0f, P = 0.0f;
  // The field is refilled before each step, so only J and P carry history. Step 0 leaves e = 1 and
  // J = 0.05. Step 1 gives e = 2 - 0.25 * 0.05 = 1.9875 and J of about 0.1994. Step 2 gives e of
  // about 2.9502.
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 6; ++k) E(2, 2, k) = 1.0f + float(n);
    Inductor_Update(field(), field(), field());
    float e = 1.0f + float(n);
    // The field is corrected with the current of the previous step, and only then does the current
    // advance from the corrected field. Swapping the two would already change e at step 0.
    e -= cb_ * 2e-12f * J;
    J = q * J + (e + P) * sigma_;
    P = e;
    // The comparison is exact, so the model has to keep the kernel's order of float operations;
    // regrouping the terms may change the last bit.
    EXPECT_EQ(E(2, 2, 1), e) << n;
    EXPECT_EQ(E(2, 2, 2), e) << n;
    EXPECT_EQ(E(2, 2, 3), 1.0f + float(n)) << "the upper end plane is no edge of it";
    EXPECT_EQ(E(2, 2, 0), 1.0f + float(n));
  }
  // Same edges, x and y untouched.
  EXPECT_EQ(E(1, 2, 1), 0.0f);
}

TEST_F(InductorKernel, ResetAndCheckpointBlock) {
  Add(10e-9f, 0.0f);
  Add(20e-9f, 0.5f);
  Inductor_AllocateMem();
  for (int n = 0; n < 4; ++n) {
    for (int k = 0; k < 6; ++k) E(2, 2, k) = 1.0f;
    Inductor_Update(field(), field(), field());
  }
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(Inductor_WriteResume(out));
  }
  // Collects the first three z values of arrays 4 and 5 of every inductor, in list order, as the
  // state that the reset must clear and the checkpoint must restore.
  auto state = [] {
    std::vector<float> s;
    for (InductorRecord* r = Inductor_List; r; r = r->next)
      for (int n = 4; n < 6; ++n)
        for (int k = 0; k < 3; ++k) s.push_back(r->arrays[n][0][0][k]);
    return s;
  };
  const std::vector<float> before = state();
  // Guards the checks below: if the state were still zero here, both the reset and the restore
  // would pass without doing anything.
  ASSERT_NE(before[0], 0.0f);
  // Clearing before the read ensures that the values compared afterwards come from the block and
  // are not left over from the run.
  Inductor_Reset();
  for (float v : state()) EXPECT_EQ(v, 0.0f);
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    ASSERT_TRUE(Inductor_ReadResume(in, &why)) << why;
  }
  EXPECT_EQ(state(), before);
  // A block written for other inductors is refused.
  Inductor_List->next->k1 = 2;
  // Reads the same bytes again from the start. The second inductor now ends at k = 2 instead of 3,
  // so the block no longer matches the list.
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Data_Stream in(&buffer);
  std::string why;
  EXPECT_FALSE(Inductor_ReadResume(in, &why));
  EXPECT_NE(why.find("another inductor"), std::string::npos) << why;
}

}  // namespace

namespace {

// The medium a wave port's path sits in: a worker's map of 6 x 6 x 6 local
// cells (local = global + 1, one worker holding the whole grid), every cell
// its own material record.
class PortMedium : public ::testing::Test {
 protected:
  // Four cells plus one layer on each side.
  static constexpr int kN = 6;
  void SetUp() override {
    Case_SubdomainTable.assign(1, SubdomainRow{0, 4, 0, 4, 0, 4});
    Mpi_WorkerIndex = 0;
    // Absorbing layers would shift the local indices; with none, local = global + 1 holds, which
    // the accessors E and H rely on.
    for (int& p : Face_PmlCells) p = 0;
    e_.assign(std::size_t(kN * kN * kN), E_Material_Record{});
    h_.assign(std::size_t(kN * kN * kN), M_Material_Record{});
    for (auto& r : e_) r.eps_r[0] = r.eps_r[1] = r.eps_r[2] = 1.0f;
    for (auto& r : h_) r.mu_r[0] = r.mu_r[1] = r.mu_r[2] = 1.0f;
    ePtr_.resize(e_.size());
    hPtr_.resize(h_.size());
    // The maps hold addresses of vector elements, so e_ and h_ must not be resized after this
    // point.
    for (std::size_t i = 0; i < e_.size(); ++i) ePtr_[i] = &e_[i], hPtr_[i] = &h_[i];
    eRows_.resize(kN * kN);
    hRows_.resize(kN * kN);
    for (int i = 0; i < kN * kN; ++i) eRows_[std::size_t(i)] = ePtr_.data() + i * kN, hRows_[std::size_t(i)] = hPtr_.data() + i * kN;
    ePlanes_.resize(kN);
    hPlanes_.resize(kN);
    for (int i = 0; i < kN; ++i) ePlanes_[std::size_t(i)] = eRows_.data() + i * kN, hPlanes_[std::size_t(i)] = hRows_.data() + i * kN;
    Material_CellMap = ePlanes_.data();
    // Tests start without a magnetic map; one that needs it points this at hPlanes_ itself.
    Material_CellMapH = nullptr;
  }
  void TearDown() override {
    Material_CellMap = nullptr;
    Material_CellMapH = nullptr;
    Case_SubdomainTable.clear();
  }
  // The record of the cell at global node (i, j, k).
  E_Material_Record& E(int i, int j, int k) { return e_[std::size_t(((i + 1) * kN + j + 1) * kN + k + 1)]; }
  // Global node (2, 2, 1) is local (3, 3, 2), which is element (3 * 6 + 3) * 6 + 2 = 128.
  M_Material_Record& H(int i, int j, int k) { return h_[std::size_t(((i + 1) * kN + j + 1) * kN + k + 1)]; }
  std::vector<E_Material_Record> e_;
  std::vector<M_Material_Record> h_;
  std::vector<E_Material_Record*> ePtr_;
  std::vector<M_Material_Record*> hPtr_;
  std::vector<E_Material_Record**> eRows_;
  std::vector<M_Material_Record**> hRows_;
  std::vector<E_Material_Record***> ePlanes_;
  std::vector<M_Material_Record***> hPlanes_;
};

TEST_F(PortMedium, FirstNonMetalCellAlongThePath) {
  // A path up the z column at (2, 2) from node 0 to 3: the first cell is
  // metal, the second a dielectric of eps 4 (anisotropic: 3, 4, 5).
  std::vector<PathSegment> path(3);
  for (int k = 0; k < 3; ++k) {
    path[std::size_t(k)].i0 = path[std::size_t(k)].i1 = 2;
    path[std::size_t(k)].j0 = path[std::size_t(k)].j1 = 2;
    path[std::size_t(k)].k0 = k, path[std::size_t(k)].k1 = k + 1;
  }
  // A relative permittivity of 1e7 marks the cell as metal, so the search goes on to the next
  // segment.
  E(2, 2, 0).eps_r[0] = E(2, 2, 0).eps_r[1] = E(2, 2, 0).eps_r[2] = 1e7f;
  // The three components are averaged: (3 + 4 + 5) / 3 = 4.
  E(2, 2, 1).eps_r[0] = 3.0f, E(2, 2, 1).eps_r[1] = 4.0f, E(2, 2, 1).eps_r[2] = 5.0f;
  float mu = 0.0f, eps = 0.0f;
  LumpedPort_PathMedium(path.data(), path.size(), mu, eps);
  EXPECT_FLOAT_EQ(eps, 4.0f);
  EXPECT_FLOAT_EQ(mu, 1.0f);  // no magnetic map
  // With a magnetic map: the mean permeability of the same cell.
  Material_CellMapH = hPlanes_.data();
  // (2 + 2 + 5) / 3 = 3, a value that none of the components has, so picking a single one would
  // fail.
  H(2, 2, 1).mu_r[0] = 2.0f, H(2, 2, 1).mu_r[1] = 2.0f, H(2, 2, 1).mu_r[2] = 5.0f;
  LumpedPort_PathMedium(path.data(), path.size(), mu, eps);
  EXPECT_FLOAT_EQ(mu, 3.0f);
  EXPECT_FLOAT_EQ(eps, 4.0f);
  // A path only in metal reports vacuum.
  for (int k = 0; k < 3; ++k) E(2, 2, k).eps_r[0] = E(2, 2, k).eps_r[1] = E(2, 2, k).eps_r[2] = 2e7f;
  // The magnetic map is still set and the cell at k = 1 still averages 3, yet mu is expected to be
  // 1: a metal cell contributes neither of its two values.
  LumpedPort_PathMedium(path.data(), path.size(), mu, eps);
  EXPECT_FLOAT_EQ(eps, 1.0f);
  EXPECT_FLOAT_EQ(mu, 1.0f);
  // No segment at all: vacuum too (the caller sends zeros for it).
  LumpedPort_PathMedium(nullptr, 0, mu, eps);
  EXPECT_FLOAT_EQ(eps, 1.0f);
}

}  // namespace
