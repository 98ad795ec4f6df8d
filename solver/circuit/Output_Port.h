// The workers' output ports (Output_Port_Init, Output_Port_Update and the
// path mode, declared with the port results in Circuit_Output.h) and the
// measurements they reduce, for the tests.
#pragma once

struct OutputPortRecord;

// The overlap of the worker's part of the port plane with every mode's
// profiles at step n, added into the M sums of each (no normalisation, no
// window).  The samples are of the total field: in a scattered-field run
// that reports total fields every E and H sample takes the incident wave.
void OutputPort_ModalOverlap(const OutputPortRecord& r, int n, double* V, double* dV, double* I, double* dI);
// Each mode's four sums divided by sign(N_m) sqrt|N_m| and multiplied by
// the window factor.
void OutputPort_Normalise(const OutputPortRecord& r, double* V, double* dV, double* I, double* dI, float window);
// Line integral of E along the worker's path edges (edges along the
// port normal add nothing), of the total field at step n.
float OutputPort_PathVoltage(const OutputPortRecord& r, int n);
// The signed sum of the loop edges' H (the reported current is its
// negation), of the total field at step n.
float OutputPort_LoopSum(const OutputPortRecord& r, int n);
void Output_Port_UpdatePath(int step);
