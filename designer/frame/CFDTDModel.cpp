#include "CFDTDModel.h"

#include <QDomElement>

#include "CFDTDGroup.h"
#include "Designer_Constants.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "operations/CFDTDOperation.h"
#include "operations/CFDTDOperationGroup.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDWavePort.h"
#include "SceneNumbers.h"
#include "SceneReading.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "settings/outputs/CFDTDOutput.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "settings/sources/CFDTDExcitationVoltage.h"

namespace {

// A new accessory for the tag of a model's child, null for a tag that names
// no accessory the case builder builds.
std::unique_ptr<CFDTDObject> newAccessory(const QString& tag)
{
    if (tag == QLatin1String("VoltageExcitation"))
        return std::make_unique<CFDTDExcitationVoltage>();
    if (tag == QLatin1String("CurrentExcitation"))
        return std::make_unique<CFDTDExcitationCurrent>();
    if (tag == QLatin1String("PlaneExcitation"))
        return std::make_unique<CFDTDExcitationPlane>();
    if (tag == QLatin1String("PortExcitation"))
        return std::make_unique<CFDTDExcitationPort>();
    if (tag == QLatin1String("LumpedPort"))
        return std::make_unique<CFDTDLumpedPort>();
    if (tag == QLatin1String("WavePort"))
        return std::make_unique<CFDTDWavePort>();
    if (tag == QLatin1String("Terminator"))
        return std::make_unique<CFDTDTerminator>();
    if (std::unique_ptr<CFDTDOutput> output = CFDTDOutput::create(tag))
        return output;
    return nullptr;
}

// A new lumped element for the tag of a model's child, null for any other
// tag.
std::unique_ptr<CFDTDObject> newLumpedElement(const QString& tag)
{
    if (tag == QLatin1String("Resistor"))
        return std::make_unique<CFDTDResistor>();
    if (tag == QLatin1String("Capacitor"))
        return std::make_unique<CFDTDCapacitor>();
    if (tag == QLatin1String("Inductor"))
        return std::make_unique<CFDTDInductor>();
    return nullptr;
}

Modeller::Vec3 unitAxis(int32_t axis)
{
    switch (axis) {
    case 0: return Modeller::Vec3(1, 0, 0);
    case 1: return Modeller::Vec3(0, 1, 0);
    case 2: return Modeller::Vec3(0, 0, 1);
    default: return Modeller::Vec3(); // no axis: the rotation is the identity
    }
}

} // namespace

CFDTDModel::CFDTDModel(const QString& name) : CFDTDObject(name) {}

void CFDTDModel::setMeshAccessory(std::unique_ptr<CFDTDMeshAccessory> accessory)
{
    m_meshAccessory = std::move(accessory);
}

CFDTDModel::~CFDTDModel()
{
    m_operations.clear(false);
}

void CFDTDModel::resetClones()
{
    m_cloneSetup.mode = -1;
    m_cloneSetup.entries.clear();
}

void CFDTDModel::clearCloneResults()
{
    m_cloneTransforms.clear();
    m_cloneAmplitudes.clear();
    m_cloneDelays.clear();
}

void CFDTDModel::dropFirstCloneResult()
{
    if (m_cloneTransforms.empty())
        return;
    m_cloneTransforms.erase(m_cloneTransforms.begin());
    m_cloneAmplitudes.erase(m_cloneAmplitudes.begin());
    m_cloneDelays.erase(m_cloneDelays.begin());
}

