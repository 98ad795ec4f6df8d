/*
 * Builds the chain by appending at the tail and releases it from the head. Init overwrites both
 * pointers without freeing, so it is for a list that owns no nodes; Resize releases first and
 * keeps no old values.
 */
#include "TimeDelayList.h"

#include <new>

#include "base/Memory_Alloc.h"

namespace {

void build(TimeDelayList* list, int count, const char* routine) {
  list->head = list->tail = nullptr;
  for (int i = 0; i < count; ++i) {
    TimeDelayNode* node = new (std::nothrow) TimeDelayNode();
    if (!node) Memory_AllocationError(routine);
    if (list->tail)
      list->tail->next = node;
    else
      list->head = node;
    list->tail = node;
  }
}

void release(TimeDelayList* list) {
  TimeDelayNode* node = list->head;
  while (node) {
    // The link is read before the delete, which ends the node's life.
    TimeDelayNode* next = node->next;
    delete node;
    node = next;
  }
  list->head = list->tail = nullptr;
}

}  // namespace

TimeDelayList* TimeDelayList_Init(TimeDelayList* list, int count) {
  if (!list) return list;
  build(list, count, "TimeDelayList_Init");
  return list;
}

void TimeDelayList_Resize(TimeDelayList* list, int count) {
  if (!list) return;
  release(list);
  build(list, count, "TimeDelayList_Resize");
}

int TimeDelayList_Free(TimeDelayList* list) {
  if (list) release(list);
  return 0;
}
