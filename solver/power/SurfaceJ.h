// Surface-current outputs: the current density on the metal surfaces inside
// a box of cells, per frequency, as meshes of square patches with one value
// each.
//
// Every process keeps SurfaceJ_List, one SurfaceJRecord per output in case
// order; the records of one output on different processes are matched by
// their position in the list, and every collective call below walks the
// list in that order.  A worker finds the metal edges of its part of the
// box that have a free neighbour (one SurfaceJEdge per edge and free side)
// and keeps a running DFT of the tangential H next to each.  Process 0
// holds no edges: it takes part in one MAX reduction per record and sampled
// step for the convergence test, holds the source spectra the results are
// normalised with, and writes one ".sur" file per record, worker and
// frequency below "Output/SurfaceCurrent/<name>".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Data_Stream.h"
#include "sources/Excitation_Power.h"

class XmlWriter;

// One sampled position next to a metal edge.  kind: outward normal of the
// metal, 0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y.  (i, j, k): local indices of
// the H sample between the metal edge and its free neighbour.
struct SurfaceJEdge {
  int32_t i = 0, j = 0, k = 0;
  int32_t kind = 0;
  std::vector<float> re, im;  // running DFT, one entry per frequency
};

// One square patch of the metal surface; the slots index the edge lists
// (-1 when empty).
struct SurfaceJPatch {
  int32_t i = 0, j = 0, k = 0;
  int32_t edgeX1 = -1, edgeX2 = -1;
  int32_t edgeY1 = -1, edgeY2 = -1;
  int32_t edgeZ1 = -1, edgeZ2 = -1;
  int32_t kind = 0;
};

struct SurfaceJRecord {
  // x0, x1, y0, y1, z0, z1 inclusive.  Workers: local, clipped to the
  // subdomain (a lower bound above its upper one when the box misses it);
  // process 0: the global cell indices of the case.
  int32_t box[6] = {0, 0, 0, 0, 0, 0};
  int32_t globalBox[6] = {0, 0, 0, 0, 0, 0};  // workers: as received
  int32_t freqCount = 0;
  std::vector<float> freqs;
  float sigmaThreshold = 0.0f;  // metal: sigma above it; free: below it
  std::vector<SurfaceJEdge> edgesX, edgesY, edgesZ;
  std::vector<SurfaceJPatch> patches;
  // Key (i, j, k, kind) of a patch -> its position in patches.
  std::unordered_map<uint64_t, int32_t> patchIndex;
  // Workers: local cells whose patches this worker writes, [lo, hi) per
  // axis.  A patch on a cell of a neighbour's subdomain is left to that
  // neighbour, which sees both of its sides.
  int32_t ownLo[3] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::min()};
  int32_t ownHi[3] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::max()};
  std::vector<float> convCurrent, convPrevious;  // [freqCount]
  std::string name;                              // as written in the case
  std::string outputDir;                         // process 0
  SourceSpectrumTable spectra;                   // process 0
  SurfaceJRecord* next = nullptr;
};
extern SurfaceJRecord* SurfaceJ_List;

// ---- the record (record 140 on both sides) ----
void ReadSurfaceJ_Connector(Data_Stream& stream);  // process 0
void ReadSurfaceJ();                               // workers
void SurfaceJRecord_Init(SurfaceJRecord& r);
void SurfaceJRecord_Destroy(SurfaceJRecord* r, int flag);

// ---- set-up ----
void SurfaceJ_Init(int c);
int SurfaceJ_InitRecord(SurfaceJRecord& r);
// The worker's edge scan of one record (no MPI).
void SurfaceJ_ScanEdges(SurfaceJRecord& r);
// Process 0's folders of one record; returns the folders in the order they
// were made (no MPI).
std::vector<std::string> SurfaceJ_MakeFolders(SurfaceJRecord& r);
// "<dir>/Freq%.3fGHz/SurfaceJ_<w>.sur" or "<dir>/<label>Freq%.3fGHz/...".
std::string SurfaceJ_FilePath(const SurfaceJRecord& r, int groupId, int f, int fileIndex);
// "%.3f" of freq / 1e9 in single precision.
std::string SurfaceJ_FreqLabel(float freq);

// ---- every step ----
void SurfaceJ_Reset();
void SurfaceJ_ResetRecord(SurfaceJRecord& r);
void SurfaceJ_DFT(int n);
void SurfaceJ_DFTRecord(SurfaceJRecord& r, int n);
// One worker record's accumulation at step n with interval M and window
// factor w; fills maxima[F] (no MPI).
void SurfaceJ_Accumulate(SurfaceJRecord& r, int n, int M, float w, float* maxima);

// ---- checkpoint blocks ----
void SurfaceJ_WriteResume(Data_Stream& out);
bool SurfaceJ_ReadResume(Data_Stream& in, std::string* why);
void SurfaceJ_WriteResumeRecord(const SurfaceJRecord& r, Data_Stream& out);
bool SurfaceJ_ReadResumeRecord(SurfaceJRecord& r, Data_Stream& in);

// ---- patches and values (workers, no MPI) ----
void SurfaceJ_BuildPatches(SurfaceJRecord& r);
int32_t SurfaceJ_FindPatch(const SurfaceJRecord& r, int i, int j, int k, int kind);
void SurfaceJ_PatchValues(const SurfaceJRecord& r, int f, float* values, float G);
// The mesh of a record's patches: vertices (x, y, z in the project's unit)
// shared within 1e-7 m and rows (4, then the four corner indices).
struct SurfaceJMesh {
  std::vector<float> vertices;  // 3 per vertex
  std::vector<int32_t> rows;    // 5 per patch
};
SurfaceJMesh SurfaceJ_BuildMesh(const SurfaceJRecord& r);

// ---- end of run ----
// P(f) of a record from its source spectra (process 0, no MPI).
std::vector<float> SurfaceJ_SourcePower(const SurfaceJRecord& r);
void SurfaceJ_Out(int groupId, int steps);
void SurfaceJ_WriteRecord(SurfaceJRecord& r, int groupId, int steps);
// The worker's and process 0's halves of one frequency's block protocol.
void SurfaceJ_SendMesh(const SurfaceJMesh& mesh, const std::vector<float>& values);
// Receives worker w's blocks and writes them to out (null: received and
// dropped).
void SurfaceJ_ReceiveFile(int w, Data_Stream* out);
void SurfaceJ_Free();

// ---- output index ----
void OutputIndex_SurfaceCurrents(XmlWriter& writer);
