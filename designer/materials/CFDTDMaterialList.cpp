#include "CFDTDMaterialList.h"

#include <QDomElement>
#include <memory>

#include "CFDTDMaterial.h"
#include "frame/ProjectRefusal.h"

namespace {

// The material kinds of the project file that the case builder cannot
// build yet.
bool isUnsupportedKind(const QString& tag)
{
    static const char* const kinds[] = {"MaterialFreq",    "MaterialPlasma",  "MaterialDebye",
                                        "MaterialDrude",   "MaterialLorentz", "MaterialParametric"};
    for (const char* kind : kinds) {
        if (tag == QLatin1String(kind))
            return true;
    }
    return false;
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
        if (pair.first == fileId)
            return materialById(pair.second);
    }
    return nullptr;
}

void CFDTDMaterialList::readXml(const QDomElement& element, bool append)
{
    if (!append)
        clear(true);
    numberItems();
    m_duplicateIds.clear();

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (isUnsupportedKind(tag)) {
            ProjectRefusal::refuse(QStringLiteral("Material %1: %2 is not supported yet.")
                                       .arg(child.attribute(QStringLiteral("name")), tag));
            continue;
        }
        if (tag != QLatin1String("Material"))
            continue;

        auto material = std::make_unique<CFDTDMaterial>(QStringLiteral("temp"));
        material->readXml(child);

        CFDTDMaterial* match = nullptr;
        int32_t largestId = -1;
        for (int i = 0; i < count(); ++i) {
            auto* listed = dynamic_cast<CFDTDMaterial*>(at(i));
            if (!listed)
                continue;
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
        m_duplicateIds.emplace_back(material->id(), newId);
        material->setId(newId);
        appendOwned(std::move(material));
    }
}
