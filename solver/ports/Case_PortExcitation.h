// The waveguide-port excitation record of the case file (record 115):
// process 0's reader and the workers' receiver.  Besides the excitation,
// every port is measured a few cells downstream: the record ends with a
// port-output block (circuit/Case_PortOutput.h).  The order of the
// broadcasts and messages is the protocol.
#pragma once

class Data_Stream;

void ReadExcitationPort_Connector(Data_Stream& stream);
void ReadExcitationPort();
// Record 115 in a configuration list: indices relative to the region's
// corner; an analytic driven port of the case keeping its terminator.
// Process 0 checks in both modes and sends only when the list is
// replayed; the worker's new records (excitation, measurement, box)
// replace those of the same name, the old ones freed.
void ReadOptExcitationPort_Connector(Data_Stream& stream, int config, bool skipRead);
void ReadOptExcitationPort(int config, bool skipRead);
