#include "Modeller_Tolerance.h"

namespace Modeller {
static_assert(kResolution > 0.0 && kResolution < kBoxTolerance,
              "resolution must be finer than the box tolerance");
} // namespace Modeller
