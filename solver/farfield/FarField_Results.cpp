/*
 * Keeps the far-field result files of process 0 and fills them by evaluating the radiated field of
 * one excitation group at a time. FarField_Init_Connector builds the folders and opens the files
 * the settings ask for, FarField_Seek_Connector moves them to the record of a run,
 * FarField_Near2far_Connector writes that record, and FarField_Close_Connector ends the set. The
 * field values come from reductions in which process 0 adds zero, so the other processes must take
 * part in the same collective calls in the same order. Record lengths are computed from the
 * request settings, the group count and Port_SMatrixMode, and have to match the bytes the
 * evaluation writes.
 */
#include "FarField_Results.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <memory>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Aperture.h"
#include "FarField_Correlation.h"
#include "FarField_Directions.h"
#include "FarField_MonoRCS.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "sources/Case_PlaneWave.h"

// Held without a trailing slash, since FarField_FilePath adds it. They are empty until
// FarField_Init_Connector has got past its test for active output.
std::string FarField_Dir, FarField_Folder, FarField_OptimizationDir;
// Two sources fill this map: FarField_File_Sizes_Connector enters computed lengths, while the
// first evaluation enters the stream positions it reached.
std::map<std::string, int64_t> FarField_File_Map;
// Sized to the frequency count plus one; the loops here fill and read the entries below the
// frequency count.
std::vector<double> FarField_Power;
// Once set, these stop the store functions from overwriting the positions taken in the first
// evaluation with the larger ones of later runs.
unsigned char FarField_SizesRecorded = 0, FarField_TarcSizeRecorded = 0;
// FarField_RecordBytes reads this, so lengths are right only after FarField_Init_Connector has
// chosen the mode.
unsigned char Port_SMatrixMode = 0;

