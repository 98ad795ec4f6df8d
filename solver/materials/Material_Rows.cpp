// The module-table rows of the dispersive media and the material store.
#include "Material_Rows.h"

#include <string>

#include "Case_Material.h"
#include "Dispersive.h"
#include "Material.h"
#include "base/Data_Stream.h"
#include "frame/Memory_Report.h"

using P = Module_Phase;
using A = const Module_Args&;

const Module_Row Dispersive_WorkerRow =
    Module_Row("dispersive media")
        .block("the dispersive block", true)
        .on(P::Prepare, [](A) {
          Dispersive_Init();
          Dispersive_CheckStability();
          return true;
        })
        .on(P::Reset, [](A) {
          Dispersive_ResetGroup();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return DM_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return DM_ReadResume(*a.stream, a.why); })
        .on(P::Release, [](A) {
          if (Case_DispersiveE || Case_Dispersive) DM_FreeMem();
          return true;
        });

const Module_Row Dispersive_MasterRow = Module_Row("dispersive media").on(P::Prepare, [](A) {
  if (DispersiveE_Connector_Present) Module_Console("Initializing Dispersive ....\n");
  return true;
});

// The materials' term is the last of the grid's: the reception's maps are
// gone before the fields and the layers are allocated, so the peak holds
// the larger of the two.
const Module_Row Material_WorkerRow = Module_Row("materials")
                                          .on(P::FreeLast, [](A) {
                                            Material_FreeMem();
                                            return true;
                                          })
                                          .on(P::Memory, [](A a) {
                                            if (a.mode != Memory_GridTerms) return true;
                                            const double grid = Memory_EstimateBytes - Memory_GridStart;
                                            Material_MemoryEstimate();
                                            const double temporary = Material_TemporaryMemoryEstimate();
                                            if (temporary > grid) Memory_EstimateBytes += temporary - grid;
                                            return true;
                                          });
const Module_Row Material_MasterRow = Module_Row("materials");
