#pragma once

#include "CFDTDOutputField.h"

// A field output on the plane of the model's flat body, recorded in the
// frequency domain (selection 85) unless read otherwise.
class CFDTDOutputFieldOnPlane : public CFDTDOutputField {
public:
    CFDTDOutputFieldOnPlane();
    ~CFDTDOutputFieldOnPlane() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's element renamed "FieldOnPlaneOutput".
    QDomElement writeXml(QDomDocument& document) const override;
};