namespace {

// W files are opened write-only in a fresh run, RW files read-write. A resumed run opens both
// kinds read-write.
enum OpenRule { W, RW };

struct FileEntry {
  const char* name;
  // Not always the file name without its ending: MonoStatic_RCS.dat has the key MonoStaticRCS. Use
  // the key for FarField_File_Map and the name for paths.
  const char* key;
  OpenRule rule;
  // Puts the file in FarField_OptimizationDir instead of FarField_Dir.
  bool optimization;
};

// Indexed directly by FarField_FileId, so the rows must keep the order of that enum. FF_MaxPhi has
// the value 3 and therefore takes the fourth row; a new id needs its row at the same place.
const FileEntry kFiles[FF_FileCount] = {
    {"radiation_efficiency.dat", "radiation_efficiency", W, false},
    {"radiation_efficiency_forward.dat", "radiation_efficiency_forward", W, false},
    {"radiation_efficiency_s_para.dat", "radiation_efficiency_s_para", W, false},
    {"farfield_2d_dir_gain_rcs_max_phi.dat", "farfield_2d_dir_gain_rcs_max_phi", W, false},
    {"farfield_2d_dir_gain_rcs_max_theta.dat", "farfield_2d_dir_gain_rcs_max_theta", W, false},
    {"MonoStatic_RCS.dat", "MonoStaticRCS", W, false},
    {"farfield_2d_phi.dat", "farfield_2d_phi", W, false},
    {"FarField_CrossPolarizationPhi.dat", "FarField_CrossPolarizationPhi", W, false},
    {"FarField_CrossPolarizationGainDirPhi.dat", "FarField_CrossPolarizationDirGainPhi", W, false},
    {"farfield_2d_phi_Opt.dat", "farfield_2d_phi_Opt", W, true},
    {"farfield_2d_theta.dat", "farfield_2d_theta", W, false},
    {"FarField_CrossPolarizationTheta.dat", "FarField_CrossPolarizationTheta", W, false},
    {"FarField_CrossPolarizationGainDirTheta.dat", "FarField_CrossPolarizationDirGainTheta", W, false},
    {"farfield_2d_theta_Opt.dat", "farfield_2d_theta_Opt", W, true},
    {"farfield_3d.dat", "farfield_3d", RW, false},
    {"farfield_3d_gain_directivity.dat", "farfield_3d_Gain_Directivity", RW, false},
    {"farfield_phaseCenter.dat", "phase_center", RW, false},
    {"FarField_CrossPolarization3D.dat", "FarField_CrossPolarization3D", W, false},
    {"FarField_CrossPolarizationGainDir3D.dat", "FarField_CrossPolarizationDirGain3D", W, false},
    {"farfield_MEG.dat", "MEG", RW, false},
    {"farfield_ECC.dat", "ECC", W, false},
    {"farfield_3d_dir_max.dat", "farfield_3d_dir_max", W, false},
    {"farfield_3d_gain_max.dat", "farfield_3d_gain_max", W, false},
    {"farfield_3d_gain_max_forward.dat", "farfield_3d_gain_max_forward", W, false},
    {"farfield_3d_gain_max_s_para.dat", "farfield_3d_gain_max_s_para", W, false},
    {"farfield_3d_rcs_max.dat", "farfield_3d_rcs_max", W, false},
    {"farfield_Power_Radiation.dat", "farfield_Power_Radiation", W, false},
    {"farfield_Power_Incident.dat", "farfield_Power_Incident", W, false},
    {"farfield_Power_Forward.dat", "farfield_Power_Forward", W, false},
    {"farfield_Power_Dissipation.dat", "farfield_Power_Dissipation", W, false},
    {"farfield_Power_Loss.dat", "farfield_Power_Loss", W, false},
    {"farfield_Power_Accepted.dat", "farfield_Power_Accepted", W, false},
    {"farfield_TARC.dat", "farfield_TARC", W, false}};

// Aperture files in face-bit order x-, y-, z-, x+, y+, z+.
const char* const kApertureFiles[6] = {"farfield_ApertureField_xmin.dat", "farfield_ApertureField_ymin.dat",
                                       "farfield_ApertureField_zmin.dat", "farfield_ApertureField_xmax.dat",
                                       "farfield_ApertureField_ymax.dat", "farfield_ApertureField_zmax.dat"};

// The file objects with their streams, alive for the whole program.
struct ResultFile {
  // Declared before the stream so that it is destroyed after it: the stream is built on a pointer
  // to this object.
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
ResultFile g_files[FF_FileCount];
// Tells later configurations that the set is already there. FarField_Close_Connector clears it,
// which lets the next FarField_Init_Connector open the files again.
bool g_setOpened = false;

// Null means no reader is installed, and the control word is then 0.
int (*g_controlSource)(float, int) = nullptr;

const FarField_RequestRecord& settings() { return FarField_Settings; }
bool planeWave() { return Case_PlaneWave != 0; }
bool anyPattern() { return settings().phiCut || settings().thetaCut || settings().threeD; }
// The switch alone is not enough: at least one cut, the 3-D grid or the monostatic RCS must be
// asked for too, otherwise no folder or file is made.
bool active() { return settings().enabled && (anyPattern() || Mono_RCS_Settings.enabled); }
// An empty Group_Map counts as one run, so record offsets still advance from one configuration to
// the next.
int groupCount() { return std::max(int(Group_Map.size()), 1); }

// Exactly one of the two port kinds carries S-parameters for the far field.
bool onePortKind() { return (settings().lumpedPortFlag != 0) != (settings().waveguidePortFlag != 0); }

void removeFile(const std::string& path) {
  if (QFile::exists(QString::fromStdString(path))) QFile::remove(QString::fromStdString(path));
}

// Returns true at once for a file that is already open. In a fresh run the old file is deleted
// first; in a resumed run it stays and is opened read-write, because QFile truncates on a plain
// WriteOnly and would lose the records of the earlier job.
bool openFile(int id) {
  ResultFile& r = g_files[id];
  if (r.file.isOpen()) return true;
  const std::string path = FarField_FilePath(id);
  const bool resume = Run_ResumeRequested != 0;
  QIODevice::OpenMode mode = QIODevice::ReadWrite;
  // Needed for the RW files above all: ReadWrite does not truncate, so stale bytes past the new
  // records would otherwise remain.
  if (!resume) removeFile(path);
  if (kFiles[id].rule == W && !resume) mode = QIODevice::WriteOnly;
  r.file.setFileName(QString::fromStdString(path));
  if (!r.file.open(mode)) {
    std::printf("The far-field result file %s cannot be opened.\n", path.c_str());
    std::fflush(stdout);
    return false;
  }
  r.stream = std::make_unique<Data_Stream>(&r.file);
  return true;
}

// The stream is dropped before the file it points to is closed. A file that is not open is left
// alone, so the whole set can be passed through here.
void closeFile(int id) {
  ResultFile& r = g_files[id];
  if (!r.file.isOpen()) return;
  r.file.flush();
  r.stream.reset();
  r.file.close();
}

// The per-run files of one evaluation.
struct RunFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
  // The stream exists only after a successful open, so it also serves as the success flag.
  bool open() const { return stream != nullptr; }
};

// The pattern must hold two %d places, filled with the group id and then the group index:
// "EField_3D_%d_%d.dat" with 4 and 1 gives EField_3D_4_1.dat. On a failed open the stream stays
// null and the evaluation goes on without this file.
void openRunFile(RunFile& r, const char* pattern, int groupId, int groupIndex) {
  char name[128];
  std::snprintf(name, sizeof name, pattern, groupId, groupIndex);
  const std::string path = FarField_Folder + "/" + name;
  r.file.setFileName(QString::fromStdString(path));
  if (r.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) r.stream = std::make_unique<Data_Stream>(&r.file);
}

void closeRunFile(RunFile& r) {
  if (!r.stream) return;
  r.stream.reset();
  r.file.close();
}


}  // namespace

