// The waveguide-port excitation record of the case file (record 115):
// process 0's reader and the workers' receiver.  Besides the excitation,
// every port is measured a few cells downstream: the record ends with a
// port-output block (circuit/Case_PortOutput.h).  The order of the
// broadcasts and messages is the protocol.
#pragma once

class Data_Stream;

void ReadExcitationPort_Connector(Data_Stream& stream);
void ReadExcitationPort();
