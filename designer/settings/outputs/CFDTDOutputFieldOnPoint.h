#pragma once

#include "CFDTDOutputField.h"

// A field output at the first vertex of the model's body, recorded in the time
// domain (selection 5) unless read otherwise.
class CFDTDOutputFieldOnPoint : public CFDTDOutputField {
public:
    CFDTDOutputFieldOnPoint();
    ~CFDTDOutputFieldOnPoint() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's element renamed "FieldOnPointOutput".
    QDomElement writeXml(QDomDocument& document) const override;
};
