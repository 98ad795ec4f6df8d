#pragma once

#include "CFDTDOperationFaceChoice.h"

// "RemoveFace": removes the chosen faces of a model's body (with the edges
// no other face uses) and leaves the rest as a sheet body.
class CFDTDOperationRemoveFace : public CFDTDOperationFaceChoice {
public:
    CFDTDOperationRemoveFace() : CFDTDOperationFaceChoice(QStringLiteral("RemoveFace")) {}

protected:
    Modeller::Outcome changeFace(Modeller::Body& body, const Modeller::Face& face) const override;
};
