// The port terminator box on one worker without MPI: its size, faces and
// graded layer, the record-116 reader, the resume block, the path voltage
// and loop current measured inside it, which worker holds a box on a
// plane two workers share, its conformal H next to the interface, and its
// port source and power over the ranges of a two-dimensional run.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "casewriter/Case_Writer.h"
#include "circuit/Case_PortOutput.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "format/Case_Records.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "ports/Case_PMLTerminator.h"
#include "ports/ExcitationPort.h"
#include "ports/PMLTerminator.h"
#include "update/Field_Arrays.h"

namespace {

class TerminatorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable_ = Case_SubdomainTable;
    savedIndex_ = Mpi_WorkerIndex;
    std::memcpy(savedPml_, Face_PmlCells, sizeof savedPml_);
    std::memcpy(savedCells_, Case_CellCount, sizeof savedCells_);
    savedDt_ = Case_TimeStepUpdate;
    savedMagnetic_ = Case_MagneticFlag;
    saved_[0] = Local_CellWidthX, saved_[1] = Local_CellWidthY, saved_[2] = Local_CellWidthZ;
    saved_[3] = Local_DualWidthX, saved_[4] = Local_DualWidthY, saved_[5] = Local_DualWidthZ;
    Case_SubdomainTable = {{0, 10, 0, 8, 0, 6}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    Case_CellCount[0] = 10, Case_CellCount[1] = 8, Case_CellCount[2] = 6;
    Case_TimeStepUpdate = 1.0e-12f;
    Case_MagneticFlag = 0;
    // Local cell a of axis x is 1 mm; along y the cells grow by 0.1 mm.
    for (int a = 0; a < 3; ++a) {
      width_[a].assign(20, 1e-3f);
      dual_[a].assign(20, 1e-3f);
    }
    for (int i = 0; i < 20; ++i) {
      width_[1][std::size_t(i)] = 1e-3f + 1e-4f * float(i);
      dual_[1][std::size_t(i)] = 1e-3f + 1e-4f * (float(i) - 0.5f);
    }
    Local_CellWidthX = width_[0].data(), Local_CellWidthY = width_[1].data(), Local_CellWidthZ = width_[2].data();
    Local_DualWidthX = dual_[0].data(), Local_DualWidthY = dual_[1].data(), Local_DualWidthZ = dual_[2].data();
  }
  void TearDown() override {
    PMLTerminator_FreeAll();
    Case_SubdomainTable = savedTable_;
    Mpi_WorkerIndex = savedIndex_;
    std::memcpy(Face_PmlCells, savedPml_, sizeof savedPml_);
    std::memcpy(Case_CellCount, savedCells_, sizeof savedCells_);
    Case_TimeStepUpdate = savedDt_;
    Case_MagneticFlag = savedMagnetic_;
    Local_CellWidthX = saved_[0], Local_CellWidthY = saved_[1], Local_CellWidthZ = saved_[2];
    Local_DualWidthX = saved_[3], Local_DualWidthY = saved_[4], Local_DualWidthZ = saved_[5];
  }
  // A box on the x plane of local index 3 over local y 2..7 and z 1..5.
  PMLTerminator* Box(bool direction) {
    auto* t = new PMLTerminator;
    t->setRange(2, 1, 0, 2, 6, 4);
    const int kinds[6] = {0, 0, 0, 0, 0, 0}, neighbours[6] = {-1, -1, -1, -1, -1, -1};
    t->setFaceKinds(3, 3, 2, 7, 1, 5, kinds, neighbours);
    t->allocateMem(3, 2, 1, 3, 7, 5, direction);
    t->setupCoefficients();
    t->setActive(1);
    t->name = "box";
    PMLTerminator_Append(t);
    return t;
  }

  std::vector<SubdomainRow> savedTable_;
  int savedIndex_ = 0, savedPml_[6] = {}, savedCells_[3] = {}, savedMagnetic_ = 0;
  float savedDt_ = 0.0f;
  float* saved_[6] = {};
  std::vector<float> width_[3], dual_[3];
};

// The cells between a box's measuring plane and its port plane (over which
// process 0 carries the waves to the drawn plane), and the largest shift a
// driven box measures within itself, as the case builder refuses it.
TEST(TerminatorBoxDepth, MeasuringPlaneToPortPlane) {
  struct Row {
    int direction;
    bool driven;
    int probe, depth;
  };
  for (const Row& r : {Row{1, true, 4, 12}, Row{0, true, 4, 11}, Row{1, true, 7, 9}, Row{0, true, 2, 13},
                       Row{0, false, 0, 15}, Row{1, false, 0, 16}, Row{1, true, 15, 1}})
    EXPECT_EQ(PMLTerminator_MeasureDepth(r.direction, r.driven, r.probe), r.depth)
        << r.direction << " " << r.driven << " " << r.probe;
  EXPECT_EQ(PMLTerminator_MaxDrivenShift(), CaseRecord::kOutShiftMaxTerminatedCells);
}

TEST_F(TerminatorBox, SizeAndFacesFollowTheDirection) {
  PMLTerminator* a = Box(true);
  EXPECT_EQ(a->normalAxis, 0);
  EXPECT_EQ(a->cellCount[0], 26);
  EXPECT_EQ(a->cellCount[1], 5);
  EXPECT_EQ(a->cellCount[2], 4);
  EXPECT_EQ(a->faceKind[0], 4);
  EXPECT_EQ(a->faceKind[1], 9);
  EXPECT_EQ(a->pmlCells[0], 6);
  EXPECT_EQ(a->pmlCells[1], 0);
  PMLTerminator* b = Box(false);
  EXPECT_EQ(b->faceKind[0], 9);
  EXPECT_EQ(b->faceKind[1], 4);
  EXPECT_EQ(b->pmlCells[1], 6);
  // Transverse widths are the main grid's from the box's first node; the
  // normal width is the model-side cell at the plane (local cell 3 with
  // the PML below, 2 with it above: both 1 mm here).
  EXPECT_FLOAT_EQ(a->cellWidth[1][1], width_[1][2]);
  EXPECT_FLOAT_EQ(a->cellWidth[1][5], width_[1][6]);
  EXPECT_FLOAT_EQ(a->cellWidth[0][13], 1e-3f);
  // Measuring planes: 11 cells from the absorbing end without a source.
  EXPECT_EQ(a->measurePlane(), 11);
  EXPECT_EQ(b->measurePlane(), 16);
}

