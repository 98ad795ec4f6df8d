/*
 * Defines the shared padding records, cell maps and conformal lists; the records start zeroed and
 * every map or list pointer null until the store fills them.
 */
#include "Material_Cells.h"

E_Material_Record Material_PaddingRecordE = {};
M_Material_Record Material_PaddingRecordH = {};

E_Material_Record**** Material_CellMap = nullptr;
M_Material_Record**** Material_CellMapH = nullptr;
unsigned char*** Material_CellFlags = nullptr;
unsigned char*** Material_CellFlagsH = nullptr;

Conformal_EdgeListHead Conformal_EdgeList = {nullptr, nullptr};
Conformal_CellListHead Conformal_CellList = {nullptr, nullptr};
Conformal_Cell**** Material_ConformalFaceMaps[3] = {nullptr, nullptr, nullptr};
