#pragma once

#include "CFDTDOutputField.h"

// The power flow through faces of the box of the model's body. faces selects
// them: bit 0 the low x face, 1 low y, 2 low z, 3 high x, 4 high y, 5 high z.
class CFDTDOutputPoyntingVector : public CFDTDOutputField {
public:
    CFDTDOutputPoyntingVector();
    ~CFDTDOutputPoyntingVector() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's children, then "surface" into faces (missing: 0,
    // no face).
    void readXml(const QDomElement& element) override;
    // The field output's element renamed "PoyntingVectorOutput", with
    // "surface".
    QDomElement writeXml(QDomDocument& document) const override;

    int32_t faces() const { return m_faces; }

private:
    int32_t m_faces = 63;
};
