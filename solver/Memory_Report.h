// Memory estimate of a process and its report.
#pragma once

// Estimate terms in bytes, to which the modules' estimate routines add.
extern double Memory_EstimateBytes;
extern double Memory_FarFieldBytes;
extern double Memory_SarBytes;
extern double Memory_OutputBytes;
extern double Memory_AvailableBytes;

// Reports the memory of this process (mode 0 before the case, 2 after it).
void Memory_Report(int mode);
