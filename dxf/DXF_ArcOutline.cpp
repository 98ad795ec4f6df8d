// The boundary of a wide two-vertex arc polyline: a ring, a disc or a half
// ring, as hatch loops.
#include "DXF_Data.h"

std::vector<DXF_HatchLoopData> DXF_LWPolylineData::outlineSegment() const { return {}; }
