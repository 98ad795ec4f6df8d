#pragma once

#include "CFDTDOutput.h"

// A current probe along the model's body, named "Current". The orientation flag
// says which way the path is measured: true from the first end point of the
// body's first edge to the second.
class CFDTDOutputCurrent : public CFDTDOutput {
public:
    explicit CFDTDOutputCurrent(bool positive = true);
    ~CFDTDOutputCurrent() override;

    // A new probe (named "Current", no id) with this one's orientation.
    std::unique_ptr<CFDTDObject> clone() const override;

    // "positive" (missing: false).
    void readXml(const QDomElement& element) override;
    // "CurrentOutput" with "positive" (0 or 1).
    QDomElement writeXml(QDomDocument& document) const override;

    bool isPositive() const { return m_positive; }

private:
    bool m_positive;
};
