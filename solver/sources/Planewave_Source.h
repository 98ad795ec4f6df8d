// Total-field/scattered-field plane wave: set-up per incidence and the
// per-step corrections of H and E.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int Case_ScatteredOnly;
extern int PlaneWave_MultiAngle;
extern int PlaneWave_AngleCount;
void tf_sf_init_planewave_TEL();
void PlaneWave_SetIncidence(int group);
void PlaneWave_BuildIncidentTable();
void PlaneWave_Dispersive_Init();
void PlaneWave_DM_FreeMem();
void PlaneWave_FreeMem();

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
extern int Case_PlaneWaveWindow;  // windowed plane-wave kernels
