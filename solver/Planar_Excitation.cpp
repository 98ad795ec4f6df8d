#include "Planar_Excitation.h"

int Planar_Excitation_Count = 0;
void Planar_Excitation_Init() {}
void Planar_Excitation_Update(int step, float*** field, int component) {
  (void)step;
  (void)field;
  (void)component;
}
void Planar_Excitation_Record(int step, float*** field, int component) {
  (void)step;
  (void)field;
  (void)component;
}
void Planar_FreeMem() {}
