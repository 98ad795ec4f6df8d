#pragma once

#include "CFDTDOperationMulti.h"

// "Loft": replaces the source model's body by the solid lofted from one face
// of it to one face of the first target (child "Faces" with two "Face"
// children, source then target, each with the face index "id" and a loft
// factor "fact"). The loft runs between the two faces' outer wires; the
// factors are kept and written back but not applied.
class CFDTDOperationLoft : public CFDTDOperationMulti {
public:
    CFDTDOperationLoft();

    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t faceIndex(int i) const { return m_faces[i]; }
    double factor(int i) const { return m_factors[i]; }

private:
    int32_t m_faces[2] = {-1, -1};
    double m_factors[2] = {0.0, 0.0};
};
