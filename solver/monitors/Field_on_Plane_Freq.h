// Frequency-domain plane monitors: running DFTs of the field on a grid plane
// at the monitor's frequencies, the surface currents J and M derived from
// it, SAR and absorbed power of the cells beside the plane, and process 0's
// result files.
//
// Every worker holds one node per monitor, in case order, whether or not the
// plane crosses its subdomain; process 0 holds the twin list.  The calls of
// the two sides (set-up broadcasts, the four peak reductions of every
// sampled step, the slices of every write and the closing barriers) meet in
// list order: the order is the protocol.
//
// Plane axes: orientation 0 is a plane normal to z with in-plane axes
// (u, v) = (x, y), 1 normal to x with (y, z), 2 normal to y with (z, x).
// Every 2-D array is [u][v] with v fastest.
#pragma once

#include <QFile>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "sources/Excitation_Power.h"

class XmlWriter;

namespace PlaneFreq {

// Components in accumulator order: Ex Ey Ez, Hx Hy Hz, Jx Jy Jz, Mx My Mz.
enum Group { kE = 0, kH = 1, kJ = 2, kM = 3 };

inline int normalAxis(int orientation) { return orientation == 1 ? 0 : orientation == 2 ? 1 : 2; }
inline int uAxis(int orientation) { return (normalAxis(orientation) + 1) % 3; }
inline int vAxis(int orientation) { return (normalAxis(orientation) + 2) % 3; }

// The group tests on the component mask.
bool allocates(uint32_t mask, int orientation, int group);   // accumulators exist
bool accumulates(uint32_t mask, int orientation, int group); // sampled and peaked
bool writes(uint32_t mask, int orientation, int group);      // sent, written, sized
bool converges(uint32_t mask, int group);                    // compared by process 0

// Extent (rows along u, columns along v) of component c (0 .. 11) on a
// plane part of mu x mv cells; (0, 0) for the normal J and M components.
void extent(int component, int orientation, int mu, int mv, int& rows, int& cols);
// Whether component c lies on cells (true) or nodes along u and along v.
void cellsAlong(int component, int orientation, bool& alongU, bool& alongV);
// The output components of a group in send order (two or three), the
// total following them.
std::vector<int> groupComponents(int group, int orientation);

// ---- per-value rules ----
// The surface current of one point: (A - B) Ws + (D - C) Wp divided by Ws,
// or by half of Ws at a plane end next to a perfect conductor.
float surfaceCurrent(float A, float B, float C, float D, float Ws, float Wp, bool halfWidth);
// One electric edge of a SAR cell: the accumulated spectrum and the edge's
// conductivity and mass density.
struct SarEdge {
  float re = 0.0f, im = 0.0f;
  float sigma = 0.0f, rho = 0.0f;
};
// SAR and absorbed power of one cell from its twelve edges, the cell volume
// V and the squared normaliser (sqrt |h|)^2.
void sarCell(const SarEdge edges[12], double volume, float normaliser, float& sar, float& power);
// Magnitude and phase (degrees) helpers, each over the (I + 1) x (J + 1)
// cell-centre or component points; arrays [i][j] with row lengths given.
struct View {
  const float* data = nullptr;
  int cols = 0;  // row length
  float at(int i, int j) const { return data[std::size_t(i) * std::size_t(cols) + std::size_t(j)]; }
};
void complexMagnitudePhase(View re, View im, float* mag, float* phase, int I, int J);
// A has nodes along u, B along v: their cell-centre averages.
void tangentialMagnitudePhase(View Are, View Aim, View Bre, View Bim, float* mag, float* phase,
                              int I, int J);
void vectorMagnitudePhase(View Are, View Aim, View Bre, View Bim, View Cre, View Cim, float* mag,
                          float* phase, int I, int J, bool centred);

// Bytes of one frequency record of a monitor (groups of the write test,
// magnitude and phase of every block, the SAR pair when requested).
int64_t recordBytes(uint32_t mask, int orientation, int sar, const int32_t lo[3], const int32_t hi[3]);

}  // namespace PlaneFreq