// The graded layer: depth x of every graded E node and H cell recovered from
// b = exp(-sigma dt / eps0), sigma = x^4 sigmaMax; with kappaMax 1 and
// alphaMax 0 the convolution factor c is b - 1.
TEST_F(TerminatorBox, GradedLayerDepths) {
  for (bool direction : {true, false}) {
    PMLTerminator* t = Box(direction);
    const int n = t->cellCount[0];
    const double w = 1e-3, dt = Case_TimeStepUpdate;
    const double sigmaMax = 3.75 / (471.2389 * w);
    auto depth = [&](float b) { return std::pow(-std::log(double(b)) / (sigmaMax * dt * 112932879232.0), 0.25); };
    for (int m = 1; m <= 6; ++m) {
      // E node m from the absorbing end: depth (7 - m) / 6; H cell m: (6.5 - m) / 6.
      const int e = direction ? m : n + 2 - m;
      const int h = direction ? m : n + 1 - m;
      EXPECT_NEAR(depth(t->eB[0][e]), (7.0 - m) / 6.0, 2e-4) << direction << " E " << m;
      EXPECT_NEAR(depth(t->hB[0][h]), (6.5 - m) / 6.0, 2e-4) << direction << " H " << m;
      EXPECT_NEAR(t->eC[0][e], t->eB[0][e] - 1.0f, 1e-6f);
      EXPECT_NEAR(t->hC[0][h], t->hB[0][h] - 1.0f, 1e-6f);
      EXPECT_FLOAT_EQ(t->ePsiCoef[0][e], t->eCoef[0][e] * t->eC[0][e]);
    }
    // Outside the layer nothing is graded.
    const int inner = direction ? 10 : n - 10;
    EXPECT_EQ(t->eB[0][inner], 0.0f);
    EXPECT_EQ(t->hPsiCoef[0][inner], 0.0f);
    EXPECT_EQ(t->eB[1][2], 0.0f);
  }
}

TEST_F(TerminatorBox, ResumeBlockRoundTripAndShortBlock) {
  PMLTerminator* t = Box(true);
  float v = 0.5f;
  for (float*** f : {t->ex, t->ey, t->ez, t->hx, t->hy, t->hz})
    for (std::size_t k = 0; k < t->fieldValues(); ++k) (&f[0][0][0])[k] = (v += 0.25f);
  for (int c = 0; c < 2; ++c) {
    t->ePsi[0][c][3][2][1] = 7.0f + float(c);
    t->hPsi[0][c][6][1][2] = -3.0f - float(c);
  }
  auto snapshot = [&] {
    std::vector<float> s;
    for (float*** f : {t->ex, t->ey, t->ez, t->hx, t->hy, t->hz})
      s.insert(s.end(), &f[0][0][0], &f[0][0][0] + t->fieldValues());
    for (int c = 0; c < 2; ++c) {
      s.push_back(t->ePsi[0][c][3][2][1]);
      s.push_back(t->hPsi[0][c][6][1][2]);
    }
    return s;
  };
  const std::vector<float> before = snapshot();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(PMLTerminator_WriteResume(out));
  }
  PMLTerminator_ResetAll();
  for (float x : snapshot()) ASSERT_EQ(x, 0.0f);
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    ASSERT_TRUE(PMLTerminator_ReadResume(in, &why)) << why;
  }
  const std::vector<float> after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
  // A block one float short is refused and says why.
  QByteArray shorter = bytes.left(bytes.size() - 4);
  QBuffer buffer(&shorter);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Data_Stream in(&buffer);
  std::string why;
  EXPECT_FALSE(PMLTerminator_ReadResume(in, &why));
  EXPECT_NE(why.find("expected"), std::string::npos) << why;
}

// Record 116 through the reader: the flags come back as 0 inside the
// opening, and the stream ends where the next record begins, with the "~"
// extension and without it.
TEST_F(TerminatorBox, Record116LeavesTheStreamAtTheNextRecord) {
  for (int extension : {-1, 3}) {
    Case_Writer w;
    Case_Writer::PortTerminator r;
    r.name = "sheet";
    r.axis = 2, r.direction = 0, r.plane = 4;
    r.countU = 3, r.countV = 2, r.startU = 1, r.startV = 2;
    r.uFlags = {1, 0, 1, 1};  // [u][v]: (0,0) (0,1) (1,0) (1,1)
    r.vFlags = {0, 1, 1};
    r.extension = extension;
    w.portTerminator(r);
    w.u8(0x42);  // the next record's code
    QByteArray bytes(reinterpret_cast<const char*>(w.bytes().data()), int(w.bytes().size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream s(&buffer);
    ASSERT_EQ(s.readU8(), 116);
    TerminatorSetup t;
    readPMLTerminator_record(s, t);
    EXPECT_EQ(t.name, "sheet");
    EXPECT_EQ(t.axis, 2);
    EXPECT_EQ(t.planeIndex, 4);
    EXPECT_EQ(t.countU, 3);
    EXPECT_EQ(t.startV, 2);
    EXPECT_EQ(t.hasExtension, extension >= 0 ? 1 : 0);
    EXPECT_EQ(t.poyntingRequested, extension >= 0 ? 3 : 0);
    // The flags are the metal mask as they stand (1: outside the sheet).
    EXPECT_EQ(t.edgesU, (std::vector<int32_t>{1, 0, 1, 1}));
    EXPECT_EQ(t.edgesV, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(s.readU8(), 0x42) << extension;
    EXPECT_TRUE(s.atEnd());
  }
}

TEST_F(TerminatorBox, Record116RefusesBadValues) {
  struct Row {
    const char* what;
    Case_Writer::PortTerminator r;
  };
  std::vector<Row> rows;
  Case_Writer::PortTerminator base;
  base.name = "bad";
  base.countU = 2, base.countV = 2;
  rows.push_back({"the node count along y of terminator \"bad\" is 0", base});
  rows.back().r.countU = 0;
  rows.push_back({"the normal axis of terminator \"bad\" is 3", base});
  rows.back().r.axis = 3;
  rows.push_back({"the direction of terminator \"bad\" is 2", base});
  rows.back().r.direction = 2;
  rows.push_back({"the plane along x of terminator \"bad\" is 11", base});
  rows.back().r.plane = 11;
  rows.push_back({"the first node along z of terminator \"bad\" is 6", base});
  rows.back().r.startV = 6;
  for (const Row& row : rows) {
    Case_Writer w;
    w.portTerminator(row.r);
    QByteArray bytes(reinterpret_cast<const char*>(w.bytes().data()), int(w.bytes().size()));
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          dup2(STDERR_FILENO, STDOUT_FILENO);
          QBuffer buffer(&bytes);
          buffer.open(QIODevice::ReadOnly);
          Data_Stream s(&buffer);
          s.readU8();
          TerminatorSetup t;
          readPMLTerminator_record(s, t);
        },
        testing::ExitedWithCode(1), row.what);
  }
}


// A port box needs both transverse axes: a two-dimensional case refuses it,
// from record 116 and from a port that asks for one.
TEST_F(TerminatorBox, TwoDimensionalCaseRefusesPortBoxes) {
  Case_Writer::PortTerminator r;
  r.name = "flat";
  r.countU = 2, r.countV = 2;
  Case_Writer w;
  w.portTerminator(r);
  QByteArray bytes(reinterpret_cast<const char*>(w.bytes().data()), int(w.bytes().size()));
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Case_Is2D = 1;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Data_Stream s(&buffer);
        s.readU8();
        TerminatorSetup t;
        readPMLTerminator_record(s, t);
      },
      testing::ExitedWithCode(1), "terminator \"flat\" ends a port in a two-dimensional case");
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Case_Is2D = 1;
        SetupPortPMLTerminator_Connector(1, 0, 5, 0, 0, 3, 3, 0, 0, "te10", {}, {}, 0.0f, 0.0f, 0.0f, 0.0f);
      },
      testing::ExitedWithCode(1), "the port \"te10\" asks for a port box, which runs only in three-dimensional");
  // The same record in a three-dimensional case reads through.
  Case_Is2D = 0;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream s(&buffer);
  s.readU8();
  TerminatorSetup t;
  readPMLTerminator_record(s, t);
  EXPECT_EQ(t.name, "flat");
}


