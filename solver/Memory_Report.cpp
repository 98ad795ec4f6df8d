#include "Memory_Report.h"

double Memory_EstimateBytes = 0.0;
double Memory_FarFieldBytes = 0.0;
double Memory_SarBytes = 0.0;
double Memory_OutputBytes = 0.0;
double Memory_AvailableBytes = 0.0;

void Memory_Report(int mode) { (void)mode; }
