#include "CFDTDOperationWrap.h"

#include <QDomDocument>
#include <QDomElement>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Advanced.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Topology.h"

CFDTDOperationWrap::CFDTDOperationWrap() : CFDTDOperationMulti(QStringLiteral("Wrap"), nullptr)
{
    // Points the element does not give read as 0 in the project unit.
    m_begin.ux = m_begin.uy = m_begin.uz = g_projectLengthUnit;
    m_direction.ux = m_direction.uy = m_direction.uz = g_projectLengthUnit;
}

QStringList CFDTDOperationWrap::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_begin, names);
    collectNames(m_direction, names);
    return nameList(names);
}

void CFDTDOperationWrap::substituteParameters(const QMap<QString, QString>& replacements)
{
    for (QString* text : {&m_begin.sx, &m_begin.sy, &m_begin.sz, &m_direction.sx, &m_direction.sy,
                          &m_direction.sz}) {
        if (!text->isEmpty())
            *text = CFDTDUtility::substituteParameters(*text, replacements);
    }
}

void CFDTDOperationWrap::readXml(const QDomElement& element)
{
    CFDTDOperationMulti::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("Face"))
            m_wrapFace = SceneNumbers::wholeNumber(child, "id");
        else if (child.tagName() == QLatin1String("BeginPosition"))
            m_begin.readXml(child);
        else if (child.tagName() == QLatin1String("WrapDirection"))
            m_direction.readXml(child);
    }
}

QDomElement CFDTDOperationWrap::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationMulti::writeXml(document);
    QDomElement face = document.createElement(QStringLiteral("Face"));
    face.setAttribute(QStringLiteral("id"), m_wrapFace);
    element.appendChild(face);
    writePoint(document, element, QStringLiteral("BeginPosition"), m_begin);
    writePoint(document, element, QStringLiteral("WrapDirection"), m_direction);
    return element;
}

Modeller::Body CFDTDOperationWrap::apply(CFDTDModel* model, int)
{
    if (m_wrapFace < 0 || sources().indexOf(model) < 0 || targets().count() == 0)
        return Modeller::Body();
    const Modeller::Vec3 start(m_begin.valueX(), m_begin.valueY(), m_begin.valueZ());
    const Modeller::Vec3 direction(CFDTDUtility::scaledValue(m_direction.x, m_direction.sx, g_projectLengthUnit),
                                   CFDTDUtility::scaledValue(m_direction.y, m_direction.sy, g_projectLengthUnit),
                                   CFDTDUtility::scaledValue(m_direction.z, m_direction.sz, g_projectLengthUnit));
    if (!(direction.length() >= 1e-5))
        return Modeller::Body();
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single || !single->hasBody())
        return Modeller::Body();
    std::vector<Modeller::Face> faces;
    if (!Modeller::getFaces(single->body(), faces).ok() || m_wrapFace >= static_cast<int32_t>(faces.size()))
        return Modeller::Body();
    const Modeller::Face& face = faces[m_wrapFace];
    bool wrappable = false;
    if (!Modeller::canWrapOnto(face, wrappable).ok() || !wrappable) {
        consoleLine(QStringLiteral("Wrap %1 of model %2: face %3 is not planar, cylindrical or conical; the body "
                                   "is left unchanged.")
                        .arg(id())
                        .arg(single->name())
                        .arg(m_wrapFace));
        return Modeller::Body();
    }
    double distance = 0.0;
    Modeller::Vec3 closest = start;
    (void)Modeller::entityPointDistance(face, start, distance, &closest);

    std::vector<Modeller::Body> wrapped;
    CFDTDObjectList& list = targets();
    for (int t = 0; t < list.count(); ++t) {
        auto* target = dynamic_cast<CFDTDSingle*>(list.at(t));
        if (!target || !target->hasBody())
            continue;
        Modeller::Body wire;
        if (!Modeller::copyBody(target->body(), wire).ok())
            continue;
        std::vector<Modeller::Face> targetFaces;
        (void)Modeller::getFaces(wire, targetFaces);
        for (const Modeller::Face& f : targetFaces)
            (void)Modeller::uncoverFace(wire, f);
        const Modeller::Outcome laid = Modeller::wrapWire(wire, face, closest, direction, wrapped);
        if (!laid.ok())
            consoleLine(QStringLiteral("Warning: wrapping model %1 onto model %2 failed: %3.")
                            .arg(target->name(), single->name(), QString::fromStdString(laid.message())));
    }
    if (wrapped.empty()) {
        consoleLine(QStringLiteral("Warning: wrap %1 of model %2 wrapped nothing; the model keeps its body.")
                        .arg(id())
                        .arg(single->name()));
        return Modeller::Body();
    }
    Modeller::Body result;
    (void)Modeller::makeEmptyBody(result);
    for (const Modeller::Body& w : wrapped)
        (void)Modeller::combineBody(w, result);
    single->setBody(result);
    return Modeller::Body();
}
