// Process 0's half of the Poynting outputs: result files, normalising
// power, convergence, file positions, checkpoint blocks and release.
#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Monitor_Sampling.h"
#include "monitors/Monitor_Slice.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "poynting.h"

// Head of the frequency-domain list, which owns its records: PoyntingOut_Free_Connector deletes
// them one by one. The order in the list fixes the file numbers and the order of the messages, so
// it must not change once Init has run.
PoyntingOutRecord_Freq* PoyntingOut_Freq_Connector_List = nullptr;
PoyntingOutRecord_Time* PoyntingOut_Time_Connector_List = nullptr;

using namespace Poynting;

namespace {

// Set by the two Init functions so that a repeated call does nothing, and cleared on release so
// that a new list can be set up. PoyntingOutTime_Out_Connector also does nothing while g_timeInit
// is false.
bool g_freqInit = false, g_timeInit = false;

const char* const kFreqFolder = "PoyntingVector_Freq";
const char* const kTimeFolder = "PoyntingVector_Time";

// Writes of a file that could not be opened go here, so that the message
// exchange of the results goes on in step.
QBuffer g_sink;

// Hands out one shared stream on g_sink, emptied at each call so that discarded planes do not pile
// up in memory. The buffer is closed first because QBuffer ignores setData while it is open.
Data_Stream& sinkStream() {
  static Data_Stream stream(&g_sink);
  g_sink.close();
  g_sink.setData(QByteArray());
  g_sink.open(QIODevice::ReadWrite);
  return stream;
}

// Picks the file's own stream if the file is open, otherwise the sink. Callers can therefore
// gather a plane without a test of their own, and the senders are not left waiting because one
// file failed to open.
Data_Stream& target(const std::unique_ptr<QFile>& file, const std::unique_ptr<Data_Stream>& stream) {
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
  // An existing QFile and stream are used again, so the call may be repeated on an open file.
  // ReadWrite without Truncate leaves the earlier contents in place, which the seeks to later
  // cases rely on.
  if (!file) file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->isOpen() && !file->open(QIODevice::ReadWrite)) {
    reportUnopened(path, what);
    return false;
  }
  if (!stream) stream = std::make_unique<Data_Stream>(file.get());
  return true;
}

// The limit leaves one byte for the terminating zero, so a path that passes here is not cut short
// by bcastName.
void checkPathLength(const std::string& path, const std::string& name) {
  if (path.size() >= std::size_t(kNameBuffer))
    Solver_Fatal("The result file path %s of the Poynting output \"%s\" is too long (at most %d characters), "
                 "program exit!\n",
                 path.c_str(), name.c_str(), kNameBuffer - 1);
}

// Sends a fixed field of kNameBuffer characters, padded with zeros, so the receivers need not know
// the length. It is a collective call: the other processes must make the same number of calls in
// the same order.
void bcastName(const std::string& path) {
  char name[kNameBuffer] = {};
  std::memcpy(name, path.c_str(), std::min(path.size(), std::size_t(kNameBuffer - 1)));
  Comm_BcastChar(name, kNameBuffer, 0, Mpi_ActiveComm);
}

// The header of an aperture file: the centres of the face's first and then
// of its second tangential axis.
void writeHeader(Data_Stream& s, const std::vector<float> centres[3], const int32_t cells[3], int face) {
  // The lengths come from the cell counts and not from the vectors, because PoyntingOut_Centres
  // puts one spare element at the end of each vector that must not reach the file.
  const int a = firstAxis(face), b = secondAxis(face);
  s.writeRawBlock(centres[a].data(), std::size_t(std::max(cells[a], 0)) * sizeof(float));
  s.writeRawBlock(centres[b].data(), std::size_t(std::max(cells[b], 0)) * sizeof(float));
}

// Size of what writeHeader puts in front of the planes, at 4 bytes per centre. A face of 10 by 20
// cells has a header of 4 * (10 + 20) = 120 bytes, so its first plane starts at byte 120. Both
// functions must change together.
int64_t headerBytes(const int32_t g[6], int face) {
  int na = 0, nb = 0;
  faceExtent(face, g, na, nb);
  return 4 * (int64_t(na) + nb);
}

// Values in one plane of a face, one per cell. The product is formed in 64 bits because it goes
// into file offsets that can pass the range of an int.
int64_t planeFloats(const int32_t g[6], int face) {
  int na = 0, nb = 0;
  faceExtent(face, g, na, nb);
  return int64_t(na) * nb;
}

}  // namespace