// The box on its own, closed by a wall where it would meet the main grid: a
// plane wave between magnetic side walls and electric top and bottom walls,
// launched from a soft source, leaves nothing behind once it has run into
// the absorbing layer; with the layer made a wall the energy stays.
TEST_F(TerminatorBox, AbsorbingLayerTakesTheWave) {
  Case_TimeStepUpdate = 1.9e-12f;
  E_Material_Record vacuum{};
  for (int c = 0; c < 3; ++c) {
    vacuum.ca[c] = 1.0f;
    vacuum.cb[c] = 1.12932879232e11f;
  }
  auto run = [&](bool absorbing) {
    PMLTerminator* t = Box(true);
    t->faceKind[1] = 0;                     // the joint becomes a wall
    t->faceKind[2] = t->faceKind[3] = 2;    // magnetic side walls
    if (!absorbing) t->faceKind[0] = 0;     // the layer becomes a wall
    for (int i = 0; i < t->dim(0); ++i)
      for (int j = 0; j < t->dim(1); ++j)
        for (int k = 0; k < t->dim(2); ++k) t->eCellMap[i][j][k] = &vacuum;
    auto energy = [&] {
      double e = 0.0;
      for (float*** f : {t->ex, t->ey, t->ez})
        for (std::size_t q = 0; q < t->fieldValues(); ++q) e += double((&f[0][0][0])[q]) * (&f[0][0][0])[q];
      return e;
    };
    double peak = 0.0;
    for (int n = 0; n < 1000; ++n) {
      t->update(n, false);
      const double g = std::exp(-0.5 * std::pow((n - 60) / 15.0, 2));
      for (int j = 1; j <= t->cellCount[1] + 1; ++j)
        for (int k = 1; k <= t->cellCount[2]; ++k) t->ez[14][j][k] += float(g);
      peak = std::max(peak, energy());
    }
    const double last = energy();
    PMLTerminator_FreeAll();
    return last / peak;
  };
  const double absorbed = run(true), kept = run(false);
  EXPECT_LT(absorbed, 1e-5) << "energy left with the absorbing layer";
  EXPECT_GT(kept, 0.01) << "energy left between two walls";
}

// The metal pass on the port plane: a record-116 sheet over part of the
// box's plane leaves the edges it covers open and turns every other edge
// of the plane into a perfect conductor; edges off the plane keep their
// material. An all-open mask (an analytic rectangular port's own opening)
// changes nothing.
TEST_F(TerminatorBox, PortPlaneMetalOutsideTheSheet) {
  Options_ResetDefaults();
  Grid_GhostCells = 1;
  Local_Nx = 12, Local_Ny = 10, Local_Nz = 8;
  for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = 0;
  // The box plane: global x 2, y nodes 1..6, z nodes 0..4 (countU 6,
  // countV 5). The sheet covers y 2..4 and z 1..3 (global nodes), so its
  // interior u edges lie on z node 2 and its interior v edges on y node 3.
  auto covered = [](bool alongU, int y, int z) {
    return alongU ? (y >= 2 && y < 4 && z == 2) : (y == 3 && z >= 1 && z < 3);
  };
  for (bool sheet : {true, false}) {
    Material_AllocateMaps();
    Allocate_Temp_Material_Memory();
    Case_Writer w;
    Case_Writer::PortTerminator r;
    r.name = "sheet";
    r.axis = 0, r.direction = 1, r.plane = 2;
    r.countU = 6, r.countV = 5, r.startU = 1, r.startV = 0;
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) r.uFlags.push_back(sheet && !covered(true, 1 + a, b) ? 1 : 0);
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < 4; ++b) r.vFlags.push_back(sheet && !covered(false, 1 + a, b) ? 1 : 0);
    w.portTerminator(r);
    QByteArray bytes(reinterpret_cast<const char*>(w.bytes().data()), int(w.bytes().size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream s(&buffer);
    ASSERT_EQ(s.readU8(), 116);
    TerminatorSetup t;
    readPMLTerminator_record(s, t);
    // The box of this worker: local = global + 1.
    PMLTerminator* box = Box(true);
    box->normalAxis = 0;
    std::vector<int32_t*> rowsU, rowsV;
    for (int a = 0; a < 6; ++a) {
      rowsU.push_back(t.edgesU.data() + std::size_t(std::min(a, 4)) * 5);
      rowsV.push_back(t.edgesV.data() + std::size_t(a) * 4);
    }
    box->setApertureMask(rowsU.data(), rowsV.data());
    PMLTerminator_SetPortPlaneMetal();
    // A cell's record holds its three edges; only the components set in
    // the cell's flags were placed.
    auto pec = [](int i, int j, int k, int c) {
      const E_Material_Record* m = Material_CellMap[i][j][k];
      return m && m != &Material_PaddingRecordE && (Material_CellFlags[i][j][k] & (1u << c)) &&
             m->sigma[c] == Material_PECSigma;
    };
    int metal = 0, open = 0;
    for (int y = 1; y <= 6; ++y)
      for (int z = 0; z <= 4; ++z) {
        if (y < 6) {
          const bool want = sheet && !covered(true, y, z);
          EXPECT_EQ(pec(3, y + 1, z + 1, 1), want) << "y edge at y " << y << ", z " << z;
          (want ? metal : open) += 1;
        }
        if (z < 4) {
          const bool want = sheet && !covered(false, y, z);
          EXPECT_EQ(pec(3, y + 1, z + 1, 2), want) << "z edge at y " << y << ", z " << z;
          (want ? metal : open) += 1;
        }
        // Neighbouring planes and the normal component stay as they were.
        EXPECT_FALSE(pec(2, y + 1, z + 1, 1) || pec(4, y + 1, z + 1, 2) || pec(3, y + 1, z + 1, 0));
      }
    EXPECT_EQ(open, sheet ? 4 : 49);
    EXPECT_EQ(metal, sheet ? 45 : 0);
    PMLTerminator_FreeAll();
    Material_FreeMem();
    Free_Temp_Material_Memory();
  }
  Options_ResetDefaults();
}