// The id is not range-checked here, nor in the next three functions, so it must lie from 0 to
// FF_FileCount - 1.
const char* FarField_FileName(int id) { return kFiles[id].name; }
const char* FarField_FileKey(int id) { return kFiles[id].key; }
bool FarField_FileIsOpen(int id) { return g_files[id].file.isOpen(); }

std::string FarField_FilePath(int id) {
  return (kFiles[id].optimization ? FarField_OptimizationDir : FarField_Dir) + "/" + kFiles[id].name;
}

// Unlike the name and key lookups this one checks the range. Writers rely on the null result to
// skip files that the settings did not ask for.
Data_Stream* FarField_FileStream(int id) {
  if (id < 0 || id >= FF_FileCount || !g_files[id].file.isOpen()) return nullptr;
  return g_files[id].stream.get();
}

void FarField_StorePosition(int id) {
  if (FarField_SizesRecorded) return;
  if (Data_Stream* s = FarField_FileStream(id)) FarField_File_Map[FarField_FileKey(id)] = s->pos();
}

// TARC has its own flag because it is set later than the general one: only after the all-excited
// group of a job with several groups has been evaluated. Its position can thus still be stored
// after the first group has fixed the others.
void FarField_StoreTarcPosition() {
  if (FarField_TarcSizeRecorded) return;
  if (Data_Stream* s = FarField_FileStream(FF_TARC)) FarField_File_Map[FarField_FileKey(FF_TARC)] = s->pos();
}

void FarField_SetControlSource(int (*source)(float, int)) { g_controlSource = source; }
int FarField_ControlWord(float frequency, int index) { return g_controlSource ? g_controlSource(frequency, index) : 0; }

int FarField_CutAngleCount(const float range[3]) { return FarField_SweepCount(range[0], range[1], range[2]); }

// Counts by running FarField_Sweep itself instead of dividing the range by the step. A division in
// float could round to one value more or less than the sweep visits, and the record lengths would
// then no longer fit.
int FarField_SweepCount(float from, float to, float step) {
  int n = 0;
  FarField_Sweep(from, to, step, [&](float) { ++n; });
  return n;
}

// Multiplies the row width by the frequencies, planes and angles of one run. Example: a far field
// without plane wave or S-matrix mode, 2 frequencies and one phi cut of 181 theta values gives 2 *
// (72 + 12) * 1 * 181 = 30408 bytes for FF_Phi. Negative counts are raised to 0, so an unset
// request gives length 0. If a writer changes its row, the width here must change with it.
int64_t FarField_RecordBytes(int id) {
  const FarField_RequestRecord& s = settings();
  const int64_t F = std::max(s.freqCount, 0);
  const bool pw = planeWave(), S = Port_SMatrixMode != 0, A = onePortKind();
  const int64_t P = std::max(s.phiCutCount, 0), T = std::max(s.thetaCutCount, 0);
  // A cut that is switched off counts no angles, which makes the lengths of its files 0 whatever
  // its range holds.
  const int64_t Nt = s.phiCut ? FarField_CutAngleCount(s.phiCutThetaRange) : 0;
  const int64_t Np = s.thetaCut ? FarField_CutAngleCount(s.thetaCutPhiRange) : 0;
  // Widened before the product, so that a fine grid does not overflow int.
  const int64_t D = int64_t(std::max(s.thetaCount, 0)) * std::max(s.phiCount, 0);
  const int64_t M = std::max(Mono_RCS_Settings.count, 0);
  const int64_t G = groupCount();
  const bool patterns = anyPattern();
  // Row widths as the writers put them.
  const int64_t E = pw ? 48 : (S ? 120 : 72);
  // S-matrix mode doubles these widths outside plane-wave jobs, from 48 to 96 bytes, as it does
  // the cross-polarisation width from 32 to 64.
  const int64_t E3 = pw ? 24 : (S ? 96 : 48);
  const int64_t R = pw ? 24 : (S ? 96 : 48);
  const int64_t X = S ? 64 : 32;
  // The monostatic record keeps its own rule (21, 27 or 33 floats).
  const int64_t EMono = pw ? 48 : 3 * ((A ? 32 : 24) + (S ? 8 : 0));
  switch (id) {
    case FF_MEG:
    case FF_ECC:
    case FF_PowerRadiation:
    case FF_PowerIncident:
      // One 4-byte float per frequency.
      return 4 * F;
    // Written once per frequency of the pattern loop; the forward and
    // S-parameter figures only in S-matrix mode.
    case FF_RadiationEfficiency:
    case FF_PowerDissipation:
    case FF_PowerLoss:
    case FF_PowerAccepted:
      return patterns ? 4 * F : 0;
    case FF_RadiationEfficiencyForward:
    case FF_RadiationEfficiencySPara:
    case FF_PowerForward:
      return patterns && S ? 4 * F : 0;
    // One maxima record per plane and frequency.
    case FF_MaxPhi:
      return F * R * P;
    case FF_MaxTheta:
      return F * R * T;
    case FF_MonoStaticRcs:
      // The 12 extra bytes complete the float counts noted above: with A and S both false 72 + 12
      // = 84 bytes are 21 floats, with both true 120 + 12 = 132 bytes are 33. A plane wave gives
      // 48 + 12 = 60 bytes, or 15 floats.
      return (EMono + 12) * M * F;
    case FF_Phi:
      return F * (E + 12) * P * Nt;
    case FF_CrossPhi:
      return 16 * F * P * Nt;
    case FF_CrossGainDirPhi:
      return X * F * P * Nt;
    case FF_PhiOpt:
      // Four floats per direction, the two complex field values that the evaluation writes
      // unchanged into the optimisation file.
      return 16 * F * P * Nt;
    case FF_Theta:
      return F * (E + 12) * T * Np;
    case FF_CrossTheta:
      return 16 * F * T * Np;
    case FF_CrossGainDirTheta:
      return X * F * T * Np;
    case FF_ThetaOpt:
      return 16 * F * T * Np;
    case FF_3D:
      return 24 * F * D;
    case FF_3DGainDirectivity:
      return E3 * F * D;
    case FF_PhaseCenter:
      // Zero marks a file without a fixed length; FarField_Seek_Connector leaves it where it
      // stands.
      return 0;
    case FF_Cross3D:
      return 16 * F * D;
    case FF_CrossGainDir3D:
      return X * F * D;
    case FF_3DDirMax:
    case FF_3DGainMax:
    case FF_3DRcsMax:
      return 72 * F;
    case FF_3DGainMaxForward:
    case FF_3DGainMaxSPara:
      return S ? 72 * F : 0;
    case FF_TARC:
      // Same condition as for opening the file: a single group has no TARC record.
      return G > 1 ? 8 * F : 0;
    default:
      return 0;
  }
}

