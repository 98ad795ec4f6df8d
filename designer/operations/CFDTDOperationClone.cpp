#include "CFDTDOperationClone.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <cstdio>

#include "CFDTDRelativeCS.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

void pointInProjectUnit(ExpressionPoint& point)
{
    point.ux = point.uy = point.uz = g_projectLengthUnit;
}

} // namespace

CFDTDOperationClone::CloneEntry::CloneEntry() : delay(1, g_timeUnitScale)
{
    pointInProjectUnit(delta);
}

CFDTDOperationClone::CFDTDOperationClone() : CFDTDOperationSelf(QStringLiteral("SoftClone"), nullptr)
{
    pointInProjectUnit(m_refPoint);
}

QStringList CFDTDOperationClone::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    for (const CloneEntry& entry : m_clones) {
        collectNames(entry.delta, names);
        for (const QString& text : entry.phiText)
            collectNames(text, names);
    }
    return nameList(names);
}

void CFDTDOperationClone::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    m_axes[0] = SceneNumbers::wholeNumber(element, "axis1");
    m_axes[1] = SceneNumbers::wholeNumber(element, "axis2");
    m_axes[2] = SceneNumbers::wholeNumber(element, "axis3");
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("RefPoint")) {
            m_refPoint.readXml(child);
        } else if (child.tagName() == QLatin1String("Clones")) {
            m_clones.clear();
            for (QDomElement clone = child.firstChildElement(QStringLiteral("Clone")); !clone.isNull();
                 clone = clone.nextSiblingElement(QStringLiteral("Clone"))) {
                CloneEntry entry;
                static const char* const kPhi[3][2] = {{"phi1", "sphi1"}, {"phi2", "sphi2"}, {"phi3", "sphi3"}};
                for (int i = 0; i < 3; ++i) {
                    entry.phi[i] = SceneNumbers::number(clone, kPhi[i][0]);
                    entry.phiText[i] = SceneReading::attribute(clone, QLatin1String(kPhi[i][1]));
                }
                entry.amplitude = SceneNumbers::number(clone, "amplitude");
                for (QDomElement part = clone.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
                    if (part.tagName() == QLatin1String("Delta")) {
                        entry.delta.readXml(part);
                    } else if (part.tagName() == QLatin1String("Delay")) {
                        entry.delay.setUnit(SceneNumbers::wholeNumber(part, "unit"));
                        entry.delay.setStoredValue(SceneNumbers::number(part, "value"));
                    }
                }
                m_clones.push_back(entry);
            }
        }
    }
}

void CFDTDOperationClone::rotationAngles(const Modeller::Matrix3& r, double angles[3])
{
    // r = Rz(c) Ry(b) Rx(a)
    double a = 0.0, b = 0.0, c = 0.0;
    const double s = r.m[2][0];
    if (std::fabs(s) < 1.0 - 1e-12) {
        b = std::asin(-s);
        a = std::atan2(r.m[2][1], r.m[2][2]);
        c = std::atan2(r.m[1][0], r.m[0][0]);
    } else {
        // b = +-90 degrees: only a - c (or a + c) is defined; take c = 0.
        b = s < 0 ? Designer_Pi / 2 : -Designer_Pi / 2;
        a = std::atan2(-r.m[1][2], r.m[1][1]);
    }
    angles[0] = a * 180.0 / Designer_Pi;
    angles[1] = b * 180.0 / Designer_Pi;
    angles[2] = c * 180.0 / Designer_Pi;
}

