#pragma once

#include "CFDTDOperationSelf.h"

// "Cover": closes the planar wire loops of the body (or of every body of a
// group) with faces, turning a wire outline into a sheet. It acts on every
// model in whose history it stands, listed among its sources or not. A
// body without a closed planar loop stays as it was.
class CFDTDOperationCover : public CFDTDOperationSelf {
public:
    CFDTDOperationCover();

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;
};
