#include "CFDTDOperationLoft.h"

#include <QDomDocument>
#include <QDomElement>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Advanced.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"

CFDTDOperationLoft::CFDTDOperationLoft() : CFDTDOperationMulti(QStringLiteral("Loft"), nullptr) {}

void CFDTDOperationLoft::readXml(const QDomElement& element)
{
    CFDTDOperationMulti::readXml(element);
    int read = 0;
    for (QDomElement faces = element.firstChildElement(QStringLiteral("Faces")); !faces.isNull();
         faces = faces.nextSiblingElement(QStringLiteral("Faces"))) {
        for (QDomElement face = faces.firstChildElement(QStringLiteral("Face")); !face.isNull() && read < 2;
             face = face.nextSiblingElement(QStringLiteral("Face")), ++read) {
            m_faces[read] = SceneNumbers::wholeNumber(face, "id");
            m_factors[read] = SceneNumbers::number(face, "fact");
        }
    }
}

QDomElement CFDTDOperationLoft::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationMulti::writeXml(document);
    QDomElement faces = document.createElement(QStringLiteral("Faces"));
    for (int i = 0; i < 2; ++i) {
        QDomElement face = document.createElement(QStringLiteral("Face"));
        face.setAttribute(QStringLiteral("id"), m_faces[i]);
        face.setAttribute(QStringLiteral("fact"), numberText(m_factors[i]));
        faces.appendChild(face);
    }
    element.appendChild(faces);
    return element;
}

Modeller::Body CFDTDOperationLoft::apply(CFDTDModel* model, int)
{
    if (m_faces[0] < 0 || m_faces[1] < 0 || sources().indexOf(model) < 0 || targets().count() == 0)
        return Modeller::Body();
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    auto* target = dynamic_cast<CFDTDSingle*>(targets().at(0));
    if (!single || !single->hasBody() || !target || !target->hasBody())
        return Modeller::Body();
    if (m_factors[0] != 0.0 || m_factors[1] != 0.0)
        consoleLine(QStringLiteral("Loft %1 of model %2: the loft factors are not applied; the loft is ruled "
                                   "between the two faces.")
                        .arg(id())
                        .arg(single->name()));
    std::vector<Modeller::Face> from, to;
    if (!Modeller::getFaces(single->body(), from).ok() || !Modeller::getFaces(target->body(), to).ok())
        return Modeller::Body();
    if (m_faces[0] >= static_cast<int>(from.size()) || m_faces[1] >= static_cast<int>(to.size()))
        return Modeller::Body();
    Modeller::Body lofted;
    const Modeller::Outcome made = Modeller::loftFaces(from[m_faces[0]], to[m_faces[1]], lofted);
    if (!made.ok()) {
        consoleLine(QStringLiteral("Warning: loft %1 of model %2 failed: %3; the body is left unchanged.")
                        .arg(id())
                        .arg(single->name(), QString::fromStdString(made.message())));
        return Modeller::Body();
    }
    single->setBody(lofted);
    return Modeller::Body();
}