// The path voltage and loop current measured inside the box, against the
// sums worked out by hand from the box's fields on its measuring plane
// (box index 11: the default offset, no source). The box lies on global
// x = 2 over y 1..6, z 0..4; box index = global + 2 - first local node.
TEST_F(TerminatorBox, PathVoltageAndLoopCurrentOnTheMeasuringPlane) {
  PMLTerminator* t = Box(true);
  ASSERT_EQ(t->measurePlane(), 11);
  // Every field value distinct: component c at box (i, j, k).
  float*** fields[6] = {t->ex, t->ey, t->ez, t->hx, t->hy, t->hz};
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < t->dim(0); ++i)
      for (int j = 0; j < t->dim(1); ++j)
        for (int k = 0; k < t->dim(2); ++k) fields[c][i][j][k] = float(c + 1) + 0.01f * float(i) + 0.1f * float(j) - 0.3f * float(k);
  float V = 1.0f, I = 1.0f;
  t->pathVoltageCurrent(0, &V, &I);
  EXPECT_EQ(V, 0.0f) << "no output port attached";
  EXPECT_EQ(I, 0.0f);

  OutputPortRecord r;
  r.onThisRank = 1;
  r.normalAxis = 0;
  r.positive = 1;
  // Two z edges up at y = 3 (the second with half weight), one y edge down
  // at z = 2, one edge along the normal (adds nothing).
  r.path.segments = {PathSegment{2, 2, 3, 3, 1, 2, 1.0f}, PathSegment{2, 2, 3, 3, 2, 3, 0.5f},
                     PathSegment{2, 2, 5, 4, 2, 2, 1.0f}, PathSegment{2, 3, 3, 3, 1, 1, 1.0f}};
  // Loop of kind 1 on the port plane: a y edge up at z = 2 from y = 2, a z
  // edge down at y = 3 from z = 3 (half weight).
  r.loop.code = 1;
  r.loop.plane = 2;
  r.loop.count = 2;
  r.loop.segments = {LoopSegment{2, 3, 2, 2, 1.0f}, LoopSegment{3, 3, 3, 2, 0.5f}};
  t->setOutputPort(&r);
  t->pathVoltageCurrent(0, &V, &I);
  // V: Ez at box (11, 3, 2) and (11, 3, 3) times dz = 1 mm, minus Ey at the
  // lower end (11, 4, 3) times the y width there (local cell 5: 1.5 mm).
  EXPECT_FLOAT_EQ(t->cellWidth[1][4], width_[1][5]);
  const double wantV = double(t->ez[11][3][2]) * 1e-3 + double(t->ez[11][3][3]) * 1e-3 * 0.5 -
                       double(t->ey[11][4][3]) * 1.5e-3;
  EXPECT_NEAR(V, wantV, 1e-6 * std::fabs(wantV));
  // I: minus the loop sum; each edge's H is the mean of the cells on either
  // side of the measuring plane (10 and 11), times the dual width across it.
  EXPECT_FLOAT_EQ(t->dualWidth[1][2], dual_[1][3]);
  const double hy = 0.5 * (double(t->hy[10][2][2]) + double(t->hy[11][2][2]));
  const double hz = 0.5 * (double(t->hz[10][2][3]) + double(t->hz[11][2][3]));
  const double wantI = -(hy * double(dual_[1][3]) - hz * double(dual_[2][3]) * 0.5);
  EXPECT_NEAR(I, wantI, 1e-6 * std::fabs(wantI));
  // The even kind counts the other way round.
  r.loop.code = 2;
  float V2 = 0.0f, I2 = 0.0f;
  t->pathVoltageCurrent(0, &V2, &I2);
  EXPECT_EQ(V2, V);
  EXPECT_EQ(I2, -I);
  // An inactive box adds nothing.
  t->setActive(0);
  t->pathVoltageCurrent(0, &V2, &I2);
  EXPECT_EQ(V2, 0.0f);
  EXPECT_EQ(I2, 0.0f);
  t->setActive(1);
  t->setOutputPort(nullptr);
}

}  // namespace