CloneSetup CFDTDOperationClone::globalSetup() const
{
    CloneSetup setup;
    setup.mode = 3;
    setup.axis1 = 0;
    setup.axis2 = 1;
    setup.axis3 = 2;
    const Modeller::Matrix3 rotation = systemRotation();
    const Modeller::Vec3 ref =
        rotation * Modeller::Vec3(m_refPoint.valueX(), m_refPoint.valueY(), m_refPoint.valueZ());
    for (int i = 0; i < 3; ++i)
        setup.refPoint[i] = static_cast<float>(ref[i]);

    // The system's axes in global orientation; an axis selector outside
    // 0 .. 2 takes X, Y, Z for the first, second and third rotation.
    const Modeller::Vec3 systemAxes[3] = {rotation.column(0), rotation.column(1), rotation.column(2)};
    Modeller::Vec3 axes[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t selector = m_axes[i] >= 0 && m_axes[i] <= 2 ? m_axes[i] : i;
        axes[i] = systemAxes[selector];
    }

    for (const CloneEntry& entry : m_clones) {
        Modeller::Transform turn = Modeller::Transform::identity();
        for (int i = 0; i < 3; ++i) {
            const double degrees = CFDTDUtility::scaledValue(entry.phi[i], entry.phiText[i], g_projectLengthUnit);
            turn = turn.then(Modeller::Transform::rotation(degrees * Designer_Pi / 180.0, axes[i]));
        }
        CloneRecord record;
        double angles[3];
        rotationAngles(turn.linear(), angles);
        record.angle1 = angles[0];
        record.angle2 = angles[1];
        record.angle3 = angles[2];
        record.translation =
            rotation * Modeller::Vec3(entry.delta.valueX(), entry.delta.valueY(), entry.delta.valueZ());
        record.amplitude = entry.amplitude;
        const int32_t unit = entry.delay.unit();
        if (unit >= 0 && unit < kTimeUnitCount) {
            record.delay = entry.delay.storedValue() * g_timeUnitScale[unit] / g_timeUnitScale[4];
        } else {
            std::fprintf(stdout, "Warning: a clone delay has the time unit %d, which is none of 0 .. 4; the delay is 0.\n",
                         static_cast<int>(unit));
            std::fflush(stdout);
            record.delay = 0.0;
        }
        setup.entries.push_back(record);
    }
    return setup;
}

Modeller::Body CFDTDOperationClone::apply(CFDTDModel* model, int)
{
    if (model)
        model->setCloneSetup(globalSetup());
    return Modeller::Body();
}

QDomElement CFDTDOperationClone::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    element.setAttribute(QStringLiteral("axis1"), m_axes[0]);
    element.setAttribute(QStringLiteral("axis2"), m_axes[1]);
    element.setAttribute(QStringLiteral("axis3"), m_axes[2]);
    writePoint(document, element, QStringLiteral("RefPoint"), m_refPoint);
    QDomElement list = document.createElement(QStringLiteral("Clones"));
    for (const CloneEntry& entry : m_clones) {
        QDomElement clone = document.createElement(QStringLiteral("Clone"));
        static const char* const kPhi[3][2] = {{"phi1", "sphi1"}, {"phi2", "sphi2"}, {"phi3", "sphi3"}};
        for (int i = 0; i < 3; ++i) {
            clone.setAttribute(QLatin1String(kPhi[i][0]), numberText(entry.phi[i]));
            clone.setAttribute(QLatin1String(kPhi[i][1]), entry.phiText[i]);
        }
        clone.setAttribute(QStringLiteral("amplitude"), numberText(entry.amplitude));
        writePoint(document, clone, QStringLiteral("Delta"), entry.delta);
        QDomElement delay = document.createElement(QStringLiteral("Delay"));
        delay.setAttribute(QStringLiteral("value"), numberText(entry.delay.storedValue()));
        delay.setAttribute(QStringLiteral("unit"), entry.delay.unit());
        clone.appendChild(delay);
        list.appendChild(clone);
    }
    element.appendChild(list);
    return element;
}

void CFDTDOperationClone::substituteParameters(const QMap<QString, QString>& replacements)
{
    substitute(m_refPoint, replacements);
    for (CloneEntry& entry : m_clones) {
        substitute(entry.delta, replacements);
        for (QString& text : entry.phiText)
            substitute(text, replacements);
    }
}
