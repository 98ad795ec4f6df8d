/*
 * Holds the models of a project: reads them from the project document, links them to the operation
 * list, rebuilds them when parameters change and answers questions about them as a set. Reading
 * runs in two steps over the same element: readXml creates the models and collects fault messages,
 * then readModelLinks walks the children again in the same order and stores the operation list.
 * The material list is consulted in the first step, so it has to be in place by then. The
 * parameter methods depend on the stored operation list and do nothing, or return an empty or
 * false result, without it. The queries on materials, sources and meshes walk the list afresh on
 * each call and keep no result here.
 */
#include "CFDTDModelList.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <memory>

#include "CFDTDGroup.h"
#include "CFDTDModel.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "ParameterTable.h"
#include "SceneNumbers.h"
#include "SceneReading.h"
#include "mesh/MeshOptions.h"
#include "materials/CFDTDMaterial.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialDispersive.h"
#include "materials/CFDTDMaterialFreq.h"
#include "Modeller_Query.h"
#include "operations/CFDTDOperationList.h"
#include "ports/CFDTDSimulationAccessory.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "settings/sources/CFDTDECommon.h"

namespace {

// Serves both as the smallest difference from 1 that makes a permeability magnetic and as the
// smallest magnetic conductivity that counts as loss: a permeability of 1.0000000005 differs by
// 5e-10 and is taken as 1.
constexpr double kMagneticThreshold = 1e-9;

// Grows total by the tight box of one body. A body without geometry, one whose box cannot be
// computed and one whose box is empty leave total as it was, so callers need not test bodies
// first.
void unite(Modeller::Box3& total, const Modeller::Body& body)
{
    // The null test stands first, so hasLump is not asked of a null body.
    if (body.isNull() || !body.hasLump())
        return;
    Modeller::Box3 box;
    if (Modeller::tightBox(body, box).ok() && !box.empty)
        total.include(box);
}

// Whether a model takes part in a bounding box of the mode.
bool counts(const CFDTDModel* model, int mode)
{
    // Mode 1 is the only one that filters; with any other value every model takes part.
    if (mode != 1)
        return true;
    // First way to count in mode 1: a material or conductor body that carries neither an accessory
    // nor a lumped element.
    if ((model->material() || model->isPec()) && !model->accessory() && !model->lumpedElement())
        return true;
    // Second way, open to bodies without a material too: a lumped element, or an accessory derived
    // from CFDTDECommon. A material body whose accessory is of another kind, with no lumped
    // element, therefore passes neither test and stays out. The cast of a null accessory gives
    // null, so no separate check is needed.
    return model->lumpedElement() != nullptr || dynamic_cast<const CFDTDECommon*>(model->accessory()) != nullptr;
}

// The name as the case file keeps it.
constexpr int kCaseNameCharacters = 256;
// The cut comes after the conversion: Latin-1 takes one byte per character, so 256 bytes are 256
// characters. readXml compares names in this form to find those that would coincide.
QByteArray caseName(const QString& name) { return name.toLatin1().left(kCaseNameCharacters); }

// " \"name\"" for an element with a name attribute, else empty.
QString elementName(const QDomElement& element)
{
    return SceneReading::hasAttribute(element, QStringLiteral("name"))
        ? QLatin1Char(' ') + SceneNumbers::quoted(SceneReading::attribute(element, QStringLiteral("name")))
        : QString();
}

} // namespace

// Adds a model under a name no other entry of the list has, unless m_keepNames is set. Objects
// that are not models are ignored and not stored.
void CFDTDModelList::append(CFDTDObject* object)
{
    if (!dynamic_cast<CFDTDModel*>(object))
        return;
    if (!m_keepNames) {
        const QString base = object->name();
        // Suffixes are put on the unchanged base, so they do not pile up. With "box" and "box_0"
        // in the list, a new "box" becomes "box_0" at the first entry and "box_1" at the second;
        // the next pass finds no match and ends the loop. Another pass is needed after each change
        // because the new candidate may equal an entry already passed.
        QString candidate = base;
        int n = 0;
        bool changed = true;
        while (changed) {
            changed = false;
            for (int i = 0; i < count(); ++i) {
                if (at(i)->name() == candidate) {
                    candidate = base + QLatin1Char('_') + QString::number(n++);
                    changed = true;
                }
            }
        }
        object->setName(candidate);
    }
    CFDTDObjectList::append(object);
}

// Goes straight to the base append, so the model keeps its name even when another entry has the
// same one.
void CFDTDModelList::appendBorrowed(CFDTDModel* model)
{
    if (model)
        CFDTDObjectList::append(model);
}

