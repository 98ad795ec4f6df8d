/*
 * Holds the sampling and SAR settings common to the field outputs and converts them to and from
 * XML. Reading overwrites just the settings whose elements are present, while writing puts out the
 * full set, so a written element restores the state when read back. The two take methods replace
 * sampling values with those of the project-wide settings objects; they leave the switches that
 * say whether a domain is recorded untouched. Derived kinds reuse the reading and writing and call
 * copySettings when cloned.
 */
#include "CFDTDOutputField.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"
#include "frame/SceneReading.h"

namespace {

// A recording switch: "enabled" when the element has it, else whether the
// selection code is non-zero.
bool enabledFrom(const QDomElement& element, int32_t setting)
{
    // An explicit "enabled" wins over the code: enabled = 0 with tdEnabled = 2 gives false, while
    // tdEnabled = 2 alone gives true.
    if (SceneReading::hasAttribute(element, QStringLiteral("enabled")))
        return SceneNumbers::flag(element, "enabled");
    return setting != 0;
}

void readResolution(const QDomElement& element, ExpressionValue& value, const char* number, const char* unit)
{
    // Number and unit are both set without checking that the attributes exist, so a Resolution
    // element lacking "x" replaces the default 1 with 0.
    value.setStoredValue(SceneNumbers::number(element, number));
    value.setUnit(SceneNumbers::wholeNumber(element, unit));
}

} // namespace

// The three resolutions start in the project length unit as it stands at construction.
CFDTDOutputField::CFDTDOutputField()
    : m_resolutionX(g_projectLengthUnit, g_lengthUnitScale),
      m_resolutionY(g_projectLengthUnit, g_lengthUnitScale),
      m_resolutionZ(g_projectLengthUnit, g_lengthUnitScale)
{
    m_resolutionX.setStoredValue(1.0);
    m_resolutionY.setStoredValue(1.0);
    m_resolutionZ.setStoredValue(1.0);
}

CFDTDOutputField::~CFDTDOutputField() = default;

void CFDTDOutputField::readXml(const QDomElement& element)
{
    CFDTDOutput::readXml(element);
    // A domain whose child is absent keeps its present values, since nothing is reset before the
    // loop. Unknown tags are skipped.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("TimeDomain")) {
            // The raw code is kept beside the switch derived from it, so that writing can return
            // it unchanged even when "enabled" overrules it.
            m_timeDomainSetting = SceneNumbers::wholeNumber(child, "tdEnabled");
            m_isTimeDomain = enabledFrom(child, m_timeDomainSetting);
            for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
                if (item.tagName() == QLatin1String("DownSampling")) {
                    m_timeFrom = SceneNumbers::wholeNumber(item, "from");
                    m_timeTo = SceneNumbers::wholeNumber(item, "to");
                    m_timeStep = SceneNumbers::wholeNumber(item, "step");
                } else if (item.tagName() == QLatin1String("TimeList")) {
                    // Cleared so that a second TimeList, or a second read of this object, replaces
                    // the steps instead of adding to them. An empty TimeList therefore empties the
                    // list.
                    m_timeList.clear();
                    for (QDomElement t = item.firstChildElement(QStringLiteral("Time")); !t.isNull();
                         t = t.nextSiblingElement(QStringLiteral("Time")))
                        m_timeList.push_back(SceneNumbers::wholeNumber(t, "value"));
                }
            }
        } else if (child.tagName() == QLatin1String("FrequencyDomain")) {
            m_frequencyDomainSetting = SceneNumbers::wholeNumber(child, "fdEnabled");
            m_isFrequencyDomain = enabledFrom(child, m_frequencyDomainSetting);
            // The unit is replaced by the project's field frequencies'
            // (FieldFreqs); without one validation says what is recorded.
            const bool unitGiven = SceneReading::hasAttribute(child, QStringLiteral("unit"));
            // A missing unit becomes 0, not the member's default of 3.
            m_frequencyUnit = unitGiven ? SceneNumbers::wholeNumber(child, "unit") : 0;
            m_frequencyDomainWithoutUnit =
                unitGiven ? QString()
                          : QStringLiteral("element FrequencyDomain (line %1)").arg(child.lineNumber());
            for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
                if (item.tagName() == QLatin1String("SAR")) {
                    m_isSar = SceneNumbers::flag(item, "enabled");
                    m_isHeat = SceneNumbers::flag(item, "heatEnabled");
                    // With several Resolution elements the last one wins, as each pass overwrites
                    // the same members.
                    for (QDomElement r = item.firstChildElement(QStringLiteral("Resolution")); !r.isNull();
                         r = r.nextSiblingElement(QStringLiteral("Resolution"))) {
                        m_resolutionEnabled = SceneNumbers::flag(r, "enabled");
                        readResolution(r, m_resolutionX, "x", "ux");
                        readResolution(r, m_resolutionY, "y", "uy");
                        readResolution(r, m_resolutionZ, "z", "uz");
                    }
                } else if (item.tagName() == QLatin1String("DownSampling")) {
                    // Frequencies are read as floating-point numbers, unlike the whole time steps
                    // above.
                    m_frequencyFrom = SceneNumbers::number(item, "from");
                    m_frequencyTo = SceneNumbers::number(item, "to");
                    m_frequencyStep = SceneNumbers::number(item, "step");
                } else if (item.tagName() == QLatin1String("FrequencyList")) {
                    m_frequencies.clear();
                    for (QDomElement f = item.firstChildElement(QStringLiteral("Frequency")); !f.isNull();
                         f = f.nextSiblingElement(QStringLiteral("Frequency")))
                        m_frequencies.push_back(SceneNumbers::number(f, "value"));
                }
            }
        }
    }
}

