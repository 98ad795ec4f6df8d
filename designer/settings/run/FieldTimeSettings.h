#pragma once

#include <cstdint>
#include <vector>

class QDomElement;

// The times at which the project wants its field results (the top-level
// element "FieldTimes"): a sampling window in the unit of g_timeUnitScale
// given by unit, or explicit times; turned into time-step indices for the
// case's time step by timeStepIndices().
struct FieldTimeSettings {
    double from = 0.0;
    double to = -1.0;       // negative: until the end of the run
    double step = 0.01;     // sampling interval, used when to is negative
    int32_t nsampling = 21; // samples in the window, used when to is 0 or more
    int32_t unit = 1;       // ns
    std::vector<double> times;

    // Computed by timeStepIndices().
    int32_t firstStep = 0;
    int32_t lastStep = -1;  // -1: the end of the run
    int32_t stepInterval = 500;
    std::vector<int32_t> stepList; // ascending, distinct

    // Back to the values above, the lists emptied.
    void reset();

    // The four computed fields for the time step dt (seconds); every
    // conversion to a step index truncates toward zero, an interval below
    // one step gives 1, the times are sorted and equal indices collapse.
    // A dt that is not positive, or a unit outside g_timeUnitScale, changes
    // nothing and gives false.
    bool timeStepIndices(double dt);
};

// The project's record, read by the driver, taken by the field outputs.
extern FieldTimeSettings fieldTimeSettings;

// Reads each "TimeSampling" child of a "FieldTimes" element in document
// order: "from", "to", "step" (numbers) and "unit" (whole number; missing:
// 0), "nsampling" only when present, then each of its "List" children
// empties the times and appends the "value" of each "Node" child.
void readFieldTimes(FieldTimeSettings& record, const QDomElement& element);
