// Total-field/scattered-field plane wave: set-up per incidence and the
// per-step corrections of H and E.
//
// A box flat along no axis selects the scattered-field formulation: the
// field arrays hold the scattered wave only, and every cell that is not
// vacuum receives, each half step, the incident-field source terms of its
// excess permittivity and conductivity (E, both loops) or permeability and
// magnetic conductivity (H, magnetic loop only), plus the polarisation of
// its dispersive poles driven by the incident E.
#pragma once

#include <cstdint>
#include <string>

#include "frame/Case_Settings.h"  // Case_ScatteredOnly

class Data_Stream;
struct DM_Cell_Record;

extern int PlaneWave_MultiAngle;
extern int PlaneWave_AngleCount;

// ---- incidence and tables (set by the routines below) ----
// Entries of the incident table per time step.
constexpr int PlaneWave_Subdivisions = 20;
extern float PlaneWave_Direction[3];   // unit propagation vector k
extern float PlaneWave_Origin[3];      // upstream domain corner, local frame
extern float PlaneWave_CornerDelay;    // k . (that corner + grid origin) / c, seconds
extern int PlaneWave_Steps;            // steps after which the wave is zero everywhere
// (Case_WaveformCount + 2) x PlaneWave_Subdivisions samples: entry i holds
// the signal at the fractional step i / PlaneWave_Subdivisions.
extern float* PlaneWave_IncidentTable;
// The faces injected in the current group (x-, x+, y-, y+, z-, z+): the
// received PlaneWave_FaceActive less the faces a flat box does not use for
// the group's direction.  PlaneWave_FaceActive itself is never changed.
extern unsigned char PlaneWave_FaceOn[6];
// Per face and surface component, tables indexed by the two local indices
// tangential to the face in x, y, z order ([j][k], [i][k], [i][j]), from 0:
// the arrival delays (seconds) and, for the windowed wave, the tapered
// amplitudes.  Slots per face: the two tangential E components, then the
// two tangential H components, each pair in x, y, z order.
extern float** PlaneWave_SurfaceDelays[6][4];
extern float** PlaneWave_WindowAmplitudes[6][4];
// Slot (0 .. 3) of field component c (0 Ex .. 5 Hz) on face f, -1 when the
// component is normal to the face.
int PlaneWave_SurfaceSlot(int face, int component);

void tf_sf_init_planewave_TEL();
void PlaneWave_SetIncidence(int group);
void PlaneWave_BuildIncidentTable();
void PlaneWave_Dispersive_Init();
void PlaneWave_DM_FreeMem();
void PlaneWave_FreeMem();
// |(p - a) x d|: the distance of p from the line through a along the unit
// vector d.
float PointLineDistance(float px, float py, float pz, float ax, float ay, float az, float dx,
                        float dy, float dz);

// Entries of the time loops; each does nothing without a plane wave.
// Per group run: the group's incidence, then the total-field/scattered-field
// set-up.
void PlaneWave_InitGroup(int group);
// Per configuration, for the scattered-field-only wave: its dispersive
// set-up and release.
void PlaneWave_InitConfig();
void PlaneWave_FreeConfig();
// The corrections of a half step; magnetic: the loop of magnetic materials.
// H: in the magnetic loop the scattered-field-only or the lossy correction;
// in the other loop the windowed or the lossless one, none for the
// scattered-field-only wave.  E: the scattered-field-only correction (and
// its dispersive terms when electric dispersive media exist), else the
// windowed one (non-magnetic loop, windowed wave) or the plain one.
void PlaneWave_UpdateH(int step, bool magnetic);
void PlaneWave_UpdateE(int step, bool magnetic);

// The variants' corrections, one per component.
void Hxupdate_lossless_planewave_ts(int step);
void Hyupdate_lossless_planewave_ts(int step);
void Hzupdate_lossless_planewave_ts(int step);
void Hxupdate_lossless_window_planewave_ts(int step);
void Hyupdate_lossless_window_planewave_ts(int step);
void Hzupdate_lossless_window_planewave_ts(int step);
void Hxupdate_lossy_planewave_ts(int step);
void Hyupdate_lossy_planewave_ts(int step);
void Hzupdate_lossy_planewave_ts(int step);
void H_update_planewave_sonly(int step);
void Exupdate_planewave_ts(int step);
void Eyupdate_planewave_ts(int step);
void Ezupdate_planewave_ts(int step);
void Exupdate_window_planewave_ts(int step);
void Eyupdate_window_planewave_ts(int step);
void Ezupdate_window_planewave_ts(int step);
void E_update_planewave_sonly(int step);
void Exupdate_planewave_dsonly(int step);
void Eyupdate_planewave_dsonly(int step);
void Ezupdate_planewave_dsonly(int step);

// ---- scattered-field formulation ----
// The source term of one component on thread b of T: thread b takes the
// x indices first + b N / T up to first + (b + 1) N / T of the component's
// PML-trimmed box (N indices), so every index is taken once for any T.
// Nothing before the wave reaches the box's corners or after it has left
// them, nor from step PlaneWave_Steps on.
void PlaneWave_ScatteredSource_Ex(int step, int b, int T);
void PlaneWave_ScatteredSource_Ey(int step, int b, int T);
void PlaneWave_ScatteredSource_Ez(int step, int b, int T);
void PlaneWave_ScatteredSource_Hx(int step, int b, int T);
void PlaneWave_ScatteredSource_Hy(int step, int b, int T);
void PlaneWave_ScatteredSource_Hz(int step, int b, int T);
// The incident copy of the dispersive edge list (DM_CellsE): the same
// edges in the same order plus one spare record that stays zero; built by
// PlaneWave_Dispersive_Init per configuration, null without electric
// dispersive media.  Magnetic dispersive media do not exist, so there is no
// magnetic copy.
extern DM_Cell_Record* PlaneWave_DMCellsE;
extern int32_t PlaneWave_DMCountE;  // edges of the copy, the spare not counted
// Start of an excitation group: the incident pole states and stored values
// at rest, so that one incidence does not inherit another's (a checkpoint
// restored afterwards overwrites them).
void PlaneWave_ResetGroup();
// The checkpoint block of the incident copy (after the dispersive block):
// per record the stored value (stream float), then the real and (complex
// poles) imaginary states as raw native floats; empty outside the
// scattered-field formulation or without dispersive edges.  The reader
// refuses a failed or short stream with the reason in why and leaves the
// states untouched.
int64_t PlaneWave_ResumeBytes();
bool PlaneWave_WriteResume(Data_Stream& out);
bool PlaneWave_ReadResume(Data_Stream& in, std::string* why);
extern int Case_PlaneWaveWindow;  // windowed plane-wave kernels
