#pragma once

#include "CFDTDOutputField.h"

// A field output along the first edge of the model's body, recorded in the
// frequency domain (selection 5) unless read otherwise.
class CFDTDOutputFieldOnLine : public CFDTDOutputField {
public:
    CFDTDOutputFieldOnLine();
    ~CFDTDOutputFieldOnLine() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's element renamed "FieldOnLineOutput".
    QDomElement writeXml(QDomDocument& document) const override;
};
