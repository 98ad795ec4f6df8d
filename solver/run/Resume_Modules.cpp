// The module blocks of the checkpoint files in their fixed order (the
// module table's resume phases), the process-0 repositioning after a
// restore and the trackers shared when a checkpoint is accepted.
#include "Resume.h"

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "frame/Module_Table.h"
#include "Resume_Field.h"

namespace {

bool Refuse(std::string* why, const char* text) {
  if (why && why->empty()) *why = text;
  return false;
}

Module_Args streamArgs(Data_Stream& stream, int c, int g, std::string* why) {
  Module_Args a;
  a.config = c;
  a.group = g;
  a.stream = &stream;
  a.why = why;
  return a;
}

}  // namespace

// Every block is one module's (its row in the module table); a block that
// fails stops the write, and a block read back that does not match refuses
// the file with the block named.

bool Resume_WriteWorkerModules(Data_Stream& out, int outputOnly) {
  if (!outputOnly && !Field_WriteResume(out)) return false;
  if (!Module_Run(Module_Side::Worker, Module_Phase::ResumeWrite, streamArgs(out, 0, 0, nullptr), outputOnly != 0))
    return false;
  return out.ok();
}

bool Resume_ReadWorkerModules(Data_Stream& in, int outputOnly, std::string* why) {
  if (!outputOnly && !Field_ReadResume(in, why)) return Refuse(why, "the field state does not match");
  if (!Module_Run(Module_Side::Worker, Module_Phase::ResumeRead, streamArgs(in, 0, 0, why), outputOnly != 0))
    return false;
  if (!in.ok()) return Refuse(why, "the stream failed");
  // A file of this worker ends with its last block.
  if (in.remaining() != 0) return Refuse(why, "the file holds more data than this worker's modules");
  return true;
}

bool Resume_WriteMasterModules(Data_Stream& out, int c, int g) {
  if (!Module_Run(Module_Side::Master, Module_Phase::ResumeWrite, streamArgs(out, c, g, nullptr))) return false;
  return out.ok();
}

bool Resume_ReadMasterModules(Data_Stream& in, int c, int g, std::string* why) {
  if (!Module_Run(Module_Side::Master, Module_Phase::ResumeRead, streamArgs(in, c, g, why))) return false;
  if (!in.ok()) return Refuse(why, "the stream failed");
  if (in.remaining() != 0) return Refuse(why, "the file holds more data than process 0's modules");
  return true;
}

// The saved records are put back, then every file is placed behind the
// saved step; a port result that cannot be put back ends the job with the
// reason.  The periodic loop writes the point, voltage and current files
// too: only they and its own results are placed, like in the other loops.
void Resume_RepositionMaster(int c, int g, int groupId) {
  std::string why;
  Module_Args a;
  a.config = c;
  a.group = g;
  a.groupId = groupId;
  a.why = &why;
  a.periodicLoop = Case_PBCMode != 0;
  Module_Run(Module_Side::Master, Module_Phase::Restore, a);
  Module_Run(Module_Side::Master, Module_Phase::Reposition, a);
}

void Resume_ShareTrackers() { Module_Run(Module_OwnSide(), Module_Phase::Share, Module_Args()); }
