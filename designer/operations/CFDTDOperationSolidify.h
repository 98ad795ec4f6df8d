#pragma once

#include "CFDTDOperationMulti.h"

// "Solidify": merges copies of the single targets' bodies (those with
// faces) into the source model's body, sews the faces (a shell that closes
// becomes a solid), heals the result, merges coplanar faces, drops the
// faces that border a free edge and sets the model's geometry kind: 2 when
// a sheet face is left, else 3. Without targets nothing happens.
class CFDTDOperationSolidify : public CFDTDOperationMulti {
public:
    CFDTDOperationSolidify();

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;
};