// The number k follows the base name directly: base PoyntingOut_Freq with k = 2 ends in
// PoyntingOut_Freq2.dat. For these files k counts the records without a port, not the position in
// the list.
std::string PoyntingOut_Freq_FileName(const std::string& base, int k) {
  const std::string dir = Output_FolderPath + "/" + kFreqFolder;
  return dir + "/" + base + std::to_string(k) + ".dat";
}

std::string PoyntingOut_Time_FileName(const std::string& base, int k) {
  const std::string dir = Output_FolderPath + "/" + kTimeFolder;
  return dir + "/" + base + std::to_string(k) + ".dat";
}

// Turns the box's global cell range into cell centres in the case's length unit, with the grid
// origin added back. The upper bound is exclusive: a range from 5 to 8 gives the centres of cells
// 5, 6 and 7.
void PoyntingOut_Centres(const int32_t g[6], std::vector<float> centres[3]) {
  const float* c[3] = {Grid_CellCentreX, Grid_CellCentreY, Grid_CellCentreZ};
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  for (int a = 0; a < 3; ++a) {
    const int n = std::max(0, g[a + 3] - g[a]);
    // The spare element keeps data() usable for an empty box, where n is 0.
    centres[a].assign(std::size_t(n) + 1, 0.0f);
    for (int i = 0; i < n; ++i)
      centres[a][std::size_t(i)] = (origin[a] + c[a][g[a] + i]) / Case_UnitScale;
  }
}

// ---------------------------------------------------------------------------
// Normalising power and mirrors

std::vector<float> PoyntingOut_InputPower(const SourceSpectrumTable& t, int F) {
  // Always F elements long. Frequencies beyond the rows of the table keep power 0, which
  // PoyntingOutFreq_Out_Connector then lists in its warning.
  std::vector<float> P(std::size_t(std::max(F, 0)), 0.0f);
  const bool planeWave = PlaneWave_Enabled();
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) {
    float p = 0.0f;
    if (Case_PBCMode || planeWave)
      p = float(double(kPlaneWaveFactor) * std::fabs(double(SourceSpectrum_IncidentSquare(t, f))));
    // The incident term above is the starting value handed in here; without a periodic case or a
    // plane wave it is 0.
    p = SourceSpectrum_AddSourceTerms(t, f, p, true);
    if (!planeWave)
      for (int a = 0; a < 3; ++a) {
        // An axis doubles the power once if either end has kind 1 or 3, even if both do, so two
        // such axes give a factor of 4. PoyntingOut_MirrorFactor makes the same test for the flux,
        // but does not leave out plane waves.
        const int lo = Face_KindGlobal[2 * a], hi = Face_KindGlobal[2 * a + 1];
        if (lo == 1 || lo == 3 || hi == 1 || hi == 3) p = 2.0f * p;
      }
    // Divisor for the wave's squared amplitude, 1 when there is no wave. If both cases below
    // apply, the plane wave's value replaces the periodic one. Amplitudes of 0 make the quotient
    // infinite or NaN, which the caller's isfinite test picks up.
    float D = 1.0f;
    if (Case_PBCMode && PBC_PlaneWave_Connector) {
      const float a1 = PBC_PlaneWave_Connector->ePhi, a2 = PBC_PlaneWave_Connector->eTheta;
      D = kPlaneWaveFactor * (a1 * a1 + a2 * a2);
    }
    if (planeWave) {
      const float a1 = PlaneWave_Excitation_Connector->ePhi, a2 = PlaneWave_Excitation_Connector->eTheta;
      D = kPlaneWaveFactor * (a2 * a2 + a1 * a1);
    }
    P[std::size_t(f)] = p / D;
  }
  return P;
}

// Factor for the part of the flux that lies outside the computed region: 2 for each axis with a
// face of kind 1 or 3, so the result is 1, 2, 4 or 8.
float PoyntingOut_MirrorFactor() {
  float factor = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const int lo = Face_KindGlobal[2 * a], hi = Face_KindGlobal[2 * a + 1];
    if (lo == 1 || lo == 3 || hi == 1 || hi == 3) factor *= 2.0f;
  }
  return factor;
}

// ---------------------------------------------------------------------------
// Frequency-domain records

