#include "Opt_Parameters.h"

std::map<int, int> Opt_ConfigMap;
int Opt_Region[6] = {0, 0, 0, 0, 0, 0};
std::vector<std::string> Opt_ElementNames;
void ReadOptRecords(int, int) {
}

void ReadOptRecords_Connector(Data_Stream&, int, int) {
}
