#include "Run_Values.h"

// Case settings that the run set-up and the loops use on every process.
int Run_EndStep = 1000;
int Conv_WindowSteps = 200;
int Conv_StartStep = 100;
int Source_Periodic = 0;
int Source_WindowEnabled = 0;

// Run set-up: excitation groups and the per-step source factor.
int Conv_MinPeriods = 1;
std::set<int> Group_Map;
int Group_Count = 1;
int Group_Multiple = 0;
int Group_AllExcitedId = -100;
int Group_AllExcitedAdded = 0;
std::vector<int> Group_EndSteps;
std::vector<int> Group_StepsDone;
float Source_WindowFactor = 1.0f;

// Per-run tables of every process: C x G blocks (configurations x groups)
// in configuration-major order with one row pointer per configuration,
// allocated and saved by the checkpoint module.
int** Table_EndStep = nullptr;
int** Output_Saved_Step = nullptr;
float** Table_Convergence = nullptr;
int** Table_Saved = nullptr;
int** Table_SaveOutputOnly = nullptr;
int** Table_ActiveFile = nullptr;
int** Table_LastCheckStep = nullptr;
int Table_ConfigCount = 0;
int Table_GroupCount = 0;

// Process 0: convergence state of the run and the DFT sampling.
float Conv_Value = 1.0f;
float Conv_TimeSignal = 0.0f;
int Conv_Reached = 0;
int Conv_ExcitationActive = 0;
float Dft_SampleFactor = 0.2f;

// Process 0: result folder, version and summary file.
const std::string Output_FolderName = "Output";
const char* const Output_PlatformNames[2] = {"X86", "PPC"};
std::string Output_FolderPath;
const char* const Run_VersionString = "VEXO Simulator 7.90.01";
std::FILE* Run_SummaryFile = nullptr;

void Run_Report(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  if (Run_SummaryFile) {
    std::fputs(text, Run_SummaryFile);
    std::fflush(Run_SummaryFile);
  }
}
long Summary_MemoryOffset = 0;
long Summary_MemoryEnd = 0;
