// The module-table rows of the voltage outputs, the waveguide port outputs,
// the lumped and wave ports and the TDR.
#include "Circuit_Rows.h"

#include <string>
#include <vector>

#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "Port_Ecc.h"
#include "Case_PortOutput.h"
#include "TDR.h"
#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "ports/Lumped_elements.h"

using P = Module_Phase;
using A = const Module_Args&;

namespace {

// The excited group d drives a lumped port and a waveguide port at once:
// neither S-parameter set is written at the end of its run.
bool mixedExcitation(int d) {
  // Both lists are searched for a record that is excited and belongs to the same group. The lumped
  // list holds that group in groupId, the waveguide list in key. With d = 2, a lumped record with
  // groupId 2 and a waveguide record with key 2, both excited, the result is true. If either is
  // missing or not excited, it is false.
  const LumpedWavePortRecord* lumped = nullptr;
  // The pointer doubles as the stop condition, so the walk ends at the first match. An empty list
  // leaves it null.
  for (auto* r = LumpedWavePort_Connector_List; r && !lumped; r = r->next)
    if (r->excited == 1 && r->groupId == d) lumped = r;
  const PortOutputRecord* waveguide = nullptr;
  // An output port has key 0 and is not the source of a group, so the excited test and the key
  // test are both needed to find the driving port.
  for (auto* r = Port_Output_Connector_List; r && !waveguide; r = r->next)
    if (r->excited == 1 && r->key == d) waveguide = r;
  return lumped && waveguide;
}

// The sweep's configuration and group counts and the frequencies of the
// port results, with the one extra row every table keeps.
std::size_t configCount() { return std::size_t(Opt_ConfigMap.size()); }
std::size_t groupCount() { return std::size_t(Group_Count); }
// The count is clamped to zero before the cast, since a negative int turned into size_t would
// become a huge length. A count of 5 gives 6 rows; 0 or less gives 1.
std::size_t freqRows() { return std::size_t(Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0) + 1; }

}  // namespace

// ---- voltage outputs ----
const Module_Row VoltageOutput_WorkerRow =
    Module_Row("voltage")
        .periodicToo()
        .on(P::StepTime, [](A a) {
          // The update makes one reduction and one barrier per record in list order, so the
          // processes taking part need the same records in the same order.
          if (OutputVoltage_List) OutputVoltage_Update(a.step);
          return true;
        })
        .on(P::Free, [](A) {
          OutputVoltage_Free();
          return true;
        });

