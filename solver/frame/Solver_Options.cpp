#include "Solver_Options.h"

#include <QString>

#include <cmath>
#include <cstdio>

#include "Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"

namespace {
constexpr float kFactorMin = 0.03f;
constexpr float kFactorMax = 1.01f;
constexpr float kConformalFactorDefault = 0.55f;
// Faces of an aspect ratio below the threshold keep their full area in the
// conformal H correction.  On a grid of square faces a full area turns the
// correction into a staircase whose wall lies on the first node plane inside
// the metal (a spherical cavity of ten cells resonates 5 % low), so by default
// no face keeps it: every conformal face takes its open area, bounded below
// by the conformal factor.  --cthreshold still brings the full area back for
// the faces below the given ratio.
constexpr float kConformalThresholdDefault = 1.0f;
}  // namespace

int Cli_Conformal = 0;
float Cli_ConformalFactor = kConformalFactorDefault;
float Cli_ConformalThreshold = kConformalThresholdDefault;
double Cli_Tolerance = 0.001;
std::string Cli_MaterialDumps;
int Cli_Pso = 0;
unsigned char Cli_DistributedMaterial = 0;
unsigned char Cli_DistributedBioMaterial = 0;
int Run_ResumeRequested = 0;
float Cli_TimerHours = 1.0f;
int Run_SaveRequest[2] = {0, 0};
int Run_StoreAtEnd = 1;
float Conv_Threshold = 0.01f;
int Cli_DbGiven = 0;
int Run_StepOptionGiven = 0;
int Run_EndFixed[2] = {0, 0};
unsigned char Cli_WithSleep = 1;
double Cli_SleepRes = 0.05;
double Cli_SleepRatio = 0.98;

void Options_ResetDefaults() {
  Cli_Conformal = 0;
  Cli_ConformalFactor = kConformalFactorDefault;
  Cli_ConformalThreshold = kConformalThresholdDefault;
  Cli_Tolerance = 0.001;
  Cli_MaterialDumps.clear();
  Cli_Pso = 0;
  Cli_DistributedMaterial = 0;
  Cli_DistributedBioMaterial = 0;
  Run_ResumeRequested = 0;
  Cli_TimerHours = 1.0f;
  Run_SaveRequest[0] = Run_SaveRequest[1] = 0;
  Run_StoreAtEnd = 1;
  Conv_Threshold = 0.01f;
  Cli_DbGiven = 0;
  Run_StepOptionGiven = 0;
  Run_EndFixed[0] = Run_EndFixed[1] = 0;
  Cli_WithSleep = 1;
  Cli_SleepRes = 0.05;
  Cli_SleepRatio = 0.98;
}

