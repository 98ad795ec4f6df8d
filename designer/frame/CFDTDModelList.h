#pragma once

#include <QList>
#include <QPair>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "CFDTDObjectList.h"
#include "materials/CFDTDMaterialList.h"
#include "Modeller_Geometry.h"

class CFDTDMaterial;
class CFDTDMaterialDispersive;
class CFDTDModel;
class CFDTDOperationList;
class ParameterTable;
class QDomElement;

// The project's models in document order, and the questions asked about
// them as a whole: materials in use, refractive index, bounding boxes.
// Models read by readXml are owned by the list.
class CFDTDModelList : public CFDTDObjectList {
public:
    CFDTDModelList() = default;

    void setMaterialList(CFDTDMaterialList* materials) { m_materialList = materials; }
    void setParameterTable(ParameterTable* table) { m_parameterTable = table; }
    ParameterTable* parameterTable() const { return m_parameterTable; }
    // Copies the (file id, list id) pairs of the material list.
    void setMaterialIdPairs(const std::vector<MaterialIdPair>& pairs) { m_materialIdPairs = pairs; }
    CFDTDOperationList* operationList() const { return m_operationList; }

    // Adds a model under a name no entry has: a name already taken gets
    // "_0", "_1", ... appended (the first free one). Other objects are
    // ignored.
    void append(CFDTDObject* object) override;
    // Appends a model of another list as it is, without renaming (a
    // working list that borrows its models).
    void appendBorrowed(CFDTDModel* model);

    // Empties the list (deleting nothing) and reads every "Single" (with its
    // material) and "Group" child; names stay as the file gives them.
    void readXml(const QDomElement& models);

    // The material that a model's "material" attribute names; null when
    // none (no pair for the id, or no such material).
    CFDTDMaterial* findMaterial(int32_t fileId) const;
    // The material bodies that readXml found naming, in their "material"
    // attribute, a material the project does not define (any index but -1,
    // "no material"), one text each naming the model and the index; such a
    // body would be left out. A body without the attribute is vacuum when
    // no material has the id 0, as the scene's default says.
    const QList<QPair<const CFDTDModel*, QString>>& materialFaults() const { return m_materialFaults; }
    // One text for every model of the last read that carries a source, an
    // output or a port under the name of an earlier such model (as the case
    // keeps names: 256 characters in Latin-1), naming both elements' lines;
    // and one for every element of Models that is not read: neither a
    // Single nor a Group, or a model element written inside a Group.
    const QStringList& nameFaults() const { return m_nameFaults; }

    // Keeps the operation list and links every model's history from the
    // same "Models" element readXml read.
    void readModelLinks(const QDomElement& models, CFDTDOperationList* operations);

    // The operation list's parameter names; empty without operation list.
    QStringList referencedParameters() const;

    // Rebuilds the models whose operations use one of the names.
    void rebuildAffected(const QStringList& names);

    // Union of the tight boxes of the models' bodies and of their clone
    // copies. Mode 1 counts only bodies with a material (or perfect
    // conductor) and no accessory or lumped element, models with a lumped
    // element and models with a source-like accessory (CFDTDECommon); any
    // other mode counts all. The bodies measured are
    // those of source (this list when null); the copies are those of this
    // list. Both corners are (0, 0, 0) when nothing was measured.
    void boundingBox(Modeller::Vec3& low, Modeller::Vec3& high, int mode,
                     CFDTDObjectList* source = nullptr);

    // The union of boundingBox over every combination of the optimisation
    // values of the named parameters (those without values take no part),
    // the first parameter varying fastest; for each combination the value
    // texts are set, the parameters evaluated into g_parameterValues and the
    // affected models rebuilt. The project's own texts and geometry are put
    // back afterwards. The affected models are collected into a plain list,
    // so no model is renamed. False, with low and high untouched, when no
    // combination was taken (no operation list or parameter table, or no
    // named parameter with values).
    bool boundingBoxOverVariants(const QStringList& names, Modeller::Vec3& low, Modeller::Vec3& high,
                                 int mode);

    // Steps the indices to the next combination (the first index fastest);
    // false after the last one. Every count must be positive.
    static bool nextCombination(std::vector<int>& indices, const std::vector<int>& counts);

    // Smallest refractive index of the material bodies whose material is not
    // dispersive, per axis sqrt(|mu eps|) with permeability or |eps|
    // without; never above 1.
    double minimumRefractiveIndex(bool withPermeability);

    // Whether a material body that is no perfect conductor has a material
    // whose permeability differs from 1, or whose magnetic conductivity is
    // above 0, by more than 1e-9 on all three axes.
    bool hasMagneticMaterial();

    // The distinct group numbers of the models' source-like accessories
    // (CFDTDECommon), in model order, each at its first appearance. Outputs,
    // models without accessory, terminators and ports that are not excited
    // (excitedMode 0) give none.
    std::vector<int32_t> excitationGroups() const;

    // Whether a model carries an enabled fine-mesh region.
    bool hasFineMesh() const;

    // Computes the poles of every distinct dispersive material of the
    // material bodies that are no perfect conductor, once each in order of
    // first use; whether there was any.
    bool collectDispersiveMaterials();
    // The distinct dispersive materials of those bodies, in order of first
    // use.
    std::vector<CFDTDMaterialDispersive*> usedDispersiveMaterials() const;

    // Converts the loss-tangent materials of the material bodies that are no
    // perfect conductor for the band (Hz), once each in order of first use:
    // failed is set to 0 and maxFitError to -1 first; a failed conversion
    // sets failed to 1; a successful one raises maxFitError to its largest
    // fit deviation and computes its Debye equivalent's poles. Whether there
    // was any loss-tangent material.
    bool convertFrequencyMaterials(double fmin, double fmax, int32_t& failed, double& maxFitError);

private:
    // The union box of boundingBox; empty when nothing was measured.
    Modeller::Box3 measuredBox(int mode, CFDTDObjectList* source);

    // Whether a model is a single body that holds geometry.
    static bool isSingleBody(const CFDTDModel* model);
    // Notes the Single and Group elements written inside a Group element.
    void noteNestedModels(const QDomElement& group);
    // A single body with a material and no accessory or lumped element.
    static bool isMaterialBody(const CFDTDModel* model);

    CFDTDMaterialList* m_materialList = nullptr;
    CFDTDOperationList* m_operationList = nullptr;
    ParameterTable* m_parameterTable = nullptr;
    std::vector<MaterialIdPair> m_materialIdPairs;
    QList<QPair<const CFDTDModel*, QString>> m_materialFaults;
    QStringList m_nameFaults;
    bool m_keepNames = false;
};