// Replaces the contents of the list with the Single and Group children, in document order. Faults
// do not stop the reading: they are gathered in m_materialFaults and m_nameFaults, and a model
// with a fault is still added.
void CFDTDModelList::readXml(const QDomElement& models)
{
    clear(false);
    m_materialFaults.clear();
    m_nameFaults.clear();
    // While this is set, append does not rename. Two models of the same name then keep it, and the
    // checks below can report the clash instead of hiding it behind a suffix.
    m_keepNames = true;
    // The first model of each name that writes a named record (a source, an
    // output, a port), with its element's line.
    QList<QPair<QString, int>> named;
    for (QDomElement child = models.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Single")) {
            auto single = std::make_unique<CFDTDSingle>(QStringLiteral("temp"));
            single->readXml(child);
            const int32_t materialId = SceneNumbers::wholeNumber(child, "material");
            // The id is the one written in the project document; the result is null when it
            // matches no material, which the next check looks at.
            single->setMaterial(findMaterial(materialId));
            // A body of a material that does not exist would be left out of
            // the case; a conductor, a source, an output or a mesh marker
            // takes no material, and a body without the attribute is vacuum
            // unless a material has the id 0.
            if (!single->material() && materialId != -1 && SceneReading::hasAttribute(child, QStringLiteral("material"))
                && !single->isPec() && !single->accessory() && !single->lumpedElement() && !single->meshAccessory()) {
                const bool none = !m_materialList || m_materialList->count() == 0;
                // The entry holds a plain pointer to the model. It stays good when ownership moves
                // into the list below, but not beyond the life of the model.
                m_materialFaults.append(qMakePair(
                    static_cast<const CFDTDModel*>(single.get()),
                    QStringLiteral("model \"%1\": element Single (line %2), attribute \"material\": %3 names no "
                                   "material: %4")
                        .arg(single->name())
                        .arg(child.lineNumber())
                        .arg(materialId)
                        .arg(none ? QStringLiteral("the project has no Materials element (or it defines none)")
                                  : QStringLiteral("the Materials element defines no material of that id"))));
            }
            // Only models with an accessory are compared; plain bodies may share a name without a
            // message.
            if (single->accessory()) {
                // The case keeps a name as its first 256 characters in
                // Latin-1: names that differ only beyond them, or only in
                // characters Latin-1 lacks, become one name there.
                const QByteArray kept = caseName(single->name());
                const auto first = std::find_if(named.begin(), named.end(),
                                                [&](const auto& entry) { return caseName(entry.first) == kept; });
                // Only the first holder of a kept name is recorded, so a third model of that name
                // is reported against the first one too, not against the second.
                if (first == named.end())
                    named.append(qMakePair(single->name(), child.lineNumber()));
                else if (first->first == single->name())
                    m_nameFaults.append(
                        QStringLiteral("model \"%1\": element Single (line %2), attribute \"name\": also the name "
                                       "of the model of element Single (line %3); the result index names every "
                                       "source, output and port by its model's name, so the two would not be told "
                                       "apart")
                            .arg(single->name())
                            .arg(child.lineNumber())
                            .arg(first->second));
                else
                    m_nameFaults.append(
                        QStringLiteral("model \"%1\": element Single (line %2), attribute \"name\": as the case "
                                       "keeps it (its first %3 characters, in Latin-1) it is the name of the model "
                                       "of element Single (line %4); the result index names every source, output "
                                       "and port by its model's name, so the two would not be told apart")
                            .arg(single->name(), QString::number(child.lineNumber()),
                                 QString::number(kCaseNameCharacters), QString::number(first->second)));
            }
            // This has to come last in the branch, since single is empty once it has been moved
            // from.
            appendOwned(std::move(single));
        } else if (tag == QLatin1String("Group")) {
            auto group = std::make_unique<CFDTDGroup>(QStringLiteral("temp"));
            group->readXml(child);
            noteNestedModels(child);
            appendOwned(std::move(group));
        } else {
            // A misspelt Single (or anything else) here would leave its
            // model out of the case without a word.
            SceneReading::takeAll(child);
            // An element of another tag makes no model, and readModelLinks skips the same tags,
            // which keeps its counting in step with the list.
            m_nameFaults.append(QStringLiteral("element %1%2 (line %3) in Models (line %4) is neither a Single nor "
                                               "a Group: nothing reads it, so its model would be left out of the "
                                               "case")
                                    .arg(tag, elementName(child), QString::number(child.lineNumber()),
                                         QString::number(models.lineNumber())));
        }
    }
    m_keepNames = false;
}

