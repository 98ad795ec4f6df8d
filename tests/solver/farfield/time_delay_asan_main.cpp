// The delay line built with AddressSanitizer: every build, resize and
// release of the chain leaves nothing allocated and touches no freed node
// (the sanitizer ends the program with an error otherwise).
#include <cstdio>
#include <cstdlib>

#include "base/Memory_Alloc.h"
#include "farfield/TimeDelayList.h"

// The allocation error path of the solver, for this program alone.
void Memory_AllocationError(const char* routine) {
  std::printf("Memory Allocation Error in routine %s!\n", routine);
  std::exit(1);
}

int main() {
  TimeDelayList lists[6];
  for (TimeDelayList& l : lists) TimeDelayList_Init(&l, 0);
  for (int round = 0; round < 20; ++round)
    for (int i = 0; i < 6; ++i) TimeDelayList_Resize(&lists[i], (round * 7 + i * 3) % 11 - 2);
  TimeDelayList one;
  TimeDelayList_Init(&one, 5);
  TimeDelayList_Resize(&one, 3);
  int count = 0;
  for (TimeDelayNode* n = one.head; n; n = n->next) ++count;
  TimeDelayList_Free(&one);
  TimeDelayList_Free(&one);
  for (TimeDelayList& l : lists) TimeDelayList_Free(&l);
  if (count != 3) {
    std::printf("time_delay_asan: %d nodes after resizing 5 to 3\n", count);
    return 1;
  }
  std::printf("time_delay_asan: every chain as built\n");
  return 0;
}
