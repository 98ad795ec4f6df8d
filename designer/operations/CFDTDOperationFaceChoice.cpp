#include "CFDTDOperationFaceChoice.h"

#include <QDomDocument>
#include <QDomElement>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "Modeller_Make.h"
#include "Modeller_Query.h"

void CFDTDOperationFaceChoice::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    m_faces.read(element);
}

void CFDTDOperationFaceChoice::resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                                            CFDTDObjectList* models)
{
    CFDTDOperationSelf::resolveLinks(element, coordinateSystems, models);
    m_faces.pair(element, models);
}

QDomElement CFDTDOperationFaceChoice::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    m_faces.write(element);
    return element;
}

Modeller::Body CFDTDOperationFaceChoice::apply(CFDTDModel* model, int)
{
    QVector<int32_t> chosen;
    for (int i = 0; i < sources().count() && i < m_faces.count(); ++i) {
        if (sources().at(i) == model)
            chosen.append(m_faces.at(i));
    }
    if (chosen.isEmpty())
        return Modeller::Body();
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single || !single->hasBody())
        return Modeller::Body();
    Modeller::Body body = single->body();
    std::vector<Modeller::Face> faces;
    (void)Modeller::getFaces(body, faces);
    QVector<int32_t> done;
    for (int32_t f : chosen) {
        if (done.contains(f))
            continue;
        done.append(f);
        if (f < 0 || f >= static_cast<int32_t>(faces.size()))
            continue;
        const Modeller::Outcome changed = changeFace(body, faces[f]);
        if (!changed.ok())
            consoleLine(QStringLiteral("Warning: %1 of face %2 of model %3 failed: %4.")
                            .arg(name())
                            .arg(f)
                            .arg(single->name(), QString::fromStdString(changed.message())));
    }
    (void)Modeller::bodyTo2d(body);
    single->setBody(body);
    return Modeller::Body();
}