// A group reads only its own settings; its members are models of Models
// that its Group operation lists, so a model element written inside it is
// never read.
void CFDTDModelList::noteNestedModels(const QDomElement& group)
{
    // Looks at direct children only and adds no model; it just records a message for each Single
    // or Group found.
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag != QLatin1String("Single") && tag != QLatin1String("Group"))
            continue;
        // Named here; an unknown element in a group is named with the rest.
        SceneReading::takeAll(child);
        m_nameFaults.append(QStringLiteral("element %1%2 (line %3) in Group%4 (line %5) is not read: a group's "
                                           "members are models of Models that its Group operation lists as "
                                           "targets, so this model would be left out of the case")
                                .arg(tag, elementName(child), QString::number(child.lineNumber()),
                                     elementName(group), QString::number(group.lineNumber())));
    }
}

// Translates an id of the project document through m_materialIdPairs. Without a material list it
// gives null, and readXml then reports a body that asked for a material.
CFDTDMaterial* CFDTDModelList::findMaterial(int32_t fileId) const
{
    if (!m_materialList)
        return nullptr;
    return m_materialList->findMaterial(m_materialIdPairs, fileId);
}

// Second step of reading, run once the operations exist. It expects the element given to readXml
// and a list that has not been reordered since, because elements and models are paired by position
// alone.
void CFDTDModelList::readModelLinks(const QDomElement& models, CFDTDOperationList* operations)
{
    // Stored even when null, which detaches the list from earlier operations and switches the
    // parameter methods off.
    m_operationList = operations;
    if (!operations)
        return;
    int index = 0;
    for (QDomElement child = models.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag != QLatin1String("Single") && tag != QLatin1String("Group"))
            continue;
        // The index advances for Single and Group elements only. With the children Single, Foo,
        // Group, the Group is paired with model 1, not 2.
        auto* model = dynamic_cast<CFDTDModel*>(at(index++));
        if (!model)
            break; // more elements than models: the element is not the one read
        model->readOperationLinks(child, *operations);
    }
}

QStringList CFDTDModelList::referencedParameters() const
{
    return m_operationList ? m_operationList->referencedParameters() : QStringList();
}

// Rebuilds the models that depend on the named parameters. It does not evaluate the parameters
// itself, so their new values must be in place before the call.
void CFDTDModelList::rebuildAffected(const QStringList& names)
{
    if (!m_operationList)
        return;
    CFDTDObjectList affected;
    m_operationList->affectedModels(names, affected);
    for (int i = 0; i < affected.count(); ++i) {
        if (auto* single = dynamic_cast<CFDTDSingle*>(affected.at(i))) {
            // The old body is released before build makes the new one.
            if (single->hasBody())
                single->releaseBody();
            single->build();
        } else if (auto* group = dynamic_cast<CFDTDGroup*>(affected.at(i))) {
            group->releaseBodies();
            group->build();
        }
    }
}

// Gives both corners as the origin when nothing could be measured, so a caller cannot tell that
// result from a box of zero size at the origin. A null source means this list.
void CFDTDModelList::boundingBox(Modeller::Vec3& low, Modeller::Vec3& high, int mode,
                                 CFDTDObjectList* source)
{
    const Modeller::Box3 total = measuredBox(mode, source);
    if (total.empty) {
        low = high = Modeller::Vec3(0, 0, 0);
    } else {
        low = total.low;
        high = total.high;
    }
}

// Works in two passes: the first takes the bodies of source and refreshes their clone transforms,
// the second takes the clone bodies. Unlike boundingBox, it hands back an empty box as such, which
// lets the variant sweep join results.
Modeller::Box3 CFDTDModelList::measuredBox(int mode, CFDTDObjectList* source)
{
    Modeller::Box3 total;
    CFDTDObjectList& src = source ? *source : *this;
    for (int i = 0; i < src.count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(src.at(i));
        if (!single || !counts(single, mode))
            continue;
        unite(total, single->body());
        single->updateCloneTransforms();
    }
    // This pass runs over the list itself, not over source, so the clones of models outside source
    // are included as they currently stand.
    for (int i = 0; i < count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(at(i));
        if (!single || !counts(single, mode))
            continue;
        for (int k = 0; k < single->cloneCount(); ++k)
            unite(total, single->cloneBody(k));
    }
    return total;
}

// Steps the indices like an odometer with the first position fastest. For counts 2 and 3 the order
// is (0,0), (1,0), (0,1), (1,1), (0,2), (1,2); the next call sets both back to 0 and returns
// false. Each count must be at least 1 and counts must be as long as indices.
bool CFDTDModelList::nextCombination(std::vector<int>& indices, const std::vector<int>& counts)
{
    for (size_t e = 0; e < indices.size(); ++e) {
        if (++indices[e] < counts[e])
            return true;
        indices[e] = 0;
    }
    return false;
}

