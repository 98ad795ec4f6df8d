// The circuit-output records of the case file: voltage outputs (129) and
// current outputs (130).  Process 0's readers and the workers' receivers
// sit together; the order of their MPI calls is the protocol.
#pragma once

class Data_Stream;

// ---- record 129 ----
void ReadOutputVoltage_Connector(Data_Stream& stream);
void ReadOutputVoltage();

// ---- record 130 ----
void ReadOutputCurrent_Connector(Data_Stream& stream);
void ReadOutputCurrent();
// Record 130 in a parameter configuration's list (loop indices relative to
// the region's lower corner): process 0 checks that the case has a current
// output of that name (the job stops otherwise, before anything is sent)
// and, unless skipRead, sends every worker its pieces of the renewed loop as
// the main case does; each worker puts its entry in the place of the one of
// that name, an entry without pieces where the loop does not reach.
void ReadOptOutputCurrent_Connector(Data_Stream& stream, bool skipRead);
void ReadOptOutputCurrent(bool skipRead);
