// Process 0's waveguide-port state shared by the per-step and the
// S-parameter files.
#pragma once

#include <string>
#include <vector>

#include "Port_ResultFile.h"

namespace PortOut {

using PortFile = Port_ResultFile;

extern PortFile g_sPara, g_sParaOpt;
extern bool g_initialised;

int frequencyCount();
void flushChecked(PortFile& f);
// The stored magnitudes of run (c, g), port p, mode m, or null.
std::vector<float>* prevRow(int c, int g, std::size_t p, std::size_t m);

}  // namespace PortOut
