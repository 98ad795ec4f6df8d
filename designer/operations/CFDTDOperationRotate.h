#pragma once

#include <cstdint>

#include "CFDTDOperationSelf.h"

// "Rotate": turns the body (or every body of a group) by an angle in
// degrees about the line through the coordinate system's origin along one
// of its axes (attributes "angle", "sangle", "axis").
class CFDTDOperationRotate : public CFDTDOperationSelf {
public:
    explicit CFDTDOperationRotate(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The rotation in global coordinates; false for an axis other than
    // 0, 1 or 2, which turns nothing.
    bool globalTransform(Modeller::Transform& out) const;

    double angle() const { return m_angle; }
    const QString& angleText() const { return m_angleText; }
    int32_t axis() const { return m_axis; }

private:
    double m_angle = 0.0;
    QString m_angleText;
    int32_t m_axis = 2;
};
