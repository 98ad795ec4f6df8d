// Checkpoint and resume: the per-run tables of every process and the save
// and restore calls of the time loops.
//
// The tables are C x G blocks (configurations x groups) of 32-bit values in
// configuration-major order with one row pointer per configuration, so a
// whole table is broadcast in one message.  Saving and restoring module
// state keep their interfaces while the checkpoint files are not written.
#pragma once

#include "frame/Run_Values.h"

#include <string>

class Data_Stream;


extern int Resume_FromFirstRun;   // resumed job given -s or -db: start from the first run
extern int Run_ActiveFileIndex;   // file set of the next save (0 = A, 1 = B)

// Allocates the tables for the current configuration and group counts.
void Resume_SetupDirectories();
// Reads the checkpoint description; false when there is none to resume.
bool Resume_ReadSetting();
void Resume_Restore(int config, int group, int groupId, int outputOnly);
// Entries of the worker time loops; each does nothing without -r.
// The first configuration and group to run: the saved ones, unless the job
// resumes from its first run; without a checkpoint to resume the job runs
// as a fresh one (Run_ResumeRequested drops to 0).
void Resume_FindStart(int* config, int* group);
// The restore at the start of a group run.
void Resume_RestoreGroup(int config, int group, int groupId, int outputOnly);
void Resume_Save(int config, int group, int outputOnly);
// Whether Resume_Save writes a checkpoint in this build (the checkpoint
// writers are not built yet).
constexpr bool Resume_CheckpointsBuilt = false;
void Resume_WriteSetting(int config, int group);
// Releases the tables.
void Resume_FreeTables();

// A worker's module blocks in their fixed order, the same both ways: field
// DFTs, periodic boundary, plane, line and box frequency monitors, surface
// currents, frequency-domain Poynting boxes, far field, voltage sources,
// dispersive media, plane wave, port boxes.  Blocks of modules that keep no
// resumable state yet are empty.  With outputOnly set only the output
// blocks are written.  Reading returns false, with the reason in *why, when
// a block does not match what this worker holds.
bool Resume_WriteWorkerModules(Data_Stream& out, int outputOnly);
bool Resume_ReadWorkerModules(Data_Stream& in, int outputOnly, std::string* why);
