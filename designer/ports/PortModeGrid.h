#pragma once
// Helpers shared by the rectangular and the circular port modes: the sample
// positions of a cross-section and the filling and scaling of a table.

#include <cstdint>
#include <functional>
#include <vector>

#include "PortModeTable.h"

namespace PortModeGrid {

// Metres per project length unit.
double projectScale();

// The table emptied and made anew for count modes of rows x cols samples.
void allocate(PortModeTable& table, uint32_t count, int rows, int cols);

// Which positions a table samples along its two axes.
struct Layout {
    bool centres1;
    bool centres2;
};
constexpr Layout kCentreLine{true, false};
constexpr Layout kLineCentre{false, true};
constexpr Layout kCentreCentre{true, true};
constexpr Layout kLineLine{false, false};

// The grid-line and cell-centre positions of the window along one axis.
struct AxisPositions {
    std::vector<double> lines;
    std::vector<double> centres;
};

struct Sampler {
    AxisPositions h;
    AxisPositions v;
    // Writes f(p1, p2) at every sample of the mode; raises the maximum of
    // the absolute values when one is given.
    void fill(PortModeTable& table, std::size_t mode, const Layout& layout, double* maximum,
              const std::function<double(double, double)>& f) const;
};

// One analytic mode of a guide: its indices, its cut-off (Hz) and, for a
// circular guide, its transverse wave number (1/m).
struct AnalyticMode {
    int m = 0;
    int n = 0;
    double fc = 0.0;
    double kc = 0.0;
};

// Every sample of the mode divided by the maximum when it is positive.
void scale(PortModeTable& table, std::size_t mode, double maximum);

} // namespace PortModeGrid
