#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "frame/CFDTDModel.h"
#include "CFDTDOperation.h"
#include "Modeller_Geometry.h"

struct ExpressionPoint;
class QDomDocument;
class QDomElement;

// Branch of the operations that change a model by itself: moves, rotations,
// reflections, vector-law transforms and clone arrays. apply(model) changes
// the body of a single model, or every body of a group model, and returns a
// null body; the index is not used.
class CFDTDOperationSelf : public CFDTDOperation {
public:
    CFDTDOperationSelf(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperation(name, relativeCS)
    {
    }

protected:
    // The turn from the operation's coordinate system into global axes, and
    // the system's origin in global coordinates; the identity and the global
    // origin when the operation has no system.
    Modeller::Matrix3 systemRotation() const;
    Modeller::Vec3 systemOrigin() const;

    // Moves the body of a single model, or each body of a group model, by
    // the transform. Other models keep their bodies. False when a body could
    // not be moved.
    static bool transformModel(CFDTDModel* model, const Modeller::Transform& transform);

    // Replaces a non-empty text, or each non-empty text of a point, by its
    // rewrite with CFDTDUtility::substituteParameters.
    static void substitute(QString& text, const QMap<QString, QString>& replacements);
    static void substitute(ExpressionPoint& point, const QMap<QString, QString>& replacements);

};
