#pragma once

#include "CFDTDOutputField.h"

// The fields on the surface of the model's body, with the request of the
// surface currents and the threshold below which a current is dropped.
class CFDTDOutputSurface : public CFDTDOutputField {
public:
    CFDTDOutputSurface();
    ~CFDTDOutputSurface() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's children, then each "Current" child: "enabled" and
    // "threshold" (missing: 0). Without a "Current" child the current stays
    // requested with the threshold 1000.
    void readXml(const QDomElement& element) override;
    // The field output's element renamed "SurfaceOutput", with a last child
    // "Current".
    QDomElement writeXml(QDomDocument& document) const override;

    bool isCurrent() const { return m_currentEnabled; }
    double threshold() const { return m_threshold; }

private:
    bool m_currentEnabled = true;
    double m_threshold = 1000.0;
};
