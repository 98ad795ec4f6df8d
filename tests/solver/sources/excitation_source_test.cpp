// Voltage sources between configurations and across a checkpoint: the
// replacement of a source by name, and the checkpoint block of the running
// DFTs (exact round trip, refusal of short or foreign blocks).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "base/Data_Stream.h"
#include "sources/Excitation_Source.h"
#include "frame/Parallel.h"
#include "run/Resume.h"
#include "run/Resume_Field.h"
#include "base/Memory_Alloc.h"
#include "frame/Grid.h"
#include "update/Field_Arrays.h"

namespace {

using Edge = std::tuple<int, int, int, int, int, int, float>;  // i0, i1, j0, j1, k0, k1, weight

std::vector<Edge> EdgesOf(const std::vector<PathSegment>& path) {
  std::vector<Edge> e;
  for (const PathSegment& s : path) e.emplace_back(s.i0, s.i1, s.j0, s.j1, s.k0, s.k1, s.weight);
  return e;
}

ExcitationVoltageRecord Source(const std::string& name, std::array<int, 6> nodes) {
  ExcitationVoltageRecord r;
  r.name = name;
  r.i0 = nodes[0], r.j0 = nodes[1], r.k0 = nodes[2];
  r.i1 = nodes[3], r.j1 = nodes[4], r.k1 = nodes[5];
  return r;
}

// Keeps the worker's source list and counts of the process around a test.
class ExcitationSourceList : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.swap(ExcitationVoltage_List);
    savedCount_ = ExcitationVoltage_Count;
    savedSegments_ = ExcitationVoltage_SegmentCount;
    ExcitationVoltage_Count = 0;
    ExcitationVoltage_SegmentCount = 0;
  }
  void TearDown() override {
    ExcitationVoltage_List.swap(saved_);
    ExcitationVoltage_Count = savedCount_;
    ExcitationVoltage_SegmentCount = savedSegments_;
  }
  // Builds and appends a source as the first reading of the case does.
  void Receive(ExcitationVoltageRecord r, const SubdomainRow& box, const int kinds[6]) {
    ExcitationVoltage_BuildPath(r, box, kinds);
    ++ExcitationVoltage_Count;
    InertExcitationVolgate(r);
  }

 private:
  std::vector<ExcitationVoltageRecord> saved_;
  int savedCount_ = 0, savedSegments_ = 0;
};

// The box of a worker with a neighbour across its x+ and y- faces.
const SubdomainRow kBox{0, 4, 2, 6, 0, 6};
const int kKinds[6] = {0, 7, 7, 0, 0, 0};

// ---------------------------------------------------------------------------
// Replacement

TEST_F(ExcitationSourceList, ReplaceTakesThePlaceOfTheFirstSourceOfTheName) {
  Receive(Source("a", {0, 3, 1, 4, 3, 1}), kBox, kKinds);
  Receive(Source("b", {1, 2, 0, 1, 5, 0}), kBox, kKinds);
  Receive(Source("b", {2, 2, 2, 2, 4, 2}), kBox, kKinds);  // a second source of that name
  ASSERT_EQ(ExcitationVoltage_Count, 3);
  const int segmentsBefore = ExcitationVoltage_SegmentCount;
  const std::size_t oldSegments = ExcitationVoltage_List[1].segments.size();
  ExcitationVoltage_List[1].farDft[0].assign(8, 1.0f);  // accumulators of the earlier configuration

  // The new configuration moves "b" onto the worker's shared x+ face and
  // changes every value the record carries.
  ExcitationVoltageRecord src = Source("b", {4, 5, 4, 4, 2, 4});
  src.ampA = 2.5f, src.ampB = 0.5f, src.delayC = 1e-10f, src.delayD = 3e-10f;
  src.key = 7, src.hardSource = 1, src.powerEnabled = 1;
  EXPECT_TRUE(ExcitationVoltage_Replace(src, kBox, kKinds));

  ASSERT_EQ(ExcitationVoltage_List.size(), 3u);
  EXPECT_EQ(ExcitationVoltage_Count, 3);
  EXPECT_EQ(ExcitationVoltage_List[0].name, "a");
  EXPECT_EQ(ExcitationVoltage_List[2].j1, 4);  // the second "b" is left alone
  EXPECT_EQ(ExcitationVoltage_List[2].segments.size(), 2u);
  const ExcitationVoltageRecord& r = ExcitationVoltage_List[1];
  EXPECT_EQ(std::make_tuple(r.i0, r.i1, r.j0, r.j1, r.k0, r.k1), std::make_tuple(4, 4, 5, 2, 4, 4));
  EXPECT_EQ(std::make_tuple(r.ampA, r.ampB, r.delayC, r.delayD), std::make_tuple(2.5f, 0.5f, 1e-10f, 3e-10f));
  EXPECT_EQ(std::make_tuple(r.key, r.hardSource, r.powerEnabled, r.onWorker), std::make_tuple(7, 1, 1, 1));
  for (const auto& b : r.farDft) EXPECT_TRUE(b.empty());
  EXPECT_TRUE(r.inputPower.empty());
  // The path is the first reading's path of the new end nodes: on the
  // shared x+ face every edge counts half (the y- face does not halve
  // edges along y).
  ExcitationVoltageRecord fresh = Source("b", {4, 5, 4, 4, 2, 4});
  ExcitationVoltage_BuildPath(fresh, kBox, kKinds);
  EXPECT_EQ(EdgesOf(r.segments), EdgesOf(fresh.segments));
  EXPECT_EQ(EdgesOf(r.segments), (std::vector<Edge>{{4, 4, 5, 4, 4, 4, 0.5f},
                                                    {4, 4, 4, 3, 4, 4, 0.5f},
                                                    {4, 4, 3, 2, 4, 4, 0.5f}}));
  EXPECT_EQ(ExcitationVoltage_SegmentCount,
            segmentsBefore - int(oldSegments) + int(fresh.segments.size()));
}

