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
