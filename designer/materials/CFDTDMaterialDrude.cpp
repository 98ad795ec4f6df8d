#include "CFDTDMaterialDrude.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "DispersiveXml.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

CFDTDMaterialDrude::CFDTDMaterialDrude(const QString& name) : CFDTDMaterialDispersive(name) {}

std::unique_ptr<CFDTDObject> CFDTDMaterialDrude::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialDrude>(name() + QStringLiteral("_1"));
    copy->m_axes = m_axes;
    copyCommonValuesTo(*copy);
    return copy;
}

QDomElement CFDTDMaterialDrude::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterialDispersive::writeXml(document);
    e.setTagName(QStringLiteral("MaterialDrude"));
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        QDomElement direction = document.createElement(DispersiveXml::axisTag(a));
        direction.setAttribute(QStringLiteral("unit"), axis.frequencyUnit);
        direction.appendChild(
            DispersiveXml::valueElement(document, "RelativePermittivityInfFreq", axis.relativePermittivityInfFreq));
        QDomElement poles = document.createElement(QStringLiteral("Poles"));
        const int n = DispersiveXml::shortest({axis.resonantFreq.size(), axis.relaxationFreq.size()});
        for (int k = 0; k < n; ++k) {
            QDomElement pole = document.createElement(QStringLiteral("Pole"));
            pole.setAttribute(QStringLiteral("resonantFreq"), axis.resonantFreq[k]);
            pole.setAttribute(QStringLiteral("relaxationFreq"), axis.relaxationFreq[k]);
            poles.appendChild(pole);
        }
        direction.appendChild(poles);
        e.appendChild(direction);
    }
    return e;
}

void CFDTDMaterialDrude::readXml(const QDomElement& element)
{
    CFDTDMaterialDispersive::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int a = DispersiveXml::axisOf(child);
        if (a < 0)
            continue;
        Axis& axis = m_axes[static_cast<size_t>(a)];
        axis.frequencyUnit = SceneNumbers::wholeNumber(child, "unit");
        for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            const QString tag = item.tagName();
            if (tag == QLatin1String("RelativePermittivityInfFreq")) {
                axis.relativePermittivityInfFreq = SceneNumbers::number(item, "value");
            } else if (tag == QLatin1String("Poles")) {
                axis.resonantFreq.clear();
                axis.relaxationFreq.clear();
                for (QDomElement pole = item.firstChildElement(QStringLiteral("Pole")); !pole.isNull();
                     pole = pole.nextSiblingElement(QStringLiteral("Pole"))) {
                    axis.resonantFreq.append(SceneNumbers::number(pole, "resonantFreq"));
                    axis.relaxationFreq.append(SceneNumbers::number(pole, "relaxationFreq"));
                }
            }
        }
    }
}

bool CFDTDMaterialDrude::isSame(const CFDTDMaterial& other) const
{
    const auto* drude = dynamic_cast<const CFDTDMaterialDrude*>(&other);
    if (!drude)
        return false;
    double epsDifference = 0.0;
    for (int a = 0; a < 3; ++a)
        epsDifference += std::fabs(m_axes[static_cast<size_t>(a)].relativePermittivityInfFreq
                                   - drude->m_axes[static_cast<size_t>(a)].relativePermittivityInfFreq);
    if (!(epsDifference <= 1e-5))
        return false;
    for (int a = 0; a < 3; ++a) {
        if (m_axes[static_cast<size_t>(a)].frequencyUnit != drude->m_axes[static_cast<size_t>(a)].frequencyUnit)
            return false;
    }
    for (int a = 0; a < 3; ++a) {
        const Axis& mine = m_axes[static_cast<size_t>(a)];
        const Axis& theirs = drude->m_axes[static_cast<size_t>(a)];
        if (!DispersiveXml::sameList(mine.resonantFreq, theirs.resonantFreq)
            || !DispersiveXml::sameList(mine.relaxationFreq, theirs.relaxationFreq))
            return false;
    }
    return CFDTDMaterialDispersive::isSame(other);
}

void CFDTDMaterialDrude::computePoles()
{
    CFDTDMaterialDispersive::computePoles();
    bool refused = false;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        DispersivePoleRecord& record = mutablePoleRecord(a);
        record.epsInfinity = axis.relativePermittivityInfFreq;
        if (!CFDTDUtility::isFrequencyUnit(axis.frequencyUnit)) {
            const QByteArray line =
                QStringLiteral("Drude Dispersive: Frequency unit %1 of axis %2 is not a known unit (0 to 5).\n")
                    .arg(axis.frequencyUnit)
                    .arg(DispersiveXml::axisTag(a))
                    .toLocal8Bit();
            DispersiveNumerics::printMessage(line.constData());
            DispersiveNumerics::rejectAxis(record, axis.relativePermittivityInfFreq);
            refused = true;
            continue;
        }
        const double m = g_frequencyUnitScale[axis.frequencyUnit];
        const int n = DispersiveXml::shortest({axis.resonantFreq.size(), axis.relaxationFreq.size()});
        std::vector<double> wp(static_cast<size_t>(n)), g(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            wp[static_cast<size_t>(k)] = axis.resonantFreq[k] * m * Designer_TwoPi;
            g[static_cast<size_t>(k)] = axis.relaxationFreq[k] * m * Designer_TwoPi;
        }
        if (!DispersiveNumerics::drudePoles(record, n, wp.data(), g.data()))
            refused = true;
    }
    if (refused)
        reportInvalidParameters();
}