TEST_F(ExcitationSourceList, ReplacedSourceOutsideTheSubdomainKeepsItsValuesWithoutPath) {
  Receive(Source("a", {0, 3, 1, 4, 3, 1}), kBox, kKinds);
  ExcitationVoltageRecord src = Source("a", {5, 3, 1, 8, 3, 1});  // beyond x = 4
  src.ampA = 1.5f, src.key = 2;
  EXPECT_TRUE(ExcitationVoltage_Replace(src, kBox, kKinds));
  const ExcitationVoltageRecord& r = ExcitationVoltage_List[0];
  EXPECT_EQ(r.onWorker, 0);
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(std::make_tuple(r.i0, r.i1, r.ampA, r.key), std::make_tuple(5, 8, 1.5f, 2));
  EXPECT_EQ(ExcitationVoltage_SegmentCount, 0);
}

TEST_F(ExcitationSourceList, UnknownNameIsAppendedAndCountedAndReported) {
  // An empty list first, then a list without the name: in both the copy
  // is appended and counted, so that list and count stay in step.
  ExcitationVoltageRecord first = Source("new", {0, 3, 1, 2, 3, 1});
  EXPECT_FALSE(ExcitationVoltage_Replace(first, kBox, kKinds));
  ASSERT_EQ(ExcitationVoltage_List.size(), 1u);
  EXPECT_EQ(ExcitationVoltage_Count, 1);
  EXPECT_EQ(ExcitationVoltage_List[0].segments.size(), 2u);
  ExcitationVoltageRecord second = Source("other", {1, 3, 1, 1, 3, 1});
  EXPECT_FALSE(ExcitationVoltage_Replace(second, kBox, kKinds));
  ASSERT_EQ(ExcitationVoltage_List.size(), 2u);
  EXPECT_EQ(ExcitationVoltage_Count, 2);
  EXPECT_EQ(ExcitationVoltage_List[1].name, "other");
  EXPECT_EQ(ExcitationVoltage_List[1].onWorker, 0);  // start equals end: no edge
}

// ---------------------------------------------------------------------------
// Checkpoint block