// ---- workers ----
struct Field_on_Plane_Freq_Node {
  std::vector<float> peak[4];   // E, H, J, M: [freq_count], kept over resets
  unsigned char onWorker = 0;
  uint32_t mask = 0;
  int32_t sar = 0;              // SAR and heat options (bit 0 SAR, bit 1 heat)
  int32_t freqCount = 0;
  std::vector<float> freqs;
  int32_t localLo[3] = {0, 0, 0}, localHi[3] = {0, 0, 0};
  int32_t globalLo[3] = {0, 0, 0}, globalHi[3] = {0, 0, 0};
  int32_t orientation = 0;
  // Running spectra [component][re, im], each [f][rows][cols], and their
  // extents; empty when not allocated.
  std::vector<float> acc[12][2];
  int rows[12] = {}, cols[12] = {};
  // SAR spectra [layer][component][re, im], each [f][mu + 1][mv + 1];
  // the normal component has no layer 1.
  std::vector<float> sarAcc[2][3][2];
  unsigned char** sarSide = nullptr;  // [mu][16-rounded mv]: 1 the high-side cell
  std::string fileName;               // as process 0 sent it
  std::vector<int32_t> normalIndex;   // [mu + 1][mv + 1]
  std::vector<uint8_t> hKeep[3];      // in-plane H: [2][mu + 1][mv + 1]
  std::string title;
  Field_on_Plane_Freq_Node* next = nullptr;

  int mu() const;
  int mv() const;
};
extern Field_on_Plane_Freq_Node* Field_on_Plane_Freq_List;

int Field_on_Plane_Freq_Init();
void Field_on_Plane_Freq_Accumulate(int step);
void Field_on_Plane_Freq_Out();
void Field_on_Plane_Freq_Reset();
void Field_on_Plane_Freq_Free();
void Field_on_Plane_Freq_Memory();
bool Field_on_Plane_Freq_WriteResume(Data_Stream& out);
bool Field_on_Plane_Freq_ReadResume(Data_Stream& in, std::string* why);

// One node's accumulation at step n with sampling interval M (no MPI).
void Field_on_Plane_Freq_AccumulateNode(Field_on_Plane_Freq_Node& node, int n, int M);
// One node's slices of frequency f in send order with the normalisation
// value h (no MPI); each slice with its global inclusive ranges.
struct PlaneSlice {
  std::vector<float> values;
  int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
};
std::vector<PlaneSlice> Field_on_Plane_Freq_Slices(const Field_on_Plane_Freq_Node& node, int f, float h);

// ---- process 0 ----
struct Field_on_Plane_Freq_Connector_Node {
  std::string name;
  uint32_t mask = 0;
  int freqCount = 0;
  std::vector<float> freqs;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
  int32_t orientation = 0;
  SourceSpectrumTable spectra;
  // Current E, H, J, M maxima, then the previous ones: [freqCount] each.
  std::vector<std::vector<float>> convergence;
  int32_t sar = 0;  // SAR and heat options
  int64_t recordBytes = 0;
  std::string filePath;
  std::unique_ptr<QFile> file;
  std::unique_ptr<Data_Stream> stream;
  Field_on_Plane_Freq_Connector_Node* next = nullptr;
};
extern Field_on_Plane_Freq_Connector_Node* Field_on_Plane_Freq_Connector_List;

int Field_on_Plane_Freq_Init_Connector(int c);
void Field_on_Plane_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Plane_Freq_Seek_Connector(int c, int g);
void Field_on_Plane_Freq_Out_Connector(int m);
void Field_on_Plane_Freq_WriteResume_Connector(Data_Stream& out);
void Field_on_Plane_Freq_ReadResume_Connector(Data_Stream& in);
void Field_on_Plane_Freq_Free_Connector();
// File name of monitor k.
std::string Field_on_Plane_Freq_FileName(int k);

// Record 137 (the workers take 134 as 137).
void ReadField_on_Plane_Connector(Data_Stream& stream);
void ReadField_on_Plane();

// The frequency-domain plane section of the output index.
void OutputIndex_Field_on_Plane_Freq(XmlWriter& writer);