// Measures one box around all combinations of the optional values of the named parameters, then
// puts the parameters and the models back. When it returns false, low and high are left untouched.
bool CFDTDModelList::boundingBoxOverVariants(const QStringList& names, Modeller::Vec3& low,
                                             Modeller::Vec3& high, int mode)
{
    if (!m_operationList || !m_parameterTable)
        return false;
    // swept, values and counts run in parallel: entry e of each belongs to the same parameter.
    QStringList swept;
    std::vector<QList<double>> values;
    std::vector<int> counts;
    for (const QString& name : names) {
        const QList<double> v = m_parameterTable->argument(name).optValues;
        if (v.isEmpty())
            continue; // a parameter without values takes no part
        swept << name;
        values.push_back(v);
        counts.push_back(static_cast<int>(v.size()));
    }
    if (swept.isEmpty())
        return false;

    CFDTDObjectList affected;
    m_operationList->affectedModels(swept, affected);
    // The texts are kept rather than numbers, so the restore hands back the very strings that were
    // there.
    QStringList saved;
    for (const QString& name : swept)
        saved << m_parameterTable->valueText(name);

    Modeller::Box3 total;
    std::vector<int> indices(swept.size(), 0);
    // The test stands at the end because all indices at 0 is itself a combination to measure. The
    // models are rebuilt once per combination: 3 values of one parameter and 4 of another make 12
    // rounds.
    do {
        for (int e = 0; e < swept.size(); ++e) {
            const double v = values[static_cast<size_t>(e)][indices[static_cast<size_t>(e)]];
            m_parameterTable->setValue(swept[e], QString::number(v, 'g', optSavingPrecision));
        }
        // The order matters: set the texts, evaluate, rebuild, then measure. Measuring earlier
        // would take the bodies of the previous combination.
        m_parameterTable->evaluateAll(g_parameterValues);
        rebuildAffected(swept);
        total.include(measuredBox(mode, &affected));
    } while (nextCombination(indices, counts));

    // Resetting the texts alone would leave the bodies in the shape of the last combination, hence
    // the evaluation and rebuild that follow.
    for (int e = 0; e < swept.size(); ++e)
        m_parameterTable->setValue(swept[e], saved[e]);
    m_parameterTable->evaluateAll(g_parameterValues);
    rebuildAffected(swept);

    if (total.empty) {
        low = high = Modeller::Vec3(0, 0, 0);
    } else {
        low = total.low;
        high = total.high;
    }
    // True means that a sweep was made, even if no body gave a box and both corners are the
    // origin.
    return true;
}

// False for a null model and for a group, since the cast gives null for both.
bool CFDTDModelList::isSingleBody(const CFDTDModel* model)
{
    auto* single = dynamic_cast<const CFDTDSingle*>(model);
    return single && single->hasBody() && single->body().hasLump();
}

bool CFDTDModelList::isMaterialBody(const CFDTDModel* model)
{
    // isSingleBody comes first and fails on null, so the later tests can use model freely.
    return isSingleBody(model) && model->material() && !model->accessory() && !model->lumpedElement() &&
        !model->meshAccessory();
}

double CFDTDModelList::minimumRefractiveIndex(bool withPermeability)
{
    // The search starts at 1, so the result does not exceed 1, and a project without material
    // bodies gives exactly 1.
    double smallest = 1.0;
    for (int i = 0; i < count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(at(i));
        if (!model || !isMaterialBody(model))
            continue;
        const CFDTDMaterial* m = model->material();
        // A dispersive permittivity has no single value to take.
        if (dynamic_cast<const CFDTDMaterialDispersive*>(m))
            continue;
        const double eps[3] = {m->epsilon().x, m->epsilon().y, m->epsilon().z};
        const double mu[3] = {m->mu().x, m->mu().y, m->mu().z};
        for (int axis = 0; axis < 3; ++axis) {
            // The absolute value keeps the root real when the product is negative. With
            // permeability 1, a permittivity of 4 gives 2 and changes nothing, while 0.25 gives
            // 0.5 and becomes the smallest.
            const double n = withPermeability ? std::sqrt(std::fabs(mu[axis] * eps[axis])) : std::fabs(eps[axis]);
            smallest = std::min(smallest, n);
        }
    }
    return smallest;
}