// Sources of one worker: power accounting on some, far-field DFTs of F
// frequencies on those that hold edges here.
class ExcitationCheckpoint : public ExcitationSourceList {
 protected:
  static constexpr int kF = 3;
  void SetUp() override {
    ExcitationSourceList::SetUp();
    Build();
  }
  // The worker's list of the case, accumulators filled.
  void Build() {
    ExcitationVoltage_List.clear();
    ExcitationVoltage_Count = 0;
    ExcitationVoltage_SegmentCount = 0;
    const SubdomainRow whole{0, 20, 0, 20, 0, 20};
    const int none[6] = {0, 0, 0, 0, 0, 0};
    const std::array<int, 6> nodes[] = {{0, 0, 0, 3, 1, 0},   // powered, L = 5
                                        {1, 1, 1, 4, 1, 1},   // no power accounting
                                        {30, 1, 1, 31, 1, 1}, // powered, no edge here
                                        {2, 2, 2, 2, 2, 6}};  // powered, L = 5
    const int power[] = {1, 0, 1, 1};
    for (int s = 0; s < 4; ++s) {
      ExcitationVoltageRecord r = Source("source " + std::to_string(s), nodes[s]);
      r.powerEnabled = power[s];
      Receive(r, whole, none);
    }
    FillAccumulators();
  }
  static std::size_t Columns(const ExcitationVoltageRecord& r) {
    return std::size_t(std::abs(r.i1 - r.i0) + std::abs(r.j1 - r.j0) + std::abs(r.k1 - r.k0) + 1);
  }
  // Values with every bit pattern class a float can carry.
  uint32_t bits_ = 0x3f800001u;
  void FillAccumulators() {
    uint32_t& bits = bits_;
    for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
      if (r.powerEnabled != 1 || !r.onWorker) continue;
      for (auto& b : r.farDft) {
        b.assign(kF * Columns(r), 0.0f);
        for (float& v : b) {
          bits = bits * 1664525u + 1013904223u;
          std::memcpy(&v, &bits, sizeof v);
        }
        b[0] = -0.0f;
        b[1] = 1e-41f;  // denormal
      }
    }
  }
  std::vector<std::array<std::vector<float>, 6>> Snapshot() const {
    std::vector<std::array<std::vector<float>, 6>> s;
    for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) {
      std::array<std::vector<float>, 6> a;
      for (int c = 0; c < 6; ++c) a[std::size_t(c)] = r.farDft[c];
      s.push_back(a);
    }
    return s;
  }
  static bool SameBits(const std::vector<std::array<std::vector<float>, 6>>& a,
                       const std::vector<std::array<std::vector<float>, 6>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t s = 0; s < a.size(); ++s)
      for (int c = 0; c < 6; ++c) {
        const auto& x = a[s][std::size_t(c)];
        const auto& y = b[s][std::size_t(c)];
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) != 0)
          return false;
      }
    return true;
  }
  QByteArray Write() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    EXPECT_TRUE(ExcitationVoltage_WriteResume(out));
    return bytes;
  }
  // Reads bytes; the stream must never be read past its end.
  bool Read(QByteArray bytes, std::string* why) {
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    const bool ok = ExcitationVoltage_ReadResume(in, why);
    EXPECT_TRUE(in.ok()) << "read past the end";
    if (ok) {
      EXPECT_TRUE(in.atEnd());
    }
    return ok;
  }
};

TEST_F(ExcitationCheckpoint, WriteThenReadRestoresEveryPoweredSourceExactly) {
  const auto saved = Snapshot();
  const QByteArray bytes = Write();
  // Count, then per powered source with edges: position, F, L and six
  // blocks of F x L floats (sources 0 and 3 of the list).
  EXPECT_EQ(bytes.size(), 4 + 2 * (12 + 6 * kF * 5 * 4));
  // The run goes on; on resume the accumulators are reset and read back.
  FillAccumulators();
  EXPECT_FALSE(SameBits(Snapshot(), saved));
  ExcitationVoltage_Reset();
  std::string why;
  ASSERT_TRUE(Read(bytes, &why)) << why;
  EXPECT_TRUE(SameBits(Snapshot(), saved));
}

TEST_F(ExcitationCheckpoint, ShortBlockIsRefusedAtEveryLengthAndLeavesTheAccumulators) {
  const QByteArray bytes = Write();
  ExcitationVoltage_Reset();
  const auto zeroed = Snapshot();
  for (int n = 0; n < bytes.size(); ++n) {
    std::string why;
    ASSERT_FALSE(Read(bytes.left(n), &why)) << n << " bytes";
    EXPECT_NE(why.find("voltage-source block"), std::string::npos) << why;
    ASSERT_TRUE(SameBits(Snapshot(), zeroed)) << n << " bytes";
  }
}

