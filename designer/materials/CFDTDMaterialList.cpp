/*
 * Turns the children of a materials element into a list that holds each distinct material once,
 * and finds listed materials by id. readXml picks a class by tag, lets that object read its
 * element, compares it with the listed materials, and then either drops it or hands it to the list
 * under a fresh id. The id pairs left behind let findMaterial translate an id from the file into a
 * list id for materialById. They cover only the last read, so references from one file must be
 * resolved, or the pairs copied, before the next read.
 */
#include "CFDTDMaterialList.h"

#include <QDomElement>
#include <algorithm>
#include <memory>

#include "CFDTDMaterial.h"
#include "CFDTDMaterialDebye.h"
#include "CFDTDMaterialDrude.h"
#include "CFDTDMaterialFreq.h"
#include "CFDTDMaterialLorentz.h"
#include "CFDTDMaterialParametric.h"
#include "CFDTDMaterialPlasma.h"

namespace {

// A new material named "temp" of the class that reads elements of that tag;
// null for a tag of no material.
std::unique_ptr<CFDTDMaterial> createMaterial(const QString& tag)
{
    const QString name = QStringLiteral("temp");
    if (tag == QLatin1String("Material"))
        return std::make_unique<CFDTDMaterial>(name);
    if (tag == QLatin1String("MaterialFreq"))
        return std::make_unique<CFDTDMaterialFreq>(name);
    if (tag == QLatin1String("MaterialParametric"))
        return std::make_unique<CFDTDMaterialParametric>(name);
    if (tag == QLatin1String("MaterialPlasma"))
        return std::make_unique<CFDTDMaterialPlasma>(name);
    if (tag == QLatin1String("MaterialDebye"))
        return std::make_unique<CFDTDMaterialDebye>(name);
    if (tag == QLatin1String("MaterialDrude"))
        return std::make_unique<CFDTDMaterialDrude>(name);
    if (tag == QLatin1String("MaterialLorentz"))
        return std::make_unique<CFDTDMaterialLorentz>(name);
    return nullptr;
}

} // namespace

CFDTDMaterial* CFDTDMaterialList::materialById(int32_t id)
{
    return dynamic_cast<CFDTDMaterial*>(findById(id));
}

CFDTDMaterial* CFDTDMaterialList::findMaterial(const std::vector<MaterialIdPair>& pairs,
                                               int32_t fileId)
{
    for (const MaterialIdPair& pair : pairs) {
        // When a file id occurs twice the earlier pair decides: with pairs (4, 0) and (4, 2), file
        // id 4 gives list id 0.
        if (pair.first == fileId)
            return materialById(pair.second);
    }
    return nullptr;
}

void CFDTDMaterialList::readXml(const QDomElement& element, bool append)
{
    if (!append)
        clear(true);
    // Ids must match positions before the loop, because a new id is derived from the largest one
    // listed.
    numberItems();
    m_duplicateIds.clear();
    m_idFaults.clear();
    // The first element of each id in the file, for naming a second one.
    FirstOfId firstOfId;

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        std::unique_ptr<CFDTDMaterial> material = createMaterial(tag);
        if (!material)
            continue;
        material->readXml(child);
        const QString place = QStringLiteral("element %1 \"%2\" (line %3)")
                                  .arg(tag, material->name())
                                  .arg(child.lineNumber());
        noteRepeatedId(firstOfId, material->id(), place,
                       QStringLiteral("a model's material names its material by id, so which of the two it gets is "
                                      "not clear"),
                       m_idFaults);

        CFDTDMaterial* match = nullptr;
        // Starting at -1 gives the first material of an empty list id 0.
        int32_t largestId = -1;
        for (int i = 0; i < count(); ++i) {
            auto* listed = dynamic_cast<CFDTDMaterial*>(at(i));
            if (!listed)
                continue;
            // There is no early exit after a match: a later equal material replaces an earlier
            // one.
            if (material->isSame(*listed))
                match = listed;
            if (listed->id() > largestId)
                largestId = listed->id();
        }

        if (match) {
            m_duplicateIds.emplace_back(material->id(), match->id());
            continue; // the read material is deleted here
        }
        const int32_t newId = largestId + 1;
        // The pair must be stored before setId overwrites the file id: with ids 0 and 1 listed, a
        // new material with file id 7 leaves (7, 2).
        m_duplicateIds.emplace_back(material->id(), newId);
        material->setId(newId);
        appendOwned(std::move(material));
    }
}
