// The module-table rows of the absorbing layers (CPML, uniaxial PML, Mur)
// and of the periodic split-field arrays.
#include "Boundary_Rows.h"

#include "CPML_Setup.h"
#include "Mur_BC.h"
#include "PBC_Fields.h"
#include "Boundary_Dispatch.h"
#include "Uniaxial_PML.h"
#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "frame/Memory_Report.h"

using P = Module_Phase;
using A = const Module_Args&;

// The uniaxial layers' resume block goes with the field state (nothing
// without a face of that kind).
const Module_Row AbsorbingLayers_WorkerRow =
    Module_Row("absorbing layers")
        .block("the uniaxial PML block", true)
        .on(P::Reset, [](A) {
          CPML_ResetMem();
          UPML_ResetMem();
          MUR_ResetMem();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return UPML_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return UPML_ReadResume(*a.stream); })
        .on(P::Memory, [](A a) {
          if (a.mode == Memory_GridTerms) Boundary_MemoryEstimate();
          return true;
        });
const Module_Row AbsorbingLayers_MasterRow = Module_Row("absorbing layers");

const Module_Row Periodic_WorkerRow =
    Module_Row("periodic boundaries")
        .block("the periodic block", true)
        .on(P::Prepare, [](A) {
          if (Case_PBCMode) PBC_Init();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return !Case_PBCMode || PBC_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return !Case_PBCMode || PBC_ReadResume(*a.stream); });

const Module_Row Periodic_MasterRow = Module_Row("periodic boundaries").on(P::Prepare, [](A) {
  if (Case_PBCMode) Module_Console("Initializing PBC ....\n");
  return true;
});
