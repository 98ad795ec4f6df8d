#include "Case_Receive.h"

#include <cstdlib>

#include "boundaries/PBC_Faces.h"
#include "Case_Dispatch.h"
#include "Opt_Parameters.h"
#include "Case_Division.h"
#include "farfield/Case_FarField.h"
#include "Case_File.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "Case_Values.h"
#include "ports/PMLTerminator.h"

using namespace CaseRecord;

using CaseValue::recvInt;

int ReadProjectFile() {
  Case_CreateSegmentTypes();
  if (recvInt() == 0) {
    // Process 0 could not open the case file and reports it.
    Parallel_Finalize();
    std::exit(1);
  }
  Comm_Barrier(Mpi_ActiveComm);

  Case_ReceiveState st;
  while (st.result != 1) {
    const int code = recvInt();
    if (Case_BuildsCellMaps(code)) Memory_ReportBeforeCells();
    const Record_Receiver* row = Case_ReceiverOf(code);
    if (row) {
      Record_Receive r{code, Record_Mode::Case, -1, st};
      if (row->receive) row->receive(r);
      if (st.result == 2) return 2;
      st.seen[code] = true;
    } else if (Record_Find(code)) {
      // Known records whose receivers do not exist yet stop the job on
      // every process; other codes carry nothing for the workers.
      Case_StopUnsupported(code);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }

  Opt_FinishCaseRead(st.seen[kSweepBlock]);
  // The port planes around the terminators' openings become metal.
  PMLTerminator_SetPortPlaneMetal();
  // A perfect-conductor mark on a shared plane reaches both sides (and the
  // diagonal neighbours around an edge line).
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  // The two images of each periodic plane become one.
  if (Case_PBCMode) {
    PBC_AverageFaceMaterials();
    PBC_FixDualSizes();
  }
  if (!Case_SweepFlag) {
    Free_Temp_Material_Memory();
    Case_FreeSegmentTypes();
  }
  // Port scans and parameter sweeps have no aperture output (process 0
  // lists it as disabled); a case without record 50 has no request.
  if ((Case_PortScan == 1 || Case_SweepFlag == 1) && Case_HuygensBoxRead)
    FarField_Request.aperture = 0;
  return 1;
}
