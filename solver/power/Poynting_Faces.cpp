// The Poynting outputs' shared pieces: the lists, the box geometry both
// kinds and both sides use, the workers' face helpers and process 0's file
// helpers, file names, normalising power and mirrors.
#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <omp.h>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Monitor_Sampling.h"
#include "monitors/Monitor_Slice.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "update/Field_Arrays.h"
#include "poynting.h"
#include "Poynting_Detail.h"

// Turns a box given in global node indices into what one worker can sample: clip gives the local
// ranges, the faces held and the cell counts, and the weights and aperture mask are built in the
// same indexing. Process 0 works from the unclipped global box instead, deriving header sizes and
// plane sizes that fix the byte positions in the result files. A file that fails to open is
// replaced by a throwaway stream, so the gathering of results can still run. The input power and
// mirror factor computed here scale the fluxes before they are written.
PoyntingFreqBox* PoyntingOut_Freq_List = nullptr;
PoyntingTimeBox* PoyntingOut_Time_List = nullptr;
PoyntingOutRecord_Freq* PoyntingOut_Freq_Connector_List = nullptr;
PoyntingOutRecord_Time* PoyntingOut_Time_Connector_List = nullptr;
// ---------------------------------------------------------------------------
// Box geometry, shared by both kinds and both sides

namespace Poynting {

const char* const kFaceNames[kFaces] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};

// The word holds its bits in slot order, while requested is indexed by face in the order of
// kFaceNames, so slotOf has to translate between them.
void facesFromWord(uint32_t word, uint8_t requested[kFaces]) {
  for (int f = 0; f < kFaces; ++f) requested[f] = (word >> slotOf(f)) & 1u ? 1 : 0;
}

// Intersects the global box with one subdomain and shifts the result into that worker's local
// indices. It reads no worker state, since the subdomain row, PML counts and local sizes are all
// passed in.
Clip clip(const int32_t g[6], const uint8_t requested[kFaces], const SubdomainRow& row, const int pmlLow[3],
          const int localN[3]) {
  Clip c;
  const IndexBox box = IndexBox_OfRow(row);
  const int32_t* s0 = box.lo;
  const int32_t* s1 = box.hi;
  for (int a = 0; a < 3; ++a) {
    // Local index = global index - s0 + low PML cells + 1. With s0 = 10, s1 = 20, 8 PML cells and
    // a box from 5 to 15, lo becomes 0 + 9 = 9 and hi becomes 15 - 10 + 9 = 14, which leaves 5
    // cells.
    const int off = pmlLow[a] + 1;
    int lo = std::max(g[a] - s0[a], 0) + off;
    int hi = std::min(g[a + 3], s1[a]) - s0[a] + off;
    c.local[a] = std::clamp(lo, 0, localN[a]);
    c.local[a + 3] = std::clamp(hi, 0, localN[a]);
  }
  for (int f = 0; f < kFaces; ++f) c.present[f] = requested[f];
  bool misses = false;
  // A box that lies wholly beyond the subdomain on one axis drops all six faces, because the
  // clamped ranges alone would not show the miss.
  for (int a = 0; a < 3; ++a) misses = misses || s1[a] < g[a] || g[a + 3] < s0[a];
  for (int a = 0; a < 3; ++a) {
    // A plane counts as held when its index is above s0 and at most s1. Where two subdomains meet
    // on a shared node, the lower one therefore takes the plane and the upper one skips it, so the
    // flux is not summed twice.
    if (misses || g[a] <= s0[a]) c.present[2 * a] = 0;
    if (misses || s1[a] < g[a + 3] || g[a + 3] == s0[a]) c.present[2 * a + 1] = 0;
  }
  // An empty overlap can give hi below lo; the count is held at 0 so that later sizes and loops
  // stay valid.
  for (int a = 0; a < 3; ++a) c.cells[a] = std::max(0, c.local[a + 3] - c.local[a]);
  return c;
}

void faceCells(int face, const int32_t cells[3], int& t1, int& t2) {
  t1 = cells[firstAxis(face)];
  t2 = cells[secondAxis(face)];
}

void faceExtent(int face, const int32_t g[6], int& na, int& nb) {
  const int a = firstAxis(face), b = secondAxis(face);
  na = g[a + 3] - g[a];
  nb = g[b + 3] - g[b];
}

void planeWeights(const float* d, int g, float& below, float& above) {
  // Needs g >= 1, since it reads the width of the cell below the plane. The two weights add up to
  // 0.5 because sampleCell applies each of them to a pair of H samples; equal widths give 0.25 and
  // 0.25.
  const double lo = double(d[g - 1]), hi = double(d[g]);
  below = float(0.5 * lo / (lo + hi));
  above = float(0.5 * hi / (lo + hi));
}

