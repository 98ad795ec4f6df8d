/*
 * Reads the port frequency record from its scene element and resets it after a run. The reader
 * fills a copy and assigns it back only once the element has passed its checks, so a rejected
 * element changes nothing. Either the count or the step is read, and the other is derived from the
 * range.
 */
#include "PortFreqSettings.h"

#include <QDomElement>
#include <QString>
#include <cmath>
#include <cstdio>
#include <limits>

#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

PortFreqSettings portFreqSettings;

namespace {

// Returns false so that a caller can report and leave in one statement.
bool ignored(const QString& what)
{
    const QString line = QStringLiteral("PortFreqs: %1; the element is ignored and the port frequencies stay as "
                                        "they were.")
                             .arg(what);
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    return false;
}

} // namespace

void PortFreqSettings::resetAfterRun()
{
    from = -1.0;
    to = -1.0;
    step = 1.0;
    list.clear();
}

bool readPortFreqs(PortFreqSettings& record, const QDomElement& element)
{
    PortFreqSettings read = record;
    read.tdr = SceneNumbers::flag(element, "tdr");
    read.autoMode = SceneNumbers::flag(element, "auto");
    read.from = SceneNumbers::number(element, "from");
    read.to = SceneNumbers::number(element, "to");
    if (SceneReading::hasAttribute(element, QStringLiteral("num"))) {
        read.num = SceneNumbers::wholeNumber(element, "num");
        // A count of 1 would divide by zero below. From 1 to 3 with num 5 gives a step of 0.5.
        if (read.num <= 1)
            return ignored(QStringLiteral("num %1 gives no frequency step").arg(read.num));
        read.step = (read.to - read.from) / (read.num - 1);
    } else {
        read.step = SceneNumbers::number(element, "step");
        if (read.step == 0.0)
            return ignored(QStringLiteral("step 0 without num"));
        // The 0.1 absorbs rounding: 0 to 0.3 in steps of 0.1 divides to just under 3, yet yields 4
        // frequencies. The negated comparison also rejects NaN, and the upper limit protects the
        // cast.
        const double count = std::trunc((read.to - read.from) / read.step + 0.1) + 1.0;
        if (!(count >= 1.0) || count > static_cast<double>(std::numeric_limits<int32_t>::max()))
            return ignored(QStringLiteral("from %1 to %2 step %3 gives no frequency")
                               .arg(SceneNumbers::numberText(read.from), SceneNumbers::numberText(read.to),
                                    SceneNumbers::numberText(read.step)));
        read.num = static_cast<int32_t>(count);
    }
    read.unit = SceneNumbers::wholeNumber(element, "unit");
    // Each further list replaces the one before, so the last wins; without a list child the
    // record's earlier list is kept.
    for (QDomElement list = element.firstChildElement(QStringLiteral("List")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("List"))) {
        read.list.clear();
        for (QDomElement node = list.firstChildElement(QStringLiteral("Node")); !node.isNull();
             node = node.nextSiblingElement(QStringLiteral("Node")))
            read.list.push_back(SceneNumbers::number(node, "value"));
    }
    record = read;
    return true;
}
