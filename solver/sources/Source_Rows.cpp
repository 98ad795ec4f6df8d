// The module-table rows of the sources: sheets, voltage and current
// sources, the plane wave and process 0's excitation power.
#include "Source_Rows.h"

#include <string>

#include "Excitation_Power.h"
#include "Excitation_Source.h"
#include "Metal_Edges.h"
#include "Planar_Excitation.h"
#include "Planewave_Source.h"
#include "base/Data_Stream.h"
#include "case/Case_File.h"

using P = Module_Phase;
using A = const Module_Args&;

// ---- planar sources ----
const Module_Row PlanarSource_WorkerRow =
    Module_Row("planar source")
        .on(P::Prepare, [](A) {
          // Called with no condition, whereas the Free hook below tests the count before it
          // releases anything.
          Planar_Excitation_Init();
          return true;
        })
        .on(P::Free, [](A) {
          if (Planar_Excitation_Count > 0) Planar_FreeMem();
          return true;
        });

const Module_Row PlanarSource_MasterRow = Module_Row("planar source").on(P::Prepare, [](A) {
  // This side has no set-up of its own in the row: it prints the notice when the connector list is
  // non-null and succeeds either way.
  if (ExcitationPlanar_Connector_List) Module_Console("Initializing planer source ....\n");
  return true;
});

// ---- voltage sources ----
const Module_Row VoltageSource_WorkerRow =
    Module_Row("voltage source")
        .block("the voltage source block", true)
        .on(P::Prepare, [](A) {
          ExcitationVoltage_AllocateMem();
          return true;
        })
        .on(P::Reset, [](A) {
          // The reset reports a fixed true, but the two resume hooks below hand on the module's
          // own result, so a write or read that fails can reach the caller of the table, the read
          // also being given a.why for the reason.
          ExcitationVoltage_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return ExcitationVoltage_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return ExcitationVoltage_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (ExcitationVoltage_Count > 0) ExcitationVoltage_Free();
          return true;
        });

// A name without hooks: through this row the master side does no voltage-source work in any phase.
const Module_Row VoltageSource_MasterRow = Module_Row("voltage source");

// ---- current sources ----
const Module_Row CurrentSource_WorkerRow = Module_Row("current source").on(P::Free, [](A) {
  // Free is the only hook. Unlike the voltage source, this row declares no block and no reset or
  // resume step, so it adds nothing to a checkpoint.
  if (ExcitationCurrent_Count > 0) ExcitationCurrent_Free();
  return true;
});

const Module_Row CurrentSource_MasterRow = Module_Row("current source");

// ---- plane wave ----
const Module_Row PlaneWave_WorkerRow =
    Module_Row("plane wave")
        .block("the plane-wave block", true)
        .on(P::Reset, [](A) {
          // Not conditional on Case_PlaneWave, unlike the other hooks of this row. In the two
          // resume hooks that test short-circuits: without a plane wave both answer true and leave
          // the stream untouched, so writing and reading agree that the block takes no bytes.
          PlaneWave_ResetGroup();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return !Case_PlaneWave || PlaneWave_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return !Case_PlaneWave || PlaneWave_ReadResume(*a.stream, a.why); })
        .on(P::FreeLast, [](A) {
          // Registered under FreeLast, while the other rows here release under Free. Before moving
          // it, check that nothing run in between still reads the plane-wave tables.
          if (Case_PlaneWave) PlaneWave_FreeMem();
          return true;
        });

const Module_Row PlaneWave_MasterRow = Module_Row("plane wave");

// ---- excitation power (process 0) ----
const Module_Row ExcitationPower_WorkerRow = Module_Row("excitation power");

const Module_Row ExcitationPower_MasterRow =
    Module_Row("excitation power")
        .block("the excitation power block")
        .on(P::Open, [](A a) {
          // The static flag outlives the call, so KeepRunsBefore runs on the first Open of the
          // process only, and ahead of that configuration's Init. Later configurations go straight
          // to Init.
          static bool first = true;
          if (first) ExcitationPower_KeepRunsBefore(a.firstConfig, a.firstGroup);
          first = false;
          Init_Excitation_Power_Output_Connector(a.config);
          return true;
        })
        .on(P::Reset, [](A) {
          Excitation_Power_Reset_Connector();
          return true;
        })
        .on(P::ResumeWrite, [](A a) {
          Excitation_Power_WriteResume_Connector(*a.stream);
          return true;
        })
        .on(P::ResumeRead, [](A a) {
          Excitation_Power_ReadResume_Connector(*a.stream);
          // The connector's call gives no result here, so success is judged from the state the
          // stream is left in.
          return a.stream->ok();
        })
        .on(P::Restore, [](A a) {
          Excitation_Power_Restore_Connector(a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Reposition, [](A a) {
          Excitation_Power_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          Excitation_Power_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          OutputIndex_Excitation_Power(*a.writer);
          return true;
        });

// ---- sources and probes in metal ----
const Module_Row MetalEdges_WorkerRow =
    Module_Row("metal edge check").on(P::SetUp, [](A) { return MetalEdges_CountWorker(); });

// Counting on the worker and reporting on the master share the SetUp phase, and each returns its
// own result rather than a fixed true, so either side can make the phase fail.
const Module_Row MetalEdges_MasterRow =
    Module_Row("metal edge check").on(P::SetUp, [](A) { return MetalEdges_ReportMaster(); });
