// The input power by which the frequency-domain monitors normalise their
// transforms, from a monitor's own source spectra.
#pragma once

#include <vector>

struct SourceSpectrumTable;

// P(f) for the first F frequencies of the table (0 past the table's rows):
// the incident field's quadruple in plane-wave and periodic runs, plus
// the magnitude of half the real part of measured times conjugate source
// value of every excitation (current, voltage, and each side of the ports
// and planar sources), each term added in double and kept in float (a
// port's or sheet's own side pairs its measured with its source value:
// for a port that measures one side only, the other side's measured
// value is 0 and pairing across the sides would give no power); doubled
// for each axis with a
// mirror face (PEC or PMC) when there is no plane wave; divided by the
// squared plane-wave (or periodic) amplitudes.
std::vector<float> Monitor_InputPower(const SourceSpectrumTable& t, int F);
// Its two parts: the sources' power at frequency row f before the division
// (the incident term, every source's pair terms, the mirror doubling) and
// the divisor, the incident plane wave's squared amplitude (1 without one).
float Monitor_SourcePower(const SourceSpectrumTable& t, int f);
float Monitor_IncidentScale();