// Runs are numbered through the configurations, group by group. With 3 groups, configuration 2 and
// group index 1 make run 2 * 3 + 1 = 7; an FF_MEG record for 2 frequencies is 8 bytes, so it
// starts at byte 56. A negative group index counts as 0.
int64_t FarField_RecordPosition(int id, int c, int g) {
  const int64_t run = int64_t(int32_t(c * groupCount() + std::max(g, 0)));
  // The ECC and TARC records are written once per configuration.
  if (id == FF_ECC || id == FF_TARC) return FarField_RecordBytes(id) * c;
  return FarField_RecordBytes(id) * run;
}

// Enters the computed lengths without needing an evaluation or open files. The switches follow
// those that build the opening order in FarField_Init_Connector, so a file added there needs its
// key here as well. Port_SMatrixMode must already be decided.
void FarField_File_Sizes_Connector() {
  const FarField_RequestRecord& s = settings();
  if (!s.enabled) return;
  const bool pw = planeWave();
  auto set = [](int id) { FarField_File_Map[FarField_FileKey(id)] = FarField_RecordBytes(id); };
  if (anyPattern() || Mono_RCS_Settings.enabled) {
    if (!pw)
      for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara}) set(id);
  }
  if (Mono_RCS_Settings.enabled) set(FF_MonoStaticRcs);
  if (s.phiCut) {
    set(FF_Phi);
    set(FF_MaxPhi);
    if (s.crossPolarization && !pw) {
      set(FF_CrossPhi);
      set(FF_CrossGainDirPhi);
    }
    if (Group_AllExcitedAdded) set(FF_PhiOpt);
  }
  if (s.thetaCut) {
    set(FF_Theta);
    set(FF_MaxTheta);
    if (s.crossPolarization && !pw) {
      set(FF_CrossTheta);
      set(FF_CrossGainDirTheta);
    }
    if (Group_AllExcitedAdded) set(FF_ThetaOpt);
  }
  if (s.threeD) {
    set(FF_3D);
    set(FF_3DGainDirectivity);
    if (s.crossPolarization && !pw) {
      set(FF_Cross3D);
      set(FF_CrossGainDir3D);
    }
    if (s.eachExcitation) {
      if (!pw) set(FF_MEG);
      // Exactly three groups are required; with two or four there is no ECC record.
      if (groupCount() == 3) set(FF_ECC);
    }
    set(FF_PhaseCenter);
  }
  if (anyPattern()) {
    if (pw)
      set(FF_3DRcsMax);
    else
      for (int id : {FF_3DDirMax, FF_3DGainMax, FF_3DGainMaxForward, FF_3DGainMaxSPara}) set(id);
  }
  if (pw) {
    set(FF_PowerIncident);
  } else {
    for (int id : {FF_PowerRadiation, FF_PowerIncident, FF_PowerForward, FF_PowerDissipation, FF_PowerLoss,
                   FF_PowerAccepted})
      set(id);
    if (groupCount() > 1) set(FF_TARC);
  }
}

