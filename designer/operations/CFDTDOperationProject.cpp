#include "CFDTDOperationProject.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <cstdio>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Advanced.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Topology.h"

CFDTDOperationProject::CFDTDOperationProject()
    : CFDTDOperationMulti(QStringLiteral("Project"), nullptr), m_distance(g_projectLengthUnit)
{
    m_direction.z = 1.0;
    m_direction.ux = m_direction.uy = m_direction.uz = g_projectLengthUnit;
    m_distance.setStoredValue(1.0);
}

QStringList CFDTDOperationProject::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_direction, names);
    collectNames(m_distance.expression(), names);
    return nameList(names);
}

void CFDTDOperationProject::substituteParameters(const QMap<QString, QString>& replacements)
{
    for (QString* text : {&m_direction.sx, &m_direction.sy, &m_direction.sz}) {
        if (!text->isEmpty())
            *text = CFDTDUtility::substituteParameters(*text, replacements);
    }
    if (!m_distance.expression().isEmpty())
        m_distance.setExpression(CFDTDUtility::substituteParameters(m_distance.expression(), replacements));
}

void CFDTDOperationProject::readXml(const QDomElement& element)
{
    CFDTDOperationMulti::readXml(element);
    m_byNormal = SceneNumbers::flag(element, "bynorm");
    for (QDomElement linear = element.firstChildElement(QStringLiteral("Linear")); !linear.isNull();
         linear = linear.nextSiblingElement(QStringLiteral("Linear"))) {
        for (QDomElement d = linear.firstChildElement(QStringLiteral("Direction")); !d.isNull();
             d = d.nextSiblingElement(QStringLiteral("Direction"))) {
            m_autoDirection = SceneNumbers::flag(d, "auto");
            m_direction.readXml(d);
        }
        for (QDomElement d = linear.firstChildElement(QStringLiteral("Distance")); !d.isNull();
             d = d.nextSiblingElement(QStringLiteral("Distance")))
            m_distance.readXml(d);
    }
}

QDomElement CFDTDOperationProject::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationMulti::writeXml(document);
    element.setAttribute(QStringLiteral("bynorm"), m_byNormal ? 1 : 0);
    QDomElement linear = document.createElement(QStringLiteral("Linear"));
    writePoint(document, linear, QStringLiteral("Direction"), m_direction);
    linear.firstChildElement(QStringLiteral("Direction"))
        .setAttribute(QStringLiteral("auto"), m_autoDirection ? 1 : 0);
    QDomElement distance = document.createElement(QStringLiteral("Distance"));
    m_distance.writeXml(distance);
    linear.appendChild(distance);
    element.appendChild(linear);
    return element;
}

Modeller::Body CFDTDOperationProject::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0 || targets().count() == 0)
        return Modeller::Body();
    const double a = m_direction.valueX(), b = m_direction.valueY(), c = m_direction.valueZ();
    const double d = std::sqrt(a * a + b * b + c * c);
    const Modeller::Vec3 v = d > 1e-5 ? Modeller::Vec3(a / d, b / d, c / d) : Modeller::Vec3(0, 0, 1);
    const double e = m_distance.value();
    const double f = std::fabs(e);
    if (!m_byNormal && (!(d > 1e-5) || !(f > 1e-5)))
        return Modeller::Body();
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single || !single->hasBody())
        return Modeller::Body();
    Modeller::Body body = single->body();
    CFDTDObjectList& list = targets();
    for (int t = 0; t < list.count(); ++t) {
        auto* target = dynamic_cast<CFDTDSingle*>(list.at(t));
        if (target && target->hasBody()) {
            Modeller::Body copy;
            std::vector<Modeller::Body> lumps;
            if (Modeller::copyBody(target->body(), copy).ok() && Modeller::separateBody(copy, lumps).ok()) {
                for (Modeller::Body& lump : lumps) {
                    std::vector<Modeller::Face> faces;
                    if (Modeller::getFaces(lump, faces).ok()) {
                        for (const Modeller::Face& face : faces)
                            (void)Modeller::uncoverFace(lump, face);
                    }
                    Modeller::Outcome projected = Modeller::Outcome::success();
                    if (m_byNormal) {
                        projected = Modeller::projectWireToBody(lump, body);
                    } else {
                        Modeller::Vec3 direction = v;
                        std::vector<Modeller::Wire> wires;
                        if (m_autoDirection && Modeller::getWires(lump, wires).ok() && !wires.empty()) {
                            bool planar = false;
                            Modeller::Vec3 centroid, normal;
                            if (Modeller::isPlanarWire(wires.front(), planar, centroid, normal).ok() && planar)
                                direction = normal;
                        }
                        if (e < 0)
                            direction = -direction;
                        projected = Modeller::projectWireAlong(lump, body, direction, f);
                    }
                    if (!projected.ok())
                        consoleLine(QStringLiteral("Warning: projecting model %1 onto model %2 failed: %3.")
                                        .arg(target->name(), single->name(),
                                             QString::fromStdString(projected.message())));
                }
            }
        }
        // One count line per target handled, whatever its kind.
        std::printf("%d\n", t + 1);
        std::fflush(stdout);
    }
    single->setBody(body);
    return Modeller::Body();
}
