// The module-table rows of the monitors.  Every kind runs only when its
// list is not empty (the worker's nodes, process 0's records).
#include "Monitor_Rows.h"

#include "Field_DFT.h"
#include "Field_at_Point.h"
#include "Field_in_Box.h"
#include "Field_on_Line.h"
#include "Field_on_Plane_Freq.h"
#include "Field_on_Plane_Time.h"
#include "Monitor_Slice.h"
#include "SphereOrCylinder.h"
#include "base/Parallel_Comm.h"
#include "base/Data_Stream.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "index/OutputIndex.h"

using P = Module_Phase;
using A = const Module_Args&;

// ---- field at point ----
const Module_Row PointMonitor_WorkerRow =
    Module_Row("field at point")
        .periodicToo()
        .on(P::SetUp, [](A) {
          if (Field_at_Point_List) Field_at_Point_Init();  // always succeeds
          return true;
        })
        .on(P::StepTime, [](A a) {
          if (Field_at_Point_List) Field_at_Point_Update(a.step);
          return true;
        });

const Module_Row PointMonitor_MasterRow =
    Module_Row("field at point")
        .periodicToo()
        .on(P::Close, [](A a) {
          // Close, Restore, Reposition and the two resets are called without a list test, so these
          // functions are also entered in a run with no point monitors.
          Field_at_Point_Close_Connector(a.config, a.group);
          return true;
        })
        .on(P::ResetPeriodic, [](A) {
          Field_at_Point_Reset_Connector();
          return true;
        })
        .on(P::SetUp, [](A a) {
          // An empty list counts as success and leaves before the console message, so a run
          // without points prints nothing here. Otherwise a zero from the init turns into false.
          if (!Field_at_Point_Connector_List) return true;
          Module_Console("Initializing field at point ....\n");
          return Field_at_Point_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          if (Field_at_Point_Connector_List) Field_at_Point_Record_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Reset, [](A) {
          // The same function serves Reset and ResetPeriodic, so a change to it affects both
          // phases.
          Field_at_Point_Reset_Connector();
          return true;
        })
        .on(P::Restore, [](A a) {
          Field_at_Point_Restore_Connector(a.config, a.group);
          return true;
        })
        .on(P::Reposition, [](A a) {
          Field_at_Point_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_at_Point_Connector_List) Field_at_Point_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_at_Point_Connector_List) OutputIndex_Field_at_Points(*a.writer);
          return true;
        });

// ---- SAR at point (process 0 only: point monitors carry no worker SAR) ----
const Module_Row SarAtPoint_WorkerRow =
    Module_Row("SAR at point").on(P::Memory, [](A a) {
      // The estimate is called in mode 2 alone; in other modes this phase does nothing.
      if (a.mode == 2) SAR_at_Point_Memory();
      return true;
    });

namespace {
// Walks the whole list of process 0 and gives false for an empty one, so SetUp needs no separate
// list test.
bool anySarRequest() {
  bool any = false;
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next) any = any || p->sarRequest;
  return any;
}
}  // namespace

const Module_Row SarAtPoint_MasterRow =
    Module_Row("SAR at point")
        .on(P::SetUp, [](A a) {
          // Having points is not enough for set-up: with three points and one request the init
          // runs, with three points and no request it is skipped without a message.
          if (!anySarRequest()) return true;
          Module_Console("Initializing SAR at Point output....\n");
          SAR_at_Point_Init(a.config);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (Field_at_Point_Connector_List) SAR_at_Point_Out();
          return true;
        });

// ---- time-domain field on line ----
const Module_Row LineTimeMonitor_WorkerRow =
    Module_Row("time domain field on line")
        .on(P::SetUp, [](A) { return !Field_on_Line_Time_List || Field_on_Line_Time_Init() != 0; })
        .on(P::StepTime, [](A a) {
          if (Field_on_Line_Time_List) Field_on_Line_Time_Update(a.step);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_on_Line_Time_List) Field_on_Line_Time_Free();
          return true;
        });

const Module_Row LineTimeMonitor_MasterRow =
    Module_Row("time domain field on line")
        .on(P::SetUp, [](A a) {
          if (!Field_on_Line_Time_Connector_List) return true;
          Module_Console("Initializing field on line ....\n");
          return Field_on_Line_Time_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          if (Field_on_Line_Time_Connector_List) Field_on_Line_Time_Record_Connector(a.step);
          return true;
        })
        .on(P::Reposition, [](A a) {
          // Called without a list test, so the seek is entered with an empty list as well.
          Field_on_Line_Time_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_on_Line_Time_Connector_List) Field_on_Line_Time_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_on_Line_Time_Connector_List) OutputIndex_Field_on_Line_Time(*a.writer);
          return true;
        });