TEST_F(ExcitationCheckpoint, BlockOfOtherSourcesOrSizesIsRefusedNamingTheSource) {
  const QByteArray bytes = Write();
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* message;
  };
  const Row rows[] = {
      {"another source with power accounting",
       [] { ExcitationVoltage_List[1].powerEnabled = 1; },
       "holds 2 sources, this worker holds 3"},
      {"a source lost its power accounting", [] { ExcitationVoltage_List[3].powerEnabled = 0; },
       "holds 2 sources, this worker holds 1"},
      {"other far-field frequencies",
       [] {
         for (auto& b : ExcitationVoltage_List[3].farDft) b.assign(2 * 5, 0.0f);
       },
       "source \"source 3\" was written for list position 3, 3 frequencies and 5 columns; the source has 3, 2 and 5"},
      {"a longer path",
       [] {
         ExcitationVoltage_List[0].i1 = 4;
         for (auto& b : ExcitationVoltage_List[0].farDft) b.assign(kF * 6, 0.0f);
       },
       "source \"source 0\" was written for list position 0, 3 frequencies and 5 columns; the source has 0, 3 and 6"},
      {"sources in another order",
       [] { std::swap(ExcitationVoltage_List[0], ExcitationVoltage_List[1]); },
       "source \"source 0\" was written for list position 0, 3 frequencies and 5 columns; the source has 1, 3 and 5"},
  };
  for (const Row& row : rows) {
    Build();
    row.change();
    const auto before = Snapshot();
    std::string why;
    EXPECT_FALSE(Read(bytes, &why)) << row.what;
    EXPECT_NE(why.find(row.message), std::string::npos) << row.what << ": " << why;
    EXPECT_TRUE(SameBits(Snapshot(), before)) << row.what;
  }
}

TEST_F(ExcitationCheckpoint, WithoutFarFieldDftsOnlyTheSizesAreWritten) {
  for (ExcitationVoltageRecord& r : ExcitationVoltage_List)
    for (auto& b : r.farDft) b.clear();
  const QByteArray bytes = Write();
  EXPECT_EQ(bytes.size(), 4 + 2 * 12);
  std::string why;
  EXPECT_TRUE(Read(bytes, &why)) << why;
}

TEST_F(ExcitationCheckpoint, WorkerModulesCarryTheBlockUnlessOutputOnly) {
  // A full checkpoint starts with the field state: give this worker a small
  // grid of its own for the test.
  const int savedN[3] = {Local_Nx, Local_Ny, Local_Nz};
  float*** savedFields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  Local_Nx = 2, Local_Ny = 3, Local_Nz = 4;
  float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
  for (float**** f : fields) {
    ASSERT_EQ(AlignedArray_Allocate3D(f, 3, 4, 5, 64), 1);
    AlignedArray_Zero3D(*f);
  }
  struct Restore {
    const int* n;
    float*** const* saved;
    float**** const* fields;
    ~Restore() {
      Local_Nx = n[0], Local_Ny = n[1], Local_Nz = n[2];
      for (int c = 0; c < 6; ++c) {
        AlignedArray_Free3D(*fields[c]);
        *fields[c] = saved[c];
      }
    }
  } restore{savedN, savedFields, fields};
  const auto saved = Snapshot();
  for (int outputOnly : {0, 1}) {
    QByteArray bytes;
    {
      QBuffer buffer(&bytes);
      ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
      Data_Stream out(&buffer);
      ASSERT_TRUE(Resume_WriteWorkerModules(out, outputOnly));
    }
    // After the field state come the source block and the inductor block,
    // which without inductors is its count, 0.
    const QByteArray fieldState(int(Field_ResumeBytes()), '\0');
    ASSERT_GT(fieldState.size(), 0);
    EXPECT_EQ(bytes, outputOnly ? QByteArray() : fieldState + Write() + QByteArray(4, '\0'))
        << outputOnly;
    ExcitationVoltage_Reset();
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    EXPECT_TRUE(Resume_ReadWorkerModules(in, outputOnly, &why)) << why;
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(SameBits(Snapshot(), saved), outputOnly == 0);
  }
}

// ---------------------------------------------------------------------------
// Sub-grid copies

