/*
 * Describes a material by Debye poles given separately for x, y and z, and turns them into the
 * pole records of the dispersive base class. Each axis keeps a time unit, a permittivity at
 * infinite frequency, and two parallel lists in which entry k of both makes up pole k, with an
 * optional table of frequency data beside them. The setters or readXml fill the axes, and
 * computePoles works from them later; nothing here recomputes the records after a change, so
 * computePoles has to be called once the axes are final.
 */
#include "CFDTDMaterialDebye.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "DispersiveXml.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

CFDTDMaterialDebye::CFDTDMaterialDebye(const QString& name) : CFDTDMaterialDispersive(name) {}

std::unique_ptr<CFDTDObject> CFDTDMaterialDebye::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialDebye>(name() + QStringLiteral("_1"));
    // Assigned as a whole, so a field added to the axis data is copied without a change here.
    copy->m_axes = m_axes;
    copyCommonValuesTo(*copy);
    return copy;
}

QDomElement CFDTDMaterialDebye::writeXml(QDomDocument& document) const
{
    // The base class builds the element with the common attributes and children; only its tag is
    // changed, and the axis elements follow after what it already holds.
    QDomElement e = CFDTDMaterialDispersive::writeXml(document);
    e.setTagName(QStringLiteral("MaterialDebye"));
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        QDomElement direction = document.createElement(DispersiveXml::axisTag(a));
        direction.setAttribute(QStringLiteral("unit"), axis.timeUnit);
        direction.appendChild(
            DispersiveXml::valueElement(document, "RelativePermittivityInfFreq", axis.relativePermittivityInfFreq));
        // Written even when there are no poles: on reading, an empty Poles element clears the
        // lists, so a material that had poles before ends up without them.
        QDomElement poles = document.createElement(QStringLiteral("Poles"));
        // The two lists are set by separate calls and may differ in length, while the loop indexes
        // both. With 3 permittivities and 2 times, 2 poles are written and the third permittivity
        // is left out.
        const int n = DispersiveXml::shortest({axis.rpAtZeroFreq.size(), axis.prTime.size()});
        for (int k = 0; k < n; ++k) {
            QDomElement pole = document.createElement(QStringLiteral("Pole"));
            pole.setAttribute(QStringLiteral("rpAtZeroFreq"), axis.rpAtZeroFreq[k]);
            pole.setAttribute(QStringLiteral("prTime"), axis.prTime[k]);
            poles.appendChild(pole);
        }
        direction.appendChild(poles);
        // Unlike Poles, an empty table leaves no element, and readXml then keeps the table the
        // axis already had.
        if (!axis.calcDebyeData.isEmpty()) {
            QDomElement data = document.createElement(QStringLiteral("CalcDebye"));
            for (const DebyeData& d : axis.calcDebyeData) {
                QDomElement entry = document.createElement(QStringLiteral("Data"));
                entry.setAttribute(QStringLiteral("freq"), d.freq);
                entry.setAttribute(QStringLiteral("permittivity"), d.permittivity);
                entry.setAttribute(QStringLiteral("losstangent"), d.losstangent);
                data.appendChild(entry);
            }
            direction.appendChild(data);
        }
        e.appendChild(direction);
    }
    return e;
}

void CFDTDMaterialDebye::readXml(const QDomElement& element)
{
    // The base reads the common values first; the loop below goes over the same children again and
    // picks out the axis elements.
    CFDTDMaterialDispersive::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int a = DispersiveXml::axisOf(child);
        // A negative index means the child is not an axis element, and it must be skipped before
        // the index is used on m_axes.
        if (a < 0)
            continue;
        Axis& axis = m_axes[static_cast<size_t>(a)];
        // Each whole number is stored as it comes, and a missing unit reads as 0. Whether the unit
        // is known is tested in computePoles.
        axis.timeUnit = SceneNumbers::wholeNumber(child, "unit");
        for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            const QString tag = item.tagName();
            if (tag == QLatin1String("RelativePermittivityInfFreq")) {
                axis.relativePermittivityInfFreq = SceneNumbers::number(item, "value");
            } else if (tag == QLatin1String("Poles")) {
                // Cleared first, so a repeated Poles element replaces the earlier one instead of
                // adding to it.
                axis.rpAtZeroFreq.clear();
                axis.prTime.clear();
                for (QDomElement pole = item.firstChildElement(QStringLiteral("Pole")); !pole.isNull();
                     pole = pole.nextSiblingElement(QStringLiteral("Pole"))) {
                    // Each Pole adds one entry to both lists, with 0 for a missing attribute, so
                    // the lists stay equally long and index k keeps naming one pole.
                    axis.rpAtZeroFreq.append(SceneNumbers::number(pole, "rpAtZeroFreq"));
                    axis.prTime.append(SceneNumbers::number(pole, "prTime"));
                }
            } else if (tag == QLatin1String("CalcDebye")) {
                // The table follows the same rule as the poles: the last CalcDebye of an axis
                // wins.
                axis.calcDebyeData.clear();
                for (QDomElement data = item.firstChildElement(QStringLiteral("Data")); !data.isNull();
                     data = data.nextSiblingElement(QStringLiteral("Data"))) {
                    axis.calcDebyeData.append({SceneNumbers::number(data, "freq"),
                                               SceneNumbers::number(data, "permittivity"),
                                               SceneNumbers::number(data, "losstangent")});
                }
            }
        }
    }
}