// Called for each configuration, but past the test of g_setOpened it works once per set. Returns 1
// when the files are ready or no output is wanted, and 0 when a file cannot be opened; files
// opened before the failure stay open until FarField_Close_Connector.
int FarField_Init_Connector(int) {
  const FarField_RequestRecord& s = settings();
  // Gives every key an entry, so files that are never written show length 0. After the first
  // evaluation the recorded values must survive, hence the test.
  if (!FarField_SizesRecorded)
    for (int id = 0; id < FF_FileCount; ++id) FarField_File_Map[FarField_FileKey(id)] = 0;
  const std::size_t F = std::size_t(std::max(s.freqCount, 0));
  // Reassigned only on a change of size, so the powers of the previous configuration remain until
  // the next evaluation replaces them.
  if (FarField_Power.size() != F + 1) FarField_Power.assign(F + 1, 0.0);
  FarField_ClearForwardPower();
  // The set is opened once, at the first configuration this job runs; the
  // later configurations add their records to it.
  if (g_setOpened) return 1;
  g_setOpened = true;
  FarField_AllocateNormalisation();
  // The conditional operator binds last, so the whole "or" is its condition: either lumped wave
  // ports with one port per group, or a list of port outputs. It is settled before any file is
  // opened because the record lengths depend on it.
  Port_SMatrixMode = (LumpedWavePort_Count() > 0 && LumpedWavePort_OnePortPerGroupTest()) ||
                             Port_Output_Connector_List != nullptr
                         ? 1
                         : 0;
  if (!active()) return 1;
  // Several incidence directions make several groups without an
  // all-excited one: without per-excitation output no group gets a far
  // field.
  if (planeWave() && PlaneWave_Excitation_Connector && PlaneWave_Excitation_Connector->thetaList.size() > 1 &&
      s.eachExcitation == 0) {
    std::printf("Note: the plane wave has several incidence directions and the far field is not written per "
                "excitation; no far field is evaluated.\n");
    std::fflush(stdout);
  }
  // Parent folder first, since "Original" lies inside it.
  FarField_Dir = Output_FolderPath + "/FarField_Freq";
  Dir_EnsureExists(FarField_Dir.c_str());
  FarField_Folder = FarField_Dir + "/Original";
  Dir_EnsureExists(FarField_Folder.c_str());
  // Only the path is set here. The folder itself is made in the opening loop, when an optimisation
  // file is really due.
  FarField_OptimizationDir = Output_FolderPath + "/Optimization";
  const bool pw = planeWave();
  const int G = groupCount();
  // Collects the ids first, so that one loop opens them all and has a single place to fail.
  std::vector<int> order;
  if (s.threeD && s.eachExcitation) {
    if (!pw) order.push_back(FF_MEG);
    if (G == 3) order.push_back(FF_ECC);
  }
  if (pw) {
    // A plane-wave job keeps no efficiency or MEG record of an earlier job.
    if (!Run_ResumeRequested)
      for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara, FF_MEG})
        removeFile(FarField_FilePath(id));
  } else {
    for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara})
      order.push_back(id);
  }
  if (s.phiCut) order.push_back(FF_MaxPhi);
  if (s.thetaCut) order.push_back(FF_MaxTheta);
  if (Mono_RCS_Settings.enabled) order.push_back(FF_MonoStaticRcs);
  const bool cross = s.crossPolarization && !pw;
  if (s.phiCut) {
    order.push_back(FF_Phi);
    if (cross) {
      order.push_back(FF_CrossPhi);
      order.push_back(FF_CrossGainDirPhi);
    }
    // Optimisation files exist only when an all-excited group was added; the theta cut follows the
    // same rule.
    if (Group_AllExcitedAdded) order.push_back(FF_PhiOpt);
  }
  if (s.thetaCut) {
    order.push_back(FF_Theta);
    if (cross) {
      order.push_back(FF_CrossTheta);
      order.push_back(FF_CrossGainDirTheta);
    }
    if (Group_AllExcitedAdded) order.push_back(FF_ThetaOpt);
  }
  if (s.threeD) {
    for (int id : {FF_3D, FF_3DGainDirectivity, FF_PhaseCenter}) order.push_back(id);
    if (cross) {
      order.push_back(FF_Cross3D);
      order.push_back(FF_CrossGainDir3D);
    }
  }
  if (anyPattern()) {
    if (pw)
      order.push_back(FF_3DRcsMax);
    else
      for (int id : {FF_3DDirMax, FF_3DGainMax, FF_3DGainMaxForward, FF_3DGainMaxSPara}) order.push_back(id);
  }
  if (!pw) order.push_back(FF_PowerRadiation);
  order.push_back(FF_PowerIncident);
  if (!pw) {
    for (int id : {FF_PowerForward, FF_PowerDissipation, FF_PowerLoss, FF_PowerAccepted}) order.push_back(id);
    if (G > 1) order.push_back(FF_TARC);
  }
  for (int id : order) {
    if (kFiles[id].optimization) Dir_EnsureExists(FarField_OptimizationDir.c_str());
    if (!openFile(id)) return 0;
  }
  // The aperture files are not part of the set and are just cleared here. Bit b selects entry b of
  // the name table: faceBits = 9 has bits 0 and 3 set and removes the xmin and xmax files.
  for (int b = 0; b < 6; ++b)
    if ((s.faceBits >> b) & 1) removeFile(FarField_Dir + "/" + kApertureFiles[b]);
  return 1;
}