// Which worker holds a box whose plane lies on the plane two workers share:
// exactly one, the one whose own cells lie on the model side of the plane.
// Workers 0 and 1 share x = 10; workers 1 and 2 share y = 4 above x = 10.
TEST_F(TerminatorBox, SharedPlaneGoesToOneWorker) {
  Case_SubdomainTable = {{0, 10, 0, 8, 0, 6}, {10, 20, 0, 4, 0, 6}, {10, 20, 4, 8, 0, 6}};
  struct Row {
    int axis, direction, plane;
    int on[3];
    int loU[3], hiU[3];  // the clipped first transverse range where on
  };
  const Row rows[] = {
      // Normal x, transverse (y, z): the model on +x of x = 10: the workers
      // starting there, each with its half of y (sharing node 4).
      {0, 1, 10, {0, 1, 1}, {0, 0, 4}, {0, 4, 8}},
      // The model on -x of x = 10: the worker ending there, all of y.
      {0, 0, 10, {1, 0, 0}, {0, 0, 0}, {8, 0, 0}},
      // Planes inside one worker along x, and on the domain faces.
      {0, 1, 5, {1, 0, 0}, {0, 0, 0}, {8, 0, 0}},
      {0, 0, 15, {0, 1, 1}, {0, 0, 4}, {0, 4, 8}},
      {0, 1, 0, {1, 0, 0}, {0, 0, 0}, {8, 0, 0}},
      {0, 0, 20, {0, 1, 1}, {0, 0, 4}, {0, 4, 8}},
      {0, 1, 20, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      // Normal y on y = 4 (transverse z, x): above x = 10 the workers 1 and 2
      // share it; worker 0 holds the plane inside its cells for both
      // directions.
      {1, 1, 4, {1, 0, 1}, {0, 0, 0}, {6, 0, 6}},
      {1, 0, 4, {1, 1, 0}, {0, 0, 0}, {6, 6, 0}},
  };
  const int cells[3] = {20, 8, 6};
  for (const Row& r : rows) {
    TerminatorSetup t;
    t.name = "shared";
    t.axis = r.axis;
    t.direction = r.direction;
    t.planeIndex = r.plane;
    // The whole cross-section of the grid.
    const int u = (r.axis + 1) % 3, v = (r.axis + 2) % 3;
    t.startU = 0, t.countU = cells[u] + 1;
    t.startV = 0, t.countV = cells[v] + 1;
    for (int w = 0; w < 3; ++w) {
      const TerminatorPart p = Terminator_WorkerPart(t, w);
      SCOPED_TRACE("axis " + std::to_string(r.axis) + " direction " + std::to_string(r.direction) + " plane " +
                   std::to_string(r.plane) + " worker " + std::to_string(w));
      EXPECT_EQ(p.on, r.on[w]);
      if (!p.on || !r.on[w]) continue;
      EXPECT_EQ(p.loU, r.loU[w]);
      EXPECT_EQ(p.hiU, r.hiU[w]);
    }
  }
}

namespace {

// Main-grid fields and the main conformal list, saved and put back around
// a test that gives the box a main grid to join.
class TerminatorConformal : public TerminatorBox {
 protected:
  void SetUp() override {
    TerminatorBox::SetUp();
    Case_TimeStepUpdate = 1.0e-9f;  // H steps of order one from unit fields
    savedList_ = Conformal_CellList;
    Conformal_CellList = {nullptr, nullptr};
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      savedFields_[c] = *fields[c];
      *fields[c] = reinterpret_cast<float***>(Array_Allocate3D(kMain[0], kMain[1], kMain[2], Array_Float));
      for (std::size_t i = 0; i < kMain[0]; ++i)
        for (std::size_t j = 0; j < kMain[1]; ++j)
          for (std::size_t k = 0; k < kMain[2]; ++k)
            (*fields[c])[i][j][k] = c < 3 ? MainE(c, int(i), int(j), int(k)) : 0.25f * float(c) + 0.01f * float(i + j + k);
    }
  }
  void TearDown() override {
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      Array_Free3D(reinterpret_cast<void***>(*fields[c]), kMain[0]);
      *fields[c] = savedFields_[c];
    }
    Conformal_CellList = savedList_;
    TerminatorBox::TearDown();
  }
  // Distinct values, neither linear nor shared between the grids.
  static float MainE(int c, int i, int j, int k) { return 0.5f + float((c * 53 + i * 11 + j * 29 + k * 13) % 89) / 89.0f; }
  static float BoxE(int c, int i, int j, int k) { return -0.4f + float((c * 131 + i * 31 + j * 17 + k * 7) % 97) / 97.0f; }
  void FillBox(PMLTerminator* t) {
    float*** e[3] = {t->ex, t->ey, t->ez};
    float*** h[3] = {t->hx, t->hy, t->hz};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < t->dim(0); ++i)
        for (int j = 0; j < t->dim(1); ++j)
          for (int k = 0; k < t->dim(2); ++k) {
            e[c][i][j][k] = BoxE(c, i, j, k);
            h[c][i][j][k] = 3.0f + float(c) + 0.001f * float(i * 100 + j * 10 + k);
          }
  }
  // Appends a main-grid conformal face; the weights follow the face's
  // boundary: E_p at q, E_q at p + 1, E_p at q + 1, E_q at p.
  void Face(int normal, int i, int j, int k, float l0, float l1, float l2, float l3, float invArea) {
    cells_.push_back(Conformal_Cell{i, j, k, normal, {l0, l1, l2, l3}, 1.0f / invArea, invArea, 1, nullptr});
  }
  void Link() {
    for (std::size_t c = 0; c + 1 < cells_.size(); ++c) cells_[c].next = &cells_[c + 1];
    Conformal_CellList = {cells_.empty() ? nullptr : &cells_.front(), cells_.empty() ? nullptr : &cells_.back()};
  }

  static constexpr std::size_t kMain[3] = {8, 10, 8};
  Conformal_CellListHead savedList_{};
  float*** savedFields_[6] = {};
  std::vector<Conformal_Cell> cells_;
};

// The box on x = 3 (local) over y 2..7 and z 1..5: per direction the
// model-side cell layer, the shared H plane (box and main index), the box's
// port-plane E index, the regular positions of a transverse and of the
// normal component, and the far end.
struct ConformalGeometry {
  bool direction;
  int layer, shared, mainPlane, portPlane;
  std::vector<int> regular, regularNormal;
  int farEnd;
};
const ConformalGeometry kGeometries[] = {
    {true, 3, 27, 3, 27, {25, 26}, {25, 26, 27}, 24},
    {false, 2, 0, 2, 1, {1, 2}, {1, 2, 3}, 3},
};

