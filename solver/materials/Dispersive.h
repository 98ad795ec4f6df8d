// Dispersive electric media: the list of dispersive edges, the store of the
// field before the E update, the pole update after it (piecewise-linear
// recursive convolution) and the checkpoint block of the pole states.
//
// Every E edge whose material follows a pole model (dispersiveModel) with a
// positive dispersiveWeight along its axis is listed once; each listed edge
// keeps its field from the start of the step and DM_MaxPolesE complex pole
// states (the imaginary parts only when a pole is complex).  The list is
// built per configuration after the material coefficients.
#pragma once

#include <cstdint>
#include <string>

class Data_Stream;

// One dispersive E edge.
struct DM_Cell_Record {
  int32_t i;
  int32_t j;
  int32_t k;
  int32_t poleCount;    // poles of the edge's component in its model
  float storedField;    // the component when the step's E update began
  float* realState;     // DM_MaxPolesE real parts of the pole states
  float* imagState;     // imaginary parts; none when DM_RealPolesOnly is set
};

// Magnetic dispersive media do not exist; the H calls stay without effect.
extern int Case_Dispersive;

extern DM_Cell_Record* DM_CellsE;  // x edges, then y, then z, each in loop order
extern int32_t DM_CountE[3];
extern int32_t DM_MaxPolesE;

struct E_Material_Record;

// The largest growth factor per step that the field of a medium of one
// dispersive record may have, at any wave number the time step resolves: a
// material whose poles its permittivity and conductivity include keeps its
// field bounded (factor 1).
constexpr double Dispersive_GrowthBound = 1.001;
// Stops the job, naming the case file and the record-80 material, when the
// field along component c of a medium of the record grows faster than
// Dispersive_GrowthBound (the poles are not stable in that material).
void Dispersive_CheckStable(const E_Material_Record& m, int c);
// Dispersive_CheckStable for every record of the listed edges (after
// Dispersive_Init), each record and component once; nothing in a periodic
// case, whose loop steps no poles.
void Dispersive_CheckStability();

// Builds DM_CellsE and sets the dispersiveScale of the records the listed
// edges use; clears Case_DispersiveE when no edge is dispersive.  Returns 1.
int Dispersive_Init();

// Per step, around the E update (only while Case_DispersiveE is set).
void DM_EField_Store();
void DM_EField_Update();
void DM_Ex_Field_Update();
void DM_Ey_Field_Update();
void DM_Ez_Field_Update();
void DM_HField_Store();
void DM_HField_Update();

// count records with zeroed indices and stored fields and poles zeroed state
// floats (imaginary ones unless DM_RealPolesOnly is set); null when an
// allocation fails.
DM_Cell_Record* DM_AllocateCellRecords(int count, int poles);
// Frees records of DM_AllocateCellRecords (a null array is ignored).
void DM_FreeCellRecords(DM_Cell_Record* records, int count);
// Releases DM_CellsE (end of a configuration).
void DM_FreeMem();

// Zeroes the stored fields and pole states of every listed edge: the start
// of an excitation group begins from a field at rest.
void DM_ResetState();

// The checkpoint block: per edge in list order its stored field (stream
// float), then its real and (complex poles) imaginary states as raw native
// floats.  Empty while no edge is dispersive.  The reader takes the block
// into the records of the same list; it refuses a short or failed stream
// with the reason in why and leaves the states untouched.
bool DM_WriteResume(Data_Stream& out);
bool DM_ReadResume(Data_Stream& in, std::string* why);
// Bytes of the block for the current list.
int64_t DM_ResumeBytes();

// Entries of the time loops: the store before the field kernel and the pole
// update after it, H with magnetic dispersive media (Case_Dispersive), E
// with electric ones (Case_DispersiveE); each does nothing without them.
void Dispersive_StoreH();
void Dispersive_UpdateH();
void Dispersive_StoreE();
void Dispersive_UpdateE();
// Start of an excitation group: the stored fields and states at rest.
void Dispersive_ResetGroup();
