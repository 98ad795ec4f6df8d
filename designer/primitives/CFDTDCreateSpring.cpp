#include "CFDTDCreateSpring.h"

#include <QDomElement>
#include <QMap>

#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Curves.h"
#include "Modeller_Make.h"
#include "frame/SceneReading.h"

namespace {

// An angle in degrees (a quantity without unit: the project's own unit
// index leaves it unscaled), in radians.
double radians(double value, const QString& expression)
{
    return CFDTDUtility::scaledValue(value, expression, g_projectLengthUnit) * Designer_Pi / 180.0;
}

} // namespace

CFDTDCreateSpring::CFDTDCreateSpring(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateSpring"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateSpring::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateSpring::m_axis},
        {"handiness", &CFDTDCreateSpring::m_rightHanded},
        {"taperangle", &CFDTDCreateSpring::m_taper},
        {"staperangle", &CFDTDCreateSpring::m_taperExpression},
        {"AxisPos", &CFDTDCreateSpring::m_axisPos},
        {"StartPos", &CFDTDCreateSpring::m_startPos},
    };
    return table;
}

QStringList CFDTDCreateSpring::referencedParameters() const
{
    QMap<QString, double> names;
    for (const QString& name : CFDTDOperationCreate::referencedParameters())
        names.insert(name, 0.0);
    for (const Section& s : m_sections) {
        collectNames(s.threadDistance.expression(), names);
        collectNames(s.transitionHeight.expression(), names);
        collectNames(s.rotationExpression, names);
        collectNames(s.transitionExpression, names);
    }
    return nameList(names);
}

void CFDTDCreateSpring::readXml(const QDomElement& element)
{
    CFDTDOperationCreate::readXml(element);
    for (QDomElement list = element.firstChildElement(QStringLiteral("Helixes")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Helixes"))) {
        m_sections.clear();
        for (QDomElement e = list.firstChildElement(QStringLiteral("Helix")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Helix"))) {
            Section s;
            s.line = e.lineNumber();
            s.threadDistance.setStoredValue(SceneNumbers::number(e, "thread_distance"));
            s.threadDistance.setExpression(SceneReading::attribute(e, QStringLiteral("sthread_distance")));
            s.threadDistance.setUnit(SceneNumbers::wholeNumber(e, "thread_distance_u"));
            s.rotationAngle = SceneNumbers::number(e, "rotation_angle");
            s.rotationExpression = SceneReading::attribute(e, QStringLiteral("srotation_angle"));
            s.transitionHeight.setStoredValue(SceneNumbers::number(e, "transition_height"));
            s.transitionHeight.setExpression(SceneReading::attribute(e, QStringLiteral("stransition_height")));
            s.transitionHeight.setUnit(SceneNumbers::wholeNumber(e, "transition_height_u"));
            s.transitionAngle = SceneNumbers::number(e, "transition_angle");
            s.transitionExpression = SceneReading::attribute(e, QStringLiteral("stransition_angle"));
            m_sections.append(s);
        }
    }
}

void CFDTDCreateSpring::visitLengths(const LengthVisitor& visit) const
{
    CFDTDOperationCreate::visitLengths(visit);
    auto where = [](const Section& s, const char* number, const char* text, const ExpressionValue& value) {
        return QStringLiteral("element Helix (line %1), attribute \"%2\"")
            .arg(s.line)
            .arg(QLatin1String(value.expression().isEmpty() ? number : text));
    };
    for (const Section& s : m_sections) {
        visit(where(s, "thread_distance", "sthread_distance", s.threadDistance), s.threadDistance.value());
        visit(where(s, "transition_height", "stransition_height", s.transitionHeight), s.transitionHeight.value());
    }
}

CFDTDCreateSpring::Arguments CFDTDCreateSpring::arguments() const
{
    Arguments a;
    a.axisPoint = evaluate(m_axisPos);
    a.axis = CFDTDUtility::axisDirection(m_axis, 0.0);
    a.start = evaluate(m_startPos);
    a.taper = radians(m_taper, m_taperExpression);
    a.rightHanded = m_rightHanded;
    for (const Section& s : m_sections) {
        a.threadDistances.push_back(s.threadDistance.value());
        a.rotationAngles.push_back(radians(s.rotationAngle, s.rotationExpression));
        a.transitionHeights.push_back(s.transitionHeight.value());
        a.transitionAngles.push_back(radians(s.transitionAngle, s.transitionExpression));
    }
    return a;
}

Modeller::Body CFDTDCreateSpring::apply(CFDTDModel*, int)
{
    const Arguments a = arguments();
    std::vector<Modeller::SpringSection> sections(a.threadDistances.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        sections[i].threadDistance = a.threadDistances[i];
        sections[i].rotationAngle = a.rotationAngles[i];
        sections[i].transitionHeight = a.transitionHeights[i];
        sections[i].transitionAngle = a.transitionAngles[i];
    }
    Modeller::Edge edge;
    if (!Modeller::makeEdgeSpring(a.axisPoint, a.axis, a.start, a.taper, a.rightHanded, sections, edge).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeEdgeWire({edge}, body).ok())
        return Modeller::Body();
    return place(body);
}