int PoyntingOut_Freq_Init_Connector(int) {
  if (g_freqInit) return 1;
  g_freqInit = true;
  // Every path must fit the broadcast field before any name is sent.
  {
    // This pass must skip port records and count k exactly as the main loop does, or it would test
    // other paths than those used later.
    int k = 0;
    for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
      if (r->portAttached) continue;
      checkPathLength(PoyntingOut_Freq_FileName("PoyntingOut_Freq", k), r->name);
      for (int f = 0; f < kFaces; ++f)
        checkPathLength(PoyntingOut_Freq_FileName(std::string("PoyntingOut_Freq_Aper_") + kFaceNames[f], k),
                        r->name);
      ++k;
    }
  }
  const std::string dir = Output_FolderPath + "/" + kFreqFolder;
  Dir_EnsureExists(dir.c_str());
  std::vector<SourceSpectrumConsumer> consumers;
  int k = 0;
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    std::string names[kFaces];
    if (!r->portAttached) {
      r->resultFileName = PoyntingOut_Freq_FileName("PoyntingOut_Freq", k);
      // Files are later opened without being emptied, so a new run has to delete old ones here. A
      // resumed run keeps them, because they hold the results of the cases already done.
      if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(r->resultFileName));
      r->resultFile = std::make_unique<QFile>(QString::fromStdString(r->resultFileName));
      r->resultStream.reset();
      for (int f = 0; f < kFaces; ++f) {
        names[f] = PoyntingOut_Freq_FileName(std::string("PoyntingOut_Freq_Aper_") + kFaceNames[f], k);
        if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(names[f]));
        // Names, files and streams are stored by slot, while faceRequested goes by face index.
        // Code that touches both has to convert with slotOf.
        const int s = slotOf(f);
        r->apertureFileNames[s] = names[f];
        r->apertureFiles[s] = std::make_unique<QFile>(QString::fromStdString(names[f]));
        r->apertureStreams[s].reset();
      }
      // Advances for records with files only, so the numbers have no gaps: a plain record, a port
      // record and another plain record use 0, none and 1.
      ++k;
      // All six names are sent, requested or not, which keeps the number of broadcasts per record
      // fixed. The name of the power file is not sent.
      for (int f = 0; f < kFaces; ++f) bcastName(names[f]);
    }
    if (r->portAttached && FarField_Settings.enabled && FarField_Settings.freqCount > 0)
      r->portFlux.assign(std::size_t(FarField_Settings.freqCount), 0.0f);
    r->sourceSpectrum.allocateForCase(r->freqCount);
    for (int a = 0; a < 3; ++a) r->cellCount[a] = std::max(0, r->globalBox[a + 3] - r->globalBox[a]);
    PoyntingOut_Centres(r->globalBox, r->centres);
    // Arrays 0 and 1 hold the latest values, 2 and 3 those of the previous window. A set of four
    // that already exists is kept.
    if (r->convergence.size() != 4)
      r->convergence.assign(4, std::vector<float>(std::size_t(std::max(r->freqCount, 0)), 0.0f));
    // The entry points into the record itself, so the record must stay where it is, and freqs must
    // not be resized, as long as this registration stands.
    consumers.push_back({r->freqs.data(), r->freqCount, &r->sourceSpectrum});
  }
  ExcitationPower_RegisterConsumers(SpectrumKind::Poynting, consumers);
  return 1;
}

