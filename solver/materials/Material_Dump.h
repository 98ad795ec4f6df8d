// Per-edge material dump files of a worker.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void Material_Dump_Eps();
void Material_Dump_MuSigma();
void Material_Dump_Mu();
void Material_Dump_Sigma(int config);
// The dump of a configuration of the time loops: sigma when the -m letters
// hold 's', else nothing.
void Material_Dump_Configuration(int config);
