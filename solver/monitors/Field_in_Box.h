// Frequency-domain box monitors: running DFTs of Ex, Ey and Ez over a box
// of cells and, from them, SAR and absorbed power per cell, the tissue
// mass and the absorbed power of the box, the peak local SAR and the 1 g
// and 10 g mass-averaged SAR; process 0's result files.
//
// Every worker holds one node per monitor, in case order, whether or not
// the box reaches its subdomain; process 0 holds the twin list.  The two
// sides meet in list order in the set-up broadcasts, the per-step maximum
// reductions, the end-of-run messages, cube searches and slices and the
// closing barriers: the order is the protocol.
#pragma once

#include <QFile>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "sources/Excitation_Power.h"

class XmlWriter;

// Output flags of a box: bit 0 SAR, bit 1 heat, bit 2 no distribution files.
constexpr uint32_t kBoxSar = 1, kBoxHeat = 2, kBoxNoDistribution = 4;
// The two target masses of the averaged SAR, kg.
constexpr double kBoxTargetMass1g = 0.001, kBoxTargetMass10g = 0.01;

// ---- workers ----
struct Field_in_Box_Freq_Node {
  std::vector<float> max_e;  // [freq_count], largest |E| accumulated here
  unsigned char on_worker = 0;
  uint32_t components = 0;
  int32_t freq_count = 0;
  std::vector<float> freqs;
  int32_t x_lo = 0, y_lo = 0, z_lo = 0, x_hi = 0, y_hi = 0, z_hi = 0;  // local, clipped
  int32_t gx0 = 0, gy0 = 0, gz0 = 0, gx1 = 0, gy1 = 0, gz1 = 0;        // global, as sent
  uint32_t flags = 0;
  int32_t options2 = 0;
  float*** sar = nullptr;   // [nx][ny][nz_padded], the frequency being evaluated
  float*** heat = nullptr;
  int32_t nx = 0, ny = 0, nz_padded = 0;
  // Per frequency the six accumulators re/im of Ex, Ey, Ez.
  std::vector<float***> acc[6];
  std::string dist_sar_path, dist_heat_path;
  std::string name;
  Field_in_Box_Freq_Node* next = nullptr;

  bool accumulates() const { return on_worker && (flags & 3u) != 0; }
  std::size_t blockFloats() const { return std::size_t(nx) * std::size_t(ny) * std::size_t(nz_padded); }
};
extern Field_in_Box_Freq_Node* Field_in_Box_Freq_List;

// Node counts of a box part: nx, ny, and nz rounded up to whole four-float
// groups.
void Field_in_Box_Extent(const Field_in_Box_Freq_Node& n, int32_t& nx, int32_t& ny, int32_t& nzPadded);

int Field_in_Box_Freq_Init();
void Field_in_Box_Freq_DFT_SSE(int step);
void Field_in_Box_Freq_Out();
void Field_in_Box_Freq_Reset();
void Field_in_Box_Freq_Free();
void Field_in_Box_Freq_Memory();
bool Field_in_Box_Freq_WriteResume(Data_Stream& out);
bool Field_in_Box_Freq_ReadResume(Data_Stream& in, std::string* why);

// One node's accumulation at step n with sampling interval M (no MPI):
// snapshot, total field, the running DFT of every frequency and max_e.
void Field_in_Box_Freq_AccumulateNode(Field_in_Box_Freq_Node& n, int step, int M, int threads = 0);
// Allocates (zeroed) the accumulators and the SAR and heat arrays of an
// on-worker node; Memory_AllocationError on failure.
void Field_in_Box_Freq_Allocate(Field_in_Box_Freq_Node& n);
void Field_in_Box_Freq_Release(Field_in_Box_Freq_Node& n);

// ---- process 0 ----
struct Field_in_Box_SAR_Record {
  float peakSar = 0, averageSar = 0, mass = 0, sar1g = 0, sar10g = 0;
  float x = 0, y = 0, z = 0;
  float pAcc = 0, pIn = 0, pAbs = 0;
};

struct Field_in_Box_Freq_Connector_Node {
  // Current and previous convergence measure, [2][freqCount].
  std::vector<std::vector<float>> convergence;
  std::string name;
  uint32_t mask = 0;
  int freqCount = 0;
  std::vector<float> freqs;
  int32_t x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  // SAR, heat, SAR distribution, heat distribution.
  enum { kSarFile = 0, kHeatFile = 1, kDistSarFile = 2, kDistHeatFile = 3 };
  std::string paths[4];
  std::unique_ptr<QFile> files[4];
  std::unique_ptr<Data_Stream> streams[4];
  uint32_t flags = 0;
  SourceSpectrumTable spectra;
  int direction = 2;
  std::vector<float> pathPower;  // [freqCount + 1]
  std::vector<float> header;     // node coordinates x0.., y0.., z0..
  Field_in_Box_Freq_Connector_Node* next = nullptr;

  int nx() const { return x1 - x0; }
  int ny() const { return y1 - y0; }
  int nz() const { return z1 - z0; }
};
extern Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List;

int Field_in_Box_Freq_Init_Connector(int c);
void Field_in_Box_Freq_Converge_Connector(int n, int c, int g);
void Field_in_Box_Freq_Out_Connector(int d, int m);
void Field_in_Box_Freq_Seek_Connector(int c, int g);
void Field_in_Box_Freq_WriteResume_Connector(Data_Stream& out);
void Field_in_Box_Freq_ReadResume_Connector(Data_Stream& in);
void Field_in_Box_Freq_Free_Connector();
// Path of result file kind k of box n ("<folder>/Field_in_Box_Freq_SAR<n>.dat").
std::string Field_in_Box_Freq_FileName(int kind, int n);
// Byte offsets of run block a: SAR file, heat file, distribution files.
int64_t Field_in_Box_SarOffset(int nf, int a);
int64_t Field_in_Box_HeatOffset(int nf, int a);
int64_t Field_in_Box_DistOffset(int nf, int nx, int ny, int nz, int a);
// P_in and P_acc per frequency of a box from its spectra and path power.
void Field_in_Box_InputPower(const Field_in_Box_Freq_Connector_Node& r, std::vector<float>& pIn,
                             std::vector<float>& pAcc);
// The peak position: the centre of the bounding box of the peak cell and
// the tied cells (triplets; -1 entries skipped) within one cell of it.
void Field_in_Box_PeakCentre(const int peak[3], const std::vector<int>& tied, double centre[3]);
// A record in the file's order and encoding.
void Field_in_Box_WriteSarRecord(Data_Stream& s, const Field_in_Box_SAR_Record& r);

// Record 138 (the workers take 135 as 138).
void ReadField_in_Box_Connector(Data_Stream& stream);
void ReadField_in_Box();
// A worker's entry of a frequency-domain box over global node box g (its
// own part of it, in local indices).
Field_in_Box_Freq_Node* FieldInBox_NewFreqNode(const int32_t g[6], uint32_t freqMask,
                                               const std::vector<float>& freqs, int flags,
                                               int options2, const std::string& name);

// The Field_in_Boxs section of the output index.
void OutputIndex_Field_in_Box_Freq(XmlWriter& writer);
