// The delay line of the time-domain far field: its chain after
// construction, resize and release.
#include "farfield/TimeDelayList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The nodes from head to the end of the chain.
std::vector<const TimeDelayNode*> walk(const TimeDelayList& list) {
  std::vector<const TimeDelayNode*> nodes;
  for (const TimeDelayNode* n = list.head; n && nodes.size() < 1000; n = n->next) nodes.push_back(n);
  return nodes;
}

// count zero nodes, ending at the tail (none for an empty chain).
void expectChain(const TimeDelayList& list, int count) {
  const auto nodes = walk(list);
  ASSERT_EQ(int(nodes.size()), count);
  if (count == 0) {
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    return;
  }
  EXPECT_EQ(nodes.back(), list.tail);
  EXPECT_EQ(list.tail->next, nullptr);
  for (const TimeDelayNode* n : nodes) EXPECT_EQ(n->value, 0.0);
}

}  // namespace

TEST(TimeDelayList, BuildResizeAndFree) {
  struct Case {
    int count, expected;
  };
  for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{5, 5}}) {
    SCOPED_TRACE(c.count);
    TimeDelayList list;
    EXPECT_EQ(TimeDelayList_Init(&list, c.count), &list);
    expectChain(list, c.expected);
    if (c.expected == 1) {
      EXPECT_EQ(list.head, list.tail);
    }
    EXPECT_EQ(TimeDelayList_Free(&list), 0);
    expectChain(list, 0);
  }
}

TEST(TimeDelayList, ResizeReplacesTheNodes) {
  TimeDelayList list;
  TimeDelayList_Init(&list, 5);
  for (TimeDelayNode* n = list.head; n; n = n->next) n->value = 3.5;
  TimeDelayList_Resize(&list, 3);
  expectChain(list, 3);
  EXPECT_EQ(walk(list)[2], list.tail);
  TimeDelayList_Resize(&list, 0);
  expectChain(list, 0);
  TimeDelayList_Resize(&list, -1);
  expectChain(list, 0);
  // An array of delay lines as the set-up builds them: constructed empty,
  // then sized, then each released.
  std::vector<TimeDelayList> lines(4);
  for (TimeDelayList& l : lines) TimeDelayList_Init(&l, 0);
  for (TimeDelayList& l : lines) TimeDelayList_Resize(&l, 7);
  for (TimeDelayList& l : lines) expectChain(l, 7);
  for (TimeDelayList& l : lines) EXPECT_EQ(TimeDelayList_Free(&l), 0);
  // Free on an empty chain releases nothing.
  EXPECT_EQ(TimeDelayList_Free(&lines[0]), 0);
  expectChain(lines[0], 0);
}
