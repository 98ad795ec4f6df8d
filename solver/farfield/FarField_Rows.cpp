// The module-table rows of the far field.
#include "FarField_Rows.h"

#include <string>
#include <vector>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Resume.h"
#include "PBC_RT.h"
#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Memory_Report.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

using P = Module_Phase;
using A = const Module_Args&;

// The far-field convergence measures of process 0 (one per frequency).
std::vector<float> FarField_Conv_A, FarField_Conv_B;
// The measures as they stood at the last convergence window. FarField_Converge_Connector compares
// the current ones with them and then overwrites them. All four arrays go into the checkpoint, so
// a resumed run compares against the same window.
std::vector<float> FarField_Conv_PrevA, FarField_Conv_PrevB;

// Monostatic RCS counts on its own, without any cut or 3D pattern. SetUp and Free in the master
// row both ask this, so the output is closed under the same condition under which it was
// initialised.
bool FarField_IsRequested() {
  return FarField_Settings.enabled && (FarField_Settings.phiCut || FarField_Settings.thetaCut ||
                                       FarField_Settings.threeD || Mono_RCS_Settings.enabled);
}

// Looks at no output kind, because the workers accumulate and reduce whenever there are
// frequencies.
bool FarField_HasFrequencies() { return FarField_Settings.enabled && FarField_Settings.freqCount > 0; }

namespace {

// The Huygens-box currents are accumulated in the all-excited group, and in
// every other group when the far field is asked for each excitation.
bool currentsDue(int groupId) {
  // FarField_Converge_Connector applies the same group rule on process 0. The two have to agree: a
  // worker that enters the reductions of a step while process 0 skips them would wait in MPI. With
  // eachExcitation at 0, only the all-excited group accumulates.
  const FarField_RequestRecord& r = FarField_Request;
  if (r.enabled != 1 || r.freqCount <= 0) return false;
  return groupId == Group_AllExcitedId || r.eachExcitation != 0;
}

}  // namespace

// ---- the Huygens box ----
const Module_Row FarField_WorkerRow =
    Module_Row("far field")
        .block("the far-field block")
        .on(P::Prepare, [](A a) {
          // Only here is the Huygens box set up on a worker, and only for enabled equal to 1, the
          // same value currentsDue demands before a step accumulates.
          if (FarField_Request.enabled == 1) FarField_Init(a.config);
          return true;
        })
        .on(P::StepFreq, [](A a) {
          // The group is filtered here because the two step functions receive only the step
          // number. They decide for themselves whether the step is sampled.
          if (currentsDue(a.groupId)) {
            if (Case_Is2D)
              FarField_EM_Current_2D(a.step);
            else
              FarField_EM_Current_SSE(a.step);
          }
          return true;
        })
        .on(P::Reset, [](A) {
          FarField_ResetGroup();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return FarField_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return FarField_ReadResume(*a.stream, a.why); })
        .on(P::Memory, [](A a) {
          if (a.mode == 1 && FarField_Request.enabled) FarField_Memory();
          return true;
        })
        .on(P::FreeLast, [](A) {
          // Runs whether or not Prepare initialised anything, so FarField_Free has to cope with a
          // far field that was never set up.
          FarField_Free();
          return true;
        });

