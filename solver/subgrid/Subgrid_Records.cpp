#include "Subgrid_Records.h"

Subgrid_MetalEdgeList Subgrid_CoarseMetalEdges;
Subgrid_MetalEdgeList Subgrid_FineMetalEdges;
