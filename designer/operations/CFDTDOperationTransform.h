#pragma once

#include "CFDTDOperationSelf.h"

// "Transform": maps every point of the body through a vector law given as
// three component texts in x, y and z (attributes "x", "y", "z"): each an
// expression in the point's coordinates x, y and z (trigonometric functions
// in radians; project parameters are not used). apply() fills in empty
// components with "x", "y", "z" and maps the body (or every body of a group)
// by the law: exactly for an affine law (a non-singular linear map plus a
// shift: scalings, shears, ...), point by point through the modeller's warp
// for any other law. A law that does not evaluate, or a singular affine
// law, leaves the body unchanged with a console line naming the operation
// and the model.
class CFDTDOperationTransform : public CFDTDOperationSelf {
public:
    CFDTDOperationTransform();

    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The law as the modeller would be given it: "vec(x, y, z)".
    QString lawText() const;
    const QString& component(int i) const { return m_law[i]; }

    // The law's image of a point; false when a component does not evaluate.
    bool evaluateLaw(const Modeller::Vec3& p, Modeller::Vec3& out) const;
    // The law as an affine map; false with the reason when it is not one.
    bool affineLaw(Modeller::Transform& out, QString& reason) const;

private:
    QString m_law[3];
};
