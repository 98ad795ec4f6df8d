/*
 * Converts the sampling window and explicit times of the project's field output into step indices
 * of the run. readFieldTimes() fills the input half of the record from XML; timeStepIndices() has
 * to follow it, since it derives the computed half from those inputs and the time step.
 */
#include "FieldTimeSettings.h"

#include <QDomElement>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

FieldTimeSettings fieldTimeSettings;

namespace {

// x truncated toward zero, held to the 32-bit range (a NaN gives 0).
int32_t truncated(double x)
{
    if (!(x == x))
        return 0;
    const double t = std::trunc(x);
    // The limits are tested before the cast, because converting a double outside the 32-bit range
    // is undefined behaviour.
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

} // namespace

void FieldTimeSettings::reset()
{
    *this = FieldTimeSettings();
}

bool FieldTimeSettings::timeStepIndices(double dt)
{
    // The negated comparison also refuses a NaN; the unit is checked before it indexes the scale
    // table.
    if (!(dt > 0.0) || !CFDTDUtility::isTimeUnit(unit))
        return false;
    const double s = g_timeUnitScale[unit];
    firstStep = truncated(s * from / dt);
    lastStep = to < 0.0 ? -1 : truncated(to * s / dt);
    if (to >= 0.0 && nsampling < 2) {
        stepInterval = 1;
    } else {
        // From 0 to 1 ns with 21 samples and dt = 3 ps, the interval is 0.05 ns or 16.67 steps,
        // stored as 16. A single sample would divide by zero here, hence the branch above.
        const double interval = to >= 0.0 ? (to * s - s * from) / (nsampling - 1) : step * s;
        stepInterval = truncated(interval / dt);
        if (stepInterval <= 0)
            stepInterval = 1;
    }
    std::sort(times.begin(), times.end());
    stepList.clear();
    int32_t previous = -1;
    for (double t : times) {
        const int32_t k = truncated(s * t / dt);
        // Sorting made equal indices neighbours, so one comparison is enough: times at 0.3, 0.9
        // and 1.4 steps give 0, 0, 1 and store 0, 1.
        if (k > previous)
            stepList.push_back(k);
        previous = k;
    }
    return true;
}

void readFieldTimes(FieldTimeSettings& record, const QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("TimeSampling"))
            continue;
        record.from = SceneNumbers::number(child, "from");
        record.to = SceneNumbers::number(child, "to");
        record.step = SceneNumbers::number(child, "step");
        record.unit = SceneNumbers::wholeNumber(child, "unit");
        if (SceneReading::hasAttribute(child, QStringLiteral("nsampling")))
            record.nsampling = SceneNumbers::wholeNumber(child, "nsampling");
        for (QDomElement list = child.firstChildElement(QStringLiteral("List")); !list.isNull();
             list = list.nextSiblingElement(QStringLiteral("List"))) {
            record.times.clear();
            for (QDomElement node = list.firstChildElement(QStringLiteral("Node")); !node.isNull();
                 node = node.nextSiblingElement(QStringLiteral("Node")))
                record.times.push_back(SceneNumbers::number(node, "value"));
        }
    }
}
