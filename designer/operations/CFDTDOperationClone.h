#pragma once

#include <cstdint>
#include <vector>

#include "frame/CFDTDModel.h"
#include "CFDTDOperationSelf.h"
#include "frame/ExpressionValue.h"

// "SoftClone": makes the model an array of copies of its body without
// touching the body. Each clone entry gives a translation, three rotation
// angles about the system axes axis1 .. axis3 (about the reference point),
// an excitation amplitude and a delay. apply() turns the entries into the
// model's clone set-up in global terms; the model makes the copies.
class CFDTDOperationClone : public CFDTDOperationSelf {
public:
    struct CloneEntry {
        CloneEntry();
        ExpressionPoint delta;
        double phi[3] = {0.0, 0.0, 0.0}; // degrees
        QString phiText[3];
        double amplitude = 0.0;
        ExpressionValue delay; // value and unit into g_timeUnitScale; no expression
    };

    CFDTDOperationClone();

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    // Installs the clone set-up in the model (every model whose history
    // holds the operation, whether or not it is a source).
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The set-up apply() installs: mode 3, axes x, y, z, the reference point
    // and one record per entry, in global orientation and project units.
    CloneSetup globalSetup() const;

    const ExpressionPoint& refPoint() const { return m_refPoint; }
    int32_t axis(int i) const { return m_axes[i]; }
    const std::vector<CloneEntry>& clones() const { return m_clones; }

    // The angles (degrees) about x, then y, then z whose rotations, applied
    // in that order, give the linear part of the transform.
    static void rotationAngles(const Modeller::Matrix3& rotation, double angles[3]);

private:
    ExpressionPoint m_refPoint;
    int32_t m_axes[3] = {0, 1, 2};
    std::vector<CloneEntry> m_clones;
};