bool CFDTDModelList::hasMagneticMaterial()
{
    for (int i = 0; i < count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(at(i));
        // A conductor is passed over even when it also has a material, as in the other material
        // searches below.
        if (!model || !isMaterialBody(model) || model->isPec())
            continue;
        const CFDTDMaterial* m = model->material();
        const MaterialVector mu = m->mu();
        const MaterialVector ms = m->magneticSigma();
        const bool permeable = std::fabs(mu.x - 1.0) > kMagneticThreshold && std::fabs(mu.y - 1.0) > kMagneticThreshold
                            && std::fabs(mu.z - 1.0) > kMagneticThreshold;
        const bool lossy = ms.x > kMagneticThreshold && ms.y > kMagneticThreshold && ms.z > kMagneticThreshold;
        if (permeable || lossy)
            return true;
    }
    return false;
}

// Lists the group number of each exciting source once, in the order in which the models first use
// it.
std::vector<int32_t> CFDTDModelList::excitationGroups() const
{
    std::vector<int32_t> groups;
    for (int i = 0; i < count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(at(i));
        const auto* source = model ? dynamic_cast<const CFDTDECommon*>(model->accessory()) : nullptr;
        if (!source)
            continue;
        // A terminator excites nothing, nor does a port that is only measured.
        if (dynamic_cast<const CFDTDTerminator*>(source))
            continue;
        // Sources that are not a CFDTDSimulationAccessory have no excited mode to ask for and
        // count as they are.
        if (const auto* accessory = dynamic_cast<const CFDTDSimulationAccessory*>(source)) {
            if (accessory->excitedMode() == 0)
                continue;
        }
        if (std::find(groups.begin(), groups.end(), source->group()) == groups.end())
            groups.push_back(source->group());
    }
    return groups;
}

bool CFDTDModelList::hasFineMesh() const
{
    for (int i = 0; i < count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(at(i));
        // A key-point accessory fails this cast, so only fine-mesh regions are considered, and of
        // those only enabled ones.
        const auto* region = model ? dynamic_cast<const CFDTDFineMesh*>(model->meshAccessory()) : nullptr;
        if (region && region->isEnabled())
            return true;
    }
    return false;
}

// Gives each dispersive material of the material bodies once, however many bodies share it, in
// order of first use. The pointers are borrowed from the models.
std::vector<CFDTDMaterialDispersive*> CFDTDModelList::usedDispersiveMaterials() const
{
    std::vector<CFDTDMaterialDispersive*> used;
    for (int i = 0; i < count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(at(i));
        if (!model || !isMaterialBody(model) || model->isPec())
            continue;
        auto* dispersive = dynamic_cast<CFDTDMaterialDispersive*>(model->material());
        if (dispersive && std::find(used.begin(), used.end(), dispersive) == used.end())
            used.push_back(dispersive);
    }
    return used;
}

// Computes the poles once per material in use; the result tells whether there was any.
bool CFDTDModelList::collectDispersiveMaterials()
{
    const std::vector<CFDTDMaterialDispersive*> used = usedDispersiveMaterials();
    for (CFDTDMaterialDispersive* material : used)
        material->computePoles();
    return !used.empty();
}

// Fits the frequency-dependent materials in use over fmin to fmax. The result only says that there
// were such materials, so failed has to be checked as well.
bool CFDTDModelList::convertFrequencyMaterials(double fmin, double fmax, int32_t& failed, double& maxFitError)
{
    failed = 0;
    // Stays at -1 when no material was converted, which keeps that case apart from a fit with
    // deviation 0.
    maxFitError = -1.0;
    std::vector<CFDTDMaterialFreq*> used;
    for (int i = 0; i < count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(at(i));
        if (!model || !isMaterialBody(model) || model->isPec())
            continue;
        auto* lossy = dynamic_cast<CFDTDMaterialFreq*>(model->material());
        if (lossy && std::find(used.begin(), used.end(), lossy) == used.end())
            used.push_back(lossy);
    }
    for (CFDTDMaterialFreq* material : used) {
        if (!material->convertToDebye(fmin, fmax)) {
            // A flag, not a count: two failures still give 1. The loop goes on, so the remaining
            // materials are converted, but a failed one adds nothing to maxFitError.
            failed = 1;
            continue;
        }
        const MaterialVector& deviation = material->fitDeviation();
        // Takes the worst axis over all converted materials: deviations 0.01, 0.03, 0.02 raise the
        // value from -1 to 0.03.
        maxFitError = std::max({maxFitError, deviation.x, deviation.y, deviation.z});
        // Done only after a successful conversion, as the poles are computed on the Debye material
        // that belongs to it.
        material->debyeMaterial()->computePoles();
    }
    return !used.empty();
}
