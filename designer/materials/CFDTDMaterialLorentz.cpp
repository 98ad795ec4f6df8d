/*
 * Stores the Lorentz resonances of a material as entered, per direction, and turns them into pole
 * records on demand. readXml and writeXml move the raw numbers and their unit between the document
 * and the axis lists without converting them, and isSame compares them in that same raw form. Only
 * computePoles scales them to radians per second and passes them to
 * DispersiveNumerics::lorentzPoles, which works on the direction's pole record. The records do not
 * follow later changes of the lists, so computePoles has to run again after a readXml.
 */
#include "CFDTDMaterialLorentz.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "DispersiveXml.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

CFDTDMaterialLorentz::CFDTDMaterialLorentz(const QString& name) : CFDTDMaterialDispersive(name) {}

std::unique_ptr<CFDTDObject> CFDTDMaterialLorentz::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialLorentz>(name() + QStringLiteral("_1"));
    // Only the input lists travel here, so the copy needs its own computePoles call before its
    // pole records can be used.
    copy->m_axes = m_axes;
    copyCommonValuesTo(*copy);
    return copy;
}

QDomElement CFDTDMaterialLorentz::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterialDispersive::writeXml(document);
    e.setTagName(QStringLiteral("MaterialLorentz"));
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        QDomElement direction = document.createElement(DispersiveXml::axisTag(a));
        direction.setAttribute(QStringLiteral("unit"), axis.unit);
        direction.appendChild(
            DispersiveXml::valueElement(document, "RelativePermittivityInfFreq", axis.RelativePermittivityInfFreq));
        QDomElement poles = document.createElement(QStringLiteral("Poles"));
        // Indexing all four lists up to the shortest length keeps every access in range. Surplus
        // entries of a longer list are not written: lengths 3, 3, 2 and 3 give two Pole elements.
        const int n = DispersiveXml::shortest(
            {axis.rpAtZeroFreq.size(), axis.rFreq.size(), axis.dCoef.size(), axis.gFactor.size()});
        for (int k = 0; k < n; ++k) {
            QDomElement pole = document.createElement(QStringLiteral("Pole"));
            pole.setAttribute(QStringLiteral("rpAtZeroFreq"), axis.rpAtZeroFreq[k]);
            pole.setAttribute(QStringLiteral("rFreq"), axis.rFreq[k]);
            pole.setAttribute(QStringLiteral("dCoef"), axis.dCoef[k]);
            pole.setAttribute(QStringLiteral("gFactor"), axis.gFactor[k]);
            poles.appendChild(pole);
        }
        direction.appendChild(poles);
        e.appendChild(direction);
    }
    return e;
}

void CFDTDMaterialLorentz::readXml(const QDomElement& element)
{
    CFDTDMaterialDispersive::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int a = DispersiveXml::axisOf(child);
        if (a < 0)
            continue;
        Axis& axis = m_axes[static_cast<size_t>(a)];
        // The unit is taken even when the attribute is missing, so the default of 3 does not
        // survive reading a direction element without one.
        axis.unit = SceneNumbers::wholeNumber(child, "unit");
        for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            const QString tag = item.tagName();
            if (tag == QLatin1String("RelativePermittivityInfFreq")) {
                axis.RelativePermittivityInfFreq = SceneNumbers::number(item, "value");
            } else if (tag == QLatin1String("Poles")) {
                // Clearing all four lists together keeps them parallel, and a second Poles element
                // in the same direction replaces the first instead of adding to it.
                axis.rpAtZeroFreq.clear();
                axis.rFreq.clear();
                axis.dCoef.clear();
                axis.gFactor.clear();
                for (QDomElement pole = item.firstChildElement(QStringLiteral("Pole")); !pole.isNull();
                     pole = pole.nextSiblingElement(QStringLiteral("Pole"))) {
                    // Each Pole element appends exactly one entry to every list, so index k means
                    // the same pole in all four.
                    axis.rpAtZeroFreq.append(SceneNumbers::number(pole, "rpAtZeroFreq"));
                    axis.rFreq.append(SceneNumbers::number(pole, "rFreq"));
                    axis.dCoef.append(SceneNumbers::number(pole, "dCoef"));
                    axis.gFactor.append(SceneNumbers::number(pole, "gFactor"));
                }
            }
        }
    }
}