namespace {

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The value argument of the option at index i, or null when it is the last.
const std::string* valueOf(const std::vector<std::string>& args, std::size_t i) {
  return i + 1 < args.size() ? &args[i + 1] : nullptr;
}

bool toInt(const std::string* v, int& out) {
  if (!v) return false;
  bool ok = false;
  out = QString::fromStdString(*v).toInt(&ok, 10);
  return ok;
}
bool toFloat(const std::string* v, float& out) {
  if (!v) return false;
  bool ok = false;
  out = QString::fromStdString(*v).toFloat(&ok);
  return ok;
}
bool toDouble(const std::string* v, double& out) {
  if (!v) return false;
  bool ok = false;
  out = QString::fromStdString(*v).toDouble(&ok);
  return ok;
}

Options_Outcome fatal(const std::string& message) {
  Options_Outcome o;
  o.fatal = true;
  o.message = message;
  return o;
}

// The options of the command line, by their lower-case names, and whether
// each takes the next argument as its value.  "-np" is read by the MPI
// start-up (Parallel_RequestedCount), by its first three characters as
// written.
struct OptionName {
  const char* name;
  bool takesValue;
};
constexpr OptionName kOptionNames[] = {
    {"-c", true},           {"--conformal", true},     {"-m", true},          {"--material", true},
    {"-s", true},           {"--step", true},          {"--tolerance", true}, {"-pso", true},
    {"-f", true},           {"--factor", true},        {"--cthreshold", true}, {"-t", true},
    {"--timer", true},      {"-db", true},             {"--sleep-res", true}, {"--sleep-ratio", true},
    {"--distributedmat", false}, {"--distributebiomat", false}, {"-r", false}, {"--resume", false},
    {"--not_store_at_end", false}, {"--with-sleep", false}, {"--without-sleep", false},
    {"-h", false},          {"--help", false},
};

const OptionName* findOption(const std::string& lower) {
  for (const OptionName& o : kOptionNames)
    if (lower == o.name) return &o;
  return nullptr;
}

bool isStartupCount(const std::string& arg) { return arg.compare(0, 3, "-np") == 0; }

std::string lowerCase(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// How the scan sees argument i: the case file, an option (known or not) or
// a stray argument.  Values are consumed by their options before they are
// looked at.
enum class ArgumentKind { CaseFile, Option, Stray };
ArgumentKind kindOf(const std::string& arg) {
  if (Options_IsCaseArgument(arg)) return ArgumentKind::CaseFile;
  if (!arg.empty() && arg[0] == '-') return ArgumentKind::Option;
  return ArgumentKind::Stray;
}

// Whether the option at args[i] takes a value (unknown options take none).
bool takesValue(const std::string& arg) {
  if (isStartupCount(arg)) return true;
  const OptionName* o = findOption(lowerCase(arg));
  return o && o->takesValue;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

Options_Outcome unknownOption(const std::string& arg) {
  std::string text = "Unknown option " + quoted(arg) + ".";
  // "--step=40": the name before the sign is an option of its own.
  const std::size_t eq = arg.find('=');
  if (eq != std::string::npos) {
    const std::string name = arg.substr(0, eq);
    if (const OptionName* o = findOption(lowerCase(name)); o && o->takesValue)
      text += " An option and its value are two arguments: " + name + " " + arg.substr(eq + 1) + ".";
  }
  return fatal(text + " VEXO_Solver --help lists the options.\n");
}

Options_Outcome badValue(const std::string& option, const std::string* value, const char* what) {
  if (!value) return fatal("The option " + option + " needs a value: " + what + ".\n");
  return fatal("The value " + quoted(*value) + " of option " + option + " is not " + what + ".\n");
}

}  // namespace

bool Options_IsCaseArgument(const std::string& arg) {
  return arg.size() >= 5 && arg.find(".pcf") != std::string::npos;
}

bool Options_HelpAsked(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (kindOf(args[i]) != ArgumentKind::Option) continue;
    const std::string opt = lowerCase(args[i]);
    if (opt == "-h" || opt == "--help") return true;
    if (takesValue(args[i]) && i + 1 < args.size()) ++i;
  }
  return false;
}

Options_Outcome Options_Scan(const std::vector<std::string>& args, void (*onStepOption)()) {
  Options_Outcome outcome;
  bool caseNamed = false;
  const std::string* stray = nullptr;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const ArgumentKind kind = kindOf(arg);
    if (kind == ArgumentKind::CaseFile) {
      caseNamed = true;
      continue;
    }
    if (kind == ArgumentKind::Stray) {
      if (!stray) stray = &arg;
      continue;
    }
    const std::string opt = lowerCase(arg);
    const std::string* value = valueOf(args, i);
    const bool withValue = takesValue(arg);

    if (isStartupCount(arg)) {
      int v = 0;
      if (!toInt(value, v)) return badValue(arg, value, "a whole number");
    } else if (!findOption(opt)) {
      return unknownOption(arg);
    } else if (opt == "-c" || opt == "--conformal") {
      int v = 0;
      if (!toInt(value, v) || v < 0 || v > 1) return fatal("Invalid conformal option! \n");
      Cli_Conformal = v;
      if (v == 0) Cli_ConformalFactor = kConformalFactorDefault;
    } else if (opt == "-m" || opt == "--material") {
      if (!value || value->find_first_not_of("esmu") != std::string::npos)
        return fatal("Invalid material output option! \n");
      Cli_MaterialDumps += *value;
    } else if (opt == "-s" || opt == "--step") {
      int v = 0;
      if (!toInt(value, v) || v < 0) {
        say("Invalid time step, use default time step from project file.\n");
      } else {
        Run_StepOptionGiven = 1;
        Run_EndFixed[1] = v;
        outcome.stepOptionGiven = true;
        if (onStepOption) onStepOption();
      }
    } else if (opt == "--tolerance") {
      double v = 0;
      if (!toDouble(value, v) || !(v > 0) || !std::isfinite(v))
        say("Invalid tolerance setting, use default.\n");
      else
        Cli_Tolerance = v;
    } else if (opt == "-pso") {
      int v = 0;
      if (!toInt(value, v)) return badValue(arg, value, "a whole number");
      Cli_Pso = v;
    } else if (opt == "-f" || opt == "--factor") {
      float v = 0;
      if (!toFloat(value, v) || !(v >= kFactorMin && v <= kFactorMax)) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Invalid conformal factor! The factor should between %.2f and %.2f\n",
                      static_cast<double>(kFactorMin), static_cast<double>(kFactorMax));
        return fatal(text);
      }
      Cli_ConformalFactor = v;
    } else if (opt == "-h" || opt == "--help") {
      // Answered before the job starts (Options_HelpAsked).
    } else if (withValue) {
      // The options whose value is any finite number.
      float v = 0;
      if (!toFloat(value, v) || !std::isfinite(v)) return badValue(arg, value, "a finite number");
      if (opt == "--cthreshold") {
        Cli_ConformalThreshold = v;
      } else if (opt == "-t" || opt == "--timer") {
        Cli_TimerHours = v;
        Run_SaveRequest[1] = 1;
      } else if (opt == "-db") {
        Conv_Threshold = std::pow(10.0f, -std::fabs(v) / 20.0f);
        Cli_DbGiven = 1;
      } else if (opt == "--sleep-res") {
        Cli_SleepRes = static_cast<double>(v);
      } else if (opt == "--sleep-ratio") {
        Cli_SleepRatio = static_cast<double>(v);
      }
    } else if (opt == "--distributedmat") {
      Cli_DistributedMaterial = 1;
    } else if (opt == "--distributebiomat") {
      Cli_DistributedBioMaterial = 1;
    } else if (opt == "-r" || opt == "--resume") {
      Run_ResumeRequested = 1;
    } else if (opt == "--not_store_at_end") {
      Run_StoreAtEnd = 0;
    } else if (opt == "--with-sleep") {
      Cli_WithSleep = 1;
    } else if (opt == "--without-sleep") {
      Cli_WithSleep = 0;
    }
    if (withValue && value) ++i;  // a value is never examined as an option
  }
  // Without a case file the run driver says so; with one, an argument that
  // is none of these was meant as something the solver does not know.
  if (stray && caseNamed)
    return fatal("Unexpected argument " + quoted(*stray) +
                 ": it is not an option (those begin with -), the value of one, or the case file (a name "
                 "containing .pcf). VEXO_Solver --help lists the options.\n");
  return outcome;
}

