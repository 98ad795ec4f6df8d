// Record 142 (current on the triangulated surface of an object): process
// 0's reader and the workers' receiver.
#pragma once

class Data_Stream;

// Process 0: reads the record (with its own leading and trailing bytes),
// makes the output, writes its mesh files and broadcasts the record.
void ReadOutput_COF_Connector(Data_Stream& s);
// Workers: the record's surface points inside this subdomain become a
// CurrentOnSurface (one per record on every worker).
void ReadOutput_COF();