bool CFDTDMaterialLorentz::isSame(const CFDTDMaterial& other) const
{
    const auto* lorentz = dynamic_cast<const CFDTDMaterialLorentz*>(&other);
    // A material of another class is never the same, even when its numbers describe an equal
    // medium.
    if (!lorentz)
        return false;
    double epsDifference = 0.0;
    for (int a = 0; a < 3; ++a)
        epsDifference += std::fabs(m_axes[static_cast<size_t>(a)].RelativePermittivityInfFreq
                                   - lorentz->m_axes[static_cast<size_t>(a)].RelativePermittivityInfFreq);
    // The limit applies to the sum over the three directions, so differences of 4e-6 in each make
    // 1.2e-5 and the materials differ. The negated form also makes a NaN count as different.
    if (!(epsDifference <= 1e-5))
        return false;
    for (int a = 0; a < 3; ++a) {
        // Units are compared as numbers before the lists, so equal frequencies written in
        // different units do not match.
        if (m_axes[static_cast<size_t>(a)].unit != lorentz->m_axes[static_cast<size_t>(a)].unit)
            return false;
    }
    for (int a = 0; a < 3; ++a) {
        const Axis& mine = m_axes[static_cast<size_t>(a)];
        const Axis& theirs = lorentz->m_axes[static_cast<size_t>(a)];
        // Whole lists are compared here, including entries past the shortest length that
        // computePoles would ignore.
        if (!DispersiveXml::sameList(mine.rpAtZeroFreq, theirs.rpAtZeroFreq)
            || !DispersiveXml::sameList(mine.rFreq, theirs.rFreq) || !DispersiveXml::sameList(mine.dCoef, theirs.dCoef)
            || !DispersiveXml::sameList(mine.gFactor, theirs.gFactor))
            return false;
    }
    return CFDTDMaterialDispersive::isSame(other);
}

void CFDTDMaterialLorentz::computePoles()
{
    CFDTDMaterialDispersive::computePoles();
    bool refused = false;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        DispersivePoleRecord& record = mutablePoleRecord(a);
        record.epsInfinity = axis.RelativePermittivityInfFreq;
        // This check must come before the scale table is indexed with the unit, since an unknown
        // unit could read outside the table.
        if (!CFDTDUtility::isFrequencyUnit(axis.unit)) {
            const QByteArray line =
                QStringLiteral("Lorentz Dispersive: Frequency unit %1 of axis %2 is not a known unit (0 to 5).\n")
                    .arg(axis.unit)
                    .arg(DispersiveXml::axisTag(a))
                    .toLocal8Bit();
            DispersiveNumerics::printMessage(line.constData());
            // The direction falls back to its own permittivity at infinity, and the loop goes on
            // so that the other directions still get their poles.
            DispersiveNumerics::rejectAxis(record, axis.RelativePermittivityInfFreq);
            refused = true;
            continue;
        }
        const double m = g_frequencyUnitScale[axis.unit];
        const int n = DispersiveXml::shortest(
            {axis.rpAtZeroFreq.size(), axis.rFreq.size(), axis.dCoef.size(), axis.gFactor.size()});
        // With no poles n is 0 and the vectors are empty, so their data pointers must not be read.
        std::vector<double> es(static_cast<size_t>(n)), w0(static_cast<size_t>(n)), d(static_cast<size_t>(n)),
            G(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(k);
            es[i] = axis.rpAtZeroFreq[k];
            // The scale brings the value to hertz and the factor two pi to radians per second: 2
            // in unit 3 (GHz) becomes 2e9 * 6.2832, about 1.257e10. The damping is converted the
            // same way, while the permittivity and gain have no unit to convert.
            w0[i] = m * axis.rFreq[k] * Designer_TwoPi;
            d[i] = m * axis.dCoef[k] * Designer_TwoPi;
            G[i] = axis.gFactor[k];
        }
        if (!DispersiveNumerics::lorentzPoles(record, n, es.data(), w0.data(), d.data(), G.data()))
            refused = true;
    }
    // Reporting waits until all directions are done, so several refused directions still lead to a
    // single call.
    if (refused)
        reportInvalidParameters();
}