void PoyntingOut_Freq_Converge_Connector(int n, int, int) {
  // On a sampling step process 0 joins two maximum reductions per record, one for each current
  // array. It contributes zeros, so the values come from the other processes, which must make the
  // same two calls in list order.
  if (Monitor_DftSampleStep(n, Dft_Enabled))
    for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
      const std::size_t F = std::size_t(std::max(r->freqCount, 0));
      if (r->convergence.size() != 4) r->convergence.assign(4, std::vector<float>(F, 0.0f));
      // One element more than needed, so that the pointers stay valid when a record has no
      // frequencies.
      const std::vector<float> zeros(F + 1, 0.0f);
      for (int k = 0; k < 2; ++k) {
        std::vector<float> result(F + 1, 0.0f);
        Comm_Reduce(zeros.data(), result.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
        r->convergence[std::size_t(k)].assign(result.begin(), result.begin() + std::ptrdiff_t(F));
      }
    }
  const int W = Conv_WindowSteps;
  if (W <= 0) return;
  const int q = n / W;
  Conv_WindowIndex = q;
  // Goes on only at the last step of a window, after the start step and the minimum number of
  // periods. With W = 100, step 299 passes the window test, as 299 / 100 = 2 and 300 / 100 = 3;
  // step 250 does not, as 251 / 100 is still 2.
  if (!(n > Conv_StartStep && (n + 1) / W == q + 1 && q >= Conv_MinPeriods)) return;
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    if (r->convergence.size() != 4) continue;
    for (int k = 0; k < 2; ++k) {
      std::vector<float>& cur = r->convergence[std::size_t(k)];
      std::vector<float>& prev = r->convergence[std::size_t(k + 2)];
      prev.resize(cur.size(), 0.0f);
      for (std::size_t f = 0; f < cur.size(); ++f) {
        const float h = cur[f], l = prev[f];
        // Relative change against the mean of both values: 3 after 1 gives 2 * 2 / 4 = 1, and any
        // first value after 0 gives 2. Sums close to 0 are skipped to avoid dividing by them.
        // Conv_Value is only raised here, so the worst frequency of all records counts.
        if (std::fabs(h + l) > 1e-10f) Conv_Value = std::max(Conv_Value, 2.0f * std::fabs((h - l) / (h + l)));
        prev[f] = h;
      }
    }
  }
}

namespace {

// Places the open files of a record at the results of case c and group g. With Group_Count = 3, c
// = 1 and g = 2, five results come before it; at 4 frequencies of 8 bytes each the power file goes
// to byte 160.
void seekRecord(PoyntingOutRecord_Freq& r, int c, int g) {
  if (r.portAttached) return;
  const int64_t k = int64_t(c) * Group_Count + std::max(g, 0);
  const int64_t F = std::max(r.freqCount, 0);
  if (r.resultFile && r.resultFile->isOpen() && r.resultStream) r.resultStream->seek(k * 8 * F);
  for (int f = 0; f < kFaces; ++f) {
    const int s = slotOf(f);
    if (!r.faceRequested[f] || !r.apertureFiles[s] || !r.apertureFiles[s]->isOpen() || !r.apertureStreams[s])
      continue;
    // Per frequency a face has two planes of 4-byte values, hence the 8. For 10 by 20 cells, 4
    // frequencies and k = 5 the offset is 120 + 5 * 8 * 4 * 200 = 32120.
    r.apertureStreams[s]->seek(headerBytes(r.globalBox, f) + k * 8 * F * planeFloats(r.globalBox, f));
  }
}

}  // namespace

void PoyntingOut_Freq_Seek_Connector(int c, int g) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) seekRecord(*r, c, g);
}

// Called at the start of each output, because the files are closed again after it. A file that
// fails to open is reported and passed over; its data then goes to the sink through target().
void PoyntingOut_Freq_OpenForRun(PoyntingOutRecord_Freq& r, int c, int g) {
  if (r.portAttached) return;
  if (!r.resultFile) r.resultFile = std::make_unique<QFile>(QString::fromStdString(r.resultFileName));
  openKeep(r.resultFile, r.resultStream, r.resultFileName, "frequency domain");
  for (int f = 0; f < kFaces; ++f) {
    if (!r.faceRequested[f]) continue;
    const int s = slotOf(f);
    if (!openKeep(r.apertureFiles[s], r.apertureStreams[s], r.apertureFileNames[s], "frequency domain")) continue;
    // The header belongs to the very first case and group. Later ones find it in the file, which
    // is why the file must not be emptied on opening.
    if (c == 0 && g == 0) {
      r.apertureStreams[s]->seek(0);
      writeHeader(*r.apertureStreams[s], r.centres, r.cellCount, f);
    }
  }
  // Must come after the headers, since writing them moves the position.
  seekRecord(r, c, g);
}

void PoyntingOut_Freq_CloseAfterRun(PoyntingOutRecord_Freq& r) {
  if (r.resultFile && r.resultFile->isOpen()) {
    r.resultFile->flush();
    // The stream refers to the file, so it goes first. The QFile object stays for the next case,
    // and openKeep then builds a new stream on it.
    r.resultStream.reset();
    r.resultFile->close();
  }
  for (int s = 0; s < kFaces; ++s)
    if (r.apertureFiles[s] && r.apertureFiles[s]->isOpen()) {
      r.apertureStreams[s].reset();
      r.apertureFiles[s]->close();
    }
}

