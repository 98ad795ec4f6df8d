// The module-table rows of the current, Poynting and surface-current
// outputs.
#include "Power_Rows.h"

#include "CurrentOnSurface.h"
#include "Output_Current.h"
#include "SurfaceJ.h"
#include "base/Data_Stream.h"
#include "poynting.h"

using P = Module_Phase;
using A = const Module_Args&;

// ---- current outputs ----
const Module_Row CurrentOutput_WorkerRow =
    Module_Row("current")
        .periodicToo()
        .on(P::StepTime, [](A a) {
          // The matching row of process 0 tests its own list, so both lists must be empty or
          // filled together; otherwise one side would wait in a reduction alone.
          if (OutputCurrent_List) OutputCurrent_Update(a.step, a.groupId);
          return true;
        })
        .on(P::Free, [](A) {
          // Needs no guard, as the release loop ends at once on an empty list.
          OutputCurrent_Free();
          return true;
        });

// Twin of the worker row. SetUp has to open the files before StepTime can write to them, and a
// resumed run needs both Restore for the samples and Reposition for the place of the next write.
const Module_Row CurrentOutput_MasterRow =
    Module_Row("current")
        .periodicToo()
        .on(P::Close, [](A a) {
          // Only checks for failed writes; the files stay open until the Free phase.
          OutputCurrent_Close_Connector(a.config, a.group);
          return true;
        })
        .on(P::ResetPeriodicRecords, [](A) {
          OutputCurrent_Reset_Connector();
          return true;
        })
        .on(P::SetUp, [](A a) {
          // Having no probes counts as success. Otherwise a folder or file that cannot be made
          // turns into false.
          if (!OutputCurrent_Connector_List) return true;
          Module_Console("Initializing current output ....\n");
          return OutputCurrent_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          // The group index picks the file. The group id is passed on too, but the routine ignores
          // it, because any reversal of sign is done on the workers.
          if (OutputCurrent_Connector_List) OutputCurrent_Update_Connector(a.step, a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Reset, [](A) {
          OutputCurrent_Reset_Connector();
          return true;
        })
        .on(P::Restore, [](A a) {
          // Does nothing unless a resume was requested; the test is inside the routine.
          OutputCurrent_Restore_Connector(a.config, a.group);
          return true;
        })
        .on(P::Reposition, [](A a) {
          OutputCurrent_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          // With an empty list SetUp never opened a file, so there is nothing to release.
          if (OutputCurrent_Connector_List) OutputCurrent_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          // The routine itself leaves the section out when every probe belongs to a port.
          if (OutputCurrent_Connector_List) OutputIndex_CurrentOutputs(*a.writer);
          return true;
        });

// ---- Poynting vector, frequency domain ----
const Module_Row PoyntingFreq_WorkerRow =
    Module_Row("Poynting vector")
        .block("the Poynting block")
        .on(P::SetUp, [](A) { return !PoyntingOut_Freq_List || PoyntingOut_Freq_Init() != 0; })
        .on(P::StepFreq, [](A a) {
          if (PoyntingOut_Freq_List) PoyntingOut_DFT(a.step);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (PoyntingOut_Freq_List) PoyntingOutFreq_Out();
          return true;
        })
        .on(P::Reset, [](A) {
          // Called whether or not the list is filled, unlike the step and output phases of this
          // row.
          PoyntingOut_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return PoyntingOut_Freq_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return PoyntingOut_Freq_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (PoyntingOut_Freq_List) PoyntingOut_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          // Only mode 2 asks for the Poynting memory; other modes pass through without effect.
          if (a.mode == 2) PoyntingOut_Memory();
          return true;
        });

const Module_Row PoyntingFreq_MasterRow =
    Module_Row("Poynting vector")
        .block("the Poynting block")
        .on(P::Allocate, [](A) {
          // Visits every record, since each has its own number of frequencies to size for.
          for (auto* r = PoyntingOut_Freq_Connector_List; r; r = r->next)
            Module_SizeConvergence(r->convergence, 4, r->freqCount);
          return true;
        })
        .on(P::SetUp, [](A a) {
          // The message is printed only when there is something to set up, and a zero from the
          // routine becomes false.
          if (!PoyntingOut_Freq_Connector_List) return true;
          Module_Console("Initializing Poynting vector ....\n");
          return PoyntingOut_Freq_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          if (PoyntingOut_Freq_Connector_List) PoyntingOut_Freq_Converge_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Seek, [](A a) {
          PoyntingOut_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          PoyntingOutFreq_Out_Connector(a.config, a.group, a.step);
          return true;
        })
        .on(P::ResumeWrite, [](A a) {
          PoyntingOut_Freq_WriteResume_Connector(*a.stream);
          return true;
        })
        .on(P::ResumeRead, [](A a) { return PoyntingOut_Freq_ReadResume_Connector(*a.stream); })
        .on(P::Reposition, [](A a) {
          // The same call as in the Seek phase, so both phases must keep passing the same
          // configuration and group.
          PoyntingOut_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        // One release for both Poynting kinds.
        .on(P::Free, [](A) {
          // Tests both lists because the time domain row below registers no Free phase. A job with
          // only time domain outputs would otherwise keep its records.
          if (PoyntingOut_Freq_Connector_List || PoyntingOut_Time_Connector_List) PoyntingOut_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (PoyntingOut_Freq_Connector_List) OutputIndex_PoyntingVector_Freq(*a.writer);
          return true;
        });

// ---- Poynting vector, time domain ----
const Module_Row PoyntingTime_WorkerRow =
    Module_Row("time domain Poynting vector")
        .on(P::SetUp, [](A) { return !PoyntingOut_Time_List || PoyntingOut_Time_Init() != 0; })
        .on(P::StepTime, [](A a) {
          // Runs in the time-step phase, whereas the frequency domain row works in StepFreq.
          if (PoyntingOut_Time_List) PoyntingOutTime_Out(a.step);
          return true;
        })
        .on(P::Free, [](A) {
          if (PoyntingOut_Time_List) PoyntingOut_Time_FreeBuffers();
          return true;
        });

// Has no Free phase of its own: the frequency domain row of process 0 releases these records as
// well, so removing that row would leave them allocated.
const Module_Row PoyntingTime_MasterRow =
    Module_Row("time domain Poynting vector")
        .on(P::SetUp, [](A a) {
          if (!PoyntingOut_Time_Connector_List) return true;
          Module_Console("Initializing time domain Poynting vector....\n");
          return PoyntingOut_Time_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          if (PoyntingOut_Time_Connector_List) PoyntingOutTime_Out_Connector(a.step);
          return true;
        })
        .on(P::Reposition, [](A a) {
          PoyntingOut_Time_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Index, [](A a) {
          if (PoyntingOut_Time_Connector_List) OutputIndex_PoyntingVector_Time(*a.writer);
          return true;
        });

// ---- surface currents (the same routines on both sides) ----
namespace {
// Registered by the worker row and the process 0 row alike. Each process has its own
// SurfaceJ_List, so the test looks only at the local one.
bool surfaceDft(A a) {
  if (SurfaceJ_List) SurfaceJ_DFT(a.step);
  return true;
}
// Passes the group id and not the group index that the file-based outputs above use.
bool surfaceOut(A a) {
  if (SurfaceJ_List) SurfaceJ_Out(a.groupId, a.step);
  return true;
}
bool surfaceWriteResume(A a) {
  SurfaceJ_WriteResume(*a.stream);
  return true;
}
// Hands the routine's own result on, with a.why as its second argument, so a resume that cannot be
// read is reported and not swallowed.
bool surfaceReadResume(A a) { return SurfaceJ_ReadResume(*a.stream, a.why); }
bool surfaceFree(A) {
  if (SurfaceJ_List) SurfaceJ_Free();
  return true;
}
}  // namespace

// Shares its step, output, resume and release functions with the process 0 row, so a change to one
// of them acts on both sides.
const Module_Row SurfaceCurrent_WorkerRow =
    Module_Row("surface current")
        .block("the surface current block")
        .on(P::SetUp, [](A a) {
          // The return value of the set-up is not looked at: this phase reports success in every
          // case.
          if (SurfaceJ_List) SurfaceJ_Init(a.config);
          return true;
        })
        .on(P::StepFreq, surfaceDft)
        .on(P::WriteEnd, surfaceOut)
        .on(P::Reset, [](A) {
          SurfaceJ_Reset();
          return true;
        })
        .on(P::ResumeWrite, surfaceWriteResume)
        .on(P::ResumeRead, surfaceReadResume)
        .on(P::Free, surfaceFree);

const Module_Row SurfaceCurrent_MasterRow =
    Module_Row("surface current")
        .block("the surface current block")
        .on(P::SetUp, [](A a) {
          // Returns early so that the console message does not appear in a job without surface
          // currents.
          if (!SurfaceJ_List) return true;
          Module_Console("Initializing surface current output....\n");
          SurfaceJ_Init(a.config);
          return true;
        })
        .on(P::StepFreq, surfaceDft)
        .on(P::WriteEnd, surfaceOut)
        .on(P::ResumeWrite, surfaceWriteResume)
        .on(P::ResumeRead, surfaceReadResume)
        .on(P::Free, surfaceFree)
        .on(P::Index, [](A a) {
          if (SurfaceJ_List) OutputIndex_SurfaceCurrents(*a.writer);
          return true;
        });

// ---- currents on object surfaces ----
const Module_Row CurrentOnSurface_WorkerRow =
    Module_Row("current on surface")
        .block("the current-on-surface block")
        .on(P::ResumeWrite, [](A a) {
          // The write routine's result is not used; the state of the stream afterwards tells
          // whether the block was written.
          CurrentOnSurface_WriteResume(*a.stream);
          return a.stream->ok();
        })
        .on(P::ResumeRead, [](A a) { return CurrentOnSurface_ReadResume(*a.stream, a.why); })
        .on(P::WriteEnd, [](A) {
          // Guarded by a count, while process 0 tests whether its vector is empty. The two should
          // agree on whether there are outputs.
          if (CurrentOnSurface_Count > 0) CurrentOnSurface_Out();
          return true;
        })
        .on(P::Reset, [](A) {
          CurrentOnSurface_Reset();
          return true;
        })
        // After the job's last reductions.
        .on(P::FreeLast, [](A) {
          // Registered under FreeLast and not Free, because these objects are still needed while
          // the last reductions run.
          CurrentOnSurface_Free();
          return true;
        });

const Module_Row CurrentOnSurface_MasterRow =
    Module_Row("current on surface")
        .block("the current-on-surface block")
        .on(P::ResumeWrite, [](A a) {
          // Success is again read from the stream, as on the workers, so both sides report a
          // failed write the same way.
          CurrentOnSurface_WriteResume_Connector(*a.stream);
          return a.stream->ok();
        })
        .on(P::ResumeRead, [](A a) { return CurrentOnSurface_ReadResume_Connector(*a.stream, a.why); })
        // The groups are fixed now: the mesh part of every result file (a
        // resumed job keeps the files of the runs before its first).
        .on(P::Open, [](A a) {
          // Receives the first configuration and group of this run, from which the routine can
          // tell where a resumed job begins.
          if (!CurrentOnSurface_Connector_Vector.empty())
            CurrentOnSurface_WriteMeshFiles_Connector(a.firstConfig, a.firstGroup);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (!CurrentOnSurface_Connector_Vector.empty()) CurrentOnSurface_Out_Connector();
          return true;
        })
        .on(P::Free, [](A) {
          // Uses the ordinary Free phase, in contrast to the worker row.
          if (!CurrentOnSurface_Connector_Vector.empty()) CurrentOnSurface_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (!CurrentOnSurface_Connector_Vector.empty()) OutputIndex_CurrentOnSurfaceOutputs(*a.writer);
          return true;
        });
