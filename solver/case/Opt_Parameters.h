// Parameter configurations of a sweep.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <map>
#include <string>
#include <vector>

class Data_Stream;

extern std::map<int, int> Opt_ConfigMap;
extern int Opt_Region[6];
extern std::vector<std::string> Opt_ElementNames;
void ReadOptRecords(int config, int skip);
// Process 0's twin of ReadOptRecords.
void ReadOptRecords_Connector(Data_Stream& stream, int c, int skip);
