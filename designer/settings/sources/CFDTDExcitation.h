#pragma once

#include "CFDTDECommon.h"

// The common type of the excitations a model carries (voltage and current
// sources, waveguide ports, sheet sources), as told apart from the other
// source-like accessories. It adds nothing to the common settings.
class CFDTDExcitation : public CFDTDECommon {
public:
    CFDTDExcitation();
    ~CFDTDExcitation() override;
};
