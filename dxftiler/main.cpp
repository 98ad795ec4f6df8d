// dxftiler: cuts a layer of DXF drawings into a grid of tiles of extruded
// solids, one STEP file per tile; run under mpirun on two or more processes.

#include "Tiler_Program.h"

int main(int argc, char* argv[]) { return tilerMain(argc, argv); }
