#include "Master_Run.h"

#include <cstdio>
#include <cstring>

#include "Parallel.h"
#include "Parallel_Comm.h"
#include "Solver_Fatal.h"

namespace {
const char* const kNoProjectMessage = "No project file name was specified, program stop! \n";
}

bool Master_FindCaseArgument(int argc, char** argv, std::string& casePath,
                             std::string& projectPath) {
  bool found = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() >= 5 && arg.find(".pcf") != std::string::npos) {
      casePath = arg;
      projectPath = arg.substr(0, arg.size() - 4);
      found = true;
    }
  }
  return found;
}

int Master_Run(int argc, char** argv) {
  if (argc == 1) Solver_Fatal("%s", kNoProjectMessage);
  std::string casePath;
  if (!Master_FindCaseArgument(argc, argv, casePath, Run_ProjectPath))
    Solver_Fatal("%s", kNoProjectMessage);

  // The workers receive the project path in a fixed field; a path that does
  // not fit is refused rather than cut.
  char field[Run_PathFieldSize];
  if (!Parallel_CopyToField(field, Run_PathFieldSize, Run_ProjectPath))
    Solver_Fatal("The project path \"%s\" is too long: at most %d characters are supported.\n",
                 Run_ProjectPath.c_str(), Run_PathFieldSize - 1);
  Comm_BcastChar(field, Run_PathFieldSize, 0, Mpi_ActiveComm);

  // Until the case reader is attached, the driver only makes sure the case
  // file can be read.
  if (FILE* f = std::fopen(casePath.c_str(), "rb")) {
    std::fclose(f);
  } else {
    Solver_Fatal("VEXO Solver cannot open input project file %s\nProgram abort!\n",
                 casePath.c_str());
  }

  Comm_Barrier(Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return 0;
}