// Two sub-grids: the first owned by this worker (refinement 3 x 5 x 1 over
// the coarse cells 2..6, 2..6, 1..5), the second by another worker.
class ExcitationSubgrid : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCount_ = Case_SubgridCount;
    savedRecords_ = Subgrid_InputRecords;
    savedWorker_ = Mpi_WorkerIndex;
    Mpi_WorkerIndex = 2;
    Case_SubgridCount = 2;
    Subgrid_InputRecords.assign(2, Subgrid_InputRecord{});
    Subgrid_InputRecord& mine = Subgrid_InputRecords[0];
    mine.owner = 2;
    mine.rx = 3, mine.ry = 5, mine.rz = 1;
    mine.fx0 = 2, mine.fx1 = 6, mine.fy0 = 2, mine.fy1 = 6, mine.fz0 = 1, mine.fz1 = 5;
    Subgrid_InputRecords[1] = mine;
    Subgrid_InputRecords[1].owner = 3;
    ExcitationSource_SubgridListsInit(Case_SubgridCount);
  }
  void TearDown() override {
    Case_SubgridCount = savedCount_;
    Subgrid_InputRecords = savedRecords_;
    Mpi_WorkerIndex = savedWorker_;
    ExcitationSource_SubgridListsInit(0);
  }

 private:
  int savedCount_ = 0, savedWorker_ = 0;
  std::vector<Subgrid_InputRecord> savedRecords_;
};

TEST_F(ExcitationSubgrid, VoltageCopiesOneFineEdgeEachInsideTheOwnedBox) {
  // From outside the box (x = 1) to x = 3, then a diagonal coarse step
  // (3, 2) -> (4, 3) made of a fine staircase.
  ExcitationVoltageRecord src = Source("", {1, 2, 2, 4, 3, 2});
  src.ampA = 2.0f, src.ampB = 0.5f, src.delayC = 1e-10f, src.delayD = 2e-10f;
  ExcitationVoltage_SubgridPaths(src);
  ASSERT_EQ(Subgrid_VoltageLists.size(), 2u);
  EXPECT_TRUE(Subgrid_VoltageLists[1].empty());  // not this worker's
  // Coarse walk: (1,2,2) -> (2,2,2) -> (3,2,2) -> (4,3,2).  The first step
  // starts outside the box; the second gives three fine x edges; the third,
  // diagonal, is walked on the fine grid from (3,0,1) to (6,5,1).
  const std::vector<Edge> want{{0, 1, 0, 0, 1, 1, 1.0f}, {1, 2, 0, 0, 1, 1, 1.0f}, {2, 3, 0, 0, 1, 1, 1.0f},
                               {3, 3, 0, 1, 1, 1, 1.0f}, {3, 4, 1, 1, 1, 1, 1.0f}, {4, 4, 1, 2, 1, 1, 1.0f},
                               {4, 4, 2, 3, 1, 1, 1.0f}, {4, 5, 3, 3, 1, 1, 1.0f}, {5, 5, 3, 4, 1, 1, 1.0f},
                               {5, 6, 4, 4, 1, 1, 1.0f}, {6, 6, 4, 5, 1, 1, 1.0f}};
  const auto& copies = Subgrid_VoltageLists[0];
  std::vector<Edge> got;
  for (const ExcitationVoltageRecord& f : copies) {
    ASSERT_EQ(f.segments.size(), 1u);
    got.push_back(EdgesOf(f.segments)[0]);
    const PathSegment& e = f.segments[0];
    const float factor = e.i0 != e.i1 ? 5.0f : (e.j0 != e.j1 ? 3.0f : 15.0f);
    EXPECT_EQ(f.ampA, 2.0f * factor);
    EXPECT_EQ(f.ampB, 0.5f * factor);  // the second term scaled like the first
    EXPECT_EQ(std::make_tuple(f.delayC, f.delayD, f.key, f.hardSource), std::make_tuple(1e-10f, 2e-10f, 0, 0));
    EXPECT_TRUE(f.name.empty());
    EXPECT_EQ(std::make_tuple(f.i0, f.i1, f.j0, f.j1, f.k0, f.k1), std::make_tuple(-3, 6, 0, 5, 1, 1));
  }
  EXPECT_EQ(got, want);
}