QDomElement CFDTDOutputField::writeXml(QDomDocument& document) const
{
    // The derived kind renames the returned element; the tags and nesting built below have to
    // match those readXml looks for.
    QDomElement element = CFDTDOutput::writeXml(document);

    QDomElement time = document.createElement(QStringLiteral("TimeDomain"));
    // Both the switch and the code are written. On reading back, "enabled" decides and the code is
    // merely stored.
    time.setAttribute(QStringLiteral("enabled"), m_isTimeDomain ? 1 : 0);
    time.setAttribute(QStringLiteral("tdEnabled"), m_timeDomainSetting);
    QDomElement timeSampling = document.createElement(QStringLiteral("DownSampling"));
    timeSampling.setAttribute(QStringLiteral("from"), m_timeFrom);
    timeSampling.setAttribute(QStringLiteral("to"), m_timeTo);
    timeSampling.setAttribute(QStringLiteral("step"), m_timeStep);
    time.appendChild(timeSampling);
    // Appended even without entries, so that reading the element into an object that already has
    // steps clears them.
    QDomElement timeList = document.createElement(QStringLiteral("TimeList"));
    for (int32_t t : m_timeList) {
        QDomElement item = document.createElement(QStringLiteral("Time"));
        item.setAttribute(QStringLiteral("value"), t);
        timeList.appendChild(item);
    }
    time.appendChild(timeList);
    element.appendChild(time);

    QDomElement frequency = document.createElement(QStringLiteral("FrequencyDomain"));
    frequency.setAttribute(QStringLiteral("enabled"), m_isFrequencyDomain ? 1 : 0);
    frequency.setAttribute(QStringLiteral("fdEnabled"), m_frequencyDomainSetting);
    // Written unconditionally, so an output that was read without a unit has one after saving, and
    // rereading it leaves no missing-unit note.
    frequency.setAttribute(QStringLiteral("unit"), m_frequencyUnit);
    QDomElement sar = document.createElement(QStringLiteral("SAR"));
    sar.setAttribute(QStringLiteral("enabled"), m_isSar ? 1 : 0);
    sar.setAttribute(QStringLiteral("heatEnabled"), m_isHeat ? 1 : 0);
    QDomElement resolution = document.createElement(QStringLiteral("Resolution"));
    resolution.setAttribute(QStringLiteral("enabled"), m_resolutionEnabled ? 1 : 0);
    resolution.setAttribute(QStringLiteral("x"), SceneNumbers::numberText(m_resolutionX.storedValue()));
    resolution.setAttribute(QStringLiteral("ux"), m_resolutionX.unit());
    resolution.setAttribute(QStringLiteral("y"), SceneNumbers::numberText(m_resolutionY.storedValue()));
    resolution.setAttribute(QStringLiteral("uy"), m_resolutionY.unit());
    resolution.setAttribute(QStringLiteral("z"), SceneNumbers::numberText(m_resolutionZ.storedValue()));
    resolution.setAttribute(QStringLiteral("uz"), m_resolutionZ.unit());
    // Resolution has to sit inside SAR, and SAR inside FrequencyDomain, because readXml looks for
    // them nowhere else.
    sar.appendChild(resolution);
    frequency.appendChild(sar);
    QDomElement frequencySampling = document.createElement(QStringLiteral("DownSampling"));
    frequencySampling.setAttribute(QStringLiteral("from"), SceneNumbers::numberText(m_frequencyFrom));
    frequencySampling.setAttribute(QStringLiteral("to"), SceneNumbers::numberText(m_frequencyTo));
    frequencySampling.setAttribute(QStringLiteral("step"), SceneNumbers::numberText(m_frequencyStep));
    frequency.appendChild(frequencySampling);
    QDomElement frequencyList = document.createElement(QStringLiteral("FrequencyList"));
    for (double f : m_frequencies) {
        QDomElement item = document.createElement(QStringLiteral("Frequency"));
        item.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(f));
        frequencyList.appendChild(item);
    }
    frequency.appendChild(frequencyList);
    element.appendChild(frequency);
    return element;
}

