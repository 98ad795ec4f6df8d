// The input power by which the frequency-domain monitors normalise their
// transforms, from a monitor's own source spectra.
#pragma once

#include <vector>

struct SourceSpectrumTable;

// P(f) for the first F frequencies of the table (0 past the table's rows):
// the incident field's quadruple in plane-wave and periodic runs, plus
// half the real part of first times conjugate second quantity of every
// excitation's quadruples (current, voltage, ports, planar sources), each
// term added in double and kept in float; doubled for each axis with a
// mirror face (PEC or PMC) when there is no plane wave; divided by the
// squared plane-wave (or periodic) amplitudes.
std::vector<float> Monitor_InputPower(const SourceSpectrumTable& t, int F);