TEST_F(ExcitationSubgrid, DiagonalCoarseStepBecomesAFineStaircase) {
  // Sub-grid 0 refined 2 x 2 x 2 over 0..4: the coarse step (1,1,1) ->
  // (2,2,1) is walked on the fine grid from (2,2,0) to (4,4,0).
  Subgrid_InputRecord& g = Subgrid_InputRecords[0];
  g.rx = g.ry = g.rz = 2;
  g.fx0 = g.fy0 = g.fz0 = 0;
  g.fx1 = g.fy1 = g.fz1 = 4;
  const int c[3] = {1, 1, 0}, q[3] = {2, 2, 0};
  ExcitationVoltageRecord r;
  insertPath_Subgrid(c, q, r, 0);
  EXPECT_EQ(EdgesOf(r.segments), (std::vector<Edge>{{2, 3, 2, 2, 0, 0, 1.0f},
                                                    {3, 3, 2, 3, 0, 0, 1.0f},
                                                    {3, 4, 3, 3, 0, 0, 1.0f},
                                                    {4, 4, 3, 4, 0, 0, 1.0f}}));
  // A node outside the box: nothing.
  const int out[3] = {5, 2, 0};
  ExcitationVoltageRecord none;
  insertPath_Subgrid(q, out, none, 0);
  EXPECT_TRUE(none.segments.empty());
}

TEST_F(ExcitationSubgrid, HardSourceCopiesAreKeptWithAMessageEach) {
  ExcitationVoltageRecord src = Source("", {3, 3, 2, 4, 3, 2});
  src.hardSource = 1;
  src.ampA = 1.0f;
  testing::internal::CaptureStdout();
  ExcitationVoltage_SubgridPaths(src);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(Subgrid_VoltageLists[0].size(), 3u);
  const std::string line =
      "Error in subgridding region = 0 .\nNo hard source can be added in subgridding region! \n";
  EXPECT_EQ(out, line + line + line);
  for (const ExcitationVoltageRecord& f : Subgrid_VoltageLists[0]) EXPECT_EQ(f.hardSource, 1);
}

