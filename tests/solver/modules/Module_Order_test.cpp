// The module table's order: every entry a row holds is called by its
// phase's list on its side, once; a refusal of a resume block can name the
// block; the collective phases give both sides the same list, so a worker
// entry and its process-0 twin sit at the same place.
#include <gtest/gtest.h>

#include <string>

#include "frame/Module_Table.h"

namespace {

const Module_Side kSides[] = {Module_Side::Worker, Module_Side::Master};

const char* sideName(Module_Side s) { return s == Module_Side::Worker ? "worker" : "process 0"; }

int timesListed(const Module_Row* row, Module_Side side, Module_Phase p) {
  const Module_List list = Module_Order(side, p);
  int n = 0;
  for (int i = 0; i < list.count; ++i) n += list.steps[i].row == row ? 1 : 0;
  return n;
}

bool collective(Module_Phase p) {
  return p == Module_Phase::Prepare || p == Module_Phase::SetUp || p == Module_Phase::StepFreq ||
         p == Module_Phase::StepTime || p == Module_Phase::WriteEnd || p == Module_Phase::Finish ||
         p == Module_Phase::Share;
}

TEST(ModuleOrder, EveryEntryIsCalledOnceByItsPhase) {
  for (Module_Side side : kSides)
    for (int m = 0; m < Module_RowCount(); ++m) {
      const Module_Row& row = Module_RowOf(side, m);
      for (int k = 0; k < int(Module_Phase::Count); ++k) {
        const int listed = timesListed(&row, side, Module_Phase(k));
        if (row.entry[k])
          EXPECT_EQ(listed, 1) << sideName(side) << " row \"" << row.name << "\", phase " << k;
        else
          EXPECT_LE(listed, 1) << sideName(side) << " row \"" << row.name << "\", phase " << k;
      }
    }
}

TEST(ModuleOrder, CollectivePhasesPairTheTwins) {
  for (int k = 0; k < int(Module_Phase::Count); ++k) {
    const Module_Phase p = Module_Phase(k);
    if (!collective(p)) continue;
    const Module_List w = Module_Order(Module_Side::Worker, p);
    const Module_List m = Module_Order(Module_Side::Master, p);
    ASSERT_EQ(w.count, m.count) << "phase " << k;
    for (int i = 0; i < w.count; ++i) {
      ASSERT_EQ(w.steps[i].row == nullptr, m.steps[i].row == nullptr) << "phase " << k << ", step " << i;
      if (w.steps[i].row) {
        EXPECT_STREQ(w.steps[i].row->name, m.steps[i].row->name) << "phase " << k << ", step " << i;
      }
    }
  }
}

TEST(ModuleOrder, ResumeRowsNameTheirBlock) {
  for (Module_Side side : kSides)
    for (int m = 0; m < Module_RowCount(); ++m) {
      const Module_Row& row = Module_RowOf(side, m);
      if (row.entry[int(Module_Phase::ResumeRead)] || row.entry[int(Module_Phase::ResumeWrite)]) {
        ASSERT_NE(row.resumeBlock, nullptr) << sideName(side) << " row \"" << row.name << "\"";
        EXPECT_NE(std::string(row.resumeBlock), "");
      }
      // A block written is read back, and the other way round.
      EXPECT_EQ(row.entry[int(Module_Phase::ResumeRead)] == nullptr,
                row.entry[int(Module_Phase::ResumeWrite)] == nullptr)
          << sideName(side) << " row \"" << row.name << "\"";
    }
}

// The field-state rows are the physics modules' blocks: only the workers
// write them, and none of them belongs to an output.
TEST(ModuleOrder, OnlyWorkerRowsHoldFieldState) {
  for (int m = 0; m < Module_RowCount(); ++m) {
    EXPECT_FALSE(Module_RowOf(Module_Side::Master, m).fieldState) << Module_RowOf(Module_Side::Master, m).name;
    const Module_Row& w = Module_RowOf(Module_Side::Worker, m);
    if (w.fieldState) {
      EXPECT_EQ(w.entry[int(Module_Phase::SetUp)], nullptr) << w.name;
      EXPECT_NE(w.entry[int(Module_Phase::ResumeWrite)], nullptr) << w.name;
    }
  }
}

}  // namespace
