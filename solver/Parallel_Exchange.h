// Per-step exchange of tangential fields with the neighbouring subdomains.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void Parallel_Exchange_Index();
void Parallel_Exchange_Fields();
void Parallel_Exchange_FreeBuffers();