TEST_F(ExcitationSubgrid, CurrentLoopCopiesTable) {
  using Entry = std::array<int32_t, 4>;
  struct Row {
    const char* what;
    int type, plane;
    std::vector<int32_t> points;
    int finePlane;
    std::vector<std::pair<Entry, float>> entries;  // entry and amplitude factor
  };
  // Type 5: normal z (ratio 1), u = x (ratio 3, half 1), v = y (ratio 5, half 2).
  const Row rows[] = {
      {"unit loop inside the box", 5, 3, {3, 3, 4, 3, 4, 4, 3, 4}, 2,
       {{{2, 3, 3, 3}, 5.0f}, {{3, 4, 3, 3}, 5.0f}, {{4, 5, 3, 3}, 5.0f},
        {{5, 5, 3, 4}, 3.0f}, {{5, 5, 4, 5}, 3.0f}, {{5, 5, 5, 6}, 3.0f}, {{5, 5, 6, 7}, 3.0f}, {{5, 5, 7, 8}, 3.0f},
        {{5, 4, 8, 8}, 5.0f}, {{4, 3, 8, 8}, 5.0f}, {{3, 2, 8, 8}, 5.0f},
        {{2, 2, 8, 7}, 3.0f}, {{2, 2, 7, 6}, 3.0f}, {{2, 2, 6, 5}, 3.0f}, {{2, 2, 5, 4}, 3.0f}, {{2, 2, 4, 3}, 3.0f}}},
      // Steps on the box's lower faces across their direction add nothing:
      // the step along x at y = 2 and the step along y at x = 2.  The step
      // along y at x = 3 starts on the lower face y = 2 and reaches half a
      // ratio below it.
      {"loop on the lower faces", 5, 3, {2, 2, 3, 2, 3, 3, 2, 3}, 2,
       {{{2, 2, -2, -1}, 3.0f}, {{2, 2, -1, 0}, 3.0f}, {{2, 2, 0, 1}, 3.0f}, {{2, 2, 1, 2}, 3.0f}, {{2, 2, 2, 3}, 3.0f},
        {{2, 1, 3, 3}, 5.0f}, {{1, 0, 3, 3}, 5.0f}, {{0, -1, 3, 3}, 5.0f}}},
      {"plane on the box's lower face", 5, 1, {3, 3, 4, 3, 4, 4, 3, 4}, 0, {}},
      {"plane above the box", 5, 6, {3, 3, 4, 3, 4, 4, 3, 4}, 0, {}},
      // Only the step back along y on the upper face x = 6 has both ends in
      // the box.
      {"loop leaving the box", 5, 3, {6, 3, 7, 3, 7, 4, 6, 4}, 2,
       {{{11, 11, 8, 7}, 3.0f}, {{11, 11, 7, 6}, 3.0f}, {{11, 11, 6, 5}, 3.0f}, {{11, 11, 5, 4}, 3.0f},
        {{11, 11, 4, 3}, 3.0f}}},
      {"no such type", 7, 3, {3, 3, 4, 3, 4, 4, 3, 4}, 0, {}},
      // Type 6 takes its H one plane higher: plane p is type 5's p + 1.
      {"type 6 on the box's lowest cell", 6, 1, {3, 3, 4, 3, 4, 4, 3, 4}, 1,
       {{{2, 3, 3, 3}, 5.0f}, {{3, 4, 3, 3}, 5.0f}, {{4, 5, 3, 3}, 5.0f},
        {{5, 5, 3, 4}, 3.0f}, {{5, 5, 4, 5}, 3.0f}, {{5, 5, 5, 6}, 3.0f}, {{5, 5, 6, 7}, 3.0f}, {{5, 5, 7, 8}, 3.0f},
        {{5, 4, 8, 8}, 5.0f}, {{4, 3, 8, 8}, 5.0f}, {{3, 2, 8, 8}, 5.0f},
        {{2, 2, 8, 7}, 3.0f}, {{2, 2, 7, 6}, 3.0f}, {{2, 2, 6, 5}, 3.0f}, {{2, 2, 5, 4}, 3.0f}, {{2, 2, 4, 3}, 3.0f}}},
      {"type 6 above the box", 6, 5, {3, 3, 4, 3, 4, 4, 3, 4}, 0, {}},
      {"type 6 below the box", 6, 0, {3, 3, 4, 3, 4, 4, 3, 4}, 0, {}},
  };
  for (const Row& row : rows) {
    ExcitationSource_SubgridListsInit(2);
    testing::internal::CaptureStdout();
    ExcitationCurrent_SubgridCopies(0, row.type, row.plane, 0.2f, 1e-10f, 0.1f, 2e-10f, row.points);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << row.what;
    EXPECT_TRUE(Subgrid_CurrentLists[1].empty()) << row.what;
    const auto& copies = Subgrid_CurrentLists[0];
    ASSERT_EQ(copies.size(), row.entries.size()) << row.what;
    for (std::size_t e = 0; e < copies.size(); ++e) {
      const ExcitationCurrentRecord& r = copies[e];
      ASSERT_EQ(r.entries.size(), 4u);
      EXPECT_EQ((Entry{r.entries[0], r.entries[1], r.entries[2], r.entries[3]}), row.entries[e].first)
          << row.what << ", entry " << e;
      EXPECT_EQ(r.ampA, 0.2f * row.entries[e].second) << row.what << ", entry " << e;
      EXPECT_EQ(r.ampB, 0.1f * row.entries[e].second) << row.what << ", entry " << e;
      EXPECT_EQ(std::make_tuple(r.type, r.plane, r.key, r.delayC, r.delayD),
                std::make_tuple(row.type, row.finePlane, 0, 1e-10f, 2e-10f))
          << row.what;
      EXPECT_TRUE(r.name.empty());
    }
  }
}

// Process 0's sleep for an estimate of the workers' half-step time: only a
// yield below the resolution, else whole milliseconds rounded down to a
// multiple of 20 ms.
TEST(SleepingWait, MillisecondsForAnEstimate) {
  const struct {
    double estimate, resolution;
    int ms;
  } cases[] = {
      {0.0, 0.05, 0},      {0.049, 0.05, 0},   {0.05, 0.05, 40},   {0.0599, 0.05, 40},
      {0.06, 0.05, 60},    {0.123, 0.05, 120}, {0.1399, 0.05, 120}, {1.0, 0.05, 1000},
      {0.019, 0.0, 0},     {0.021, 0.0, 20},   {0.5, 0.6, 0},      {-1.0, 0.05, 0},
      {std::nan(""), 0.05, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sleep_WaitMilliseconds(c.estimate, c.resolution), c.ms)
        << "estimate " << c.estimate << " s, resolution " << c.resolution << " s";
  // A huge estimate does not overflow.
  EXPECT_GT(Sleep_WaitMilliseconds(1e12, 0.05), 0);
  EXPECT_EQ(Sleep_WaitMilliseconds(1e12, 0.05) % 20, 0);
}

}  // namespace
