// Periodic boundaries: set-up and the time loop of periodic mode.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

bool PBC_Init();
void PBC_Time_Loop();