void CFDTDModel::updateCloneTransforms()
{
    clearCloneResults();
    if (m_cloneSetup.mode < 0)
        m_cloneSetup.entries.clear();

    // Own arrays: the body itself, then one placement per record. A record
    // places its copy by turning it about the reference point (rotation 1,
    // then 2, then 3) and then moving it by its translation.
    std::vector<Modeller::Transform> own{Modeller::Transform::identity()};
    std::vector<double> ownAmplitudes{1.0};
    std::vector<double> ownDelays{0.0};
    const CloneSetup& setup = m_cloneSetup;
    const Modeller::Vec3 ref(setup.refPoint[0], setup.refPoint[1], setup.refPoint[2]);
    for (const CloneRecord& record : setup.entries) {
        Modeller::Transform e = Modeller::Transform::identity();
        if (setup.mode > 0) {
            e = e.then(Modeller::Transform::translation(-ref));
            e = e.then(Modeller::Transform::rotation(record.angle1 * Designer_Pi / 180.0, unitAxis(setup.axis1)));
        }
        if (setup.mode > 1)
            e = e.then(Modeller::Transform::rotation(record.angle2 * Designer_Pi / 180.0, unitAxis(setup.axis2)));
        if (setup.mode > 2)
            e = e.then(Modeller::Transform::rotation(record.angle3 * Designer_Pi / 180.0, unitAxis(setup.axis3)));
        if (setup.mode > 0)
            e = e.then(Modeller::Transform::translation(ref));
        e = e.then(Modeller::Transform::translation(record.translation));
        own.push_back(e);
        ownAmplitudes.push_back(record.amplitude);
        ownDelays.push_back(record.delay);
    }

    // Parent arrays: those of the group that lists this model last.
    std::vector<Modeller::Transform> parent;
    std::vector<double> parentAmplitudes;
    std::vector<double> parentDelays;
    CFDTDOperationGroup* grouping = nullptr;
    for (int i = 0; i < m_operations.count(); ++i) {
        auto* operation = dynamic_cast<CFDTDOperationGroup*>(m_operations.at(i));
        if (operation && operation->targets().indexOf(this) >= 0)
            grouping = operation;
    }
    if (grouping && grouping->sources().count() > 0 && !m_updatingClones) {
        if (auto* group = dynamic_cast<CFDTDGroup*>(grouping->sources().at(0))) {
            m_updatingClones = true;
            group->updateCloneTransforms();
            m_updatingClones = false;
            parent = group->cloneTransforms();
            parentAmplitudes = group->cloneAmplitudes();
            parentDelays = group->cloneDelays();
        }
    }
    if (parent.empty()) {
        parent.push_back(Modeller::Transform::identity());
        parentAmplitudes.push_back(1.0);
        parentDelays.push_back(0.0);
    }

    for (size_t i = 0; i < own.size(); ++i) {
        for (size_t k = 0; k < parent.size(); ++k) {
            m_cloneTransforms.push_back(own[i].then(parent[k]));
            m_cloneAmplitudes.push_back(ownAmplitudes[i] * parentAmplitudes[k]);
            m_cloneDelays.push_back(ownDelays[i] + parentDelays[k]);
        }
    }
}

