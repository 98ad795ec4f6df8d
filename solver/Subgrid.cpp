#include "Subgrid.h"

bool Subgrid_Init() {
  return true;
}
void Subgrid_H_Field_Update(int step) {
  (void)step;
}
void Subgrid_E_Field_Update(int step) {
  (void)step;
}
