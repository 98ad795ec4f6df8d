#include "Planewave_Source.h"

#include "case/Case_File.h"
#include "materials/Material.h"

int Case_ScatteredOnly = 0;
int PlaneWave_MultiAngle = 0;
int PlaneWave_AngleCount = 1;
void tf_sf_init_planewave_TEL() {}
void PlaneWave_SetIncidence(int) {
}
void PlaneWave_BuildIncidentTable() {
  if (!Case_PlaneWave) return;
}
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

void PlaneWave_InitGroup(int group) {
  if (!Case_PlaneWave) return;
  PlaneWave_SetIncidence(group);
  tf_sf_init_planewave_TEL();
}

void PlaneWave_InitConfig() {
  if (!Case_PlaneWave || !Case_ScatteredOnly) return;
  PlaneWave_Dispersive_Init();
}

void PlaneWave_FreeConfig() {
  if (!Case_PlaneWave || !Case_ScatteredOnly) return;
  PlaneWave_DM_FreeMem();
}

void PlaneWave_UpdateH(int step, bool magnetic) {
  if (!Case_PlaneWave) return;
  if (magnetic && Case_ScatteredOnly) {
    H_update_planewave_sonly(step);
  } else if (magnetic) {
    Hxupdate_lossy_planewave_ts(step);
    Hyupdate_lossy_planewave_ts(step);
    Hzupdate_lossy_planewave_ts(step);
  } else if (!Case_ScatteredOnly && Case_PlaneWaveWindow) {
    Hxupdate_lossless_window_planewave_ts(step);
    Hyupdate_lossless_window_planewave_ts(step);
    Hzupdate_lossless_window_planewave_ts(step);
  } else if (!Case_ScatteredOnly) {
    Hxupdate_lossless_planewave_ts(step);
    Hyupdate_lossless_planewave_ts(step);
    Hzupdate_lossless_planewave_ts(step);
  }
}

void PlaneWave_UpdateE(int step, bool magnetic) {
  if (!Case_PlaneWave) return;
  if (Case_ScatteredOnly) {
    E_update_planewave_sonly(step);
    if (Case_DispersiveE) {
      Exupdate_planewave_dsonly(step);
      Eyupdate_planewave_dsonly(step);
      Ezupdate_planewave_dsonly(step);
    }
  } else if (!magnetic && Case_PlaneWaveWindow) {
    Exupdate_window_planewave_ts(step);
    Eyupdate_window_planewave_ts(step);
    Ezupdate_window_planewave_ts(step);
  } else {
    Exupdate_planewave_ts(step);
    Eyupdate_planewave_ts(step);
    Ezupdate_planewave_ts(step);
  }
}
