#include "CFDTDOperationList.h"

#include <QDomElement>
#include <algorithm>
#include <utility>
#include <vector>

#include "CFDTDOperation.h"
#include "CFDTDOperationClone.h"
#include "CFDTDOperationCover.h"
#include "CFDTDOperationCreate.h"
#include "CFDTDOperationGroup.h"
#include "CFDTDOperationIntersect.h"
#include "CFDTDOperationLoft.h"
#include "CFDTDOperationMove.h"
#include "CFDTDOperationProject.h"
#include "CFDTDOperationReflect.h"
#include "CFDTDOperationRemoveFace.h"
#include "CFDTDOperationRotate.h"
#include "CFDTDOperationShelling.h"
#include "CFDTDOperationSolidify.h"
#include "CFDTDOperationSubtract.h"
#include "CFDTDOperationSweepPath.h"
#include "CFDTDOperationTransform.h"
#include "CFDTDOperationUncoverFace.h"
#include "CFDTDOperationUnite.h"
#include "CFDTDOperationWrap.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneReading.h"

CFDTDOperationList::CFDTDOperationList() = default;

CFDTDOperationList::~CFDTDOperationList() = default;

std::unique_ptr<CFDTDOperation> CFDTDOperationList::createOperation(const QString& tag)
{
    if (std::unique_ptr<CFDTDOperationCreate> primitive = CFDTDOperationCreate::createPrimitive(tag))
        return primitive;
    // The remaining tags in the factory's order.
    if (tag == QLatin1String("Move"))
        return std::make_unique<CFDTDOperationMove>();
    if (tag == QLatin1String("Rotate"))
        return std::make_unique<CFDTDOperationRotate>();
    if (tag == QLatin1String("Reflect"))
        return std::make_unique<CFDTDOperationReflect>();
    if (tag == QLatin1String("Cover"))
        return std::make_unique<CFDTDOperationCover>();
    if (tag == QLatin1String("Transform"))
        return std::make_unique<CFDTDOperationTransform>();
    if (tag == QLatin1String("Unite"))
        return std::make_unique<CFDTDOperationUnite>();
    if (tag == QLatin1String("Subtract"))
        return std::make_unique<CFDTDOperationSubtract>();
    if (tag == QLatin1String("Intersect"))
        return std::make_unique<CFDTDOperationIntersect>();
    if (tag == QLatin1String("Solidify"))
        return std::make_unique<CFDTDOperationSolidify>();
    if (tag == QLatin1String("Shelling"))
        return std::make_unique<CFDTDOperationShelling>();
    if (tag == QLatin1String("SweepPath"))
        return std::make_unique<CFDTDOperationSweepPath>();
    if (tag == QLatin1String("Group"))
        return std::make_unique<CFDTDOperationGroup>();
    if (tag == QLatin1String("SoftClone"))
        return std::make_unique<CFDTDOperationClone>();
    if (tag == QLatin1String("Loft"))
        return std::make_unique<CFDTDOperationLoft>();
    if (tag == QLatin1String("Project"))
        return std::make_unique<CFDTDOperationProject>();
    if (tag == QLatin1String("RemoveFace"))
        return std::make_unique<CFDTDOperationRemoveFace>();
    if (tag == QLatin1String("UncoverFace"))
        return std::make_unique<CFDTDOperationUncoverFace>();
    if (tag == QLatin1String("Wrap"))
        return std::make_unique<CFDTDOperationWrap>();
    return nullptr;
}

void CFDTDOperationList::readXml(const QDomElement& operations)
{
    // Operations read before stay alive with the list (histories and
    // coordinate systems may still refer to them).
    clear(false);
    m_idFaults.clear();
    // The first element of each id, for naming a second one.
    FirstOfId firstOfId;
    for (QDomElement child = operations.firstChildElement(QStringLiteral("Operation")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Operation"))) {
        std::unique_ptr<CFDTDOperation> operation =
            createOperation(SceneReading::attribute(child, QStringLiteral("name")));
        if (!operation)
            continue;
        operation->readXml(child);
        const QString place = QStringLiteral("element Operation %1 \"%2\" (line %3)")
                                  .arg(operation->id())
                                  .arg(operation->name())
                                  .arg(child.lineNumber());
        noteRepeatedId(firstOfId, operation->id(), place,
                       QStringLiteral("a model's history names its operations by id, so which of the two it takes "
                                      "is not clear"),
                       m_idFaults);
        appendOwned(std::move(operation));
    }
}

void CFDTDOperationList::resolveLinks(const QDomElement& operations, CFDTDObjectList* relativeCSList,
                                      CFDTDModelList* modelList)
{
    m_relativeCSList = relativeCSList;
    m_modelList = modelList;
    int next = 0;
    for (QDomElement child = operations.firstChildElement(QStringLiteral("Operation"));
         !child.isNull() && next < count(); child = child.nextSiblingElement(QStringLiteral("Operation"))) {
        if (!createOperation(SceneReading::attribute(child, QStringLiteral("name"))))
            continue; // this element made no operation
        if (auto* operation = dynamic_cast<CFDTDOperation*>(at(next)))
            operation->resolveLinks(child, relativeCSList, modelList);
        ++next;
    }
}

QStringList CFDTDOperationList::extendedNames(const CFDTDOperation* operation) const
{
    QStringList names = operation->referencedParameters();
    CFDTDUtility::addParameterDependencies(m_modelList ? m_modelList->parameterTable() : nullptr, names);
    return names;
}

QStringList CFDTDOperationList::referencedParameters() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i) {
        const auto* operation = dynamic_cast<const CFDTDOperation*>(at(i));
        if (!operation)
            continue;
        for (const QString& name : extendedNames(operation)) {
            if (!result.contains(name))
                result.append(name);
        }
    }
    return result;
}

void CFDTDOperationList::affectedModels(const QStringList& changedNames, CFDTDObjectList& out)
{
    out.clear(false);
    CFDTDObjectList models;
    for (int i = 0; i < count(); ++i) {
        auto* operation = dynamic_cast<CFDTDOperation*>(at(i));
        if (!operation)
            continue;
        const QStringList names = extendedNames(operation);
        for (const QString& name : names) {
            if (!changedNames.contains(name))
                continue;
            operation->collectAffectedModels(models);
            for (int m = 0; m < models.count(); ++m) {
                if (out.indexOf(models.at(m)) < 0)
                    out.append(models.at(m));
            }
        }
    }
}