void PoyntingOutFreq_Out_Connector(int c, int g, int) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    const int F = std::max(r->freqCount, 0);
    if (!r->portAttached) PoyntingOut_Freq_OpenForRun(*r, c, g);
    std::vector<float> P = PoyntingOut_InputPower(r->sourceSpectrum, F);
    std::string bad;
    // Collects the frequencies whose power is 0, infinite or NaN into one message. warnedPower
    // limits it to one warning per record, so later cases stay silent even if other frequencies
    // are affected.
    for (int f = 0; f < F; ++f)
      if (!(P[std::size_t(f)] != 0.0f && std::isfinite(P[std::size_t(f)]))) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%g Hz", bad.empty() ? "" : ", ", double(r->freqs[std::size_t(f)]));
        bad += text;
      }
    if (!bad.empty() && !r->warnedPower) {
      r->warnedPower = true;
      std::printf("Warning: the Poynting output \"%s\" has no input power to normalise with at %s; its "
                  "flux there is written as 0.\n",
                  r->name.c_str(), bad.c_str());
      std::fflush(stdout);
    }
    // Keeps data() valid for F = 0; the extra element is not sent.
    P.push_back(0.0f);
    Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);
    // Planes arrive by frequency, then face, then the two parts, and are written in that order,
    // which is the layout seekRecord counts on. The box's upper bounds are exclusive and the
    // gather takes inclusive ones, hence the - 1. Port records skip the planes but still share in
    // the broadcast and the sums.
    if (!r->portAttached)
      for (int f = 0; f < F; ++f)
        for (int face = 0; face < kFaces; ++face) {
          if (!r->faceRequested[face]) continue;
          const int s = slotOf(face), a = firstAxis(face), b = secondAxis(face);
          const int32_t* gb = r->globalBox;
          for (int part = 0; part < 2; ++part)
            Output_Gather_Plane(gb[a], gb[a + 3] - 1, gb[b], gb[b + 3] - 1,
                                target(r->apertureFiles[s], r->apertureStreams[s]));
        }
    // Process 0 has no flux of its own to add, so it sends zeros and receives the totals of the
    // others.
    const std::vector<float> zeros(std::size_t(F) + 1, 0.0f);
    std::vector<float> re(std::size_t(F) + 1, 0.0f), im(std::size_t(F) + 1, 0.0f);
    Comm_Reduce(zeros.data(), re.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(zeros.data(), im.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    const float mirror = PoyntingOut_MirrorFactor();
    for (int f = 0; f < F; ++f) {
      re[std::size_t(f)] *= mirror;
      im[std::size_t(f)] *= mirror;
    }
    if (!r->portAttached) {
      Data_Stream& out = target(r->resultFile, r->resultStream);
      // Real and imaginary part alternate, 8 bytes per frequency, matching the step of seekRecord.
      for (int f = 0; f < F; ++f) {
        out.writeF32(re[std::size_t(f)]);
        out.writeF32(im[std::size_t(f)]);
      }
      PoyntingOut_Freq_CloseAfterRun(*r);
    } else if (FarField_Settings.enabled == 1 && FarField_Settings.freqCount > 0) {
      // A port record keeps the magnitude in memory instead of a file: parts 3 and 4 give 5. The
      // loop stops at the shorter of the two frequency lists, and entries past it keep their old
      // value.
      r->portFlux.resize(std::size_t(FarField_Settings.freqCount), 0.0f);
      for (int f = 0; f < F && f < int(r->portFlux.size()); ++f)
        r->portFlux[std::size_t(f)] = std::sqrt(re[std::size_t(f)] * re[std::size_t(f)] + im[std::size_t(f)] * im[std::size_t(f)]);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

namespace {

// The 24 arrays of a table in the block's order.
constexpr int kBlockOrder[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13,
                                 10, 11, 14, 15, 16, 17, 20, 21, 18, 19, 22, 23};

}  // namespace

// Writes each record as 24 arrays and then four convergence arrays, with no sizes or markers. The
// block can be read back only with the same records in the same order and with the same frequency
// counts.
void PoyntingOut_Freq_WriteResume_Connector(Data_Stream& out) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    for (int k : kBlockOrder) {
      const std::vector<float>& a = r->sourceSpectrum.arrays[std::size_t(k)];
      out.writeRawBlock(a.data(), a.size() * sizeof(float));
    }
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    for (std::size_t k = 0; k < 4; ++k) {
      // A missing or short array is padded with zeros, so the block always has 4 * F convergence
      // values.
      std::vector<float> v(F, 0.0f);
      if (k < r->convergence.size())
        std::copy_n(r->convergence[k].begin(), std::min(F, r->convergence[k].size()), v.begin());
      out.writeRawBlock(v.data(), F * sizeof(float));
    }
  }
}

bool PoyntingOut_Freq_ReadResume_Connector(Data_Stream& in) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    std::array<std::vector<float>, 24> arrays;
    bool ok = true;
    for (int k : kBlockOrder) {
      // The sizes are those of the current table, so allocateForCase must have run before the
      // block is read.
      arrays[std::size_t(k)].assign(r->sourceSpectrum.arrays[std::size_t(k)].size(), 0.0f);
      ok = ok && in.readRawBlock(arrays[std::size_t(k)].data(), arrays[std::size_t(k)].size() * sizeof(float));
    }
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    std::vector<std::vector<float>> conv(4, std::vector<float>(F, 0.0f));
    for (auto& v : conv) ok = ok && in.readRawBlock(v.data(), F * sizeof(float));
    if (!ok || !in.ok()) return false;
    // The record is changed only after its whole block was read. A failure leaves this record and
    // the ones after it as they were, but the records before it already hold the restored values.
    r->sourceSpectrum.arrays = std::move(arrays);
    r->convergence = std::move(conv);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Time-domain records

int PoyntingOut_Time_Init_Connector(int) {
  // With a periodic source no time-domain files are set up, and PoyntingOutTime_Out_Connector
  // makes the same test. This still returns 1.
  if (Source_Periodic || g_timeInit) return 1;
  g_timeInit = true;
  {
    int k = 0;
    for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next, ++k)
      for (int f = 0; f < kFaces; ++f)
        checkPathLength(PoyntingOut_Time_FileName(std::string("PoyntingOut_Time_Aper_") + kFaceNames[f], k),
                        r->name);
  }
  const std::string dir = Output_FolderPath + "/" + kTimeFolder;
  Dir_EnsureExists(dir.c_str());
  int k = 0;
  for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next, ++k) {
    for (int f = 0; f < kFaces; ++f) {
      const std::string name = PoyntingOut_Time_FileName(std::string("PoyntingOut_Time_Aper_") + kFaceNames[f], k);
      const int s = slotOf(f);
      if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(name));
      r->apertureFileNames[s] = name;
      r->apertureFiles[s] = std::make_unique<QFile>(QString::fromStdString(name));
      r->apertureStreams[s].reset();
      bcastName(name);
    }
    for (int a = 0; a < 3; ++a) r->cellCount[a] = std::max(0, r->globalBox[a + 3] - r->globalBox[a]);
    PoyntingOut_Centres(r->globalBox, r->centres);
    for (int f = 0; f < kFaces; ++f) {
      if (!r->faceRequested[f]) continue;
      const int s = slotOf(f);
      QFile& file = *r->apertureFiles[s];
      // These files stay open until release, unlike the frequency ones. WriteOnly empties the file
      // for a new run; ReadWrite keeps the planes of a resumed one.
      const bool open = file.open(Run_ResumeRequested ? QIODevice::ReadWrite : QIODevice::WriteOnly);
      if (!open) {
        reportUnopened(r->apertureFileNames[s], "time domain");
        continue;
      }
      r->apertureStreams[s] = std::make_unique<Data_Stream>(&file);
      // A resumed file already has its header. PoyntingOut_Time_Seek_Connector moves past it and
      // the recorded planes.
      if (!Run_ResumeRequested) writeHeader(*r->apertureStreams[s], r->centres, r->cellCount, f);
    }
  }
  return 1;
}