// The conformal H of the box against the formula worked by hand: the
// entries of the model's cell layer inside the opening are copied (an Hx
// face with one open edge of four too, an Hy face on the last node of the
// cross-section), the others not; every copied entry takes the positions
// nearest the interface, and a transverse one the shared plane (written
// into both grids, with the main grid's E off the port plane and along the
// normal) and the far end (its far edge whole).  Slots advance by the
// regular positions and two more per entry; the normal component's two
// spare slots keep their values.  Nothing else changes in either grid.
TEST_F(TerminatorConformal, CorrectedPositionsSlotsAndSharedPlane) {
  for (const ConformalGeometry& g : kGeometries) {
    SCOPED_TRACE(g.direction ? "direction 1" : "direction 0");
    cells_.clear();
    const int L = g.layer;
    Face(0, L, 4, 2, 0.3e-3f, 0.7e-3f, 0.9e-3f, 0.5e-3f, 1.7e6f);      // E1 Hx, copied
    Face(1, L, 5, 3, 0.8e-3f, 0.2e-3f, 0.6e-3f, 0.4e-3f, 2.1e6f);      // E2 Hy, copied
    Face(2, L, 3, 4, 0.45e-3f, 0.95e-3f, 0.15e-3f, 0.65e-3f, 1.3e6f);  // E3 Hz, copied
    Face(0, L, 5, 1, 0.1e-3f, 0.2e-3f, 0.3e-3f, 0.4e-3f, 3.0e6f);      // E4 Hx, one edge open
    Face(0, L, 6, 4, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);      // Hx, all four edges metal
    Face(1, L, 6, 2, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);      // Hy, its edge metal
    Face(2, L, 7, 2, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);      // Hz past the last cell along y
    Face(1, g.direction ? L + 1 : L - 1, 4, 2, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);  // another layer
    Face(1, L, 7, 1, 0.35e-3f, 0.55e-3f, 0.75e-3f, 0.25e-3f, 2.6e6f);  // E9 Hy on the last y node, copied
    Link();
    PMLTerminator* t = Box(g.direction);
    // Flags [y - 2][z - 1]: U holds the y edges, V the z edges.
    t->apertureEdgesU[3][0] = t->apertureEdgesU[3][1] = t->apertureEdgesV[3][0] = 1;  // E4: V[4][0] open
    t->apertureEdgesU[4][3] = t->apertureEdgesU[4][4] = t->apertureEdgesV[4][3] = t->apertureEdgesV[5][3] = 1;
    t->apertureEdgesV[4][1] = 1;
    t->linkConformal();

    std::vector<const Conformal_Cell*> copied;
    for (const Conformal_Cell* c = t->conformalHead; c; c = c->next) copied.push_back(c);
    const int want[5] = {0, 1, 2, 3, 8};  // E1, E2, E3, E4, E9 in list order
    ASSERT_EQ(copied.size(), 5u);
    for (int e = 0; e < 5; ++e) {
      const Conformal_Cell& m = cells_[std::size_t(want[e])];
      EXPECT_EQ(copied[std::size_t(e)]->normal, m.normal) << e;
      EXPECT_EQ(copied[std::size_t(e)]->i, m.i - 3 + 1) << e;
      EXPECT_EQ(copied[std::size_t(e)]->j, m.j - 2 + 1) << e;
      EXPECT_EQ(copied[std::size_t(e)]->k, m.k - 1 + 1) << e;
      EXPECT_EQ(std::memcmp(copied[std::size_t(e)]->openLength, m.openLength, sizeof m.openLength), 0) << e;
      EXPECT_EQ(copied[std::size_t(e)]->invArea, m.invArea) << e;
    }
    EXPECT_EQ(t->conformalTail, copied.back());
    EXPECT_EQ(t->conformalCount[0], 2 * 29);
    EXPECT_EQ(t->conformalCount[1], 2 * 29);
    EXPECT_EQ(t->conformalCount[2], 1 * 29);

    FillBox(t);
    std::vector<float> prev[3];
    for (int d = 0; d < 3; ++d) {
      for (int k = 0; k < t->conformalCount[d]; ++k) t->conformalPrev[d][k] = 0.05f * float(k + 1) + 0.2f * float(d);
      prev[d].assign(t->conformalPrev[d], t->conformalPrev[d] + t->conformalCount[d]);
    }
    float*** bh[3] = {t->hx, t->hy, t->hz};
    float*** mh[3] = {Field_Hx, Field_Hy, Field_Hz};
    std::vector<float> boxBefore[3], mainBefore[3];
    for (int d = 0; d < 3; ++d) {
      boxBefore[d].assign(&bh[d][0][0][0], &bh[d][0][0][0] + t->fieldValues());
      mainBefore[d].assign(&mh[d][0][0][0], &mh[d][0][0][0] + kMain[0] * kMain[1] * kMain[2]);
    }
    t->updateInterfaceH();

    const double H = double(1.0e-9f) * 795774.7442;  // dt / mu0 (no grading in the guide)
    auto bE = [&](int c, int i, int j, int k) { return double(BoxE(c, i, j, k)); };
    auto mE = [&](int c, int i, int j, int k) { return double(MainE(c, i, j, k)); };
    // The parallel E at box index s along x on the shared plane's cell:
    // from the box on the port plane, else from the main grid.
    auto sharedE = [&](int c, int s, int j, int k) {
      return s == g.portPlane ? bE(c, s, j, k) : mE(c, g.mainPlane + (s - g.shared), j + 1, k);
    };
    std::vector<std::tuple<int, int, int, int>> boxChanged;  // component, i, j, k
    std::vector<std::tuple<int, int, int, int>> mainChanged;
    auto expectH = [&](int d, int i, int j, int k, double want, int slot, const char* what) {
      const double tol = 2e-6 * std::max(1.0, std::fabs(want));
      EXPECT_NEAR(bh[d][i][j][k], want, tol) << what << " H" << "xyz"[d] << " at " << i << " " << j << " " << k;
      EXPECT_NEAR(t->conformalPrev[d][slot], want, tol) << what << " slot " << slot;
      EXPECT_EQ(t->conformalPrev[d][slot], bh[d][i][j][k]) << what;
      boxChanged.emplace_back(d, i, j, k);
      prev[d][std::size_t(slot)] = t->conformalPrev[d][slot];
    };
    // Hx (p = y, q = z): E1 from slot 0, E4 from slot 5.
    {
      int slot = 0;
      for (int e : {0, 3}) {
        const Conformal_Cell& c = *copied[std::size_t(e)];
        const int j = c.j, k = c.k;
        const double P0 = c.openLength[0], Q1 = c.openLength[1], P1 = c.openLength[2], Q0 = c.openLength[3];
        for (int s : g.regularNormal) {
          const double old = prev[0][std::size_t(slot)];
          const double want = ((bE(1, s, j, k + 1) * P1 - bE(1, s, j, k) * P0) * H -
                               (bE(2, s, j + 1, k) * Q1 - bE(2, s, j, k) * Q0) * H) * c.invArea + old;
          expectH(0, s, j, k, want, slot++, "Hx");
        }
        slot += 2;
      }
      // The two spare slots of each Hx entry keep their values.
      for (int spare : {3, 4, 8, 9}) EXPECT_EQ(t->conformalPrev[0][spare], 0.05f * float(spare + 1)) << spare;
    }
    // Hy (p = z, q = x, the normal): E2 from slot 0, E9 from slot 4.
    {
      int slot = 0;
      for (int e : {1, 4}) {
        const Conformal_Cell& c = *copied[std::size_t(e)];
        const int j = c.j, k = c.k;
        const double P0 = c.openLength[0], Q1 = c.openLength[1], P1 = c.openLength[2], Q0 = c.openLength[3];
        for (int s : g.regular) {
          const double old = prev[1][std::size_t(slot)];
          const double want = ((bE(2, s + 1, j, k) * P1 - bE(2, s, j, k) * P0) * H -
                               (bE(0, s, j, k + 1) * Q1 - bE(0, s, j, k) * Q0) * H) * c.invArea + old;
          expectH(1, s, j, k, want, slot++, "Hy");
        }
        // Shared plane: Ex (along x) from the main grid at the main plane.
        const int s = g.shared;
        double old = prev[1][std::size_t(slot)];
        double want = ((sharedE(2, s + 1, j, k) * P1 - sharedE(2, s, j, k) * P0) * H -
                       (mE(0, g.mainPlane, j + 1, k + 1) * Q1 - mE(0, g.mainPlane, j + 1, k) * Q0) * H) * c.invArea +
                      old;
        expectH(1, s, j, k, want, slot, "Hy shared");
        EXPECT_EQ(Field_Hy[g.mainPlane][j + 1][k], t->hy[s][j][k]) << "the main grid's Hy";
        mainChanged.emplace_back(1, g.mainPlane, j + 1, k);
        // Far end: the Ez edge farther from the interface taken whole (1 mm).
        const int f = g.farEnd;
        old = prev[1][std::size_t(slot + 1)];
        const double w = double(1e-3f);
        const double P1f = g.direction ? P1 : w, P0f = g.direction ? w : P0;
        want = ((bE(2, f + 1, j, k) * P1f - bE(2, f, j, k) * P0f) * H -
                (bE(0, f, j, k + 1) * Q1 - bE(0, f, j, k) * Q0) * H) / (double(1e-3f) * w) + old;
        expectH(1, f, j, k, want, slot + 1, "Hy far end");
        slot += 2;
      }
    }
    // Hz (p = x, the normal, q = y): E3 from slot 0.
    {
      const Conformal_Cell& c = *copied[2];
      const int j = c.j, k = c.k;
      const double P0 = c.openLength[0], Q1 = c.openLength[1], P1 = c.openLength[2], Q0 = c.openLength[3];
      int slot = 0;
      for (int s : g.regular) {
        const double old = prev[2][std::size_t(slot)];
        const double want = ((bE(0, s, j + 1, k) * P1 - bE(0, s, j, k) * P0) * H -
                             (bE(1, s + 1, j, k) * Q1 - bE(1, s, j, k) * Q0) * H) * c.invArea + old;
        expectH(2, s, j, k, want, slot++, "Hz");
      }
      const int s = g.shared;
      double old = prev[2][std::size_t(slot)];
      double want = ((mE(0, g.mainPlane, j + 2, k) * P1 - mE(0, g.mainPlane, j + 1, k) * P0) * H -
                     (sharedE(1, s + 1, j, k) * Q1 - sharedE(1, s, j, k) * Q0) * H) * c.invArea + old;
      expectH(2, s, j, k, want, slot, "Hz shared");
      EXPECT_EQ(Field_Hz[g.mainPlane][j + 1][k], t->hz[s][j][k]) << "the main grid's Hz";
      mainChanged.emplace_back(2, g.mainPlane, j + 1, k);
      // Far end: the Ey edge farther from the interface taken whole (the
      // y width of the box cell, local cell j + 1).
      const int f = g.farEnd;
      old = prev[2][std::size_t(slot + 1)];
      const double w = width_[1][std::size_t(j + 1)];
      const double Q1f = g.direction ? Q1 : w, Q0f = g.direction ? w : Q0;
      want = ((bE(0, f, j + 1, k) * P1 - bE(0, f, j, k) * P0) * H -
              (bE(1, f + 1, j, k) * Q1f - bE(1, f, j, k) * Q0f) * H) / (double(1e-3f) * w) + old;
      expectH(2, f, j, k, want, slot + 1, "Hz far end");
    }
    // Every other value of both grids and every slot not named is as it was.
    for (int d = 0; d < 3; ++d) {
      for (int k = 0; k < t->conformalCount[d]; ++k) EXPECT_EQ(t->conformalPrev[d][k], prev[d][std::size_t(k)]) << d << " " << k;
      for (int i = 0; i < t->dim(0); ++i)
        for (int j = 0; j < t->dim(1); ++j)
          for (int k = 0; k < t->dim(2); ++k) {
            if (std::find(boxChanged.begin(), boxChanged.end(), std::make_tuple(d, i, j, k)) != boxChanged.end())
              continue;
            const std::size_t at = (std::size_t(i) * std::size_t(t->dim(1)) + std::size_t(j)) * std::size_t(t->dim(2)) + std::size_t(k);
            ASSERT_EQ(bh[d][i][j][k], boxBefore[d][at]) << "box H" << "xyz"[d] << " at " << i << " " << j << " " << k;
          }
      for (std::size_t i = 0; i < kMain[0]; ++i)
        for (std::size_t j = 0; j < kMain[1]; ++j)
          for (std::size_t k = 0; k < kMain[2]; ++k) {
            if (std::find(mainChanged.begin(), mainChanged.end(), std::make_tuple(d, int(i), int(j), int(k))) !=
                mainChanged.end())
              continue;
            ASSERT_EQ(mh[d][i][j][k], mainBefore[d][(i * kMain[1] + j) * kMain[2] + k]) << "main H" << "xyz"[d];
          }
    }
    EXPECT_EQ(boxChanged.size(), std::size_t(2 * 3 + 2 * 4 + 4));
    PMLTerminator_FreeAll();
  }
}

