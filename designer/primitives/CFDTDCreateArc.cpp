#include "CFDTDCreateArc.h"

#include <QDomElement>
#include <QMap>
#include <cmath>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Curves.h"
#include "Modeller_Make.h"
#include "frame/SceneReading.h"

CFDTDCreateArc::CFDTDCreateArc(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateArc"), relativeCS)
{
}

QStringList CFDTDCreateArc::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_start, names);
    for (const ExpressionPoint& c : m_centres)
        collectNames(c, names);
    for (const Angle& a : m_angles)
        collectNames(a.expression, names);
    return nameList(names);
}

void CFDTDCreateArc::visitLengths(const LengthVisitor& visit) const
{
    visitPoint(m_start, visit);
    for (const ExpressionPoint& centre : m_centres)
        visitPoint(centre, visit);
}

void CFDTDCreateArc::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_centres.clear();
    m_angles.clear();
    m_axes.clear();
    for (QDomElement arcs = element.firstChildElement(QStringLiteral("Arcs")); !arcs.isNull();
         arcs = arcs.nextSiblingElement(QStringLiteral("Arcs"))) {
        for (QDomElement e = arcs.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == QLatin1String("Start")) {
                m_start.readXml(e);
            } else if (e.tagName() == QLatin1String("Arc")) {
                Angle angle;
                angle.value = SceneNumbers::number(e, "angle");
                angle.expression = SceneReading::attribute(e, QStringLiteral("sangle"));
                m_angles.append(angle);
                // A decimal number truncated toward zero; out-of-range
                // values are no axis.
                const double axis = SceneNumbers::number(e, "axis");
                m_axes.append(std::fabs(axis) < 1e9 ? static_cast<int32_t>(axis) : -1);
                for (QDomElement c = e.firstChildElement(QStringLiteral("Center")); !c.isNull();
                     c = c.nextSiblingElement(QStringLiteral("Center"))) {
                    ExpressionPoint centre;
                    centre.readXml(c);
                    m_centres.append(centre);
                }
            }
        }
    }
}

Modeller::Body CFDTDCreateArc::apply(CFDTDModel*, int)
{
    std::vector<Modeller::Edge> edges;
    Modeller::Vec3 current = evaluate(m_start);
    // Centres past the end of the angle or axis list make no arc.
    const int n = std::min({m_centres.size(), m_angles.size(), m_axes.size()});
    for (int i = 0; i < n; ++i) {
        const Modeller::Vec3 centre = evaluate(m_centres[i]);
        const Angle& angle = m_angles[i];
        const double degrees = CFDTDUtility::scaledValue(angle.value, angle.expression, g_projectLengthUnit);
        const Modeller::Vec3 axis = CFDTDUtility::axisDirection(m_axes[i], 0.0);
        const Modeller::Vec3 v = current - centre;
        const Modeller::Vec3 r = v - axis * axis.dot(v);
        const double theta = degrees * Designer_Pi / 180.0;
        const Modeller::Vec3 q = Modeller::Transform::rotation(theta, axis).applyToVector(r);
        const Modeller::Vec3 start = centre + r;
        const Modeller::Vec3 end = centre + q;
        const Modeller::Vec3 normal = CFDTDUtility::axisDirection(m_axes[i], theta);
        current = end;
        if (!(theta != 0.0))
            continue; // no arc to make
        Modeller::Edge edge;
        if (Modeller::makeEdgeArc(centre, start, end, normal, edge).ok())
            edges.push_back(edge);
    }
    if (edges.empty())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeEdgeWire(edges, body).ok())
        return Modeller::Body();
    return place(body);
}
