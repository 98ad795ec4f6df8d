#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "CFDTDObject.h"
#include "CFDTDObjectList.h"
#include "ExpressionValue.h"
#include "Modeller_Geometry.h"

class CFDTDMaterial;
class CFDTDMeshAccessory;
class QDomElement;

// Colour of a model's body, each component 0 .. 255.
struct ModelColor {
    int red = 255;
    int green = 0;
    int blue = 0;
    int alpha = 255;
};

// Surface-current request of a body: off, maximum facet edge length -1 mm.
struct SurfaceCurrentSetting {
    SurfaceCurrentSetting() : maxLength(3, g_lengthUnitScale) { maxLength.setStoredValue(-1.0); }
    bool enabled = false;
    ExpressionValue maxLength;
};

// One copy of a clone array, in global orientation and project units.
struct CloneRecord {
    Modeller::Vec3 translation;
    double angle1 = 0.0, angle2 = 0.0, angle3 = 0.0; // degrees, about axis1 .. axis3
    double amplitude = 1.0;
    double delay = 0.0; // seconds
};

// The clone array of a model.
struct CloneSetup {
    // -1: no clone array; 0: offsets only; 1, 2, 3: offsets and that many
    // rotations about the reference point.
    int32_t mode = -1;
    int32_t axis1 = 0, axis2 = 1, axis3 = 2; // 0 x, 1 y, 2 z
    float refPoint[3] = {0.0f, 0.0f, 0.0f};
    std::vector<CloneRecord> entries;
};

// A model of the project: a single body or a group of models. It holds the
// operation history that makes its geometry (references into the project's
// operation list), its colour, its electrical role and its clone array.
class CFDTDModel : public CFDTDObject {
public:
    explicit CFDTDModel(const QString& name);
    ~CFDTDModel() override;

    virtual void setColor(const ModelColor& color) { m_color = color; }
    virtual ModelColor color() const { return m_color; }
    virtual void setTransparency(double transparency) { m_transparency = transparency; }
    virtual double transparency() const { return m_transparency; }

    // Fills cloneTransforms(), cloneAmplitudes() and cloneDelays() from the
    // clone set-up and from the arrays of the group the model belongs to:
    // the identity first, then one transform per clone record; each combined
    // with every transform of the parent group. A copy's transform applies
    // its own clone placement first and the group's second.
    virtual void updateCloneTransforms();

    // Builds the geometry from the history; the base builds nothing.
    virtual void build() {}

    // Reads the "Single" or "Group" element: name, id, pec, transparent,
    // hide, voidKeyPt, keyPtSearchMode, and the children "Color" and
    // "CurrentOnSurface". A "VoltageExcitation", "CurrentExcitation" or
    // "PlaneExcitation" child (the sheet is given the model as its owner),
    // and a "LumpedPort", "WavePort", "Terminator" or output child, becomes
    // the model's accessory, a "Resistor", "Capacitor" or "Inductor"
    // child its lumped element, a "FineMesh" or "MeshKeyPoint" child its mesh
    // accessory, each read from the child; a later one replaces an earlier
    // one. An accessory or mesh accessory the case
    // builder cannot build yet refuses the project with one line
    // "Model <name>: <tag> is not supported yet.". The history is linked by
    // readOperationLinks.
    void readXml(const QDomElement& element) override;

    // Empties the history, then appends, for every "Operation" child of the
    // "Operations" children of the element, the operation of that id (ids
    // that name no operation are skipped).
    virtual void readOperationLinks(const QDomElement& element, CFDTDObjectList& operationList);

    CFDTDObjectList& operations() { return m_operations; }

    // The models into which this model is finally merged: out (emptied
    // first) receives, following every operation of the history that names
    // this model as a target to that operation's sources, and on through
    // their histories, the models that are no operation's target, each once
    // in the order met; the model itself when it is merged into none.
    void collectSourceModels(CFDTDObjectList& out);

    CFDTDMaterial* material() const { return m_material; }
    void setMaterial(CFDTDMaterial* material) { m_material = material; }
    int32_t geometryKind() const { return m_geometryKind; }
    void setGeometryKind(int32_t kind) { m_geometryKind = kind; }
    bool isPec() const { return m_pec; }
    void setPec(bool pec) { m_pec = pec; }
    bool isHidden() const { return m_hidden; }
    int32_t keyPtSearchMode() const { return m_keyPtSearchMode; }
    SurfaceCurrentSetting& surfaceCurrentSetting() { return m_surfaceCurrentSetting; }
    const SurfaceCurrentSetting& surfaceCurrentSetting() const { return m_surfaceCurrentSetting; }

    // The attached excitation, output, port or terminator; owned.
    CFDTDObject* accessory() const { return m_accessory.get(); }
    void setAccessory(std::unique_ptr<CFDTDObject> accessory) { m_accessory = std::move(accessory); }
    // The attached resistor, capacitor or inductor; owned.
    CFDTDObject* lumpedElement() const { return m_lumpedElement.get(); }
    void setLumpedElement(std::unique_ptr<CFDTDObject> element) { m_lumpedElement = std::move(element); }
    // The fine-mesh region or key-point accessory ("FineMesh" or
    // "MeshKeyPoint" child); owned. A model holding one is no material body.
    CFDTDMeshAccessory* meshAccessory() const { return m_meshAccessory.get(); }
    void setMeshAccessory(std::unique_ptr<CFDTDMeshAccessory> accessory);

    // Clone array.
    const CloneSetup& cloneSetup() const { return m_cloneSetup; }
    void setCloneSetup(const CloneSetup& setup) { m_cloneSetup = setup; }
    // No clone array (mode -1, no entries); the result arrays stay.
    void resetClones();

    const std::vector<Modeller::Transform>& cloneTransforms() const { return m_cloneTransforms; }
    const std::vector<double>& cloneAmplitudes() const { return m_cloneAmplitudes; }
    const std::vector<double>& cloneDelays() const { return m_cloneDelays; }

protected:
    // Empties the three result arrays.
    void clearCloneResults();
    // Drops the first entry of the three result arrays.
    void dropFirstCloneResult();

private:
    CFDTDObjectList m_operations;
    ModelColor m_color;
    double m_transparency = 0.0;
    CFDTDMaterial* m_material = nullptr;
    std::unique_ptr<CFDTDObject> m_accessory;
    std::unique_ptr<CFDTDObject> m_lumpedElement;
    std::unique_ptr<CFDTDMeshAccessory> m_meshAccessory;
    SurfaceCurrentSetting m_surfaceCurrentSetting;
    bool m_hidden = false;
    bool m_pec = false;
    int32_t m_keyPtSearchMode = 2;
    int32_t m_geometryKind = -1;
    CloneSetup m_cloneSetup;
    std::vector<Modeller::Transform> m_cloneTransforms;
    std::vector<double> m_cloneAmplitudes;
    std::vector<double> m_cloneDelays;
    bool m_updatingClones = false; // guards against groups that contain each other
    bool m_collecting = false;     // guards against histories that use each other
};
