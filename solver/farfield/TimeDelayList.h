// The delay line of the time-domain far field: a singly linked chain of a
// fixed number of value slots, each 64 bits and zero when created, with a
// head and a tail.  The head is null exactly when the chain is empty; after
// a build of count nodes, following next from the head visits count nodes
// and ends at the tail, whose next is null.
//
// A node that cannot be allocated ends the run through the allocation
// error path, naming the routine; a chain never holds a null node.
#pragma once

struct TimeDelayNode {
  double value = 0.0;
  TimeDelayNode* next = nullptr;
};

struct TimeDelayList {
  TimeDelayNode* head = nullptr;
  TimeDelayNode* tail = nullptr;
};

// Constructor: count zero nodes (none for count <= 0); returns the list.
TimeDelayList* TimeDelayList_Init(TimeDelayList* list, int count);
// Releases every node, then builds count zero nodes.
void TimeDelayList_Resize(TimeDelayList* list, int count);
// Releases every node; head and tail become null.  Always 0.
int TimeDelayList_Free(TimeDelayList* list);