void PoyntingOutTime_Out_Connector(int n) {
  if (Source_Periodic || !g_timeInit) return;
  for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next) {
    // The other processes must come to the same decision for step n, since everything below is
    // collective.
    if (!due(r->startStep, r->stopStep, r->stepInterval, r->stepList, n, Run_EndStep)) continue;
    for (int face = 0; face < kFaces; ++face) {
      if (!r->faceRequested[face]) continue;
      const int s = slotOf(face), a = firstAxis(face), b = secondAxis(face);
      const int32_t* gb = r->globalBox;
      Output_Gather_Plane(gb[a], gb[a + 3] - 1, gb[b], gb[b + 3] - 1,
                          target(r->apertureFiles[s], r->apertureStreams[s]));
      // Flushed after each plane, so that the file can be read while the run goes on.
      if (r->apertureFiles[s] && r->apertureFiles[s]->isOpen()) r->apertureFiles[s]->flush();
    }
    // Process 0 takes part with 0, so a maximum is never below 0 and a
    // minimum never above it.
    for (int f = 0; f < kFaces; ++f) {
      // All six faces are reduced, requested or not, and all maxima come before the minima. The
      // result replaces the stored value without being merged with it, so an extreme over the
      // whole run has to be contained in what the others send.
      const float mine = 0.0f;
      float result = 0.0f;
      Comm_Reduce(&mine, &result, 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      r->faceMax[f] = result;
    }
    for (int f = 0; f < kFaces; ++f) {
      const float mine = 0.0f;
      float result = 0.0f;
      Comm_Reduce(&mine, &result, 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
      r->faceMin[f] = result;
    }
  }
}

void PoyntingOut_Time_Seek_Connector(int c, int g) {
  if (!Table_EndStep || !Output_Saved_Step) return;
  // At least 1, because it divides the run number below.
  const int G = std::max(Table_GroupCount, 1);
  for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next) {
    int64_t records = 0;
    // Adds up the planes of all finished runs before this one. With G = 3, c = 1 and g = 2 these
    // are runs 0 to 4, and run 4 is found in row 1, column 1. A run that ends at step end has end
    // - 1 as its last step.
    for (int run = 0; run < c * G + g; ++run) {
      const int end = Table_EndStep[run / G][run % G];
      records += dueCount(r->startStep, r->stopStep, r->stepInterval, r->stepList, end - 1, end);
    }
    const int S = Output_Saved_Step[c][g];
    // Adds the planes of the current run up to its saved step; a negative value adds none.
    if (S >= 0) records += dueCount(r->startStep, r->stopStep, r->stepInterval, r->stepList, S, Table_EndStep[c][g]);
    for (int f = 0; f < kFaces; ++f) {
      const int s = slotOf(f);
      if (!r->faceRequested[f] || !r->apertureFiles[s] || !r->apertureFiles[s]->isOpen() || !r->apertureStreams[s])
        continue;
      // A time record has one plane per face, so 4 bytes per cell and not 8. Three records of 10
      // by 20 cells lead to byte 120 + 3 * 4 * 200 = 2520.
      r->apertureStreams[s]->seek(headerBytes(r->globalBox, f) + records * 4 * planeFloats(r->globalBox, f));
    }
  }
}

