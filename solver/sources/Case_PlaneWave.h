// The plane-wave records of the case: record 52 (total-field/scattered-
// field plane wave) and record 53 (plane wave of a periodic set-up).
// Process 0's readers and the workers' receivers sit together; the order
// of their broadcasts is the protocol.
#pragma once

#include <string>
#include <vector>

class Data_Stream;

// ---- process 0 ----
// Process 0's plane-wave record ("planewave"): the enabled byte, the two
// amplitudes (E along phi, E along theta) and one incidence direction per
// excitation group, in radians once the record has been read.
struct PlaneWave_ConnectorRecord {
  std::string name;
  unsigned char enabled = 0;
  float ePhi = 0.0f, eTheta = 0.0f;
  std::vector<float> thetaList, phiList;
};
extern PlaneWave_ConnectorRecord* PlaneWave_Excitation_Connector;  // created by record 52
// Process 0: the case holds an enabled plane wave.
inline bool PlaneWave_Enabled() {
  return PlaneWave_Excitation_Connector && PlaneWave_Excitation_Connector->enabled;
}
extern int PlaneWave_BeamEnabled;
extern float PlaneWave_BeamPoint[3];  // relative to the grid origin, metres
extern float PlaneWave_BeamRadius;

// Process 0's periodic plane-wave record ("PBC_planewace").
struct PBC_PlaneWave_ConnectorRecord {
  std::string name;
  unsigned char enabled = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};  // x0, x1, y0, y1, z0, z1
  float phi = 0.0f, theta = 0.0f, ePhi = 0.0f, eTheta = 0.0f, delay = 0.0f;
};
extern PBC_PlaneWave_ConnectorRecord* PBC_PlaneWave_Connector;  // created by record 53
// 1 once an enabled periodic plane wave (record 53) has been read (process
// 0) or received (workers); a periodic case runs only with it.
extern int Case_PbcReady;
extern float PBC_IncidentEx, PBC_IncidentEy;
extern int PBC_IncidentExUsed, PBC_IncidentEyUsed;

// After the code byte of record 52: reads the record with its trailer and
// sub-records and broadcasts it.
void ReadPlanewave_Connector(Data_Stream& stream);
// After the code byte of record 53 (the loop reads the trailer).
void ReadPBCPlanewave_Connector(Data_Stream& stream);

// ---- workers ----
extern int PlaneWave_Box[6];        // x0, x1, y0, y1, z0, z1 (global cells)
extern int PlaneWave_LocalBox[6];   // clipped to the subdomain, local cells
// 1 when a plane wave is on and its box is flat along no axis: the run is a
// scattered-field one (the field arrays hold the scattered wave only).
int PlaneWave_ScatteredFieldBox();
extern unsigned char PlaneWave_FaceActive[6];  // x-, x+, y-, y+, z-, z+
extern float PlaneWave_Angles[6];   // phi, theta (degrees), cos theta, sin theta, cos phi, sin phi
extern float PlaneWave_Polarisation[2];  // E phi, E theta
extern float PlaneWave_Delay;
extern float PlaneWave_SourceParams[3];  // E phi, E theta, delay as received
extern float PlaneWave_E0[3], PlaneWave_H0[3];
extern float PlaneWave_WindowCentre[3];  // relative to the grid origin
extern float PlaneWave_WindowWidth;
extern unsigned char PlaneWave_AddIncident;
extern std::vector<float> PlaneWave_ThetaList, PlaneWave_PhiList;  // degrees

extern int PBC_PlaneWaveBox[6];       // x0, x1, y0, y1, z0, z1
extern int PBC_PlaneWaveLocalBox[6];
extern float PBC_PlaneWaveParams[5];  // phi, theta, E phi, E theta, delay
extern float Case_PbcPhi, Case_PbcAngle;
extern float PBC_PlaneWavePolarisation[2];
extern float PBC_PlaneWaveDelay;
extern float PBC_AngleTrig[4];  // cos theta, sin theta, cos phi, sin phi
extern float PBC_E0[3], PBC_H0[3];
extern unsigned char PBC_SourcePlaneE, PBC_SourcePlaneH;

// Twins of the process-0 readers.
void ReadPlanewave();
void ReadPBCPlanewave();

// ---- arithmetic shared with the tests ----
// Trigonometry (cos theta, sin theta, cos phi, sin phi) of angles in
// degrees and the incident field vectors E0 and H0 of a wave arriving from
// the direction (theta, phi).
void PlaneWave_IncidentFields(float phi, float theta, float ePhi, float eTheta, float trig[4],
                              float e0[3], float h0[3]);
// Clips a box (x0, x1, y0, y1, z0, z1) to a subdomain row and decides which
// of its faces this subdomain applies: lo and hi receive the clipped
// bounds; faces of an empty clip, faces that the clip moved and faces on
// the domain's boundary are off.
void PlaneWave_ClipFaces(const int box[6], const int row[6], const int cells[3], int lo[3],
                         int hi[3], unsigned char faces[6]);
// Incident transverse field of the periodic plane wave.
void PBC_IncidentField(float phi, float theta, float ePhi, float eTheta, float& ex, float& ey);
