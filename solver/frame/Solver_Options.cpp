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

Options_Outcome fatal(const char* message) {
  Options_Outcome o;
  o.fatal = true;
  o.message = message;
  return o;
}

}  // namespace

Options_Outcome Options_Scan(const std::vector<std::string>& args, void (*onStepOption)()) {
  Options_Outcome outcome;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('-') == std::string::npos) continue;
    const std::string opt = QString::fromStdString(args[i]).toLower().toStdString();
    const std::string* value = valueOf(args, i);
    bool takesValue = true;

    if (opt == "-c" || opt == "--conformal") {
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
      if (!toDouble(value, v) || !(v > 0))
        say("Invalid tolerance setting, use default.\n");
      else
        Cli_Tolerance = v;
    } else if (opt == "-pso") {
      int v = 0;
      if (toInt(value, v)) Cli_Pso = v;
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
    } else if (opt == "--cthreshold") {
      float v = 0;
      if (toFloat(value, v)) Cli_ConformalThreshold = v;
    } else if (opt == "-t" || opt == "--timer") {
      float v = 0;
      if (toFloat(value, v)) {
        Cli_TimerHours = v;
        Run_SaveRequest[1] = 1;
      }
    } else if (opt == "-db") {
      float v = 0;
      if (toFloat(value, v)) {
        Conv_Threshold = std::pow(10.0f, -std::fabs(v) / 20.0f);
        Cli_DbGiven = 1;
      }
    } else if (opt == "--sleep-res") {
      float v = 0;
      if (toFloat(value, v)) Cli_SleepRes = static_cast<double>(v);
    } else if (opt == "--sleep-ratio") {
      float v = 0;
      if (toFloat(value, v)) Cli_SleepRatio = static_cast<double>(v);
    } else {
      takesValue = false;
      if (opt == "--distributedmat")
        Cli_DistributedMaterial = 1;
      else if (opt == "--distributebiomat")
        Cli_DistributedBioMaterial = 1;
      else if (opt == "-r" || opt == "--resume")
        Run_ResumeRequested = 1;
      else if (opt == "--not_store_at_end")
        Run_StoreAtEnd = 0;
      else if (opt == "--with-sleep")
        Cli_WithSleep = 1;
      else if (opt == "--without-sleep")
        Cli_WithSleep = 0;
      // anything else (-np among them) is not ours and is ignored
    }
    if (takesValue && value) ++i;  // a value is never examined as an option
  }
  return outcome;
}

namespace {
void broadcastStepOption() { Comm_BcastInt(&Run_StepOptionGiven, 1, 0, Mpi_ActiveComm); }
}  // namespace

void Solver_ParseOptions(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const Options_Outcome outcome = Options_Scan(args, broadcastStepOption);
  if (outcome.fatal) Solver_Fatal("%s", outcome.message.c_str());
  Comm_SetSleepingWait(Cli_WithSleep != 0);
}