// ---------------------------------------------------------------------------
// Release

void PoyntingOut_Free_Connector() {
  // The successor is read before the delete, and the head is moved on each time, so the list stays
  // valid throughout.
  while (PoyntingOut_Freq_Connector_List) {
    PoyntingOutRecord_Freq* next = PoyntingOut_Freq_Connector_List->next;
    PoyntingOut_Freq_CloseAfterRun(*PoyntingOut_Freq_Connector_List);
    delete PoyntingOut_Freq_Connector_List;
    PoyntingOut_Freq_Connector_List = next;
  }
  while (PoyntingOut_Time_Connector_List) {
    PoyntingOutRecord_Time* next = PoyntingOut_Time_Connector_List->next;
    for (int s = 0; s < kFaces; ++s)
      if (PoyntingOut_Time_Connector_List->apertureFiles[s]) {
        // The stream is dropped before its file is closed, as in PoyntingOut_Freq_CloseAfterRun.
        PoyntingOut_Time_Connector_List->apertureStreams[s].reset();
        PoyntingOut_Time_Connector_List->apertureFiles[s]->close();
      }
    delete PoyntingOut_Time_Connector_List;
    PoyntingOut_Time_Connector_List = next;
  }
  // Replaces the registration made in PoyntingOut_Freq_Init_Connector, whose entries point into
  // the records just deleted.
  ExcitationPower_RegisterConsumers(SpectrumKind::Poynting, {});
  g_freqInit = g_timeInit = false;
}
