// Circuit results on process 0: active excitations per group.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void Excitation_CountActive(int groupId, int& voltageCount, int& currentCount);
