#include "Material_Dump.h"

void Material_Dump_Eps() {}
void Material_Dump_MuSigma() {}
void Material_Dump_Mu() {}
void Material_Dump_Sigma(int) {
}
