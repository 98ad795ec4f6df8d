#pragma once

#include "CFDTDOperationSelf.h"

// "Transform": maps every point of the body through a vector law given as
// three component texts in x, y and z (attributes "x", "y", "z"). This
// builder has no law evaluator: apply() fills in empty components (the
// identity law changes nothing) and leaves the body unchanged, saying so on
// the console for any other law.
class CFDTDOperationTransform : public CFDTDOperationSelf {
public:
    CFDTDOperationTransform();

    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The law as the modeller would be given it: "vec(x, y, z)".
    QString lawText() const;
    const QString& component(int i) const { return m_law[i]; }

private:
    QString m_law[3];
};