// ---- frequency-domain field on line ----
const Module_Row LineFreqMonitor_WorkerRow =
    Module_Row("frequency domain field on line")
        .block("the line monitor block")
        .on(P::SetUp, [](A) { return !Field_on_Line_Freq_List || Field_on_Line_Freq_Init() != 0; })
        .on(P::StepFreq, [](A a) {
          if (Field_on_Line_Freq_List) Field_on_Line_Freq_Accumulate(a.step);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (Field_on_Line_Freq_List) Field_on_Line_Freq_Out();
          return true;
        })
        .on(P::Reset, [](A) {
          // There is no list test here, unlike the accumulate and output calls, so the reset also
          // runs when the worker has no line monitors.
          Field_on_Line_Freq_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Field_on_Line_Freq_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return Field_on_Line_Freq_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (Field_on_Line_Freq_List) Field_on_Line_Freq_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          if (a.mode == 2) Field_on_Line_Freq_Memory();
          return true;
        });

const Module_Row LineFreqMonitor_MasterRow =
    Module_Row("frequency domain field on line")
        .block("the line monitor block")
        .on(P::Allocate, [](A) {
          // Each record's convergence storage is sized from 4 and its own freqCount, so records
          // with different frequency counts can share the list. The plane monitors pass 8 and the
          // box monitors 2 in the same place. An empty list makes the loop do nothing.
          for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next)
            Module_SizeConvergence(r->convergence, 4, r->freqCount);
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!Field_on_Line_Freq_Connector_List) return true;
          Module_Console("Initializing frequency domain field on line  ....\n");
          return Field_on_Line_Freq_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Converge_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Seek, [](A a) {
          // Seek and Reposition both lead to this same call with the same two arguments, so it
          // cannot tell which phase it serves.
          Field_on_Line_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Out_Connector(a.step);
          return true;
        })
        .on(P::ResumeWrite, [](A a) {
          // The stream is dereferenced whether or not there are line monitors, so a.stream must be
          // set whenever this phase runs.
          Field_on_Line_Freq_WriteResume_Connector(*a.stream);
          return true;
        })
        .on(P::ResumeRead, [](A a) { return Field_on_Line_Freq_ReadResume_Connector(*a.stream); })
        .on(P::Reposition, [](A a) {
          Field_on_Line_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_on_Line_Freq_Connector_List) OutputIndex_Field_on_Line_Freq(*a.writer);
          return true;
        });

// ---- time-domain field on plane ----
// After a restore both sides share the value ranges: process 0 sends its
// monitors' ranges, each worker takes them into its monitors' extremes;
// both lists hold the monitors in case order.
const Module_Row PlaneTimeMonitor_WorkerRow =
    Module_Row("time domain field on plane")
        .on(P::Share, [](A) {
          // Four blocks, two sides and four indices make 32 broadcasts of one float per monitor,
          // all from process 0. Broadcasts pair up by order alone, so these loops and those in the
          // process 0 row must nest alike. For b = 2, side = 0, k = 1 the 18th broadcast of a
          // monitor fills extremes[9][0], the minimum of Jy.
          for (auto* r = Field_on_Plane_Time_List; r; r = r->next)
            for (int b = 0; b < 4; ++b)
              for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 4; ++k) Comm_BcastFloat(&r->extremes[4 * b + k][side], 1, 0, Mpi_ActiveComm);
          return true;
        })
        .on(P::SetUp, [](A) { return !Field_on_Plane_Time_List || Field_on_Plane_Time_Init() != 0; })
        .on(P::StepTime, [](A a) {
          // The sampling inside is collective with process 0's record call, so both lists must
          // hold the same monitors; a node on one side alone would leave broadcasts and reductions
          // without a partner.
          if (Field_on_Plane_Time_List) Field_on_Plane_Time_Update(a.step);
          return true;
        })
        .on(P::Finish, [](A) {
          // Collective with process 0's Finish handler, which makes the matching reductions and
          // barriers, so neither handler can be moved to another phase alone.
          if (Field_on_Plane_Time_List) Field_on_Plane_Time_ReduceEnd();
          return true;
        })
        .on(P::FreeLast, [](A) {
          // This row frees its nodes in FreeLast, while the other rows here that free anything use
          // Free. Share, StepTime and Finish read the nodes, so they have to come before it.
          if (Field_on_Plane_Time_List) Field_on_Plane_Time_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          // The list is not tested; the estimate is a sum over nodes, so an empty list adds
          // nothing.
          if (a.mode == 2) Field_on_Plane_Time_Memory();
          return true;
        });