double memoryBytes(const Clip& c, int F) {
  if (F <= 0) return 0.0;
  double bytes = 0.0;
  for (int f = 0; f < kFaces; ++f) {
    if (!c.present[f]) continue;
    int t1 = 0, t2 = 0;
    faceCells(f, c.cells, t1, t2);
    // The extra row and column per face match the padded planes that PoyntingOut_Freq_SetUpBox
    // allocates. The product is formed in double, so large faces cannot overflow an integer.
    const double n = f == 4 ? F + 1 : F + 2;
    bytes += 64.0 * n * (t1 + 1.0) * (t2 + 1.0);
  }
  return bytes;
}

bool due(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps, int n, int runEnd) {
  return Monitor_ScheduleStep(start, stop, interval, steps, n, runEnd);
}

int64_t dueCount(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps, int last,
                 int runEnd) {
  int64_t count = 0;
  if (!steps.empty()) {
    // With an explicit step list the entries from 0 to last are counted directly, without calling
    // due or looking at runEnd: {0, 5, 12} with last = 10 gives 2.
    for (int32_t s : steps) count += s >= 0 && s <= last ? 1 : 0;
    return count;
  }
  for (int n = 0; n <= last; ++n) count += due(start, stop, interval, steps, n, runEnd) ? 1 : 0;
  return count;
}

FloatComplex flux(int face, const FloatComplex& J1, const FloatComplex& J2, const FloatComplex& M1,
                  const FloatComplex& M2) {
  // J1 is built from -H2 and M2 from -E1 with the same face sign, so that sign cancels in the
  // products and has to be put back by the order of subtraction. With E1 = 2, H2 = 3 and the rest
  // 0, b is 6 on both sides: a max face gives 0.5 * 6 = 3 and a min face gives -3.
  const FloatComplex a = M1.times(J2.conjugate()), b = M2.times(J1.conjugate());
  return (isMaxFace(face) ? b.minus(a) : a.minus(b)).timesFloat(0.5f);
}

}  // namespace Poynting

namespace Poynting {

bool g_rootFreqInit = false, g_rootTimeInit = false;

// ---------------------------------------------------------------------------
// Workers: face helpers

const float* globalWidths(int axis) {
  return axis == 0 ? Grid_CellWidthX : axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ;
}
const float* localWidths(int axis) {
  return axis == 0 ? Local_CellWidthX : axis == 1 ? Local_CellWidthY : Local_CellWidthZ;
}

Clip clipHere(const int32_t g[6], const uint8_t requested[kFaces]) {
  // Entries 0, 2 and 4 are the low sides of x, y and z; only those shift the local indices. The
  // subdomain table and the worker index must be set before this runs.
  const int pml[3] = {Face_PmlCells[0], Face_PmlCells[2], Face_PmlCells[4]};
  const int n[3] = {Local_Nx, Local_Ny, Local_Nz};
  return clip(g, requested, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)], pml, n);
}

// The weights of the six planes of a box (x0, x1, y0, y1, z0, z1).
void boxWeights(const int32_t g[6], float w[6][2]) {
  for (int f = 0; f < kFaces; ++f) {
    const int a = normalAxis(f), plane = g[a + (isMaxFace(f) ? 3 : 0)];
    // A plane on the grid's first node has no cell below (a port's box may
    // reach it with a face it does not sample).
    if (plane < 1) {
      // planeWeights would read the entry before the start of the width array here, so the pair is
      // set to zero instead.
      w[f][0] = w[f][1] = 0.0f;
      continue;
    }
    planeWeights(globalWidths(a), plane, w[f][0], w[f][1]);
  }
}

// The flat axis of a box, or -1.
int flatAxis(const int32_t g[6]) {
  // The first match wins, so a box that is flat on two axes reports the lower one.
  for (int a = 0; a < 3; ++a)
    if (g[a] == g[a + 3]) return a;
  return -1;
}

