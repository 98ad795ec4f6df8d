#pragma once

#include "CFDTDOperationFaceChoice.h"

// "UncoverFace": uncovers the chosen faces of a model's body (each face
// goes, its edges stay) and leaves the rest as a sheet body.
class CFDTDOperationUncoverFace : public CFDTDOperationFaceChoice {
public:
    CFDTDOperationUncoverFace() : CFDTDOperationFaceChoice(QStringLiteral("UncoverFace")) {}

protected:
    Modeller::Outcome changeFace(Modeller::Body& body, const Modeller::Face& face) const override;
};
