#include "Subgrid.h"

bool Subgrid_Init() {
  return true;
}
void Subgrid_H_Field_Update(int) {
}
void Subgrid_E_Field_Update(int) {
}
