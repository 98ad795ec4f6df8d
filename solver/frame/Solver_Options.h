// Run-time settings of the solver's command line.
//
// Every process parses the same arguments (Solver_ParseOptions) and so
// reaches the same broadcasts in the same order.  The settings are plain
// globals read by the modules; the values below are their defaults.
#pragma once

#include <string>
#include <vector>

extern int Cli_Conformal;                 // 0   -c, --conformal
extern float Cli_ConformalFactor;         // 0.55 -f, --factor (reset by -c 0)
extern float Cli_ConformalThreshold;      // 1.0 --cthreshold
extern double Cli_Tolerance;              // 0.001 --tolerance
extern std::string Cli_MaterialDumps;     // ""  -m, --material (letters e, s, m, u)
extern int Cli_Pso;                       // 0   -pso
extern unsigned char Cli_DistributedMaterial;     // 0 --distributedmat
extern unsigned char Cli_DistributedBioMaterial;  // 0 --distributebiomat
extern int Run_ResumeRequested;           // 0   -r, --resume
extern float Cli_TimerHours;              // 1.0 -t, --timer
extern int Run_SaveRequest[2];            // {0, 0}; [1] = 1 with -t
extern int Run_StoreAtEnd;                // 1   --not_store_at_end (0)
extern float Conv_Threshold;              // 0.01 -db
extern int Cli_DbGiven;                   // 0   -db (1)
extern int Run_StepOptionGiven;           // 0   -s, -S, --step (1)
extern int Run_EndFixed[2];               // {0, 0}; [1] = step count of -s
extern unsigned char Cli_WithSleep;       // 1   --with-sleep / --without-sleep
extern double Cli_SleepRes;               // 0.05 --sleep-res
extern double Cli_SleepRatio;             // 0.98 --sleep-ratio

// Puts every setting above back to its default.
void Options_ResetDefaults();

// Outcome of scanning the arguments.
struct Options_Outcome {
  bool fatal = false;        // an option error that ends the job
  std::string message;       // its message (exactly as printed)
  bool stepOptionGiven = false;  // a valid -s was seen (its broadcast is due)
};

// The argument that names the case file: at least five characters holding
// ".pcf" (the run driver takes the last such argument).
bool Options_IsCaseArgument(const std::string& arg);

// Scans args (args[0] is the program name) and applies every option in
// command-line order.  An argument is the case file, an option (it begins
// with "-"; its name in any case), the value of the option before it (never
// examined as an option), or stray.  Non-fatal messages are printed on
// standard output as they arise; the first fatal error stops the scan and
// is returned: an unknown option, an option without its value, a value
// that does not convert or is not a finite number (but for -s and
// --tolerance, which fall back to the default with a message), and, when a
// case file is named, a stray argument.  The broadcast of a valid -s is
// made through onStepOption, at the point of the scan where the option is
// applied.
Options_Outcome Options_Scan(const std::vector<std::string>& args,
                             void (*onStepOption)() = nullptr);

// Whether -h or --help is among the options of args (values skipped as the
// scan skips them).
bool Options_HelpAsked(const std::vector<std::string>& args);

// How to call the solver and its options, as --help prints it.
const char* Options_HelpText();

// The start-up's parse: Options_Scan with the -s broadcast on
// Mpi_ActiveComm; a fatal option error ends the job, named by process 0
// through Solver_Fatal while the others wait for its end.
void Solver_ParseOptions(int argc, char** argv);
