/*
 * Holds the sub-grid lists and records that other translation units share.
 */
#include "Subgrid_Records.h"

Subgrid_MetalEdgeList Subgrid_CoarseMetalEdges;
Subgrid_MetalEdgeList Subgrid_FineMetalEdges;
std::vector<Subgrid_Record> Subgrid_Records;
std::vector<Subgrid_ExchangeRecord> Subgrid_ExchangeRecords;