// Sums the shares of the other processes frequency by frequency and keeps the magnitude. The
// number of reductions equals freqCount and a barrier follows, so the partners must make the same
// calls. It has to run before the raw power file is written, which takes its values from
// FarField_Power.
void FarField_Power_Radiation_Connector(int groupIndex, int) {
  const int F = std::max(settings().freqCount, 0);
  if (FarField_Power.size() < std::size_t(F) + 1) FarField_Power.assign(std::size_t(F) + 1, 0.0);
  ResultFile& r = g_files[FF_PowerRadiation];
  for (int i = 0; i < F; ++i) {
    const double zero = 0.0;
    // Process 0 has no share of its own. The zero sits in a separate variable because MPI does not
    // allow the send and receive buffers to overlap.
    Comm_Reduce(&zero, &FarField_Power[std::size_t(i)], 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    FarField_Power[std::size_t(i)] = std::fabs(FarField_Power[std::size_t(i)]);
    // Stored as a 4-byte float although the sum is a double, matching the 4 * F bytes of the
    // record length.
    if (!planeWave() && r.file.isOpen()) r.stream->writeF32(float(FarField_Power[std::size_t(i)]));
  }
  if (groupIndex == 0 && r.file.isOpen()) FarField_File_Map[FarField_FileKey(FF_PowerRadiation)] = r.stream->pos();
  Comm_Barrier(Mpi_ActiveComm);
}

// Evaluates one group: power, aperture output, all directions of every frequency, then monostatic
// RCS, ECC and MEG. Returns false only when the control word asks for a stop; a skipped group or
// an empty frequency list returns true. The reductions, broadcasts and barriers on the way form a
// fixed sequence that the other processes must mirror, so moving or skipping one here leaves them
// waiting.
bool FarField_Near2far_Connector(int groupId, int groupIndex, int step) {
  const FarField_RequestRecord& s = settings();
  // Without per-excitation output a job with several groups evaluates the all-excited one alone.
  if (Group_Map.size() > 1 && groupId != Group_AllExcitedId && s.eachExcitation == 0) return true;
  if (s.freqCount <= 0) return true;
  FarField_WarningsReset();
  FarField_TarcWarningsReset();
  FarField_Power_Radiation_Connector(groupIndex, step);
  if (s.aperture) Far_Aperture_Out_Connector(step);
  const bool pw = planeWave();
  RunFile power, phiCuts, thetaCuts, grid;
  // A plane-wave job has no raw power file. The raw files are named by group id and index and
  // truncated on opening, so another run with the same pair replaces them.
  if (s.enabled && !pw) openRunFile(power, "Power_Radiation_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.thetaCut) openRunFile(thetaCuts, "EField_Theta_2D_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.phiCut) openRunFile(phiCuts, "EField_Phi_2D_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.threeD) openRunFile(grid, "EField_3D_%d_%d.dat", groupId, groupIndex);
  // Used at both ends of the evaluation, the stop and the normal return.
  auto closeAll = [&]() {
    for (RunFile* r : {&power, &phiCuts, &thetaCuts, &grid}) closeRunFile(*r);
  };
  std::printf(" \n");
  std::printf("Start Far Field Calculation.. \n");
  std::fflush(stdout);
  if (!pw && power.open())
    for (int k = 0; k < s.freqCount; ++k) power.stream->writeF32(float(FarField_Power[std::size_t(k)]));
  const FarField_WriterMode mode = FarField_CurrentMode();
  const int G = int(Group_Map.size());
  const bool cross = s.crossPolarization != 0 && !pw;
  if (anyPattern()) {
    FarField_FrequencyMaxima maxima;
    FarField_CrossSamples samples;
    for (int k = 0; k < s.freqCount; ++k) {
      const float f = s.freqList[std::size_t(k)];
      std::printf("Frequency = %.3e Hz\n", double(f));
      std::fflush(stdout);
      // Only process 0 asks the reader; the broadcast below hands the word to all, so that they
      // leave the loop at the same frequency.
      int code = g_controlSource ? g_controlSource(f, k) : 0;
      const double c0 = Solver_LightSpeed;
      // f / c0 is the inverse wavelength; kf2 is its square, formed in double and rounded once.
      // s2D is the square root of the wavelength times 1/sqrt(2). At a wavelength of 1 they are 1,
      // 1 and about 0.7071.
      const float kf = float(double(f) / c0);
      const float kf2 = float((double(f) / c0) * (double(f) / c0));
      const float s2D = float(std::sqrt(c0 / double(f)) * 0.707107);
      Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
      // Records already written for earlier frequencies stay in the files, and the flags for
      // recorded sizes are not set on this path.
      if (code == 2) {
        closeAll();
        return false;
      }
      float incidentSquare = 0.0f;
      const float source = FarField_SourcePower(k, &incidentSquare);
      const FarField_PowerFigures figures =
          FarField_PowerStep(mode, FarField_CurrentPortTables(mode), k, source, incidentSquare, groupId, groupIndex, G, Group_AllExcitedId);
      FarField_WritePowerRecords(mode, figures, true);
      samples.clear();
      maxima.reset();
      FarField_PlaneMaxima plane;
      // -1 means that no direction has been seen yet, so the first one always opens a plane.
      int lastSection = -1, lastPlane = -1;
      // The maxima record of the plane just walked.
      auto finishPlane = [&]() {
        // Skips the start value -1 and the 3-D grid, which has no maxima record per plane.
        if (lastSection != FarField_PhiCuts && lastSection != FarField_ThetaCuts) return;
        if (Data_Stream* out = FarField_FileStream(lastSection == FarField_PhiCuts ? FF_MaxPhi : FF_MaxTheta))
          plane.write(*out, mode);
      };
      // Stores the positions that the section's files have reached; this has an effect in the
      // first evaluation only. It must follow the last write of the section.
      auto endSection = [&](int section) {
        if (section == FarField_PhiCuts) {
          for (int id : {FF_Phi, FF_MaxPhi}) FarField_StorePosition(id);
          if (Group_AllExcitedAdded) FarField_StorePosition(FF_PhiOpt);
          if (FarField_FileIsOpen(FF_Phi)) g_files[FF_Phi].file.flush();
        } else if (section == FarField_ThetaCuts) {
          for (int id : {FF_Theta, FF_MaxTheta}) FarField_StorePosition(id);
          if (Group_AllExcitedAdded) FarField_StorePosition(FF_ThetaOpt);
        } else if (section == FarField_Grid3D) {
          // The phase centre is not evaluated: a placeholder x, y, z.
          if (Data_Stream* out = FarField_FileStream(FF_PhaseCenter))
            for (int i = 0; i < 3; ++i) out->writeF64(0.0);
          for (int id : {FF_3D, FF_3DGainDirectivity, FF_PhaseCenter}) FarField_StorePosition(id);
        }
      };
      // The walk delivers the directions one by one and does not announce where a plane ends, so a
      // change of section or plane index marks the boundary.
      FarField_WalkDirectionsIndexed(s, [&](int section, int planeIndex, int i, int j, float, float phi,
                                            float reported) {
        if (section != lastSection || planeIndex != lastPlane) {
          // Before endSection, so that the stored position of the maxima file includes the record
          // of the last plane.
          finishPlane();
          if (section != lastSection && lastSection >= 0) endSection(lastSection);
          plane.reset(mode);
          lastSection = section;
          lastPlane = planeIndex;
        }
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (float& x : v) {
          const float zero = 0.0f;
          // Four single reductions per direction, one for each float of v. The partners must walk
          // the same directions in the same order, or shares of different directions would be
          // added together.
          Comm_Reduce(&zero, &x, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
        }
        if (Case_Is2D) {
          // The floats are pairs of real and imaginary part. Each pair is multiplied by the square
          // root of the wavelength and by (-1 + j)/sqrt(2), a turn of 135 degrees that keeps the
          // magnitude: (1, 0) becomes (-0.7071, 0.7071) at wavelength 1. Both parts are copied
          // first because the first assignment overwrites one of them.
          for (int c = 0; c < 4; c += 2) {
            const float re = v[c], im = v[c + 1];
            v[c] = s2D * (-re - im);
            v[c + 1] = s2D * (re - im);
          }
        }
        // The raw files receive the values after the 2-D scaling, before any gain or RCS is
        // derived from them.
        RunFile& raw = section == FarField_PhiCuts ? phiCuts : section == FarField_ThetaCuts ? thetaCuts : grid;
        if (raw.open())
          for (float x : v) raw.stream->writeF32(x);
        Comm_Barrier(Mpi_ActiveComm);
        const FarField_DirectionValues q = FarField_Quantities(v, mode, figures, kf, kf2, section);
        if (section == FarField_PhiCuts || section == FarField_ThetaCuts) {
          // The angles of the direction as the cut reports them.
          const float t = section == FarField_PhiCuts ? reported : s.thetaCutList[std::size_t(planeIndex)];
          const float p = section == FarField_PhiCuts ? s.phiCutList[std::size_t(planeIndex)] : phi;
          // maxima gathers over all directions of the frequency, while plane covers the current
          // cut only and is reset at the next boundary.
          maxima.raise(q, t, p);
          plane.raise(mode, q);
          const int pattern = section == FarField_PhiCuts ? FF_Phi : FF_Theta;
          const int opt = section == FarField_PhiCuts ? FF_PhiOpt : FF_ThetaOpt;
          if (Data_Stream* out = FarField_FileStream(pattern)) {
            if (Group_AllExcitedAdded)
              if (Data_Stream* o = FarField_FileStream(opt))
                for (float x : v) o->writeF32(x);
            FarField_WriteCutRecord(*out, mode, q);
            // Only kept in memory here; the cross-polarisation files are written after the walk.
            if (cross) samples.append(section, mode, q);
          }
        } else {
          // The direction of grid point (i, j): the list values, which
          // include the range starts.
          maxima.raise(q, s.thetaList[std::size_t(j)], s.phiList[std::size_t(i)]);
          if (Data_Stream* out = FarField_FileStream(FF_3D)) FarField_Write3DRecord(*out, q);
          if (Data_Stream* out = FarField_FileStream(FF_3DGainDirectivity)) FarField_Write3DGainRecord(*out, mode, q);
          if (cross) samples.append(2, mode, q);
        }
      });
      // No further change follows the last plane, so it and its section are finished by hand. A
      // walk without directions leaves lastSection at -1 and writes nothing.
      finishPlane();
      if (lastSection >= 0) endSection(lastSection);
      // Has to wait for the end of the walk, since it takes the maxima of the whole frequency. The
      // samples are cleared afterwards, before the next frequency adds its own.
      if (cross) FarField_WriteCrossPolarization(mode, figures, maxima, samples);
      samples.clear();
      FarField_WriteMaxima(mode, figures, maxima, kf, kf2);
      Comm_Barrier(Mpi_ActiveComm);
    }
  }
  if (s.enabled && Mono_RCS_Settings.enabled) {
    // One incident-power series per call: the monostatic path's only when
    // no pattern kind ran.
    if (!anyPattern())
      for (int k = 0; k < s.freqCount; ++k) {
        float e2 = 0.0f;
        // The magnitude is stored, one float per frequency, so the record has the same length as
        // the one FarField_RecordBytes gives for this file.
        const float p = std::fabs(FarField_SourcePower(k, &e2));
        if (Data_Stream* out = FarField_FileStream(FF_PowerIncident)) {
          out->writeF32(p);
          FarField_StorePosition(FF_PowerIncident);
        }
      }
    MonoRCSFarField_Connector(groupId, groupIndex, step);
  }
  if (s.threeD == 1) {
    FarField_ECC_Connector(groupId, groupIndex);
    FarField_MEG_Connector(groupId, groupIndex);
  }
  // Hands the records of this run to the system now, not only when the job closes its files.
  for (ResultFile& r : g_files)
    if (r.file.isOpen()) r.file.flush();
  // From here on the positions in the map stand for one evaluation, and FarField_StorePosition
  // does nothing.
  FarField_SizesRecorded = 1;
  if (groupId == Group_AllExcitedId && Group_Map.size() > 1) FarField_TarcSizeRecorded = 1;
  closeAll();
  return true;
}

// To be called before the evaluation of configuration c and group index g, since the writers
// simply continue from the current stream position.
void FarField_Seek_Connector(int c, int g) {
  if (!settings().enabled) return;
  for (int id = 0; id < FF_FileCount; ++id) {
    // The phase-centre record has length 0 here, so a seek would send it back to the start of the
    // file for every run.
    if (id == FF_PhaseCenter || !g_files[id].file.isOpen()) continue;
    g_files[id].stream->seek(FarField_RecordPosition(id, c, g));
  }
}

// Also releases the convergence vectors: clear alone keeps their storage, shrink_to_fit asks for
// it back.
void FarField_Close_Connector() {
  for (int id = 0; id < FF_FileCount; ++id) closeFile(id);
  g_setOpened = false;
  for (std::vector<float>* v : {&FarField_Conv_A, &FarField_Conv_B, &FarField_Conv_PrevA, &FarField_Conv_PrevB}) {
    v->clear();
    v->shrink_to_fit();
  }
}

// Drops the results and puts the settings back to their defaults. The files are not touched;
// closing them is the task of FarField_Close_Connector.
void FarField_Free_Connector() {
  FarField_Power.clear();
  FarField_Power.shrink_to_fit();
  FarField_File_Map.clear();
  FarField_Settings = FarField_RequestRecord{};
}
