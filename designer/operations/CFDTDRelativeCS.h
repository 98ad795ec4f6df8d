#pragma once

#include <QString>

#include "frame/CFDTDObject.h"
#include "frame/CFDTDObjectList.h"
#include "frame/ExpressionValue.h"
#include "Modeller_Geometry.h"

// One relative coordinate system: an origin and two axis points given in
// the frame of its reference system (the global frame for a root), and the
// global origin and unit axes computed from them.
class CFDTDRelativeCS : public CFDTDObject {
public:
    // With a parent the global origin and axes start as the parent's;
    // without, as the global ones. Origin (0, 0, 0), AxisX (1, 0, 0) and
    // AxisY (0, 1, 0) in the project length unit.
    explicit CFDTDRelativeCS(const QString& name = QString(), CFDTDRelativeCS* parent = nullptr);
    ~CFDTDRelativeCS() override;

    // Stores the origin (in the reference frame) and computes globalOrigin.
    void setOrigin(const ExpressionPoint& point);
    // Stores the two axis points (in the reference frame) and computes the
    // axes and matrices; false (orientation unchanged) when they are
    // degenerate.
    bool setAxes(const ExpressionPoint& xPoint, const ExpressionPoint& yPoint);

    // rotation * v: a vector in this system's axes, in global axes.
    Modeller::Vec3 rotateVector(const Modeller::Vec3& v) const { return m_rotation * v; }
    // A position given in this system, in global coordinates.
    Modeller::Vec3 toGlobal(const Modeller::Vec3& p) const { return m_globalOrigin + rotateVector(p); }
    // The map from this system's coordinates to global coordinates.
    Modeller::Transform placement() const;

    // Empties out, then appends the models of the operations placed in this
    // system and, recursively, of its child systems, each model once.
    void collectAffectedModels(CFDTDObjectList& out);

    // Builds again every model of collectAffectedModels, in that order: a
    // single model first releases its body, a group the bodies of its
    // members. The driver calls it once on the root system after all links
    // are made.
    void rebuildAffectedModels();

    const Modeller::Vec3& globalOrigin() const { return m_globalOrigin; }
    const Modeller::Vec3& xAxis() const { return m_xAxis; }
    const Modeller::Vec3& yAxis() const { return m_yAxis; }
    const Modeller::Vec3& zAxis() const { return m_zAxis; }
    const Modeller::Matrix3& rotation() const { return m_rotation; }
    const Modeller::Matrix3& axesMatrix() const { return m_axesMatrix; }

    CFDTDRelativeCS* reference() const { return m_reference; }
    void setReference(CFDTDRelativeCS* reference) { m_reference = reference; }
    CFDTDObjectList& children() { return m_children; }
    CFDTDObjectList& operations() { return m_operations; }

    const ExpressionPoint& origin() const { return m_origin; }
    const ExpressionPoint& axisX() const { return m_axisX; }
    const ExpressionPoint& axisY() const { return m_axisY; }

    bool isComputed() const { return m_computed; }
    void setComputed(bool computed) { m_computed = computed; }

private:
    Modeller::Vec3 m_globalOrigin;
    Modeller::Vec3 m_xAxis{1, 0, 0};
    Modeller::Vec3 m_yAxis{0, 1, 0};
    Modeller::Vec3 m_zAxis{0, 0, 1};
    Modeller::Matrix3 m_rotation;
    Modeller::Matrix3 m_axesMatrix;
    CFDTDRelativeCS* m_reference;
    CFDTDObjectList m_children;
    CFDTDObjectList m_operations;
    ExpressionPoint m_origin;
    ExpressionPoint m_axisX;
    ExpressionPoint m_axisY;
    bool m_computed = false;
};
