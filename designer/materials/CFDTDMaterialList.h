#pragma once

#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/CFDTDObjectList.h"

class CFDTDMaterial;
class QDomElement;

// (id written in the project file, id of the material in the list).
using MaterialIdPair = std::pair<int32_t, int32_t>;

// The project's materials. Reading merges every material that is the same
// as one already listed, so that each distinct material is held once; the
// ids of the listed materials are their positions. For every material
// element read, the pair (id in the file, id in the list) is kept, in
// reading order, so that models can find their material.
class CFDTDMaterialList : public CFDTDObjectList {
public:
    CFDTDMaterialList() = default;

    // Reads the children of a "Materials" element. Without append the list
    // is first cleared with its materials deleted. The materials already
    // listed are numbered 0, 1, 2, ... and the pairs of an earlier read are
    // dropped. Each "Material", "MaterialFreq", "MaterialPlasma",
    // "MaterialDebye", "MaterialDrude", "MaterialLorentz" or
    // "MaterialParametric" child becomes a material of its kind; when it is
    // the same as listed ones (the last of them in list order wins) it is
    // dropped and its pair names that one, otherwise it is appended with the
    // next id. Other tags are skipped and leave no pair.
    void readXml(const QDomElement& element, bool append);

    const std::vector<MaterialIdPair>& duplicateIds() const { return m_duplicateIds; }
    // One text for every material element of the last read whose file id an
    // earlier element of the read already has, naming both elements and
    // their lines.
    const QStringList& idFaults() const { return m_idFaults; }

    // The listed material of that id, null when none.
    CFDTDMaterial* materialById(int32_t id);

    // The material that a model's "material" attribute names: the first of
    // pairs whose file id equals fileId gives the list id; null when no pair
    // has that file id (such as -1) or no listed material has the list id.
    CFDTDMaterial* findMaterial(const std::vector<MaterialIdPair>& pairs, int32_t fileId);

private:
    std::vector<MaterialIdPair> m_duplicateIds;
    QStringList m_idFaults;
};
