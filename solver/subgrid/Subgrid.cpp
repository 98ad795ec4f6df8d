/*
 * Lets the time loops call both half steps unconditionally; without sub-grids, or at the other E
 * place, nothing runs.
 */
#include "Subgrid.h"

#include "case/Case_File.h"

void Subgrid_UpdateH(int step) {
  if (Case_SubgridCount <= 0) return;
  Subgrid_H_Field_Update(step);
}

void Subgrid_UpdateE(int step, bool magnetic, Subgrid_EPlace place) {
  if (Case_SubgridCount <= 0 || place != (magnetic ? Subgrid_AfterInductors : Subgrid_EndOfE))
    return;
  Subgrid_E_Field_Update(step);
}
