#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "CFDTDOperation.h"
#include "ExpressionValue.h"
#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"

class QDomDocument;
class QDomElement;

// Base of every primitive: the operation that creates a body from its
// parameters, builds it in its local frame and places it in its relative
// coordinate system.
class CFDTDOperationCreate : public CFDTDOperation {
public:
    CFDTDOperationCreate(const QString& name, CFDTDRelativeCS* relativeCS);

    // The primitive of an operation name ("CreateCuboid", ...), with no
    // coordinate system; null for a name that is not a primitive this
    // builder makes. Names are tested in the order of the primitive table.
    static std::unique_ptr<CFDTDOperationCreate> createPrimitive(const QString& operationName);

    // The rotation that turns a solid made along z onto the local axis
    // "axis" selects: 0 x (+90 degrees about y), 1 y (-90 degrees about x),
    // anything else z (none).
    static Modeller::Transform axisRotation(int32_t axis);

protected:
    // The point evaluated into the project unit.
    static Modeller::Vec3 evaluate(const ExpressionPoint& point);

    // Writing helpers of the primitives' elements. Numbers are written in
    // the shortest form that reads back to the same double.
    // A value element: "value", "svalue", "unit".
    static void writeValue(QDomDocument& document, QDomElement& parent, const QString& tag,
                           const ExpressionValue& value);
    // One "Positions" child holding a "Position" point element per point.
    static void writePositions(QDomDocument& document, QDomElement& parent,
                               const QList<ExpressionPoint>& points);
    // Reads every "Position" of every "Positions" child, in document order.
    static QList<ExpressionPoint> readPositions(const QDomElement& element);

    // Moves the body within the local frame.
    static bool move(Modeller::Body& body, const Modeller::Transform& transform);

    // Places a body built in the local frame into the relative coordinate
    // system (the global frame when the operation has none). A body that
    // cannot be placed is dropped: the result is null.
    Modeller::Body place(Modeller::Body body) const;
};