// The 0/1 mask of the faces of the flat axis from the aperture bytes, for
// the cells this worker holds.
void buildFaceMask(const std::vector<uint8_t>& aperture, const int32_t g[6], const int32_t local[6],
                   const int32_t cells[3], std::vector<float>& mask, int& maskAxis) {
  // Starts from "no mask": callers see an empty vector and axis -1 unless a mask is really built,
  // which needs both a flat axis and aperture bytes.
  mask.clear();
  maskAxis = -1;
  const int a = flatAxis(g);
  if (a < 0 || aperture.empty()) return;
  const int face = 2 * a, e1 = firstAxis(face), e2 = secondAxis(face);
  const int t1 = cells[e1], t2 = cells[e2];
  // The aperture bytes cover the whole global face row by row, so the stride is the global column
  // count and not this worker's t2.
  const int C = g[e2 + 3] - g[e2];
  const IndexBox own = Grid_OwnSubdomainBox();
  const int32_t* s0 = own.lo;
  const int pml[3] = {Face_PmlCells[0], Face_PmlCells[2], Face_PmlCells[4]};
  // Undoes the shift made in clip to get the global index of the first held cell: local 9 with 8
  // PML cells and s0 = 10 gives 9 - 8 - 1 + 10 = 10.
  const int first = local[e1] - pml[e1] - 1 + s0[e1], second = local[e2] - pml[e2] - 1 + s0[e2];
  // Uses the padded (t1 + 1) by (t2 + 1) layout of the face accumulators, so the same cell index k
  // addresses both. Cells whose byte is zero or lies outside the aperture data stay 0 and block
  // the fields.
  mask.assign(std::size_t(t1 + 1) * std::size_t(t2 + 1), 0.0f);
  for (int r = 0; r < t1; ++r)
    for (int c = 0; c < t2; ++c) {
      // For a box starting at 5 and 4 with C = 20, global cell (10, 12) maps to 5 * 20 + 8 = 108.
      const int64_t at = int64_t(first + r - g[e1]) * C + (second + c - g[e2]);
      if (at >= 0 && at < int64_t(aperture.size()) && aperture[std::size_t(at)] != 0)
        mask[std::size_t(r) * std::size_t(t2 + 1) + std::size_t(c)] = 1.0f;
    }
  maskAxis = a;
}

// ---------------------------------------------------------------------------
// Process 0: file helpers

// Writes of a file that could not be opened go here, so that the message
// exchange of the results goes on in step.
QBuffer g_sink;

// There is one static stream over one buffer, so callers share it. The buffer is closed first
// because QBuffer::setData has no effect on an open buffer; emptying it on each call keeps
// discarded planes from piling up.
Data_Stream& sinkStream() {
  static Data_Stream stream(&g_sink);
  g_sink.close();
  g_sink.setData(QByteArray());
  g_sink.open(QIODevice::ReadWrite);
  return stream;
}

Data_Stream& target(const std::unique_ptr<QFile>& file, const std::unique_ptr<Data_Stream>& stream) {
  // The caller need not check whether the open succeeded: a missing file, a closed one or one
  // without a stream leads to the sink.
  if (file && file->isOpen() && stream) return *stream;
  return sinkStream();
}

void reportUnopened(const std::string& path, const char* what) {
  std::printf("Cannot open the %s Poynting result file %s; its results are lost.\n", what, path.c_str());
  std::fflush(stdout);
  if (Run_SummaryFile) {
    std::fprintf(Run_SummaryFile, "Cannot open the %s Poynting result file %s; its results are lost.\n", what,
                 path.c_str());
    std::fflush(Run_SummaryFile);
  }
}

// Opens a file for reading and writing without emptying it (a missing one
// is created); false, with the failure reported, when it cannot be opened.
bool openKeep(std::unique_ptr<QFile>& file, std::unique_ptr<Data_Stream>& stream, const std::string& path,
              const char* what) {
  // An existing QFile is reused, and then path serves only for the message. QIODevice::ReadWrite
  // does not truncate, which keeps the records of earlier runs.
  if (!file) file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->isOpen() && !file->open(QIODevice::ReadWrite)) {
    reportUnopened(path, what);
    return false;
  }
  // The stream holds a pointer to the file, so it has to be dropped before the file object goes
  // away.
  if (!stream) stream = std::make_unique<Data_Stream>(file.get());
  return true;
}

void checkPathLength(const std::string& path, const std::string& name) {
  // One byte of the field is kept back, so a path of exactly Comm_PathFieldBytes characters is
  // already refused.
  if (path.size() >= std::size_t(Comm_PathFieldBytes))
    Solver_Fatal("The result file path %s of the Poynting output \"%s\" is too long (at most %d characters), "
                 "program exit!\n",
                 path.c_str(), name.c_str(), Comm_PathFieldBytes - 1);
}

