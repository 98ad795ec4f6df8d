#include "case/Case_Dispatch.h"

#include <gtest/gtest.h>

#include <set>

#include "format/Case_Records.h"

using namespace CaseRecord;

// Every code a case file may hold has a row on both sides; no other code
// has one.
TEST(CaseDispatchTable, EveryKnownCodeHasOneRowPerSide) {
  for (int code = 0; code < 256; ++code) {
    const RecordInfo* info = Record_Find(code);
    const Record_Reader* reader = Case_ReaderOf(code);
    const Record_Receiver* receiver = Case_ReceiverOf(code);
    if (!info) {
      EXPECT_EQ(reader, nullptr) << code;
      EXPECT_EQ(receiver, nullptr) << code;
      continue;
    }
    ASSERT_NE(reader, nullptr) << code;
    ASSERT_NE(receiver, nullptr) << code;
    EXPECT_EQ(reader->code, code);
    EXPECT_EQ(receiver->code, code);
    EXPECT_NE(reader->read, nullptr) << code;
    // Only a record whose trailer the loop reads can read it itself.
    if (reader->ownTrailer) {
      EXPECT_EQ(info->trailer, Trailer::Loop) << code;
    }
  }
  // Records 2 and 3 carry nothing for the workers; every other row receives.
  EXPECT_EQ(Case_ReceiverOf(kStamp)->receive, nullptr);
  EXPECT_EQ(Case_ReceiverOf(kWarnings)->receive, nullptr);
  EXPECT_NE(Case_ReceiverOf(kEMaterials)->receive, nullptr);
}

// The records a sweep configuration's list may hold, marked alike on both
// sides.
TEST(CaseDispatchTable, ConfigurationListRecords) {
  const std::set<int> expected = {80,  94,  110, 112, 113, 114, 115, 116, 117, 129, 130,
                                  131, 132, 136, 137, 138, 139, 140, 142, 145, 146, 147,
                                  177, 178, 240};
  std::set<int> marked;
  for (int code = 0; code < 256; ++code) {
    const Record_Reader* reader = Case_ReaderOf(code);
    const Record_Receiver* receiver = Case_ReceiverOf(code);
    if (!reader) continue;
    ASSERT_NE(receiver, nullptr) << code;
    EXPECT_EQ(reader->inConfigList, receiver->inConfigList) << code;
    if (reader->inConfigList) marked.insert(code);
  }
  EXPECT_EQ(marked, expected);
}

// The order rules of the case: a few rows whose needs decide what the
// workers can build.
TEST(CaseDispatchTable, OrderRulesAreInTheRows) {
  struct Row {
    int code;
    unsigned needs;
  };
  const Row rows[] = {
      {kCellCounts, kOnce},
      {kParallelDivision, kNeedsCellCounts | kOnce},
      {kBoundaryFaces, kNeedsCellCounts | kOnce},
      {kGridAxisY, kNeedsDivisionAndFaces},
      {kEMaterials, kNeedsDivisionAndFaces | kOnce},
      {kMMaterials, kNeedsEMaterials | kOnce},
      {kExcitationPort, kNeedsMaterials},
      {kOutputPort, kNeedsMaterials},
      {kLumpedPort, kNeedsMaterials},
      {kWavePort, kNeedsDivisionAndFaces},
      {kEndOfCase, kNeedsNothing},
  };
  for (const Row& r : rows) EXPECT_EQ(Case_ReaderOf(r.code)->needs, r.needs) << r.code;
}
