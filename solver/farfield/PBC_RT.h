// Periodic reflection and transmission: the workers project the tangential
// E of the two sampling planes of record 51 onto the Floquet modes of the
// unit cell every step, process 0 keeps the reduced sums as time records,
// writes the mode and incident files and turns the records into spectra
// ("Near_To_Far_PBC_S_Para.dat").
//
// Protocol of one step, on both sides: for the transmission plane (when
// requested), then for the reflection plane (when requested), for every
// mode in order, four one-value MPI_SUM reductions to process 0 (Re x,
// Im x, Re y, Im y) and a barrier, all on Mpi_ActiveComm.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

class XmlWriter;

// ---- both sides ----
// The plane of each side (global z index) from the box's two planes, the
// selector (1: reflection low, 2: reflection high, otherwise by angle) and
// the polar angle in degrees: the wave travels towards -z below 90 degrees,
// so reflection is measured on the upper plane; exactly 90 gives 0.
int PBC_RT_ReflectionPlane(int low, int high, int select, double theta);
int PBC_RT_TransmissionPlane(int low, int high, int select, double theta);
// Floquet modes are numbered q = (m + M)(2N + 1) + (n + N): m runs outer
// from -M to M, n inner from -N to N.

// ---- workers ----
// Set-up for the whole periodic loop; the per-step sampling and reductions
// (n unused); the release.
void Time_NtF_PBC_Init();
void Time_NtF_PBC_Update(int n);
void Time_NtF_PBC_Free();

// The projection of one plane of tangential fields onto the modes: for
// every mode q, sum over the positions of ex[i][j] wx[i] e^{-i kx X_i}
// e^{-i ky Y_j} wy[j] (and likewise for ey with its own weights), scaled
// by 'scale'.  X, Y are positions relative to the cell centre; the weights
// are the area weights of the two components split per axis.  Written
// to out[4 * q + 0..3] as Re x, Im x, Re y, Im y.  Row-major fields
// [i * ny + j].
void PBC_RT_Project(const float* ex, const float* ey, int nx, int ny, const double* X, const double* Y,
                    const double* wxEx, const double* wyEx, const double* wxEy, const double* wyEy,
                    const std::vector<double>& kx, const std::vector<double>& ky, double scale,
                    float* out);

// ---- process 0 ----
// The plane of each side after Init (0 before, and for a side not asked).
extern int32_t Near_To_Far_PBC_ReflectionPlane;
extern int32_t Near_To_Far_PBC_TransmissionPlane;
// Set-up of configuration c (files of every configuration at c = 0); false,
// after a console line naming the file, when a file cannot be opened.
bool Near_To_Far_PBC_Init_Connector(int c);
void Near_To_Far_PBC_Reset_Connector(int c);
void Near_To_Far_PBC_Update_Connector(int n, int c);
// True when every mode of the requested planes has settled over the last
// window (raises Conv_Value).
bool Near_To_Far_PBC_Converge_Connector(int n);
// Checkpoint: the records of steps 0 .. S re-read from the mode file of c,
// the incident samples recomputed; then the files placed behind record S.
void Near_To_Far_PBC_Restore_Connector(int c, int g);
void Near_To_Far_PBC_Seek_Connector(int c, int g);
void Near_To_Far_PBC_Window_Connector();
void Near_To_Far_PBC_Rewind_Connector(int c, int g);
void Near_To_Far_PBC_Out_Connector();
void Near_To_Far_PBC_Free_Connector();
// Flushes the mode and incident files of configuration c.
void Near_To_Far_PBC_FlushFile(int c);
// The result of the last convergence test (1 before any).
extern int Near_To_Far_PBC_Converged;

// The time records of the current run: [plane 0 transmission, 1
// reflection][part: Re x, Im x, Re y, Im y][mode] one value per step.
using PBC_RT_Sequence = std::vector<float>;
extern std::vector<PBC_RT_Sequence> Near_To_Far_PBC_Records[2][4];
extern PBC_RT_Sequence Near_To_Far_PBC_IncidentX, Near_To_Far_PBC_IncidentY;

// Per mode the results of the last Out: [side 0 Tx, 1 Ty, 2 Rx, 3 Ry] of
// (magnitude, phase in degrees) pairs and the floored dB levels.
struct PBC_RT_ModeResult {
  std::vector<std::pair<float, float>> value[4];
  std::vector<float> dB[4];
};
extern std::vector<PBC_RT_ModeResult> Near_To_Far_PBC_Results;

// Bytes of one configuration's block of the S-parameter file: F x modes x
// 24 x requested planes.
int64_t PBC_RT_BlockBytes(int F, int modes, int planes);
// The Hamming-type weight of sample j of N: 0.54 + 0.46 cos(j pi / (N + 0.5)).
float PBC_RT_WindowWeight(int j, int N);
// Floors one dB sequence in place: with L its largest value (from -1e30),
// values more than 50 dB below L become L - 50 when L < 0, values below
// -50 become -50 otherwise.
void PBC_RT_FloorDB(std::vector<float>& dB);

// ---- output index ----
void OutputIndex_Near_To_Far_PBC(XmlWriter& writer);
void OutputIndex_PBC_S_Para(XmlWriter& writer);
