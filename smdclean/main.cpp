// smdclean: deletes the material data files (.smd) of the current folder.

#include "SmdCleanup.h"

int main(int argc, char* argv[])
{
    return cleanupMain(argc, argv);
}
