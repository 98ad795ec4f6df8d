/*
 * Defines the shared settings with the values they hold until the case records are read. The
 * division table starts empty, so it must be filled before a worker looks up its row.
 */
#include "Case_Settings.h"

float Case_UnitScale = 1.0f;

float Case_TimeStep = 0.0f;
float Case_TimeStepUpdate = 0.0f;
float Case_TimeStepInv = 0.0f;
float Case_TimeStepUpdateInv = 0.0f;
int Source_CycleCount = 0;

int Conv_MajorCheck = 0;

int Case_Is2D = 0;
int Case_FlatAxis = 3;

std::vector<SubdomainRow> Case_SubdomainTable;
int Face_KindGlobal[6] = {0, 0, 0, 0, 0, 0};
int Face_PmlCellsGlobal[6] = {0, 0, 0, 0, 0, 0};
int Face_Kind[6] = {0, 0, 0, 0, 0, 0};
int Face_PmlCells[6] = {0, 0, 0, 0, 0, 0};
int Case_PBCMode = 0;
int Face_HasSecondPml = 0;
int Pml_Variant = 1;
float Pml_KappaMax = 1.0f;
float Pml_AlphaScale = 0.0f;

int Case_ScatteredOnly = 0;
