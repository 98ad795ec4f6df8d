#include "poynting.h"

void PoyntingOut_Reset() {}
