#pragma once

#include <cstdint>
#include <vector>

class QDomElement;

// The frequencies at which the project wants its field results (the
// top-level element "FieldFreqs"): a range and the list of frequencies, in
// the unit of g_frequencyUnitScale given by unit. The list is either read or
// generated from the range by the first field output that takes it.
struct FieldFreqSettings {
    // Longest list the generation makes: the case records count their
    // frequencies in 16 bits.
    static constexpr int kMaximumCount = 32767;

    double from = 0.0;
    double to = 0.0;
    double step = 1.0;   // 0 or less is replaced by 1 when the list is generated
    int32_t unit = 3;    // GHz
    std::vector<double> list;
    bool given = false;  // the project has a "FieldFreqs" element

    // Back to the values above, the list emptied.
    void reset();

    // Fills an empty list from the range: a step of 0 or less becomes 1 (in
    // this record), then from, from + step, ... by repeated addition while
    // not above to + step / 2. The list stops at kMaximumCount frequencies
    // with a console line naming the range. A list that holds frequencies is
    // kept as it is.
    void generateList();

    // The largest frequency of the list not below 0, or "to" when the list is
    // empty, in hertz; 0 when the unit lies outside g_frequencyUnitScale.
    double highestFrequencyHz() const;
};

// The project's record, read by the driver, taken by the field outputs.
extern FieldFreqSettings fieldFreqSettings;

// Reads "from", "to", "step" (numbers) and "unit" (whole number; missing: 0)
// of a "FieldFreqs" element into record, then each "List" child in document
// order: the list is emptied and the "value" of each of its "Node" children
// appended. Other children are skipped.
void readFieldFreqs(FieldFreqSettings& record, const QDomElement& element);
