// The module-table rows of the inductors, the port excitation and the
// terminators (all worker-side).
#include "Port_Rows.h"

#include <string>

#include "ExcitationPort.h"
#include "Lumped_elements.h"
#include "PMLTerminator.h"
#include "Terminator.h"
#include "base/Data_Stream.h"

using P = Module_Phase;
using A = const Module_Args&;

// The two resume handlers pass on the result of their calls, so a failed save or restore reaches
// the caller; the other handlers return true whatever happens.
const Module_Row Inductor_WorkerRow =
    Module_Row("inductor")
        .block("the inductor block", true)
        .on(P::Prepare, [](A) {
          // An empty list allocates nothing.
          if (Inductor_List) Inductor_AllocateMem();
          return true;
        })
        .on(P::Reset, [](A) {
          Inductor_Reset();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Inductor_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return Inductor_ReadResume(*a.stream, a.why); })
        // The records outlive a configuration (the next one renews those
        // it names); only their arrays go, which Prepare rebuilds.
        .on(P::Release, [](A) {
          Inductor_FreeArrays();
          return true;
        })
        .on(P::Free, [](A) {
          Inductor_Free();
          return true;
        });
const Module_Row Inductor_MasterRow = Module_Row("inductor");

// Free is the one phase handled here, and it does nothing while the excitation count is zero.
const Module_Row PortExcitation_WorkerRow = Module_Row("port excitation").on(P::Free, [](A) {
  if (Port_Excitation_Count > 0) Port_Excitation_Free();
  return true;
});
const Module_Row PortExcitation_MasterRow = Module_Row("port excitation");

// The boxes are handled by two rows: this one deletes them, while the port terminator row zeroes,
// saves and restores them.
const Module_Row Terminator_WorkerRow = Module_Row("terminator")
                                            .on(P::Reset, [](A) {
                                              // This call has an empty body; the boxes' fields are
                                              // zeroed by the Reset handler of the port terminator
                                              // row.
                                              resetTerminator_Mem();
                                              return true;
                                            })
                                            .on(P::Free, [](A) {
                                              // Ends in PMLTerminator_FreeAll, which deletes every
                                              // box, so no box may be used after this phase.
                                              Terminator_FreeMem();
                                              return true;
                                            });
const Module_Row Terminator_MasterRow = Module_Row("terminator");

// There is no Free handler because the terminator row already deletes the boxes.
const Module_Row PmlTerminator_WorkerRow =
    Module_Row("port terminator")
        .block("the port terminator block", true)
        .on(P::Reset, [](A) {
          PMLTerminator_ResetAll();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return PMLTerminator_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return PMLTerminator_ReadResume(*a.stream, a.why); });
const Module_Row PmlTerminator_MasterRow = Module_Row("port terminator");