namespace {
void broadcastStepOption() { Comm_BcastInt(&Run_StepOptionGiven, 1, 0, Mpi_ActiveComm); }
}  // namespace

const char* Options_HelpText() {
  return "Usage: mpirun -n N VEXO_Solver CASE.pcf [options]\n"
         "\n"
         "Runs the case file CASE.pcf (written by caseforge) with N >= 2 processes:\n"
         "process 0 leads the run and the N - 1 workers update the grid.  The results\n"
         "go to the folder the command is run in.  Option names may be written in any\n"
         "case; an option's value is the next argument (\"-s 400\", not \"-s=400\").\n"
         "An unknown option, a missing value or a value that is not a finite number\n"
         "stops the job before the case is read.\n"
         "\n"
         "Run length and checkpoints:\n"
         "  -s N, --step N        run exactly N steps (a whole number, 0 or more) with the\n"
         "                        convergence stop off; a bad N keeps the case's length\n"
         "  -db X                 convergence level -|X| dB in place of the case's\n"
         "  -t H, --timer H       also save a checkpoint every H hours\n"
         "  -r, --resume          resume from the checkpoint in the working folder\n"
         "  --not_store_at_end    leave no checkpoint at the end of a run\n"
         "Conformal cells:\n"
         "  -c 0|1, --conformal   conformal E update off (0, the default) or on (1)\n"
         "  -f X, --factor X      conformal factor, 0.03 to 1.01 (default 0.55)\n"
         "  --cthreshold X        faces of an aspect ratio below X keep their full area\n"
         "                        (default 1)\n"
         "Materials:\n"
         "  --tolerance X         material locate tolerance, above 0 (default 0.001); a\n"
         "                        bad X keeps the default\n"
         "  -m LETTERS            per-worker material maps: e permittivity (.epsi),\n"
         "                        m permeability (.mu), u magnetic conductivity (.musig),\n"
         "                        s conductivity (Sigma/, per configuration)\n"
         "  -pso N                N other than 0 keeps the per-cell material tables\n"
         "  --distributedmat      the workers read the material files themselves\n"
         "  --distributebiomat    the same for the voxel material files\n"
         "Process 0's wait between steps:\n"
         "  --with-sleep          sleep while the workers step (the default)\n"
         "  --without-sleep       poll instead\n"
         "  --sleep-res S         sleep resolution in seconds (default 0.05)\n"
         "  --sleep-ratio R       share of the workers' shortest step slept (default 0.98)\n"
         "Job:\n"
         "  -np N                 use only the first N of the started processes\n"
         "  -h, --help            print this text and exit\n";
}

void Solver_ParseOptions(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const Options_Outcome outcome = Options_Scan(args, broadcastStepOption);
  if (outcome.fatal) {
    // Every process scanned the same arguments and stops here.
    if (Mpi_Rank == 0) Solver_Fatal("%s", outcome.message.c_str());
    Comm_Barrier(Mpi_ActiveComm);
    Solver_Abort();
  }
  Comm_SetSleepingWait(Cli_WithSleep != 0);
}
