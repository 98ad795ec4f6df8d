// Record 142 in a parameter configuration's record list: the surface and
// frequencies of a current-on-surface output renewed by name.  Process 0
// gives its output the configuration's frequencies and mesh file; each
// worker sets its surface object of that name up again with the points in
// its subdomain (once the list is received, on the configuration's final
// materials and with the grid in metres).
#pragma once

struct Record_Read;
struct Record_Receive;

void ReadOptOutput_COF_Connector(Record_Read& r);
void ReadOptOutput_COF(Record_Receive& r);
