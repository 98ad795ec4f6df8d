#include "Material_Dump.h"

#include <string>

#include "frame/Solver_Options.h"

void Material_Dump_Eps() {}
void Material_Dump_MuSigma() {}
void Material_Dump_Mu() {}
void Material_Dump_Sigma(int) {
}

void Material_Dump_Configuration(int config) {
  if (Cli_MaterialDumps.find('s') == std::string::npos) return;
  Material_Dump_Sigma(config);
}
