#pragma once

#include "CFDTDOperationSweep.h"

// "SweepPath": sweeps a profile along the body of the only target (the
// path). With a face index (>= 0) that face of the source model's body is
// swept into a solid and the body becomes the body united with it (so the
// only face of a sheet gives the swept solid); with -1 the whole body is
// swept into a sheet, which becomes the model's body as a sheet body. The
// draft and twist angles and the rigid flag go to the modeller's sweep.
class CFDTDOperationSweepPath : public CFDTDOperationSweep {
public:
    CFDTDOperationSweepPath();

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;
};