const Module_Row PlaneTimeMonitor_MasterRow =
    Module_Row("time domain field on plane")
        .block("the plane time monitor block")
        .on(P::Share, [](A) {
          // Sends the minima before the maxima within each block, in the order the workers receive
          // them. The final reduction replaces the ranges of the axis components with what the
          // workers hold, so workers that began afresh would drop the extremes found before the
          // restart. With an empty list nothing is sent, and the workers' list must then be empty
          // too.
          for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next)
            for (int b = 0; b < 4; ++b)
              for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 4; ++k) Comm_BcastFloat(&r->ranges[4 * b + k][side], 1, 0, Mpi_ActiveComm);
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!Field_on_Plane_Time_Connector_List) return true;
          Module_Console("Initializing time domain field on plane ....\n");
          return Field_on_Plane_Time_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          // The config and group go along because recording also rewrites the output index for
          // that run.
          if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_Record_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Finish, [](A) {
          // Afterwards the ranges of the axis components hold the reduced results, so an index
          // written later shows those figures.
          if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_ReduceEnd_Connector();
          return true;
        })
        // The ranges (nothing without such a monitor).
        .on(P::ResumeWrite, [](A a) {
          // Two monitors take 64 floats, 256 bytes. The run that reads them back must hold the
          // same monitors in the same order, or the values land in the wrong ranges.
          if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_WriteResume_Connector(*a.stream);
          return a.stream->ok();
        })
        .on(P::ResumeRead, [](A a) {
          // Mirrors the writer: with no monitors nothing was written, so nothing is read and the
          // result is just the state of the stream.
          if (!Field_on_Plane_Time_Connector_List) return a.stream->ok();
          return Field_on_Plane_Time_ReadResume_Connector(*a.stream);
        })
        .on(P::Reposition, [](A a) {
          // Without this step after a resume, new records would not follow on from those of the
          // saved step.
          Field_on_Plane_Time_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_on_Plane_Time_Connector_List) OutputIndex_Field_on_Plane_Time(*a.writer);
          return true;
        });

// ---- frequency-domain field on plane ----
const Module_Row PlaneFreqMonitor_WorkerRow =
    Module_Row("frequency domain field on plane")
        .block("the plane monitor block")
        .on(P::SetUp, [](A) { return !Field_on_Plane_Freq_List || Field_on_Plane_Freq_Init() != 0; })
        .on(P::StepFreq, [](A a) {
          // The plane transforms advance in StepFreq, whereas the time-domain planes sample in
          // StepTime.
          if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Accumulate(a.step);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Out();
          return true;
        })
        .on(P::Reset, [](A) {
          Field_on_Plane_Freq_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Field_on_Plane_Freq_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return Field_on_Plane_Freq_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          if (a.mode == 2) Field_on_Plane_Freq_Memory();
          return true;
        });

const Module_Row PlaneFreqMonitor_MasterRow =
    Module_Row("frequency domain field on plane")
        .block("the plane monitor block")
        .on(P::Allocate, [](A) {
          // The same sizing as for the lines, but with 8 in place of 4: a record of 10 frequencies
          // passes 8 and 10.
          for (auto* r = Field_on_Plane_Freq_Connector_List; r; r = r->next)
            Module_SizeConvergence(r->convergence, 8, r->freqCount);
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!Field_on_Plane_Freq_Connector_List) return true;
          Module_Console("Initializing frequency domain field on plane ....\n");
          return Field_on_Plane_Freq_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Converge_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Seek, [](A a) {
          Field_on_Plane_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Out_Connector(a.step);
          return true;
        })
        .on(P::ResumeWrite, [](A a) {
          Field_on_Plane_Freq_WriteResume_Connector(*a.stream);
          return true;
        })
        .on(P::ResumeRead, [](A a) {
          // The result is taken from the stream and not from the read call, so a read that leaves
          // the stream in error gives false; the line monitor row returns the call's own result
          // instead.
          Field_on_Plane_Freq_ReadResume_Connector(*a.stream);
          return a.stream->ok();
        })
        .on(P::Reposition, [](A a) {
          Field_on_Plane_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_on_Plane_Freq_Connector_List) OutputIndex_Field_on_Plane_Freq(*a.writer);
          return true;
        });

