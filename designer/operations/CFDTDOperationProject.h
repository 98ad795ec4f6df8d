#pragma once

#include "CFDTDOperationMulti.h"
#include "frame/ExpressionValue.h"

// "Project": turns each single target's body into wires and imprints them
// on the source model's body, along a direction over a distance ("Linear":
// "Direction" with "auto", "Distance") or, with "bynorm" 1, onto the
// nearest part of the body. With "auto" the plane normal of a planar target
// wire replaces the given direction; a negative distance reverses it.
class CFDTDOperationProject : public CFDTDOperationMulti {
public:
    CFDTDOperationProject();

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    bool byNormal() const { return m_byNormal; }
    bool autoDirection() const { return m_autoDirection; }
    const ExpressionPoint& direction() const { return m_direction; }
    const ExpressionValue& distance() const { return m_distance; }

private:
    bool m_byNormal = false;
    bool m_autoDirection = true;
    ExpressionPoint m_direction;
    ExpressionValue m_distance;
};
