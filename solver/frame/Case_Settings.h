// Case settings that the frame, the kernels and the modules of every area
// read: set by the case records of case/ (the time step, the unit scale, the
// flat axis, the division and the boundary faces) and read-only afterwards.
// They live here so that the frame and the kernels never need the record
// readers' headers.
#pragma once

#include <cstdint>
#include <vector>

// ---- records 4, 5, 6 and 16 ----
extern float Case_UnitScale;  // record 4: metres per case length unit

// Records 5 and 81.
extern float Case_TimeStep;
extern float Case_TimeStepUpdate;  // dt, or 2 dt with periodic faces
extern float Case_TimeStepInv;
extern float Case_TimeStepUpdateInv;
extern int Source_CycleCount;

// Record 6.
extern int Conv_MajorCheck;

// Record 16.
extern int Case_Is2D;
extern int Case_FlatAxis;  // 0, 1, 2; 3 for a three-dimensional case

// ---- the division (record 32) and the boundary faces (record 48) ----
// One worker's box of global cells: x0 .. x1 - 1 and so on (neighbouring
// boxes share a bound).
struct SubdomainRow {
  std::int32_t x0, x1, y0, y1, z0, z1;
};

// Row w for worker w (record 32).
extern std::vector<SubdomainRow> Case_SubdomainTable;

// Face order everywhere: x-, x+, y-, y+, z-, z+.
extern int Face_KindGlobal[6];      // kinds of the domain's faces
extern int Face_PmlCellsGlobal[6];  // PML depths of the domain's faces
extern int Face_Kind[6];            // kinds of this worker's faces
extern int Face_PmlCells[6];        // PML cells of this worker's faces
extern int Case_PBCMode;            // 1 when a domain face is periodic
extern int Face_HasSecondPml;       // 1 when a domain face is uniaxial PML (kind 8)

extern int Pml_Variant;
extern float Pml_KappaMax;
extern float Pml_AlphaScale;

// ---- the plane wave ----
// 1 when the plane wave runs in scattered-field form over the whole grid
// (set by the plane-wave set-up of sources/).
extern int Case_ScatteredOnly;
