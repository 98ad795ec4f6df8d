// Process 0's far-field results: the file set of the job (folders, files,
// their W/RW opening, record lengths and positions; FarField_SetUp.cpp), the
// radiated power through the Huygens box, and the evaluation that sums the
// workers' shares of every direction and writes the per-run raw files
// (FarField_Run.cpp, beside the workers' twin).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Data_Stream;

// The files of the set, one object each.
enum FarField_FileId {
  FF_RadiationEfficiency,
  FF_RadiationEfficiencyForward,
  FF_RadiationEfficiencySPara,
  FF_MaxPhi,
  FF_MaxTheta,
  FF_MonoStaticRcs,
  FF_Phi,
  FF_CrossPhi,
  FF_CrossGainDirPhi,
  FF_PhiOpt,
  FF_Theta,
  FF_CrossTheta,
  FF_CrossGainDirTheta,
  FF_ThetaOpt,
  FF_3D,
  FF_3DGainDirectivity,
  FF_PhaseCenter,
  FF_Cross3D,
  FF_CrossGainDir3D,
  FF_MEG,
  FF_ECC,
  FF_3DDirMax,
  FF_3DGainMax,
  FF_3DGainMaxForward,
  FF_3DGainMaxSPara,
  FF_3DRcsMax,
  FF_PowerRadiation,
  FF_PowerIncident,
  FF_PowerForward,
  FF_PowerDissipation,
  FF_PowerLoss,
  FF_PowerAccepted,
  FF_TARC,
  FF_FileCount
};

// File name (in FarField_Dir, or FarField_OptimizationDir for the two
// optimisation files) and the key of its record length.
const char* FarField_FileName(int id);
const char* FarField_FileKey(int id);
// True when the file of the set is open.
bool FarField_FileIsOpen(int id);
// Full path of a file of the set.
std::string FarField_FilePath(int id);

// Folders: output folder + "/FarField_Freq", its "Original" and the
// optimisation folder.
extern std::string FarField_Dir, FarField_Folder, FarField_OptimizationDir;
// Record length of every key, as the index shows it.
extern std::map<std::string, int64_t> FarField_File_Map;
// Radiated power of the latest evaluation, per far-field frequency.
extern std::vector<double> FarField_Power;
extern unsigned char FarField_SizesRecorded, FarField_TarcSizeRecorded;
// Forward and S-parameter gains are written (every group drives one port).
extern unsigned char Port_SMatrixMode;

// Values of a sweep of a cut (from, to, step) as the evaluation walks it.
int FarField_CutAngleCount(const float range[3]);
// Bytes of one run's record of a file of the set (0: no fixed length).
// The cut, 3-D gain, maxima and cross-polarisation rows count the forward
// and S-parameter gains when Port_SMatrixMode is set, as their writers do.
int64_t FarField_RecordBytes(int id);
// Byte offset of the record of run (configuration c, group index g).
int64_t FarField_RecordPosition(int id, int c, int g);

void FarField_File_Sizes_Connector();
// The stream of an open file of the set, null when the file is not open.
Data_Stream* FarField_FileStream(int id);
// Flushes the file (when it is open), or every open file of the set.
void FarField_FlushFile(int id);
void FarField_FlushFiles();
// While the first evaluation runs (FarField_SizesRecorded 0): stores the
// file's current position under its key (nothing when it is not open).
void FarField_StorePosition(int id);
// The same for the TARC file while FarField_TarcSizeRecorded is 0.
void FarField_StoreTarcPosition();
void FarField_Power_Radiation_Connector(int groupIndex, int step);

// Where process 0 reads the control word of every far-field frequency:
// the run driver installs its termination-request reader (0 go on, 2 stop).
void FarField_SetControlSource(int (*source)(float frequency, int index));
// The control word of that reader (0 without one).
int FarField_ControlWord(float frequency, int index);
