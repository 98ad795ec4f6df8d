#include "FieldFreqSettings.h"

#include <QDomElement>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

FieldFreqSettings fieldFreqSettings;

void FieldFreqSettings::reset()
{
    *this = FieldFreqSettings();
}

void FieldFreqSettings::generateList()
{
    if (!list.empty())
        return;
    if (step <= 0.0)
        step = 1.0;
    for (double f = from; f <= to + step * 0.5; f += step) {
        if (static_cast<int>(list.size()) == kMaximumCount) {
            const QString line = QStringLiteral("FieldFreqs from %1 to %2 step %3 gives more than %4 frequencies; "
                                                "the list stops at %4.")
                                     .arg(SceneNumbers::numberText(from), SceneNumbers::numberText(to),
                                          SceneNumbers::numberText(step))
                                     .arg(kMaximumCount);
            std::fputs(line.toLocal8Bit().constData(), stdout);
            std::fputs("\n", stdout);
            break;
        }
        list.push_back(f);
        if (f + step == f)
            break; // a step too small to move on
    }
}

double FieldFreqSettings::highestFrequencyHz() const
{
    if (!CFDTDUtility::isFrequencyUnit(unit))
        return 0.0;
    double f = 0.0;
    if (list.empty())
        f = to;
    for (double v : list)
        f = std::max(f, v);
    return f * g_frequencyUnitScale[unit];
}

void readFieldFreqs(FieldFreqSettings& record, const QDomElement& element)
{
    record.given = true;
    record.from = SceneNumbers::number(element, "from");
    record.to = SceneNumbers::number(element, "to");
    record.step = SceneNumbers::number(element, "step");
    record.unit = SceneNumbers::wholeNumber(element, "unit");
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("List"))
            continue;
        record.list.clear();
        for (QDomElement node = child.firstChildElement(QStringLiteral("Node")); !node.isNull();
             node = node.nextSiblingElement(QStringLiteral("Node")))
            record.list.push_back(SceneNumbers::number(node, "value"));
    }
}
