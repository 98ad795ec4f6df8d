#include "Parallel_Exchange.h"

void Parallel_Exchange_Index() {}
void Parallel_Exchange_Fields() {}
void Parallel_Exchange_FreeBuffers() {}
