// Material dump files of a worker: the boundaries of its material regions
// as quadrilateral surfaces (letters of -m: "e" permittivity, "u" magnetic
// conductivity, "m" permeability, "s" conductivity per configuration).
//
// A file holds six groups, big-endian: z, y, x faces with four edges above
// the dump's threshold, then z, y, x faces with three.  Each group is the
// vertex count, the vertices (x, y, z floats, in the case's length unit),
// the index count and the polygon list (4 and the four vertex indices per
// quadrilateral; vertices are never shared).
#pragma once

#include <string>

void Material_Dump_Eps();
void Material_Dump_MuSigma();
void Material_Dump_Mu();
void Material_Dump_Sigma(int config);
// The dump of a configuration of the time loops: sigma when the -m letters
// hold 's', else nothing.
void Material_Dump_Configuration(int config);

// The file names of this worker ("Sigma" folder included for sigma).
std::string Material_Dump_EpsFile();
std::string Material_Dump_MuSigmaFile();
std::string Material_Dump_MuFile();
std::string Material_Dump_SigmaFolder();
std::string Material_Dump_SigmaFile(int config);