// A box whose cell layer holds no conformal face in its opening keeps no
// list and no buffers, and its conformal pass changes nothing.
TEST_F(TerminatorConformal, NoFaceInTheOpeningLeavesTheBoxAlone) {
  for (const ConformalGeometry& g : kGeometries) {
    cells_.clear();
    Face(1, g.direction ? g.layer + 1 : g.layer - 1, 4, 2, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);
    Face(1, g.layer, 6, 2, 0.5e-3f, 0.5e-3f, 0.5e-3f, 0.5e-3f, 4.0e6f);
    Link();
    PMLTerminator* t = Box(g.direction);
    t->apertureEdgesV[4][1] = 1;
    t->linkConformal();
    EXPECT_EQ(t->conformalHead, nullptr);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(t->conformalCount[d], 0);
      EXPECT_EQ(t->conformalPrev[d], nullptr);
    }
    FillBox(t);
    std::vector<float> before;
    for (float*** f : {t->hx, t->hy, t->hz, Field_Hx, Field_Hy, Field_Hz}) {
      const std::size_t values = f == t->hx || f == t->hy || f == t->hz ? t->fieldValues() : kMain[0] * kMain[1] * kMain[2];
      before.insert(before.end(), &f[0][0][0], &f[0][0][0] + values);
    }
    t->updateInterfaceH();
    std::vector<float> after;
    for (float*** f : {t->hx, t->hy, t->hz, Field_Hx, Field_Hy, Field_Hz}) {
      const std::size_t values = f == t->hx || f == t->hy || f == t->hz ? t->fieldValues() : kMain[0] * kMain[1] * kMain[2];
      after.insert(after.end(), &f[0][0][0], &f[0][0][0] + values);
    }
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(float)), 0);
    PMLTerminator_FreeAll();
  }
}

// The conformal slots are part of the box's resume block, after its
// absorbing-layer arrays; the run-start reset zeroes them.
TEST_F(TerminatorConformal, SlotsTravelWithTheResumeBlock) {
  PMLTerminator* plain = Box(true);
  QByteArray plainBytes;
  {
    QBuffer buffer(&plainBytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(PMLTerminator_WriteResume(out));
  }
  (void)plain;
  PMLTerminator_FreeAll();
  Face(0, 3, 4, 2, 0.3e-3f, 0.7e-3f, 0.9e-3f, 0.5e-3f, 1.7e6f);
  Face(2, 3, 3, 4, 0.45e-3f, 0.95e-3f, 0.15e-3f, 0.65e-3f, 1.3e6f);
  Link();
  PMLTerminator* t = Box(true);
  t->linkConformal();
  ASSERT_EQ(t->conformalCount[0], 29);
  ASSERT_EQ(t->conformalCount[2], 29);
  std::vector<float> want;
  for (int d : {0, 2})
    for (int k = 0; k < 29; ++k) want.push_back(t->conformalPrev[d][k] = float(d * 100 + k) + 0.5f);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(PMLTerminator_WriteResume(out));
  }
  ASSERT_EQ(bytes.size(), plainBytes.size() + int(want.size() * sizeof(float)));
  EXPECT_EQ(std::memcmp(bytes.constData() + plainBytes.size(), want.data(), want.size() * sizeof(float)), 0);
  PMLTerminator_ResetAll();
  for (int d : {0, 2})
    for (int k = 0; k < 29; ++k) ASSERT_EQ(t->conformalPrev[d][k], 0.0f);
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Data_Stream in(&buffer);
  std::string why;
  ASSERT_TRUE(PMLTerminator_ReadResume(in, &why)) << why;
  std::vector<float> got;
  for (int d : {0, 2}) got.insert(got.end(), t->conformalPrev[d], t->conformalPrev[d] + 29);
  EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
}

}  // namespace

