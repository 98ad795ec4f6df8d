#pragma once

#include "CFDTDOutputField.h"

// A field output in the box of the model's body, recorded in the frequency
// domain with the SAR and heating unless read otherwise; output3D asks for
// the whole volume rather than its faces.
class CFDTDOutputFieldOnArea : public CFDTDOutputField {
public:
    CFDTDOutputFieldOnArea();
    ~CFDTDOutputFieldOnArea() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's children, then "output3D" (missing: true).
    void readXml(const QDomElement& element) override;
    // The field output's element renamed "FieldOnAreaOutput", with
    // "output3D" (0 or 1).
    QDomElement writeXml(QDomDocument& document) const override;

    bool isOutput3D() const { return m_output3D; }

private:
    bool m_output3D = true;
};