void CFDTDModel::readXml(const QDomElement& element)
{
    setName(SceneReading::attribute(element, QStringLiteral("name")));
    setId(SceneNumbers::wholeNumber(element, "id"));
    m_pec = SceneNumbers::flag(element, "pec");
    m_transparency = SceneNumbers::number(element, "transparent");
    m_hidden = SceneNumbers::flag(element, "hide");
    m_keyPtSearchMode = SceneNumbers::flag(element, "voidKeyPt") ? 1 : 2;
    m_keyPtSearchMode = SceneNumbers::wholeNumber(element, "keyPtSearchMode", m_keyPtSearchMode);

    // A model carries one of each kind: a second one would replace the
    // first without a word.
    QDomElement firstOfKind[3];
    auto once = [&](int kind, const QDomElement& child) {
        static const char* const kKinds[3] = {"source, output or port", "lumped element", "mesh setting"};
        QDomElement& first = firstOfKind[kind];
        if (!first.isNull())
            SceneReading::refuse(QStringLiteral("model \"%1\": element %2 (line %3) in %4 (line %5) is a second %6 "
                                                "of the model, beside element %7 (line %8): a model carries one, so "
                                                "the one before would be dropped")
                                     .arg(name(), child.tagName(), QString::number(child.lineNumber()),
                                          element.tagName(), QString::number(element.lineNumber()),
                                          QLatin1String(kKinds[kind]), first.tagName(),
                                          QString::number(first.lineNumber())));
        else
            first = child;
    };
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Color")) {
            m_color.red = SceneNumbers::wholeNumber(child, "red");
            m_color.green = SceneNumbers::wholeNumber(child, "green");
            m_color.blue = SceneNumbers::wholeNumber(child, "blue");
            m_color.alpha = 255;
        } else if (tag == QLatin1String("CurrentOnSurface")) {
            SceneReading::take(child);
            m_surfaceCurrentSetting.enabled = SceneNumbers::flag(child, "enabled");
            for (QDomElement length = child.firstChildElement(QStringLiteral("MaxLength"));
                 !length.isNull(); length = length.nextSiblingElement(QStringLiteral("MaxLength"))) {
                ExpressionValue& maxLength = m_surfaceCurrentSetting.maxLength;
                maxLength.setStoredValue(SceneNumbers::number(length, "value", -1.0));
                maxLength.setUnit(SceneNumbers::wholeNumber(length, "unit", 3));
            }
        } else if (std::unique_ptr<CFDTDObject> accessory = newAccessory(tag)) {
            once(0, child);
            SceneReading::take(child);
            accessory->readXml(child);
            // The sheet refers to the model that carries it.
            if (auto* sheet = dynamic_cast<CFDTDExcitationPlane*>(accessory.get()))
                sheet->setOwner(this);
            // A port knows the model that carries it.
            if (auto* port = dynamic_cast<CFDTDPort*>(accessory.get()))
                port->setModel(this);
            m_accessory = std::move(accessory);
        } else if (tag == QLatin1String("FineMesh") || tag == QLatin1String("MeshKeyPoint")) {
            std::unique_ptr<CFDTDMeshAccessory> mesh;
            if (tag == QLatin1String("FineMesh"))
                mesh = std::make_unique<CFDTDFineMesh>();
            else
                mesh = std::make_unique<CFDTDMeshKeyPoint>();
            once(2, child);
            SceneReading::take(child);
            mesh->readXml(child);
            m_meshAccessory = std::move(mesh);
        } else if (std::unique_ptr<CFDTDObject> lumped = newLumpedElement(tag)) {
            once(1, child);
            SceneReading::take(child);
            lumped->readXml(child);
            m_lumpedElement = std::move(lumped);
        }
    }
}

void CFDTDModel::readOperationLinks(const QDomElement& element, CFDTDObjectList& operationList)
{
    m_operations.clear(false);
    for (QDomElement list = element.firstChildElement(QStringLiteral("Operations")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Operations"))) {
        SceneReading::take(list); // an empty list is read too
        for (QDomElement item = list.firstChildElement(QStringLiteral("Operation")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("Operation"))) {
            if (CFDTDObject* operation = operationList.findById(SceneNumbers::wholeNumber(item, "id")))
                m_operations.append(operation);
        }
    }
}

void CFDTDModel::collectSourceModels(CFDTDObjectList& out)
{
    out.clear(false);
    if (m_collecting)
        return; // a merge cycle: this model answers nothing on the inner round
    m_collecting = true;
    CFDTDObjectList part;
    for (int i = 0; i < m_operations.count(); ++i) {
        auto* operation = dynamic_cast<CFDTDOperation*>(m_operations.at(i));
        if (!operation || operation->targets().indexOf(this) < 0)
            continue;
        CFDTDObjectList& sources = operation->sources();
        for (int s = 0; s < sources.count(); ++s) {
            auto* source = dynamic_cast<CFDTDModel*>(sources.at(s));
            if (!source)
                continue;
            source->collectSourceModels(part);
            for (int k = 0; k < part.count(); ++k) {
                if (out.indexOf(part.at(k)) < 0)
                    out.append(part.at(k));
            }
        }
    }
    m_collecting = false;
    if (out.count() == 0)
        out.append(this);
}
