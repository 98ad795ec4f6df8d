// Uniaxial perfectly matched layer on the faces of kind 8.
//
// The layer is a post-correction around the ordinary field update: the
// kernels run over the whole update range; before each half step the
// module saves the field values of the layer region, and after the kernel
// (and the steps that run right after it) it replaces every value there by
// the layer's value, a two-stage recursion driven by the increment the
// update produced.  All stored values are single precision; the profiles
// are computed in double precision and stored in single precision.
//
// Positions along an axis: a Node sample i lies on node i, a Cell sample on
// the centre of cell i.  E_u lies on a Cell position along u and on Node
// positions along the other axes; H_u the other way round.
#pragma once

class Data_Stream;

// Profiles of one axis and one position kind, Local_N + 1 entries each;
// 1 outside the layers.
struct Upml_AxisProfile {
  float* KappaMinusS;    // kappa - s
  float* KappaPlusS;     // kappa + s
  float* InvKappaPlusS;  // 1 / (kappa + s)
  float* DecayRatio;     // (kappa - s) / (kappa + s)
};

enum Upml_PositionKind : int { Upml_Node = 0, Upml_Cell = 1 };

// [axis x, y, z][Upml_Node, Upml_Cell]
extern Upml_AxisProfile Upml_Coefficients[3][2];

// Per face and component (Ex, Ey, Ez, Hx, Hy, Hz) the three slab arrays.
// An x face's arrays are (n + 2) x (Local_Ny + 1) x (Local_Nz + 1), n its
// layer cells (y and z faces likewise).  Along the face normal a lower face
// uses the local index, an upper face the local index minus UPML_Offset.
struct Upml_ComponentArrays {
  float*** Saved;     // values just before the normal update
  float*** Aux;       // first-stage values
  float*** Previous;  // values after the previous correction
};
extern Upml_ComponentArrays Upml_FaceArrays[6][6];

// Allocates the face arrays of every kind-8 face and the profiles (all 1),
// then fills the profiles for the time step dt.  Returns 1; an allocation
// failure ends the job through Memory_AllocationError("PML_AllocateMem").
int UPML_Init(double dt);
int PML_AllocateMem();
// Adds the arrays PML_AllocateMem takes to the memory estimate.
void UPML_MemoryEstimate();
// Zeroes the face arrays (start of every run, before a checkpoint is read).
void UPML_ResetMem();
// Releases every array of the module; safe when nothing is allocated.
void UPML_FreeMem();

// Per-step operations (the step is not used).
void UPML_Save_H(int step);
void UPML_Save_E(int step);
void UPML_Update_H_NonMagnetic(int step);
void UPML_Update_H_Magnetic(int step);
void UPML_Update_E(int step);

// Entries of the time loops; each does nothing without a kind-8 face
// (Face_HasSecondPml).  Store before the field kernel, correct after it;
// magnetic: the loop of magnetic materials.
void UPML_StoreH(int step);
void UPML_CorrectH(int step, bool magnetic);
void UPML_StoreE(int step);
void UPML_CorrectE(int step);

// The layer's recursion state (Aux and Previous of every kind-8 face and
// component, faces x- to z+) as raw blocks of the worker checkpoint.
// false when the stream fails.
bool UPML_WriteResume(Data_Stream& out);
bool UPML_ReadResume(Data_Stream& in);

// ---- index sets, for the tests ----
// First and last index (inclusive) along axis of the slab of component c
// (0..5 = Ex..Hz) on face f; first > last when empty.
void UPML_SlabRange(int face, int component, int axis, int* first, int* last);
// Offset subtracted from the local index along the normal of an upper face.
int UPML_Offset(int face, int component);