namespace {

// A two-dimensional run (one transverse axis of the port collapsed, no cell
// of the box along it): the box's source and power loops take the extra
// cell index along that axis that the port's profiles are sized for, and
// Hy on a z plane one more y index; the other index ranges are those of a
// three-dimensional run.
TEST_F(TerminatorBox, TwoDimensionalSourcesAndPowerTakeTheExtraIndex) {
  int savedExtend[3];
  std::memcpy(savedExtend, Grid_AxisExtendFlags, sizeof savedExtend);
  struct Row {
    int normal, flat, comp;
    int uCount, vCount;  // box indices 1 .. count along u and v
  };
  // Normal x: u = y (5 cells), v = z (collapsed); normal z: u = x (5
  // cells), v = y (collapsed).
  const Row rows[] = {{0, 2, 4, 6, 1}, {0, 2, 5, 5, 1}, {2, 1, 3, 6, 1}, {2, 1, 4, 5, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE("normal " + std::to_string(r.normal) + ", H" + "xyz"[r.comp - 3]);
    for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = a == r.flat ? 1 : 0;
    auto* t = new PMLTerminator;
    const int kinds[6] = {0, 0, 0, 0, 0, 0}, neighbours[6] = {-1, -1, -1, -1, -1, -1};
    ExcitationPortRecord port;
    port.normalAxis = r.normal;
    port.modeKind = 0;
    port.onThisRank = true;
    port.hardSource = 1;  // amplitudes 0: the source writes zeros
    if (r.normal == 0) {
      t->setRange(2, 1, 0, 2, 6, 1);
      t->setFaceKinds(3, 3, 2, 7, 1, 1, kinds, neighbours);
      t->allocateMem(3, 2, 1, 3, 7, 1, true);
      port.uFirst = 2, port.uLast = 7, port.vFirst = 1, port.vLast = 1;
    } else {
      t->setRange(2, 1, 2, 7, 2, 2);
      t->setFaceKinds(3, 8, 2, 2, 3, 3, kinds, neighbours);
      t->allocateMem(3, 2, 3, 8, 2, 3, true);
      port.uFirst = 3, port.uLast = 8, port.vFirst = 2, port.vLast = 2;
    }
    t->setupCoefficients();
    t->setActive(1);
    t->name = "flat";
    PMLTerminator_Append(t);
    ASSERT_EQ(t->normalAxis, r.normal);
    ASSERT_EQ(t->cellCount[r.flat], 0);
    // The collapsed axis' one cell, as the main grid has it.
    for (int i = 0; i < 3; ++i) t->cellWidth[r.flat][i] = t->dualWidth[r.flat][i] = 2e-3f;
    const int d1 = port.uLast - port.uFirst, d2 = port.vLast - port.vFirst;
    float** profile = Port_AllocateProfile(d1, d2, "test");
    for (int i = 0; i < Port_ProfileRows(d1); ++i)
      for (int j = 0; j < Port_ProfileCols(d2); ++j) profile[i][j] = 1.0f + 0.1f * float(i) + 0.01f * float(j);
    port.profileHu = port.profileHv = profile;
    t->setExcitationPort(&port);

    const int n = r.normal, u = (n + 1) % 3, v = (n + 2) % 3;
    const int p = t->planeFromPml(t->pmlLayers + t->sourceOffset);
    float*** F = r.comp == 3 ? t->hx : (r.comp == 4 ? t->hy : t->hz);
    auto cell = [&](int a, int b) -> float& {
      int x[3];
      x[n] = p, x[u] = a, x[v] = b;
      return F[x[0]][x[1]][x[2]];
    };
    for (int a = 0; a < t->dim(u); ++a)
      for (int b = 0; b < t->dim(v); ++b) cell(a, b) = 9.0f;
    t->portSource(r.comp, 0);
    for (int a = 0; a < t->dim(u); ++a)
      for (int b = 0; b < t->dim(v); ++b) {
        const bool inside = a >= 1 && a <= r.uCount && b >= 1 && b <= r.vCount;
        EXPECT_EQ(cell(a, b), inside ? 0.0f : 9.0f) << "box (" << a << ", " << b << ")";
      }
    // Power: the field 2 everywhere on the plane; the hand sum over the
    // same ranges (dual width along the component's axis, cell widths
    // across; halved on this worker's bounds along the component's axis).
    for (int a = 0; a < t->dim(u); ++a)
      for (int b = 0; b < t->dim(v); ++b) cell(a, b) = 2.0f;
    const int own = r.comp - 3;
    const double g = double(float(double(Case_TimeStepUpdate) * 795774.7442));
    const int rowLo[3] = {0, 0, 0}, rowHi[3] = {10, 8, 6};
    double want = 0.0;
    for (int i = 0; i < r.uCount; ++i)
      for (int j = 0; j < r.vCount; ++j) {
        int x[3], local[3];
        x[n] = p, x[u] = 1 + i, x[v] = 1 + j;
        local[n] = t->localStart[n], local[u] = t->localStart[u] + i, local[v] = t->localStart[v] + j;
        double w = 1.0;
        for (int a = 0; a < 3; ++a) w *= double((a == own ? t->dualWidth[a] : t->cellWidth[a])[x[a]]);
        double term = 2.0 * w * double(profile[i][j]) / g;
        const int global = local[own] - 1;  // no absorbing layer, one ghost cell
        if (global == rowLo[own] || global == rowHi[own]) term *= 0.5;
        want += term;
      }
    EXPECT_GT(want, 0.0);
    EXPECT_NEAR(t->portPower(r.comp), want, 1e-5 * want);
    t->setExcitationPort(nullptr);
    PMLTerminator_FreeAll();
    Array_Free2D(reinterpret_cast<void**>(profile));
  }
  std::memcpy(Grid_AxisExtendFlags, savedExtend, sizeof savedExtend);
}

}  // namespace
