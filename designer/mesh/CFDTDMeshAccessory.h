#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "frame/CFDTDObject.h"

// A setting of a model that concerns the mesh rather than the model's
// material or sources: a fine-mesh region or a key-point accessory. A model
// holds at most one and owns it; a model that holds one is no material body.
class CFDTDMeshAccessory : public CFDTDObject {
public:
    explicit CFDTDMeshAccessory(const QString& name = QString()) : CFDTDObject(name) {}
    // The base reads nothing.
    void readXml(const QDomElement& element) override;
};

// The key-point accessory: one setting, kept with the project; no meshing
// step reads it.
class CFDTDMeshKeyPoint : public CFDTDMeshAccessory {
public:
    explicit CFDTDMeshKeyPoint(const QString& name = QString()) : CFDTDMeshAccessory(name) {}
    // "lockMode" (integer; missing or not a number: 0).
    void readXml(const QDomElement& element) override;
    int32_t lockMode() const { return m_lockMode; }

private:
    int32_t m_lockMode = 0;
};

// A fine-mesh region marked by the box of its model's body.
class CFDTDFineMesh : public CFDTDMeshAccessory {
public:
    explicit CFDTDFineMesh(const QString& name = QString()) : CFDTDMeshAccessory(name) {}
    // "enabled" (non-zero is true), then the children "Division" (x, y, z),
    // "OverlapLayer" (xMin, yMin, zMin, xMax, yMax, zMax) and "Processor"
    // (value); a tested attribute that is missing reads 0, a missing
    // "value" an empty text; an absent child keeps the defaults.
    void readXml(const QDomElement& element) override;

    const std::array<int32_t, 3>& division() const { return m_division; }
    // xMin, yMin, zMin, xMax, yMax, zMax.
    const std::array<int32_t, 6>& overlapLayers() const { return m_overlap; }
    bool isEnabled() const { return m_enabled; }
    const QString& processor() const { return m_processor; }

private:
    std::array<int32_t, 3> m_division{3, 3, 3};
    std::array<int32_t, 6> m_overlap{2, 2, 2, 2, 2, 2};
    bool m_enabled = false;
    QString m_processor;
};
