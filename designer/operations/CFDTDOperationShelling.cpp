#include "CFDTDOperationShelling.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "frame/CFDTDGroup.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "Modeller_Advanced.h"
#include "Modeller_Make.h"
#include "Modeller_Query.h"

CFDTDOperationShelling::CFDTDOperationShelling()
    : CFDTDOperationSelf(QStringLiteral("Shelling"), nullptr), m_thickness(g_projectLengthUnit)
{
}

CFDTDOperationShelling::~CFDTDOperationShelling() { m_ignoreFaces.clear(); }

QStringList CFDTDOperationShelling::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_thickness.expression(), names);
    return nameList(names);
}

void CFDTDOperationShelling::substituteParameters(const QMap<QString, QString>& replacements)
{
    if (!m_thickness.expression().isEmpty())
        m_thickness.setExpression(CFDTDUtility::substituteParameters(m_thickness.expression(), replacements));
}

void CFDTDOperationShelling::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    for (QDomElement t = element.firstChildElement(QStringLiteral("Thickness")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("Thickness")))
        m_thickness.readXml(t);
}

void CFDTDOperationShelling::resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                                          CFDTDObjectList* models)
{
    CFDTDOperationSelf::resolveLinks(element, coordinateSystems, models);
    for (QDomElement list = element.firstChildElement(QStringLiteral("IgnoreFaces")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("IgnoreFaces"))) {
        m_ignoreFaces.clear();
        for (QDomElement face = list.firstChildElement(QStringLiteral("Face")); !face.isNull();
             face = face.nextSiblingElement(QStringLiteral("Face"))) {
            const int32_t modelId = SceneNumbers::wholeNumber(face, "id");
            const int32_t fid = SceneNumbers::wholeNumber(face, "fid");
            auto* model = models ? dynamic_cast<CFDTDModel*>(models->findById(modelId)) : nullptr;
            if (model)
                m_ignoreFaces.emplace(model, fid);
        }
    }
}

QDomElement CFDTDOperationShelling::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    QDomElement thickness = document.createElement(QStringLiteral("Thickness"));
    thickness.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(m_thickness.storedValue()));
    thickness.setAttribute(QStringLiteral("svalue"), m_thickness.expression());
    thickness.setAttribute(QStringLiteral("unit"), m_thickness.unit());
    element.appendChild(thickness);
    QDomElement list = document.createElement(QStringLiteral("IgnoreFaces"));
    for (const auto& entry : m_ignoreFaces) {
        QDomElement face = document.createElement(QStringLiteral("Face"));
        face.setAttribute(QStringLiteral("id"), entry.first->id());
        face.setAttribute(QStringLiteral("fid"), entry.second);
        list.appendChild(face);
    }
    element.appendChild(list);
    return element;
}

QVector<int32_t> CFDTDOperationShelling::openFaceIndices(const CFDTDModel* model) const
{
    QVector<int32_t> out;
    const auto range = m_ignoreFaces.equal_range(model);
    for (auto it = range.first; it != range.second; ++it) {
        if (!out.contains(it->second))
            out.append(it->second);
    }
    return out;
}

namespace {

bool hasSheetFace(const Modeller::Body& body, const std::vector<Modeller::Face>& faces)
{
    for (const Modeller::Face& face : faces) {
        bool sheet = false;
        if (Modeller::isSheetFace(body, face, sheet).ok() && sheet)
            return true;
    }
    return false;
}

} // namespace

Modeller::Body CFDTDOperationShelling::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0)
        return Modeller::Body();
    const QVector<int32_t> open = openFaceIndices(model);
    const double t = m_thickness.value();
    const auto shell = [&](Modeller::Body& body, bool withOpenFaces) -> Modeller::Outcome {
        if (!(std::fabs(t) >= 1e-5))
            return Modeller::bodyTo2d(body);
        std::vector<Modeller::Face> faces;
        if (!Modeller::getFaces(body, faces).ok() || faces.empty())
            return Modeller::Outcome::success();
        if (hasSheetFace(body, faces))
            return Modeller::thickenSheet(body, t);
        std::vector<Modeller::Face> openFaces;
        if (withOpenFaces) {
            for (int32_t i : open) {
                if (i >= 0 && i < static_cast<int32_t>(faces.size()))
                    openFaces.push_back(faces[i]);
            }
        }
        return Modeller::hollowBody(body, openFaces, t);
    };
    const auto report = [&](const Modeller::Outcome& outcome) {
        if (!outcome.ok())
            consoleLine(QStringLiteral("Warning: shelling model %1 failed: %2; the body is left unchanged.")
                            .arg(model->name(), QString::fromStdString(outcome.message())));
    };
    if (auto* single = dynamic_cast<CFDTDSingle*>(model)) {
        if (!single->hasBody())
            return Modeller::Body();
        Modeller::Body body = single->body();
        const Modeller::Outcome outcome = shell(body, true);
        report(outcome);
        if (outcome.ok())
            single->setBody(body);
    } else if (auto* group = dynamic_cast<CFDTDGroup*>(model)) {
        for (Modeller::Body* body : group->bodies()) {
            Modeller::Body changed = *body;
            const Modeller::Outcome outcome = shell(changed, false);
            report(outcome);
            if (outcome.ok())
                *body = changed;
        }
    }
    return Modeller::Body();
}
