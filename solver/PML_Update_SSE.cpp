#include "PML_Update_SSE.h"

void H_Field_NonMagnetic_Update_PML_SSE(int step, float*** const* table, const int* range) {
  (void)step;
  (void)table;
  (void)range;
}
void H_Field_Magnetic_Update_PML_SSE(int step, float*** const* table, const int* range,
                                      M_Material_Record**** cellMapH) {
  (void)step;
  (void)table;
  (void)range;
  (void)cellMapH;
}
void E_Field_Update_PML_SSE(int step, float*** const* table, const int* range,
                            E_Material_Record**** cellMap) {
  (void)step;
  (void)table;
  (void)range;
  (void)cellMap;
}