// ---- time-domain field in box: nothing to set up or record per step ----
const Module_Row BoxTimeMonitor_WorkerRow = Module_Row("time domain field in box").on(P::Free, [](A) {
  // Freeing the nodes is this row's one task, so it has no handler that touches a time-domain box
  // before that.
  if (Field_in_Box_Time_List) Field_in_Box_Time_Free();
  return true;
});

const Module_Row BoxTimeMonitor_MasterRow =
    Module_Row("time domain field in box")
        .on(P::SetUp, [](A) {
          // The message is the whole of set-up here: nothing is created and the handler cannot
          // fail.
          if (Field_in_Box_Time_Connector_List) Module_Console("Initializing time domain field in box ....\n");
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_in_Box_Time_Connector_List) Field_in_Box_Time_Free_Connector();
          return true;
        });

// ---- frequency-domain field in box ----
const Module_Row BoxFreqMonitor_WorkerRow =
    Module_Row("frequency domain field in box")
        .block("the box monitor block")
        .on(P::SetUp, [](A) { return !Field_in_Box_Freq_List || Field_in_Box_Freq_Init() != 0; })
        .on(P::StepFreq, [](A a) {
          if (Field_in_Box_Freq_List) Field_in_Box_Freq_DFT_SSE(a.step);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          if (Field_in_Box_Freq_List) Field_in_Box_Freq_Out();
          return true;
        })
        .on(P::Reset, [](A) {
          Field_in_Box_Freq_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Field_in_Box_Freq_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return Field_in_Box_Freq_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (Field_in_Box_Freq_List) Field_in_Box_Freq_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          if (a.mode == 2) Field_in_Box_Freq_Memory();
          return true;
        });

const Module_Row BoxFreqMonitor_MasterRow =
    Module_Row("frequency domain field in box")
        .block("the box monitor block")
        .on(P::Memory, [](A) {
          // Assigned in both directions, so a run without frequency-domain boxes clears a flag
          // left set earlier. Unlike the workers' estimate it does not depend on a.mode.
          Memory_SarTerm = Field_in_Box_Freq_Connector_List != nullptr;
          return true;
        })
        .on(P::Allocate, [](A) {
          for (auto* r = Field_in_Box_Freq_Connector_List; r; r = r->next)
            Module_SizeConvergence(r->convergence, 2, r->freqCount);
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!Field_in_Box_Freq_Connector_List) return true;
          Module_Console("Initializing frequency domain field in box ....\n");
          return Field_in_Box_Freq_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Converge_Connector(a.step, a.config, a.group);
          return true;
        })
        .on(P::Seek, [](A a) {
          Field_in_Box_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          // The output takes a.groupId and the step, whereas the converge and seek calls take
          // a.config and a.group; the two group arguments are separate fields and must not be
          // swapped.
          if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Out_Connector(a.groupId, a.step);
          return true;
        })
        .on(P::ResumeWrite, [](A a) {
          Field_in_Box_Freq_WriteResume_Connector(*a.stream);
          return true;
        })
        .on(P::ResumeRead, [](A a) {
          // The call is made even without boxes, and the stream's state decides the result.
          Field_in_Box_Freq_ReadResume_Connector(*a.stream);
          return a.stream->ok();
        })
        .on(P::Reposition, [](A a) {
          Field_in_Box_Freq_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Field_in_Box_Freq_Connector_List) OutputIndex_Field_in_Box_Freq(*a.writer);
          return true;
        });

// ---- the running DFTs of the field (workers) ----
const Module_Row FieldDft_WorkerRow = Module_Row("field DFT")
                                          .on(P::Reset, [](A) {
                                            // None of the three handlers of this row tests for
                                            // stored transforms, so the functions are entered even
                                            // in a run that has none.
                                            Field_DFT_Reset();
                                            return true;
                                          })
                                          .on(P::Finish, [](A) {
                                            // The transforms must still be held at this point, so
                                            // Finish has to come before Free.
                                            Field_DFT_Ship();
                                            return true;
                                          })
                                          .on(P::Free, [](A) {
                                            Field_DFT_Free();
                                            return true;
                                          });
// Process 0 has a row of the same name with no handlers, so nothing runs there through it in any
// phase.
const Module_Row FieldDft_MasterRow = Module_Row("field DFT");

// ---- sphere or cylinder monitor ----
const Module_Row SphereOrCylinder_WorkerRow = Module_Row("sphere or cylinder").on(P::Free, [](A) {
  // Freed without a test, so the function is also entered in runs without such a monitor.
  SphereOrCylinder_Free();
  return true;
});
// Likewise without handlers: the worker row above is the one that acts, and it acts in Free alone.
const Module_Row SphereOrCylinder_MasterRow = Module_Row("sphere or cylinder");