bool CFDTDMaterialDebye::isSame(const CFDTDMaterial& other) const
{
    // The cast also accepts a class derived from this one, whereas the plain material's comparison
    // asks for the exact type.
    const auto* debye = dynamic_cast<const CFDTDMaterialDebye*>(&other);
    if (!debye)
        return false;
    // The differences of the three axes are added before the test: 4e-6 on each axis makes 1.2e-5
    // and counts as different, although each alone is below the limit.
    double epsDifference = 0.0;
    for (int a = 0; a < 3; ++a)
        epsDifference += std::fabs(m_axes[static_cast<size_t>(a)].relativePermittivityInfFreq
                                   - debye->m_axes[static_cast<size_t>(a)].relativePermittivityInfFreq);
    // The negated form makes a NaN in the sum count as different; the table comparison below is
    // written the same way.
    if (!(epsDifference <= 1e-5))
        return false;
    // The unit indexes are compared, not the scaled times: two materials that state the same time
    // in different units are not the same.
    for (int a = 0; a < 3; ++a) {
        if (m_axes[static_cast<size_t>(a)].timeUnit != debye->m_axes[static_cast<size_t>(a)].timeUnit)
            return false;
    }
    for (int a = 0; a < 3; ++a) {
        const Axis& mine = m_axes[static_cast<size_t>(a)];
        const Axis& theirs = debye->m_axes[static_cast<size_t>(a)];
        if (!DispersiveXml::sameList(mine.rpAtZeroFreq, theirs.rpAtZeroFreq)
            || !DispersiveXml::sameList(mine.prTime, theirs.prTime))
            return false;
        // Equal sizes are needed before the loop, which uses one index for both tables. Entries
        // are compared by position, so the same entries in another order count as different.
        if (mine.calcDebyeData.size() != theirs.calcDebyeData.size())
            return false;
        for (qsizetype i = 0; i < mine.calcDebyeData.size(); ++i) {
            const DebyeData& p = mine.calcDebyeData[i];
            const DebyeData& q = theirs.calcDebyeData[i];
            if (!(std::fabs(p.freq - q.freq) <= 1e-5) || !(std::fabs(p.permittivity - q.permittivity) <= 1e-5)
                || !(std::fabs(p.losstangent - q.losstangent) <= 1e-5))
                return false;
        }
    }
    // The values of this class agree at this point; the base class decides on the rest.
    return CFDTDMaterialDispersive::isSame(other);
}

// Handles the axes one by one and carries on after a refused one, so a single run prints a message
// for each axis with an unknown unit. The refusal is remembered and reported once, after the loop.
void CFDTDMaterialDebye::computePoles()
{
    CFDTDMaterialDispersive::computePoles();
    bool refused = false;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        DispersivePoleRecord& record = mutablePoleRecord(a);
        record.epsInfinity = axis.relativePermittivityInfFreq;
        // This test has to come before the unit is used as an index into g_timeUnitScale below.
        // With unit 7 on y, the message is printed, the record of y is rejected, and the loop goes
        // on with z.
        if (!CFDTDUtility::isTimeUnit(axis.timeUnit)) {
            // The bytes are held in a named variable so that the pointer given to printMessage
            // stays valid during the call.
            const QByteArray line = QStringLiteral("Debye Dispersive: Time unit %1 of axis %2 is not a known unit (0 to 4).\n")
                                        .arg(axis.timeUnit)
                                        .arg(DispersiveXml::axisTag(a))
                                        .toLocal8Bit();
            DispersiveNumerics::printMessage(line.constData());
            DispersiveNumerics::rejectAxis(record, axis.relativePermittivityInfFreq);
            refused = true;
            continue;
        }
        // The same pole count as in writeXml, so the poles computed are the ones that would be
        // saved.
        const int n = DispersiveXml::shortest({axis.rpAtZeroFreq.size(), axis.prTime.size()});
        std::vector<double> es(static_cast<size_t>(n)), tau(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            es[static_cast<size_t>(k)] = axis.rpAtZeroFreq[k];
            // The stored time stays in the user's unit and only this local copy is scaled, so
            // calling computePoles again does not scale it twice.
            tau[static_cast<size_t>(k)] = axis.prTime[k] * g_timeUnitScale[axis.timeUnit];
        }
        // A false result marks the material as refused, but the remaining axes are still computed.
        if (!DispersiveNumerics::debyePoles(record, n, es.data(), tau.data()))
            refused = true;
    }
    if (refused)
        reportInvalidParameters();
}

void CFDTDMaterialDebye::setRelativePermittivityInfFreq(double x, double y, double z)
{
    m_axes[0].relativePermittivityInfFreq = x;
    m_axes[1].relativePermittivityInfFreq = y;
    m_axes[2].relativePermittivityInfFreq = z;
}

// Takes the indexes unchecked; one that is not a known unit shows up only when computePoles runs.
void CFDTDMaterialDebye::setTimeUnits(int x, int y, int z)
{
    m_axes[0].timeUnit = x;
    m_axes[1].timeUnit = y;
    m_axes[2].timeUnit = z;
}

// One list for each axis, and the axes may have different numbers of poles. Each list replaces the
// former one and pairs by position with the list given to setPrTime.
void CFDTDMaterialDebye::setRpAtZeroFreq(const QList<double>& x, const QList<double>& y, const QList<double>& z)
{
    m_axes[0].rpAtZeroFreq = x;
    m_axes[1].rpAtZeroFreq = y;
    m_axes[2].rpAtZeroFreq = z;
}

// Times are given in the unit of their axis, not in seconds; setTimeUnits may be called before or
// after, since the scale is applied in computePoles.
void CFDTDMaterialDebye::setPrTime(const QList<double>& x, const QList<double>& y, const QList<double>& z)
{
    m_axes[0].prTime = x;
    m_axes[1].prTime = y;
    m_axes[2].prTime = z;
}