// The handlers capture nothing: the run's indices come in through the arguments and the records
// through the global list. A handler that returns true without doing anything reports success, so
// a case with no voltage outputs passes through this row unharmed.
const Module_Row VoltageOutput_MasterRow =
    Module_Row("voltage")
        .periodicToo()
        .on(P::Close, [](A a) {
          OutputVoltage_Close_Connector(a.config, a.group);
          return true;
        })
        .on(P::ResetPeriodicRecords, [](A) {
          OutputVoltage_Reset_Connector();
          return true;
        })
        .on(P::SetUp, [](A a) {
          // Having no outputs counts as a successful set-up; the phase fails when the
          // initialisation returns 0.
          if (!OutputVoltage_Connector_List) return true;
          Module_Console("Initializing voltage output ....\n");
          return OutputVoltage_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          // The update takes both a.group and a.groupId: the first is its g, the second its d.
          // Both are ints, so swapping them would compile without complaint.
          if (OutputVoltage_Connector_List) OutputVoltage_Update_Connector(a.step, a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Reset, [](A) {
          OutputVoltage_Reset_Connector();
          return true;
        })
        .on(P::Restore, [](A a) {
          OutputVoltage_Restore_Connector(a.config, a.group);
          return true;
        })
        .on(P::Reposition, [](A a) {
          OutputVoltage_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (OutputVoltage_Connector_List) OutputVoltage_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (OutputVoltage_Connector_List) OutputIndex_VoltageOutputs(*a.writer);
          return true;
        });

// ---- waveguide port outputs ----
const Module_Row PortOutput_WorkerRow =
    Module_Row("port")
        .on(P::SetUp, [](A) { return !Output_Port_List || Output_Port_Init() != 0; })
        .on(P::StepFreq, [](A a) {
          // Port measurement hangs on the StepFreq phase, whereas the voltage outputs use
          // StepTime. The process 0 row uses the same phase, which keeps the two sides of the port
          // outputs together.
          if (Output_Port_List) Output_Port_Update(a.step, a.groupId);
          return true;
        })
        .on(P::Free, [](A) {
          if (Output_Port_List) Output_Port_FreeList();
          return true;
        });

const Module_Row PortOutput_MasterRow =
    Module_Row("port")
        .block("the port output block")
        .on(P::Close, [](A a) {
          Port_Output_Close_Connector(a.config, a.group);
          return true;
        })
        .on(P::Window, [](A) {
          Port_Output_Window_Connector();
          return true;
        })
        // The sweep's step record goes to the ECC file when the waveguide
        // ports are the only port outputs.
        .on(P::ConfigEnd, [](A a) {
          // The stream is dereferenced, so the open() test has to come first. The lumped row makes
          // the mirrored test, so at most one of the two rows writes a configuration's record, and
          // neither does when both kinds of port exist.
          if (LumpedWavePort_EccFile.open() && Port_Output_Connector_List && !LumpedWavePort_Connector_List)
            Port_Output_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, a.config);
          return true;
        })
        // [C][G][Q + 1] entries: entry k holds one array per mode of
        // record k (entry Q is not used).
        .on(P::Allocate, [](A) {
          if (!Port_Output_Connector_List) return true;
          std::vector<std::vector<std::vector<float>>> entries;
          // Records may differ in mode count, so the inner sizes differ too. With 5 frequencies
          // and two records of 1 and 3 modes, entry 0 holds one array of 6 zeros, entry 1 holds
          // three, and the entry added after the loop is empty.
          for (auto* r = Port_Output_Connector_List; r; r = r->next)
            entries.emplace_back(std::size_t(r->modeCount > 0 ? r->modeCount : 0),
                                 std::vector<float>(freqRows(), 0.0f));
          entries.emplace_back();
          // Every configuration and group gets its own deep copy, so one run's magnitudes never
          // overwrite another's. The sizes are taken here, so the configuration map and group
          // count must be settled before this phase.
          Port_Output_SMagnitudes.assign(configCount(), std::vector<decltype(entries)>(groupCount(), entries));
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!Port_Output_Connector_List) return true;
          Module_Console("Initializing port output ....\n");
          return Port_Output_Init_Connector(a.config) != 0;
        })
        .on(P::StepFreq, [](A a) {
          if (Port_Output_Connector_List) Port_Output_Update_Connector(a.step, a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Seek, [](A a) {
          Port_Output_Seek_Connector(a.config, a.group);
          return true;
        })
        // The S-parameters of a run that one waveguide port excites.
        .on(P::WriteEnd, [](A a) {
          if (mixedExcitation(a.groupId)) return true;
          // The two tests guard the call, not the phase: when either fails, the handler still
          // returns true and the run's end goes on.
          if (Port_Excitation_GroupCount == 1 && Case_FieldFreqCount > 0) {
            int flag = 1;
            // The table may be absent, in which case 0 stands for the last check step. When
            // present, it is indexed by configuration, then group.
            const int lastCheck = Table_LastCheckStep ? Table_LastCheckStep[a.config][a.group] : 0;
            // Here the group id comes before the group index, the reverse of the order in the step
            // update. The flag is a local whose value after the call is dropped, and the final 1
            // marks the last evaluation of the run.
            Port_Output_SPara_Connector(a.config, a.groupId, a.group, &flag, lastCheck, 1);
          }
          return true;
        })
        .on(P::Reset, [](A a) {
          Port_Output_Reset_Connector(a.config, a.group);
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Port_Output_WriteResume_Connector(a.config, a.group, *a.stream); })
        .on(P::ResumeRead,
            [](A a) { return Port_Output_ReadResume_Connector(a.config, a.group, *a.stream, a.why); })
        .on(P::Restore, [](A a) { return Port_Output_Restore_Connector(a.config, a.group, a.why); })
        .on(P::Reposition, [](A a) {
          // Seek makes just the second of these calls; repositioning after a restore also moves
          // the sample position first.
          Port_Output_SeekSamples_Connector(a.config, a.group);
          Port_Output_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (Port_Output_Connector_List) Port_Output_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (Port_Output_Connector_List) {
            OutputIndex_Port_Outputs(*a.writer);
            OutputIndex_Port_S_para_Outputs(*a.writer);
          }
          return true;
        });

// ---- lumped and wave ports ----
const Module_Row LumpedPort_WorkerRow = Module_Row("lumped port").on(P::SetUp, [](A) {
  if (LumpedPort_List) LumpedPort_SendMedium();
  return true;
});

const Module_Row LumpedPort_MasterRow =
    Module_Row("lumped port")
        .block("the port block")
        .on(P::Close, [](A a) {
          LumpedWavePort_Close_Connector(a.config, a.group);
          return true;
        })
        .on(P::Window, [](A) {
          LumpedWavePort_Window_Connector();
          return true;
        })
        // The same when the lumped and wave ports are the only ones.
        .on(P::ConfigEnd, [](A a) {
          // This row's own list must be filled and the waveguide list empty, the opposite of the
          // test in the waveguide row.
          if (LumpedWavePort_EccFile.open() && LumpedWavePort_Connector_List && !Port_Output_Connector_List)
            LumpedWavePort_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, a.config);
          return true;
        })
        .on(P::Prepare, [](A) {
          if (LumpedWavePort_Connector_List) Module_Console("Initializing lumped port ....\n");
          return true;
        })
        // [C][G][P + 1] arrays of the port frequencies.
        .on(P::Allocate, [](A) {
          if (!LumpedWavePort_Connector_List) return true;
          // The ports are counted first because the array is sized in one assignment. With 2 ports
          // and 3 frequencies each run gets 3 arrays of 4 zeros.
          std::size_t ports = 0;
          for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) ++ports;
          LumpedWavePort_PrevMagnitude.assign(
              configCount(),
              std::vector<std::vector<std::vector<float>>>(
                  groupCount(), std::vector<std::vector<float>>(ports + 1, std::vector<float>(freqRows(), 0.0f))));
          return true;
        })
        .on(P::SetUp, [](A a) {
          if (!LumpedWavePort_Connector_List) return true;
          Module_Console("Initializing lumped port output....\n");
          return LumpedWavePort_Init_Connector(a.config) != 0;
        })
        .on(P::StepTime, [](A a) {
          if (LumpedWavePort_Connector_List) LumpedWavePort_Update_Connector(a.step, a.config, a.group, a.groupId);
          return true;
        })
        .on(P::Seek, [](A a) {
          LumpedWavePort_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          if (mixedExcitation(a.groupId)) return true;
          int flag = 1;
          // One of the two evaluations runs, never both. Unlike the waveguide row, no excitation
          // count or frequency count is tested before the call.
          if (LumpedWavePort_PairedMode)
            LumpedWavePort_SPara_Paired_Connector(a.config, a.groupId, a.group, &flag, 1);
          else
            LumpedWavePort_SPara_Connector(a.config, a.groupId, a.group, &flag, 1);
          return true;
        })
        .on(P::Reset, [](A a) {
          LumpedWavePort_Reset_Connector(a.config, a.group);
          return true;
        })
        .on(P::ResumeWrite,
            [](A a) { return LumpedWavePort_WriteResume_Connector(a.config, a.group, *a.stream); })
        .on(P::ResumeRead,
            [](A a) { return LumpedWavePort_ReadResume_Connector(a.config, a.group, *a.stream, a.why); })
        .on(P::Restore, [](A a) { return LumpedWavePort_Restore_Connector(a.config, a.group, a.why); })
        .on(P::Reposition, [](A a) {
          LumpedWavePort_SeekSamples_Connector(a.config, a.group);
          LumpedWavePort_Seek_Connector(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (LumpedWavePort_Connector_List) LumpedWavePort_Free_Connector();
          return true;
        })
        .on(P::Index, [](A a) {
          if (LumpedWavePort_Connector_List) OutputIndex_LumpedWavePorts(*a.writer);
          return true;
        });

// ---- TDR (process 0) ----
const Module_Row Tdr_WorkerRow = Module_Row("TDR");

const Module_Row Tdr_MasterRow =
    Module_Row("TDR")
        .block("the TDR block")
        .on(P::SetUp, [](A) {
          // Initialisation is called without testing TDR_Active, and the phase reports success
          // whatever it does. Later handlers test the flags for themselves.
          TDR_Init();
          return true;
        })
        .on(P::WriteEnd, [](A a) {
          // Both flags must be set for the output to be written; the Free handler uses the same
          // pair. The group id is passed before the group index.
          if (TDR_Active && Case_TDRRequest) TDR_Freq_Out(a.groupId, a.group);
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return TDR_WriteResume(a.config, a.group, *a.stream); })
        .on(P::ResumeRead, [](A a) { return TDR_ReadResume(a.config, a.group, *a.stream, a.why); })
        .on(P::Restore, [](A a) {
          // This restore has no failure path, unlike those of the two port rows, which return
          // their result and pass a.why for the reason.
          TDR_Restore(a.config, a.group);
          return true;
        })
        .on(P::Reposition, [](A a) {
          TDR_Seek(a.config, a.group);
          return true;
        })
        .on(P::Free, [](A) {
          if (TDR_Active && Case_TDRRequest) TDR_Free();
          return true;
        });

// ---- port-scan results (process 0: their index section) ----
const Module_Row Optimization_WorkerRow = Module_Row("optimisation results");

// This row has a handler for the Index phase alone, and its predicate decides whether the section
// is written at all.
const Module_Row Optimization_MasterRow = Module_Row("optimisation results").on(P::Index, [](A a) {
  if (OutputIndex_HasOptimization_Output()) OutputIndex_Optimization_Output(*a.writer);
  return true;
});