// The header of an aperture file: the centres of the face's first and then
// of its second tangential axis.
void writeHeader(Data_Stream& s, const std::vector<float> centres[3], const int32_t cells[3], int face) {
  const int a = firstAxis(face), b = secondAxis(face);
  // The centre vectors carry one spare element, so the length comes from cells and not from their
  // size. The bytes written must agree with headerBytes, from which the record positions are
  // computed.
  s.writeRawBlock(centres[a].data(), std::size_t(std::max(cells[a], 0)) * sizeof(float));
  s.writeRawBlock(centres[b].data(), std::size_t(std::max(cells[b], 0)) * sizeof(float));
}

int64_t headerBytes(const int32_t g[6], int face) {
  int na = 0, nb = 0;
  faceExtent(face, g, na, nb);
  // A face of 10 by 6 cells has a header of 4 * 16 = 64 bytes.
  return 4 * (int64_t(na) + nb);
}

int64_t planeFloats(const int32_t g[6], int face) {
  int na = 0, nb = 0;
  faceExtent(face, g, na, nb);
  // Widened before multiplying, because the product of two face extents may exceed 32 bits.
  return int64_t(na) * nb;
}

}  // namespace Poynting

using namespace Poynting;

std::string PoyntingOut_Freq_FileName(const std::string& base, int k) {
  const std::string dir = Output_FolderPath + "/" + kFreqFolder;
  // The number follows the base name directly: the base "PoyntingOut_Freq_Aper_xmin" with k = 2
  // ends in "xmin2.dat".
  return dir + "/" + base + std::to_string(k) + ".dat";
}

std::string PoyntingOut_Time_FileName(const std::string& base, int k) {
  const std::string dir = Output_FolderPath + "/" + kTimeFolder;
  return dir + "/" + base + std::to_string(k) + ".dat";
}

void PoyntingOut_Centres(const int32_t g[6], std::vector<float> centres[3]) {
  const float* c[3] = {Grid_CellCentreX, Grid_CellCentreY, Grid_CellCentreZ};
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  for (int a = 0; a < 3; ++a) {
    const int n = std::max(0, g[a + 3] - g[a]);
    // The extra element stays 0 and keeps the vector non-empty for a flat axis; only the first n
    // entries are centres.
    centres[a].assign(std::size_t(n) + 1, 0.0f);
    for (int i = 0; i < n; ++i)
      centres[a][std::size_t(i)] = (origin[a] + c[a][g[a] + i]) / Case_UnitScale;
  }
}

// ---------------------------------------------------------------------------
// Normalising power and mirrors

std::vector<float> PoyntingOut_InputPower(const SourceSpectrumTable& t, int F) {
  std::vector<float> P(std::size_t(std::max(F, 0)), 0.0f);
  const bool planeWave = PlaneWave_Enabled();
  // Frequencies beyond the spectrum table keep a power of 0, which the output code treats as
  // unusable and writes as zero flux.
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) {
    float p = 0.0f;
    if (Case_PBCMode || planeWave)
      p = float(double(kPlaneWaveFactor) * std::fabs(double(SourceSpectrum_IncidentSquare(t, f))));
    p = SourceSpectrum_AddSourceTerms(t, f, p, true);
    if (!planeWave)
      for (int a = 0; a < 3; ++a) {
        const int lo = Face_KindGlobal[2 * a], hi = Face_KindGlobal[2 * a + 1];
        // An axis doubles the power once even if both of its sides are of kind 1 or 3; two such
        // axes give a factor of 4.
        if (lo == 1 || lo == 3 || hi == 1 || hi == 3) p = 2.0f * p;
      }
    float D = 1.0f;
    if (Case_PBCMode && PBC_PlaneWave_Connector) {
      const float a1 = PBC_PlaneWave_Connector->ePhi, a2 = PBC_PlaneWave_Connector->eTheta;
      D = kPlaneWaveFactor * (a1 * a1 + a2 * a2);
    }
    // When both conditions hold, this divisor replaces the one set in the periodic branch above.
    if (planeWave) {
      const float a1 = PlaneWave_Excitation_Connector->ePhi, a2 = PlaneWave_Excitation_Connector->eTheta;
      D = kPlaneWaveFactor * (a2 * a2 + a1 * a1);
    }
    P[std::size_t(f)] = p / D;
  }
  return P;
}

float PoyntingOut_MirrorFactor() {
  // Gives 1, 2, 4 or 8. Without a plane wave PoyntingOut_InputPower carries the same doubling, so
  // in the normalised totals the two cancel; with a plane wave only the totals are scaled.
  float factor = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const int lo = Face_KindGlobal[2 * a], hi = Face_KindGlobal[2 * a + 1];
    if (lo == 1 || lo == 3 || hi == 1 || hi == 3) factor *= 2.0f;
  }
  return factor;
}
