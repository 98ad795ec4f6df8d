// Periodic mode: the split-field arrays, their coefficients and the field
// steps of one time step.
//
// The worker advances auxiliary fields P (for E) and Q (for H) over two
// time levels and recovers the physical fields from them after every step.
// All field-shaped arrays are (Local_Nx + 1) x (Local_Ny + 1) x
// (Local_Nz + 1) floats addressed [x][y][z], each one contiguous block.
#pragma once

class Data_Stream;

// P and Q of the newest level and of the level before (x, y, z each).
extern float*** PBC_AuxE[3];
extern float*** PBC_PrevE[3];
extern float*** PBC_AuxH[3];
extern float*** PBC_PrevH[3];
// Factors of the Ez and Hz recovery (0 on perfect conductors).
extern float*** PBC_NormalCoefE;
extern float*** PBC_NormalCoefH;
// sigma / (eps_r eps0) x dt' per lossy edge; null unless the grid is lossy.
extern float*** PBC_LossCoef[3];

// v = 0.5 / cos^2 theta, s_x, s_y (the phase factors along x and y,
// -sin theta cos phi / 2c and -sin theta sin phi / 2c), w = (2 v - 1) dt'.
extern float PBC_SplitCoefficients[4];
// 1 when the grid holds an edge of finite non-zero conductivity.
extern unsigned char PBC_LossyFlag;
// Conductivities at or above these are perfect conductors in this mode.
constexpr float PBC_PECThreshold = 9.9e9f;
constexpr float PBC_MagneticThreshold = 9.9e9f;

// Buffers of the Q exchange per face (x-, x+, y-, y+, z-, z+), with the
// number of floats each holds; null where the face exchanges nothing.
extern float* PBC_ExchangeSend[6];
extern float* PBC_ExchangeRecv[6];

// Arrays, coefficients and lossy test of one configuration; releases the
// arrays of an earlier one first.  Returns true.
bool PBC_Init();
// Creates the face buffers of the Q exchange, or re-creates those whose
// face now counts more values.  A face of kind 6 or 7 without a neighbour
// stops the job.
void PBC_Exchange_Index();
// Releases the exchange buffers and the seventeen arrays.
void PBC_FreeMem();

// The P and Q updates of step n (lossy or not, magnetic or not) in one
// team, with the periodic plane wave's injection into both; the z faces'
// convolutional-PML corrections of P and Q are done on each row right after
// its update where nothing in between writes those cells, and
// PBC_Boundary_E and PBC_Boundary_H of the step then skip them.
//
// The cells of the level arrays that no step reads or writes (the z ends of
// the rows outside the update range, with CPML on both z faces and no face
// of another kind but periodic and neighbour faces) are left with their two
// levels traded every other step instead of being swapped back every step;
// PBC_SettleLevels puts them back in place, as they would be with the
// swaps: the checkpoint writer does it, and whatever else reads the level
// arrays directly between steps must.
void PBC_Update_Fields(int n);
void PBC_SettleLevels();
// True (the default): the row ends are left traded as above; false: every
// step swaps them back (the same values, for comparing).
extern bool PBC_DeferLevelEnds;
// True (the default): the rows do what they may of the above; false: the
// injection and the corrections run as passes of their own (the same
// values, for comparing).
extern bool PBC_CorrectionsInRows;
void PBC_Boundary_E(int n);
// The boundary faces' corrections of Q (PML unless done in the rows, PMC),
// then the Q exchange with the neighbours.
void PBC_Boundary_H(int n);
void PBC_Correct_H(int n);
void PBC_Pack_Aux_H();
void PBC_Unpack_Aux_H();
// The recovery of the physical fields from P and Q: Ez and Hz first, then
// (after the loop's Hz exchange) Ex, Ey, Hx and Hy from them.  The normal
// step also recovers, in the same pass, every tangential value whose
// inputs it has just written and which reads no Hz of a ghost layer: Ex
// and Hx of each plane, Ey and Hy where one thread did the two planes they
// read; the tangential step does the rest.  Each value comes out as from
// the two steps one after the other, as long as the tangential step
// follows the normal one.
void PBC_Recover_Normal_Fields();
void PBC_Recover_Tangential_Fields();
// True (the default): the normal step recovers tangential values ahead as
// above; false: it recovers Ez and Hz only (the same values, for comparing).
extern bool PBC_RecoverAhead;
// 1: the recovery stores Ex, Ey, Hx and Hy past the caches (none of the
// step reads them again before they would have left the caches); 0: normal
// stores; -1 (the default): past the caches when the worker's field and
// level arrays are far larger than the last-level cache.  The same values
// either way.
extern int PBC_StreamingStores;

// The first twelve arrays (P, Q, older P, older Q) as raw native floats, in
// allocation order, for the worker checkpoint.  False on a stream failure.
bool PBC_WriteResume(Data_Stream& stream);
bool PBC_ReadResume(Data_Stream& stream);
