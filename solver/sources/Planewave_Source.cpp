#include "Planewave_Source.h"

int Case_ScatteredOnly = 0;
int PlaneWave_MultiAngle = 0;
int PlaneWave_AngleCount = 1;
void tf_sf_init_planewave_TEL() {}
void PlaneWave_SetIncidence(int) {
}
void PlaneWave_BuildIncidentTable() {}
void PlaneWave_Dispersive_Init() {}
void PlaneWave_DM_FreeMem() {}
void PlaneWave_FreeMem() {}
void Hxupdate_lossless_planewave_ts(int) {
}
void Hyupdate_lossless_planewave_ts(int) {
}
void Hzupdate_lossless_planewave_ts(int) {
}
void Hxupdate_lossless_window_planewave_ts(int) {
}
void Hyupdate_lossless_window_planewave_ts(int) {
}
void Hzupdate_lossless_window_planewave_ts(int) {
}
void Hxupdate_lossy_planewave_ts(int) {
}
void Hyupdate_lossy_planewave_ts(int) {
}
void Hzupdate_lossy_planewave_ts(int) {
}
void H_update_planewave_sonly(int) {
}
void Exupdate_planewave_ts(int) {
}
void Eyupdate_planewave_ts(int) {
}
void Ezupdate_planewave_ts(int) {
}
void Exupdate_window_planewave_ts(int) {
}
void Eyupdate_window_planewave_ts(int) {
}
void Ezupdate_window_planewave_ts(int) {
}
void E_update_planewave_sonly(int) {
}
void Exupdate_planewave_dsonly(int) {
}
void Eyupdate_planewave_dsonly(int) {
}
void Ezupdate_planewave_dsonly(int) {
}
int Case_PlaneWaveWindow = 0;