// Process 0's side. Its handlers read FarField_Settings where the worker row reads
// FarField_Request, so the two records must agree on enabled, the frequency count and
// eachExcitation for the reductions of StepFreq to pair up.
const Module_Row FarField_MasterRow =
    Module_Row("far field")
        .block("the far-field record")
        .on(P::ResetPeriodic, [](A) {
          FarField_Reset_Connector();
          return true;
        })
        .on(P::Memory, [](A) {
          const FarField_RequestRecord& f = FarField_Settings;
          // Monostatic RCS alone does not set the term, unlike in FarField_IsRequested.
          Memory_FarFieldTerm = f.enabled && (f.threeD || f.phiCut || f.thetaCut);
          return true;
        })
        .on(P::Prepare, [](A) {
          if (FarField_Settings.enabled == 1) Module_Console("Initializing far field ....\n");
          return true;
        })
        .on(P::Allocate, [](A) {
          // The test for an empty array makes a repeated Allocate harmless: values already
          // gathered or read from a checkpoint stay. Should the frequency count differ later,
          // FarField_Converge_Connector resizes the arrays.
          if (FarField_HasFrequencies() && FarField_Conv_A.empty()) {
            const std::size_t n = std::size_t(FarField_Settings.freqCount);
            FarField_Conv_A.assign(n, 0.0f);
            FarField_Conv_B.assign(n, 0.0f);
            FarField_Conv_PrevA.assign(n, 0.0f);
            FarField_Conv_PrevB.assign(n, 0.0f);
          }
          return true;
        })
        .on(P::SetUp, [](A a) {
          // A far field that was not requested counts as success; otherwise a zero from
          // FarField_Init_Connector fails the phase.
          if (!FarField_IsRequested()) return true;
          Module_Console("Initializing far field output....\n");
          return FarField_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          // Deliberately not FarField_IsRequested: workers send their maxima even when no pattern
          // is asked for, and process 0 must receive them.
          if (FarField_HasFrequencies()) FarField_Converge_Connector(a.step, a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Seek, [](A a) {
          FarField_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Reset, [](A) {
          FarField_Reset_Connector();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return FarField_WriteResume_Connector(a.config, a.group, *a.stream); })
        .on(P::ResumeRead,
            [](A a) { return FarField_ReadResume_Connector(a.config, a.group, *a.stream, a.why); })
        .on(P::Reposition, [](A a) {
          FarField_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          // Closes only under the condition that let SetUp initialise the output. FreeLast below
          // has no such test.
          if (FarField_IsRequested()) FarField_Close_Connector();
          return true;
        })
        .on(P::FreeLast, [](A) {
          FarField_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          // The start and end of the element stay inside one test, so the index never gets an
          // unbalanced or empty FarField element when the far field is off.
          if (FarField_Settings.enabled) {
            a.writer->startElement("FarField");
            OutputIndex_FarField(*a.writer);
            a.writer->endElement();
          }
          return true;
        });

// ---- the time-domain far field ----
const Module_Row FarTime_WorkerRow =
    Module_Row("time domain far field")
        .on(P::Prepare, [](A) {
          if (Far_Time_Request.enabled) Far_Time_init_Huygens();
          return true;
        })
        .on(P::FreeLast, [](A) {
          if (FarField_Request.enabled && Far_Time_Request.enabled) Far_Time_Free();
          return true;
        })
        .on(P::Memory, [](A a) {
          if (a.mode == 1 && Far_Time_Request.enabled) Far_Time_Memory();
          return true;
        });

// Process 0 only announces the time-domain far field; the handlers that set up and free its data
// are in the worker row.
const Module_Row FarTime_MasterRow = Module_Row("time domain far field").on(P::Prepare, [](A) {
  if (Far_Time_Settings.enabled) Module_Console("Initializing time domain far field ....\n");
  return true;
});

// ---- the aperture: the face coordinates of the workers, in owner order ----
const Module_Row FarAperture_WorkerRow = Module_Row("far-field aperture").on(P::Prepare, [](A) {
  if (FarField_Request.enabled && FarField_Request.aperture) FarField_SendFaceCoordinates();
  return true;
});

// Tests the same two fields as the worker row, so both sides enter or skip the aperture's
// preparation together.
const Module_Row FarAperture_MasterRow = Module_Row("far-field aperture").on(P::Prepare, [](A) {
  if (FarField_Settings.enabled && FarField_Settings.aperture) {
    Module_Console("Initializing Far_Aperture ....\n");
    FarField_Order_Face_Owners();
  }
  return true;
});

// ---- periodic reflection and transmission (process 0) ----
const Module_Row PeriodicResults_WorkerRow = Module_Row("periodic reflection/transmission").periodicToo();

// Process 0 does the work here; the worker row registers no handlers. Both rows are marked
// periodicToo, so a change to that mark belongs in both.
const Module_Row PeriodicResults_MasterRow =
    Module_Row("periodic reflection/transmission")
        .periodicToo()
        .on(P::ResetPeriodic, [](A a) {
          Near_To_Far_PBC_Reset_Connector(a.config);
          return true;
        })
        .on(P::SetUp, [](A a) {
          // A case without periodic boundaries passes the phase as a success; otherwise the result
          // of the initialisation decides.
          if (!Case_PBCMode) return true;
          Module_Console("Initializing Near_To_Far_PBC ....\n");
          return Near_To_Far_PBC_Init_Connector(a.config);
        })
        .on(P::Seek, [](A a) {
          Near_To_Far_PBC_Rewind_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A) {
          // The results are written in the WriteEnd phase only; no handler of this row writes them
          // at intermediate steps.
          if (Case_PBCMode) Near_To_Far_PBC_Out_Connector();
          return true;
        })
        // The periodic loop keeps one run per configuration: group 0.
        .on(P::Restore, [](A a) {
          if (a.periodicLoop) Near_To_Far_PBC_Restore_Connector(a.config, 0);
          return true;
        })
        .on(P::Reposition, [](A a) {
          // Group 0 here as well, whatever a.group holds, to match the run that Restore brings
          // back.
          Near_To_Far_PBC_Seek_Connector(a.config, 0);
          return true;
        })
        .on(P::Free, [](A) {
          if (Case_PBCMode) Near_To_Far_PBC_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          // Two index entries come from this one row, reflection and transmission first and the S
          // parameters after them.
          if (Case_PBCMode) {
            OutputIndex_Near_To_Far_PBC(*a.writer);
            OutputIndex_PBC_S_Para(*a.writer);
          }
          return true;
        });
