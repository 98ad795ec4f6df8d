#pragma once

#include <cstdint>
#include <vector>

class QDomElement;

// The frequencies at which the project's ports are evaluated (the top-level
// element "PortFreqs"): a range of num frequencies from "from" to "to" in
// steps of step, in the unit of g_frequencyUnitScale given by unit, or an
// explicit list; auto lets the solver choose them, tdr asks for the
// time-domain reflectometry.
struct PortFreqSettings {
    double from = 0.0;
    double to = 0.0;
    double step = 1.0;
    int32_t num = 1001;
    int32_t unit = 3; // GHz
    std::vector<double> list;
    bool autoMode = false;
    bool tdr = false;

    // The state at the end of a run: from and to -1, step 1, no list; the
    // other fields stay.
    void resetAfterRun();
};

// The project's record, read by the driver.
extern PortFreqSettings portFreqSettings;

// Reads a "PortFreqs" element into record: "tdr", "auto", "from", "to";
// with "num" the step is (to - from) / (num - 1), else the step is read and
// num = int((to - from) / step + 0.1) + 1; "unit"; each "List" child
// replaces the list by the "value" of its "Node" children. An element whose
// num is 1 or less, or (without "num") whose step is 0 or whose range gives
// no frequency, is ignored with a console line naming it and the value:
// the record keeps every value it had. False when ignored.
bool readPortFreqs(PortFreqSettings& record, const QDomElement& element);
