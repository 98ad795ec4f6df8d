/*
 * Supplies the default constructor and destructor of the common excitation type.
 */
#include "CFDTDExcitation.h"

CFDTDExcitation::CFDTDExcitation() = default;

CFDTDExcitation::~CFDTDExcitation() = default;
