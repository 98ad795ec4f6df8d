#pragma once

#include "CFDTDOperationSelf.h"
#include "frame/ExpressionValue.h"

// "Reflect": mirrors the body (or every body of a group) in the plane
// through a reference point with a normal, both given in the operation's
// coordinate system (children "RefPt" and "Normal"). The reference point is
// turned into global axes about the global origin: the system's origin is
// not added.
class CFDTDOperationReflect : public CFDTDOperationSelf {
public:
    explicit CFDTDOperationReflect(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The mirror map in global coordinates.
    Modeller::Transform globalTransform() const;

private:
    ExpressionPoint m_refPoint;
    double m_normal[3] = {0.0, 0.0, 0.0};
    QString m_normalText[3];
};
