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
