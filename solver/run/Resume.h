// Checkpoint and resume: the per-run tables of every process and the save
// and restore calls of the time loops.
//
// The tables are C x G blocks (configurations x groups) of 32-bit values in
// configuration-major order with one row pointer per configuration, so a
// whole table is broadcast in one message.
#pragma once

#include "frame/Run_Values.h"

#include <string>

class Data_Stream;


extern int Resume_FromFirstRun;   // resumed job given -s or -db: start from the first run
extern int Run_ActiveFileIndex;   // file set of the next save (0 = A, 1 = B)
// A worker's own temporary checkpoint file and the file that receives the
// shipped-back data of a restore (both made by the worker itself); the name
// process 0 recorded for the worker, kept but never opened.
extern std::string Resume_TempName;
extern std::string Resume_RestoreName;
extern std::string Resume_RecordedName;

// Allocates the tables for the current configuration and group counts,
// names the worker's temporary files and, when saves are due, creates the
// folder tree.  Collective.
void Resume_SetupDirectories();
// Three groups of four hexadecimal digits joined by "_" and a terminator
// (15 characters); out null: nothing.
void Resume_MakeStamp(char* out);
// Removes from folder the workers' temporary files ("resumeData_<stamp>_
// <worker>_<host>_<pid>.dat" and "..._in.dat") that a process of host left
// behind and that no longer runs there: a job that was killed.  Files of a
// running process, of another host and every other name are kept.  Returns
// how many files it removed.  No MPI.
int Resume_RemoveStaleTempFiles(const std::string& folder, const std::string& host);
// Creates the folder tree of the checkpoints under the working folder
// (process 0); false, with a message, when a folder cannot be made.
bool Resume_CreateDirectoryTree();

// Reads the checkpoint description; false when there is none to resume.
// Collective.
bool Resume_ReadSetting();
// The first configuration and group to run: the saved ones, unless the job
// resumes from its first run; without a checkpoint to resume the job runs
// as a fresh one (Run_ResumeRequested drops to 0).
void Resume_FindStart(int* config, int* group);
// Ships the checkpoint of run (c, g) back, lets every module read it and
// repositions process 0's result files; nothing without -r or without a
// checkpoint of that run.  A restored run's next save writes the file set
// that was not restored.  Collective.
void Resume_Restore(int c, int g, int groupId, int outputOnly);
void Resume_RestoreGroup(int c, int g, int groupId, int outputOnly);
void Resume_ShipToWorkers(int c, int g);
// Stops the job ("Resume data was lost, program exit!") when any process
// could not read its whole share.
void Resume_ReadModules(int c, int g, int outputOnly);

// Writes every process's module state and ships the workers' files to
// process 0; true on every process when all of them were written whole.
bool Resume_Save(int c, int g, int outputOnly);
// The workers' halves of the shipping; ok is this process's write outcome,
// the result the outcome after shipping.
bool Resume_ShipToMaster(int c, int g, bool ok);
// Rewrites ResumeSetting.txt (through a temporary name); true on every
// process when it was written.  The file set flips only then.
bool Resume_WriteSetting(int c, int g);
// One checkpoint of run (c, g): the save, the saved flag and the setting
// file; on failure the tables keep their earlier values.  True when the
// checkpoint is complete.  Collective.
bool Resume_Checkpoint(int c, int g, int outputOnly);
// The line after "success": worker count and a hash of the division.
std::string Resume_DivisionLine();
// Releases the tables.
void Resume_FreeTables();

// A worker's module blocks in their fixed order, the same both ways: field
// state (with the uniaxial PML layers), periodic arrays, plane, line and
// box frequency monitors, surface currents, frequency-domain Poynting
// boxes, far field, voltage sources (and inductors), dispersive media,
// plane wave, port terminator boxes.  With outputOnly set only the output
// blocks are written.  Reading returns false, with the reason in *why, when
// a block does not match what this worker holds.
bool Resume_WriteWorkerModules(Data_Stream& out, int outputOnly);
bool Resume_ReadWorkerModules(Data_Stream& in, int outputOnly, std::string* why);
// Process 0's blocks, always the whole list.
bool Resume_WriteMasterModules(Data_Stream& out, int c, int g);
bool Resume_ReadMasterModules(Data_Stream& in, int c, int g, std::string* why);
// Process 0's result files placed where the restored run goes on.
void Resume_RepositionMaster(int c, int g, int groupId);
// The plane time-domain monitors' trackers from process 0 to the workers.
void Resume_ShareTrackers();