// Copies the values as they are at the time of the call; later changes to the project settings
// reach this output only through another call.
void CFDTDOutputField::takeFieldTimes()
{
    m_timeFrom = fieldTimeSettings.firstStep;
    m_timeTo = fieldTimeSettings.lastStep;
    m_timeStep = fieldTimeSettings.stepInterval;
    m_timeList = fieldTimeSettings.stepList;
}

void CFDTDOutputField::takeFieldFrequencies()
{
    // The unit has to travel with the numbers: a range of 1 to 2 in GHz (unit 3) would mean 1 to 2
    // Hz if the output kept unit 0. The missing-unit note is left in place, so validation can
    // still report it afterwards.
    m_frequencyUnit = fieldFreqSettings.unit;
    m_frequencyFrom = fieldFreqSettings.from;
    m_frequencyTo = fieldFreqSettings.to;
    m_frequencyStep = fieldFreqSettings.step;
    // Must precede the copy, or a list not yet generated would be taken over empty. The call acts
    // on the shared project settings, not on this output.
    fieldFreqSettings.generateList();
    m_frequencies = fieldFreqSettings.list;
}

void CFDTDOutputField::timeDownSampling(int32_t& first, int32_t& last, int32_t& interval) const
{
    first = m_timeFrom;
    last = m_timeTo;
    interval = m_timeStep;
}

void CFDTDOutputField::frequencyDownSampling(double& from, double& to, double& step) const
{
    from = m_frequencyFrom;
    to = m_frequencyTo;
    step = m_frequencyStep;
}

void CFDTDOutputField::resolution(bool& enabled, ExpressionValue& x, ExpressionValue& y, ExpressionValue& z) const
{
    // The switch does not gate the values: x, y and z are filled in even when enabled is false.
    enabled = m_resolutionEnabled;
    x = m_resolutionX;
    y = m_resolutionY;
    z = m_resolutionZ;
}

// Covers the members of this class alone; name, id and the derived kind's own fields are left to
// the caller. A member added to the class needs a line here, or clones keep its default.
void CFDTDOutputField::copySettings(CFDTDOutputField& target) const
{
    target.m_isTimeDomain = m_isTimeDomain;
    target.m_timeDomainSetting = m_timeDomainSetting;
    target.m_timeFrom = m_timeFrom;
    target.m_timeTo = m_timeTo;
    target.m_timeStep = m_timeStep;
    target.m_timeList = m_timeList;
    target.m_isFrequencyDomain = m_isFrequencyDomain;
    target.m_frequencyDomainSetting = m_frequencyDomainSetting;
    target.m_frequencyUnit = m_frequencyUnit;
    target.m_frequencyFrom = m_frequencyFrom;
    target.m_frequencyTo = m_frequencyTo;
    target.m_frequencyStep = m_frequencyStep;
    target.m_frequencies = m_frequencies;
    target.m_isSar = m_isSar;
    target.m_isHeat = m_isHeat;
    target.m_resolutionEnabled = m_resolutionEnabled;
    target.m_resolutionX = m_resolutionX;
    target.m_resolutionY = m_resolutionY;
    target.m_resolutionZ = m_resolutionZ;
    // The note goes along too, so a clone is reported by validation like its source.
    target.m_frequencyDomainWithoutUnit = m_frequencyDomainWithoutUnit;
}
