// Frequency-domain Poynting outputs: each worker routine followed by its
// process-0 twin (set-up, per-step transform and convergence, run start,
// end-of-run writes, checkpoint blocks, release).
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

using namespace Poynting;

namespace {

// Accumulates running Fourier sums of equivalent surface currents on the box faces while the time
// stepping runs, and turns them into normalised power flux at the end of a run. Workers hold the
// sums in PoyntingOut_Freq_List; process 0 holds the files, source spectra and convergence history
// in the connector list. The two sides meet in broadcasts, reductions and plane gathers that must
// be issued in the same order, so both lists need matching entries in the same sequence. Set-up
// comes first, then the per-step calls and the end-of-run output, and release clears the set-up
// flags so that it can run again.
bool g_workerFreqInit = false;

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void PoyntingOut_Freq_SetUpBox(PoyntingFreqBox& b) {
  // Local ranges and held faces are stored before the check on freqCount, because
  // PoyntingOutFreq_Out converts localBox for a box without frequencies too.
  const Clip c = clipHere(b.globalBox, b.faceRequested);
  std::copy(c.local, c.local + 6, b.localBox);
  std::copy(c.present, c.present + 6, b.facePresent);
  if (b.freqCount <= 0) return;
  std::copy(c.cells, c.cells + 3, b.cellCount);
  const std::size_t F = std::size_t(b.freqCount);
  try {
    for (int f = 0; f < kFaces; ++f) {
      // Clearing first leaves faces this worker does not hold with empty arrays, which
      // PoyntingOut_Freq_FaceSlices tests for.
      for (auto& a : b.faceAcc[f]) a.clear();
      if (!b.facePresent[f]) continue;
      int t1 = 0, t2 = 0;
      faceCells(f, b.cellCount, t1, t2);
      // Each of the four arrays has F + 1 planes of (t1 + 1) by (t2 + 1) values, all starting at
      // zero. Loops elsewhere must use these padded strides.
      for (auto& a : b.faceAcc[f]) a.assign((F + 1) * std::size_t(t1 + 1) * std::size_t(t2 + 1), FloatComplex());
    }
    const int a = flatAxis(b.globalBox);
    // The mask is needed only where this worker holds one of the two coincident faces of a flat
    // box.
    if (!b.apertureMask.empty() && a >= 0 && (b.facePresent[2 * a] || b.facePresent[2 * a + 1]))
      buildFaceMask(b.apertureMask, b.globalBox, b.localBox, b.cellCount, b.faceMask, b.faceMaskAxis);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOut_Freq_Init");
  }
  // Weights come from the global box and the global widths, so they do not depend on how the grid
  // is divided.
  boxWeights(b.globalBox, b.faceWeights);
}

int PoyntingOut_Freq_Init() {
  // A second call does nothing until PoyntingOut_Free clears the flag; running twice would wait
  // for broadcasts that process 0 sends once.
  if (g_workerFreqInit) return 1;
  g_workerFreqInit = true;
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    const std::size_t F = std::size_t(std::max(b->freqCount, 0));
    b->maxJ.assign(F, 0.0f);
    b->maxM.assign(F, 0.0f);
    // Receives six names, matching the six Comm_BcastPath calls process 0 makes for a record that
    // is not attached to a port. Port boxes have no files, and both sides skip them.
    if (!b->portAttached) nameBroadcasts(*b);
    PoyntingOut_Freq_SetUpBox(*b);
  }
  return 1;
}

int PoyntingOut_Freq_Init_Connector(int) {
  if (g_rootFreqInit) return 1;
  g_rootFreqInit = true;
  // Every path must fit the broadcast field before any name is sent.
  {
    // This pass numbers the records exactly as the set-up loop below does: k advances only for
    // records without a port. A change to one numbering must be made in the other.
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
      // A fresh run deletes old results, since openKeep would otherwise keep their contents. A
      // resumed run needs them, as earlier records stay in place.
      if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(r->resultFileName));
      r->resultFile = std::make_unique<QFile>(QString::fromStdString(r->resultFileName));
      r->resultStream.reset();
      for (int f = 0; f < kFaces; ++f) {
        names[f] = PoyntingOut_Freq_FileName(std::string("PoyntingOut_Freq_Aper_") + kFaceNames[f], k);
        if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(names[f]));
        // Files are stored by slot, while names are built and sent by face; nameBroadcasts on the
        // workers applies its own slot table to the received order.
        const int s = slotOf(f);
        r->apertureFileNames[s] = names[f];
        r->apertureFiles[s] = std::make_unique<QFile>(QString::fromStdString(names[f]));
        r->apertureStreams[s].reset();
      }
      ++k;
      for (int f = 0; f < kFaces; ++f) Comm_BcastPath(names[f], "Poynting output result file", Mpi_ActiveComm);
    }
    // Port records write no file; their flux magnitude is kept here, one value per far-field
    // frequency.
    if (r->portAttached && FarField_Settings.enabled && FarField_Settings.freqCount > 0)
      r->portFlux.assign(std::size_t(FarField_Settings.freqCount), 0.0f);
    r->sourceSpectrum.allocateForCase(r->freqCount);
    // These are the cell counts of the whole box, unlike the workers' counts, which cover only
    // their own part.
    for (int a = 0; a < 3; ++a) r->cellCount[a] = std::max(0, r->globalBox[a + 3] - r->globalBox[a]);
    PoyntingOut_Centres(r->globalBox, r->centres);
    // Entries 0 and 1 hold the latest maxima of J and M, entries 2 and 3 their partners in the
    // convergence comparison. An existing set of four is left alone.
    if (r->convergence.size() != 4)
      r->convergence.assign(4, std::vector<float>(std::size_t(std::max(r->freqCount, 0)), 0.0f));
    // The consumer points into the record, so freqs must not be reallocated and the record must
    // stay in place while the registration is in force.
    consumers.push_back({r->freqs.data(), r->freqCount, &r->sourceSpectrum});
  }
  ExcitationPower_RegisterConsumers(SpectrumKind::Poynting, consumers);
  return 1;
}

// ---------------------------------------------------------------------------
// Per step

void PoyntingOut_Freq_AccumulateBox(PoyntingFreqBox& b, int n, int interval) {
  const bool incident = PlaneWave_IncidentOutputs();
  const int F = b.freqCount;
  for (int f = 0; f < F; ++f) {
    const DftWeights wt = Monitor_DftWeights(double(b.freqs[std::size_t(f)]), n, interval, 1.0f);
    // The minus sign on the sine part makes the kernel the conjugate of the weight pair. E and H
    // have separate weights, so Kh goes with the M sums and Kn with the J sums.
    const FloatComplex Kh(wt.cE, -wt.sE);
    const FloatComplex Kn(wt.cH, -wt.sH);
    for (int face = 0; face < kFaces; ++face) {
      if (!b.facePresent[face]) continue;
      int T1 = 0, T2 = 0;
      faceCells(face, b.cellCount, T1, T2);
      if (T1 <= 0 || T2 <= 0) continue;
      const int d1 = firstAxis(face), d2 = secondAxis(face);
      const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
      const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
      // Sign of the outward normal: +1 on a max face and -1 on a min face.
      const float s = isMaxFace(face) ? 1.0f : -1.0f;
      // Index of a value is f * plane + r * cols + c. With T1 = 4 and T2 = 3, cols is 4 and plane
      // is 20, so f = 2, r = 1, c = 2 lands on 46.
      const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
      FloatComplex* J1 = b.faceAcc[face][0].data() + std::size_t(f) * plane;
      FloatComplex* J2 = b.faceAcc[face][1].data() + std::size_t(f) * plane;
      FloatComplex* M1 = b.faceAcc[face][2].data() + std::size_t(f) * plane;
      FloatComplex* M2 = b.faceAcc[face][3].data() + std::size_t(f) * plane;
      const bool port = b.portAttached != 0;
      const bool portMasks = !b.portMasks[0].empty() && !b.portMasks[1].empty();
      // The mask belongs to one axis and is applied to both faces of that axis; the other faces
      // are left unmasked.
      const bool masked = !b.faceMask.empty() && b.faceMaskAxis == normalAxis(face);
      const uint8_t* pm0 = portMasks ? b.portMasks[0].data() : nullptr;
      const uint8_t* pm1 = portMasks ? b.portMasks[1].data() : nullptr;
      const float* fm = masked ? b.faceMask.data() : nullptr;
#pragma omp parallel for schedule(static)
      // Each thread writes only the cells of its own rows, so the sums need no locking. The
      // frequency and face loops outside stay serial.
      for (int r = 0; r < T1; ++r)
        for (int c = 0; c < T2; ++c) {
          const std::size_t k = std::size_t(r) * cols + std::size_t(c);
          // The samples start at zero because a port box without both masks is not sampled at all
          // and adds nothing.
          Samples v{0.0f, 0.0f, 0.0f, 0.0f};
          if (!port) {
            v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
          } else if (portMasks) {
            v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
            // A nonzero byte removes the pair E1 and H1, and the second mask does the same for E2
            // and H2. The masks are read with k, so they must have the padded layout of the
            // accumulators.
            if (pm0[k]) v.e1 = v.h1 = 0.0f;
            if (pm1[k]) v.e2 = v.h2 = 0.0f;
          }
          if (fm) {
            const float m = fm[k];
            v.e1 *= m;
            v.e2 *= m;
            v.h1 *= m;
            v.h2 *= m;
          }
          // These are J = n x H and M = -n x E for the outward normal. On a max face with e1 = 2
          // and h2 = 3, J1 gains -3 * Kn and M2 gains -2 * Kh; flux relies on exactly these signs.
          J1[k].addAssign(Kn.timesFloat(-s * v.h2));
          J2[k].addAssign(Kn.timesFloat(s * v.h1));
          M1[k].addAssign(Kh.timesFloat(s * v.e2));
          M2[k].addAssign(Kh.timesFloat(-s * v.e1));
        }
    }
  }
  // The running maxima over the held cells.
  for (int f = 0; f < F; ++f) {
    // The search starts from the stored values, so within the loop a maximum can only grow. J and
    // M are tracked apart, each as the length of its two tangential components.
    float mj = b.maxJ[std::size_t(f)], mm = b.maxM[std::size_t(f)];
    for (int face = 0; face < kFaces; ++face) {
      if (!b.facePresent[face]) continue;
      int T1 = 0, T2 = 0;
      faceCells(face, b.cellCount, T1, T2);
      const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
      for (int r = 0; r < T1; ++r)
        for (int c = 0; c < T2; ++c) {
          const std::size_t k = std::size_t(f) * plane + std::size_t(r) * cols + std::size_t(c);
          const FloatComplex &j1 = b.faceAcc[face][0][k], &j2 = b.faceAcc[face][1][k];
          const FloatComplex &m1 = b.faceAcc[face][2][k], &m2 = b.faceAcc[face][3][k];
          const float a1 = j1.magnitude(), a2 = j2.magnitude(), b1 = m1.magnitude(), b2 = m2.magnitude();
          mj = std::max(mj, std::sqrt(a1 * a1 + a2 * a2));
          mm = std::max(mm, std::sqrt(b1 * b1 + b2 * b2));
        }
    }
    b.maxJ[std::size_t(f)] = mj;
    b.maxM[std::size_t(f)] = mm;
  }
}

void PoyntingOut_DFT(int step) {
  if (Monitor_DftSampleStep(step, Dft_Subsample)) {
    const int interval = Monitor_DftInterval(Dft_Subsample);
    for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
      PoyntingOut_Freq_AccumulateBox(*b, step, interval);
      const std::size_t F = std::size_t(std::max(b->freqCount, 0));
      // The reduced result arrives only at process 0; workers pass this buffer as the unused
      // receive side. Its extra element keeps it non-empty when F is 0.
      std::vector<float> scratch(F + 1, 0.0f);
      b->maxJ.resize(F, 0.0f);
      b->maxM.resize(F, 0.0f);
      // J is reduced before M, in the order process 0 receives them for the record.
      Comm_Reduce(b->maxJ.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(b->maxM.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  }
  // The restart comes after the accumulation, so a sample taken on the restart step is discarded
  // with the rest of the window.
  if (Monitor_DftWindowRestart(step)) PoyntingOut_Reset();
}

void PoyntingOut_Freq_Converge_Connector(int n, int, int) {
  if (Monitor_DftSampleStep(n, Dft_Enabled))
    for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
      const std::size_t F = std::size_t(std::max(r->freqCount, 0));
      if (r->convergence.size() != 4) r->convergence.assign(4, std::vector<float>(F, 0.0f));
      // Process 0 holds no cells and contributes zeros, which cannot win a maximum over
      // magnitudes.
      const std::vector<float> zeros(F + 1, 0.0f);
      for (int k = 0; k < 2; ++k) {
        std::vector<float> result(F + 1, 0.0f);
        Comm_Reduce(zeros.data(), result.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
        // Only F values are kept, so the spare element of the receive buffer does not change the
        // length of the history.
        r->convergence[std::size_t(k)].assign(result.begin(), result.begin() + std::ptrdiff_t(F));
      }
    }
  if (!Monitor_ConvWindowEnd(n)) return;
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    // Records without the full four rows are skipped, because k + 2 would index past the end.
    if (r->convergence.size() != 4) continue;
    for (int k = 0; k < 2; ++k)
      Monitor_ConvChange(r->convergence[std::size_t(k)], r->convergence[std::size_t(k + 2)], 2.0f);
  }
}

// ---------------------------------------------------------------------------
// Run start

void PoyntingOut_Reset() {
  // Overwrites the sums with zero but keeps the array sizes, so accumulation can go on without
  // another set-up.
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    for (auto& face : b->faceAcc)
      for (auto& a : face) std::fill(a.begin(), a.end(), FloatComplex());
}

namespace {

void seekRecord(PoyntingOutRecord_Freq& r, int c, int g) {
  if (r.portAttached) return;
  // Runs are numbered by case and then by group: c = 2 with 3 groups and g = 1 is record 7. A
  // negative group counts as 0.
  const int64_t k = int64_t(c) * Group_Count + std::max(g, 0);
  const int64_t F = std::max(r.freqCount, 0);
  // A record is one pair of 4-byte floats per frequency, so record 7 with 5 frequencies starts at
  // byte 7 * 8 * 5 = 280.
  if (r.resultFile && r.resultFile->isOpen() && r.resultStream) r.resultStream->seek(k * 8 * F);
  for (int f = 0; f < kFaces; ++f) {
    const int s = slotOf(f);
    if (!r.faceRequested[f] || !r.apertureFiles[s] || !r.apertureFiles[s]->isOpen() || !r.apertureStreams[s])
      continue;
    // An aperture file has its header first, then two planes of floats per frequency. For a 10 by
    // 6 face, record 7 and 5 frequencies the position is 64 + 7 * 40 * 60 = 16864.
    r.apertureStreams[s]->seek(headerBytes(r.globalBox, f) + k * 8 * F * planeFloats(r.globalBox, f));
  }
}

}  // namespace

void PoyntingOut_Freq_Seek_Connector(int c, int g) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) seekRecord(*r, c, g);
}

void PoyntingOut_Freq_OpenForRun(PoyntingOutRecord_Freq& r, int c, int g) {
  if (r.portAttached) return;
  if (!r.resultFile) r.resultFile = std::make_unique<QFile>(QString::fromStdString(r.resultFileName));
  // The result of openKeep can be ignored for the main file, since seekRecord and target both
  // check that it is open.
  openKeep(r.resultFile, r.resultStream, r.resultFileName, "frequency domain");
  for (int f = 0; f < kFaces; ++f) {
    if (!r.faceRequested[f]) continue;
    const int s = slotOf(f);
    if (!openKeep(r.apertureFiles[s], r.apertureStreams[s], r.apertureFileNames[s], "frequency domain")) continue;
    // The header is written only for the very first record; later runs rely on it being there and
    // just seek past it.
    if (c == 0 && g == 0) {
      r.apertureStreams[s]->seek(0);
      writeHeader(*r.apertureStreams[s], r.centres, r.cellCount, f);
    }
  }
  // The final seek is required: opening leaves the file at its start, and writing the header
  // leaves it right behind the header.
  seekRecord(r, c, g);
}

void PoyntingOut_Freq_CloseAfterRun(PoyntingOutRecord_Freq& r) {
  if (r.resultFile && r.resultFile->isOpen()) {
    r.resultFile->flush();
    // The stream refers to the file, so it goes first; openKeep makes a new one when the next run
    // opens the same QFile again.
    r.resultStream.reset();
    r.resultFile->close();
  }
  for (int s = 0; s < kFaces; ++s)
    if (r.apertureFiles[s] && r.apertureFiles[s]->isOpen()) {
      r.apertureStreams[s].reset();
      r.apertureFiles[s]->close();
    }
}

// ---------------------------------------------------------------------------
// End-of-run writes

void PoyntingOut_Freq_FaceSlices(const PoyntingFreqBox& b, int face, int f, float q, std::vector<float>& re,
                                 std::vector<float>& im, double& totalRe, double& totalIm) {
  int T1 = 0, T2 = 0;
  faceCells(face, b.cellCount, T1, T2);
  // The slices are packed T1 by T2 without the padding, ready to be sent. They are sized and
  // zeroed even when the face is not held.
  re.assign(std::size_t(T1) * std::size_t(T2), 0.0f);
  im.assign(re.size(), 0.0f);
  totalRe = totalIm = 0.0;
  if (!b.facePresent[face] || b.faceAcc[face][0].empty()) return;
  // A zero, infinite or NaN power cannot be divided by, so the slices are then written as 0. The
  // totals are returned without normalisation and the caller divides them.
  const bool usable = q != 0.0f && std::isfinite(q);
  const int d1 = firstAxis(face), d2 = secondAxis(face);
  const float* w1 = localWidths(d1);
  const float* w2 = localWidths(d2);
  const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
  for (int r = 0; r < T1; ++r) {
    double rowRe = 0.0, rowIm = 0.0;
    for (int c = 0; c < T2; ++c) {
      // Two indices are needed: k walks the padded accumulator, at the packed slice.
      const std::size_t k = std::size_t(f) * plane + std::size_t(r) * cols + std::size_t(c);
      const FloatComplex S = flux(face, b.faceAcc[face][0][k], b.faceAcc[face][1][k], b.faceAcc[face][2][k],
                                  b.faceAcc[face][3][k]);
      // Cell area from the local widths. A flux of 0.5 on a cell of 2 by 3 adds 3 to the total.
      const double dA = double(w1[b.localBox[d1] + r] * w2[b.localBox[d2] + c]);
      const std::size_t at = std::size_t(r) * std::size_t(T2) + std::size_t(c);
      re[at] = usable ? S.re / q : 0.0f;
      im[at] = usable ? S.im / q : 0.0f;
      rowRe += double(S.re) * dA;
      rowIm += double(S.im) * dA;
    }
    totalRe += rowRe;
    totalIm += rowIm;
  }
}

void PoyntingOutFreq_Out() {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    int g0[3], g1[3];
    // Both corners go back to global indices, because the planes sent below are placed by their
    // global position on the face.
    Grid_LocalToGlobal(b->localBox[0], b->localBox[1], b->localBox[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(b->localBox[3], b->localBox[4], b->localBox[5], g1[0], g1[1], g1[2]);
    const int F = std::max(b->freqCount, 0);
    std::vector<float> P(std::size_t(F) + 1, 0.0f);
    // Waits for the powers that process 0 computes from the source spectrum; nothing below can be
    // normalised without them.
    Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);
    std::vector<float> totRe(std::size_t(F) + 1, 0.0f), totIm(std::size_t(F) + 1, 0.0f);
    for (int f = 0; f < F; ++f) {
      // The sign of the power is dropped, so the flux keeps its own direction.
      const float q = std::fabs(P[std::size_t(f)]);
      const bool usable = q != 0.0f && std::isfinite(q);
      double sumRe = 0.0, sumIm = 0.0;
      for (int face = 0; face < kFaces; ++face) {
        // The test is on requested faces and not on held ones: a worker without the face still
        // takes part in the exchange and reports that it has nothing.
        if (!b->faceRequested[face]) continue;
        std::vector<float> re, im;
        double tr = 0.0, ti = 0.0;
        PoyntingOut_Freq_FaceSlices(*b, face, f, q, re, im, tr, ti);
        sumRe += tr;
        sumIm += ti;
        if (b->portAttached) continue;
        int T1 = 0, T2 = 0;
        faceCells(face, b->cellCount, T1, T2);
        const int d1 = firstAxis(face), d2 = secondAxis(face);
        const int has = b->facePresent[face] && T1 > 0 && T2 > 0 ? 1 : 0;
        // The slice is one contiguous block, so a single row pointer to its start describes it.
        float* rowsRe[1] = {re.data()};
        float* rowsIm[1] = {im.data()};
        // The real plane goes before the imaginary one, as process 0 writes them. Upper indices
        // are reduced by 1 because the box gives bounding nodes while the plane is addressed by
        // its last cell.
        Output_Send_Plane(has ? rowsRe : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
        Output_Send_Plane(has ? rowsIm : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
      }
      totRe[std::size_t(f)] = usable ? float(sumRe / q) : 0.0f;
      totIm[std::size_t(f)] = usable ? float(sumIm / q) : 0.0f;
    }
    std::vector<float> unused(std::size_t(F) + 1, 0.0f);
    // Each worker has summed only the cells it holds; the reduction joins these parts into the
    // flux of the whole box.
    Comm_Reduce(totRe.data(), unused.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(totIm.data(), unused.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void PoyntingOutFreq_Out_Connector(int c, int g, int) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    const int F = std::max(r->freqCount, 0);
    // Opens the files and moves them to the record of this case and group before any plane
    // arrives.
    if (!r->portAttached) PoyntingOut_Freq_OpenForRun(*r, c, g);
    std::vector<float> P = PoyntingOut_InputPower(r->sourceSpectrum, F);
    std::string bad;
    for (int f = 0; f < F; ++f)
      if (!(P[std::size_t(f)] != 0.0f && std::isfinite(P[std::size_t(f)]))) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%g Hz", bad.empty() ? "" : ", ", double(r->freqs[std::size_t(f)]));
        bad += text;
      }
    // The warning appears once per record, even if later runs lack power too.
    if (!bad.empty() && !r->warnedPower) {
      r->warnedPower = true;
      std::printf("Warning: the Poynting output \"%s\" has no input power to normalise with at %s; its "
                  "flux there is written as 0.\n",
                  r->name.c_str(), bad.c_str());
      std::fflush(stdout);
    }
    // The additional element is not sent, since the count stays F; it keeps the buffer non-empty
    // when there are no frequencies.
    P.push_back(0.0f);
    Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);
    if (!r->portAttached)
      for (int f = 0; f < F; ++f)
        for (int face = 0; face < kFaces; ++face) {
          if (!r->faceRequested[face]) continue;
          const int s = slotOf(face), a = firstAxis(face), b = secondAxis(face);
          const int32_t* gb = r->globalBox;
          // Part 0 takes the real plane and part 1 the imaginary plane. The nesting of frequency,
          // face and part must stay that of PoyntingOutFreq_Out.
          for (int part = 0; part < 2; ++part)
            Output_Gather_Plane(gb[a], gb[a + 3] - 1, gb[b], gb[b + 3] - 1,
                                target(r->apertureFiles[s], r->apertureStreams[s]));
        }
    const std::vector<float> zeros(std::size_t(F) + 1, 0.0f);
    std::vector<float> re(std::size_t(F) + 1, 0.0f), im(std::size_t(F) + 1, 0.0f);
    // Process 0 adds zeros to the sum, as it holds no part of the box.
    Comm_Reduce(zeros.data(), re.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(zeros.data(), im.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    const float mirror = PoyntingOut_MirrorFactor();
    for (int f = 0; f < F; ++f) {
      re[std::size_t(f)] *= mirror;
      im[std::size_t(f)] *= mirror;
    }
    if (!r->portAttached) {
      // Real and imaginary parts alternate by frequency, 8 bytes per pair, which is the layout
      // seekRecord assumes.
      Data_Stream& out = target(r->resultFile, r->resultStream);
      for (int f = 0; f < F; ++f) {
        out.writeF32(re[std::size_t(f)]);
        out.writeF32(im[std::size_t(f)]);
      }
      PoyntingOut_Freq_CloseAfterRun(*r);
    } else if (FarField_Settings.enabled == 1 && FarField_Settings.freqCount > 0) {
      // Resized to the far-field frequency count, which may differ from F, so the loop stops at
      // the shorter of the two. The stored value is the magnitude: re = 3 and im = 4 give 5.
      r->portFlux.resize(std::size_t(FarField_Settings.freqCount), 0.0f);
      for (int f = 0; f < F && f < int(r->portFlux.size()); ++f)
        r->portFlux[std::size_t(f)] = std::sqrt(re[std::size_t(f)] * re[std::size_t(f)] + im[std::size_t(f)] * im[std::size_t(f)]);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---------------------------------------------------------------------------
// Memory estimate (workers)

void PoyntingOut_Memory() {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    // Adds this worker's estimate to the running total without allocating the accumulators. The
    // local box and held faces are stored along the way, and set-up works them out again.
    const Clip c = clipHere(b->globalBox, b->faceRequested);
    std::copy(c.local, c.local + 6, b->localBox);
    std::copy(c.present, c.present + 6, b->facePresent);
    Memory_OutputBytes += memoryBytes(c, b->freqCount);
  }
}

// ---------------------------------------------------------------------------
// Checkpoint blocks

namespace {

template <class Move>
bool resumeBlock(PoyntingFreqBox& b, Move move) {
  // One routine serves writing and reading, with move deciding the direction, so the order of
  // blocks cannot drift apart. No sizes are stored: on reading, the arrays must already have the
  // size set-up gave them, and the grid division must be the same.
  if (b.freqCount <= 0) return true;
  for (int f = 0; f < kFaces; ++f) {
    if (!b.facePresent[f]) continue;
    for (auto& a : b.faceAcc[f])
      if (!move(a.data(), a.size() * sizeof(FloatComplex))) return false;
  }
  // The maxima get exactly F entries first, because their length sets the number of bytes moved.
  b.maxJ.resize(std::size_t(b.freqCount), 0.0f);
  b.maxM.resize(std::size_t(b.freqCount), 0.0f);
  return move(b.maxJ.data(), b.maxJ.size() * sizeof(float)) && move(b.maxM.data(), b.maxM.size() * sizeof(float));
}

}  // namespace

bool PoyntingOut_Freq_WriteResume(Data_Stream& out) {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    if (!resumeBlock(*b, [&](void* p, std::size_t n) { return out.writeRawBlock(p, n); })) return false;
  return out.ok();
}

bool PoyntingOut_Freq_ReadResume(Data_Stream& in, std::string* why) {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    if (!resumeBlock(*b, [&](void* p, std::size_t n) { return in.readRawBlock(p, n) && in.ok(); })) {
      if (why) *why = "the Poynting output \"" + b->name + "\" has a short block";
      return false;
    }
  return true;
}

namespace {

// The 24 arrays of a table in the block's order.
constexpr int kBlockOrder[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13,
                                 10, 11, 14, 15, 16, 17, 20, 21, 18, 19, 22, 23};

}  // namespace

void PoyntingOut_Freq_WriteResume_Connector(Data_Stream& out) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    // In the block, arrays 12 and 13 come before 10 and 11, and 20 and 21 before 18 and 19.
    // Reading walks the same table, so changing it makes existing checkpoints unreadable.
    for (int k : kBlockOrder) {
      const std::vector<float>& a = r->sourceSpectrum.arrays[std::size_t(k)];
      out.writeRawBlock(a.data(), a.size() * sizeof(float));
    }
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    for (std::size_t k = 0; k < 4; ++k) {
      // Four blocks of F floats are written whatever the history holds; missing or short entries
      // are filled with zeros, since the reader expects a fixed length.
      std::vector<float> v(F, 0.0f);
      if (k < r->convergence.size())
        std::copy_n(r->convergence[k].begin(), std::min(F, r->convergence[k].size()), v.begin());
      out.writeRawBlock(v.data(), F * sizeof(float));
    }
  }
}

bool PoyntingOut_Freq_ReadResume_Connector(Data_Stream& in) {
  for (PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    // Data is read into temporaries and moved into the record only when all of its blocks have
    // arrived, so a short file leaves that record unchanged. Records before it have been replaced
    // by then.
    std::array<std::vector<float>, 24> arrays;
    bool ok = true;
    for (int k : kBlockOrder) {
      // Lengths are taken from the tables already allocated, so PoyntingOut_Freq_Init_Connector
      // has to run before this.
      arrays[std::size_t(k)].assign(r->sourceSpectrum.arrays[std::size_t(k)].size(), 0.0f);
      ok = ok && in.readRawBlock(arrays[std::size_t(k)].data(), arrays[std::size_t(k)].size() * sizeof(float));
    }
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    std::vector<std::vector<float>> conv(4, std::vector<float>(F, 0.0f));
    for (auto& v : conv) ok = ok && in.readRawBlock(v.data(), F * sizeof(float));
    if (!ok || !in.ok()) return false;
    r->sourceSpectrum.arrays = std::move(arrays);
    r->convergence = std::move(conv);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Release

void PoyntingOut_Free() {
  while (PoyntingOut_Freq_List) {
    // The link is saved first, because it is gone once the node is deleted.
    PoyntingFreqBox* next = PoyntingOut_Freq_List->next;
    delete PoyntingOut_Freq_List;
    PoyntingOut_Freq_List = next;
  }
  g_workerFreqInit = false;
}

void PoyntingOut_Free_Connector() {
  while (PoyntingOut_Freq_Connector_List) {
    PoyntingOutRecord_Freq* next = PoyntingOut_Freq_Connector_List->next;
    // Closes files that are still open before the record that owns them is destroyed.
    PoyntingOut_Freq_CloseAfterRun(*PoyntingOut_Freq_Connector_List);
    delete PoyntingOut_Freq_Connector_List;
    PoyntingOut_Freq_Connector_List = next;
  }
  // The time-domain records of process 0 are released here as well, and again the stream goes
  // before its file.
  while (PoyntingOut_Time_Connector_List) {
    PoyntingOutRecord_Time* next = PoyntingOut_Time_Connector_List->next;
    for (int s = 0; s < kFaces; ++s)
      if (PoyntingOut_Time_Connector_List->apertureFiles[s]) {
        PoyntingOut_Time_Connector_List->apertureStreams[s].reset();
        PoyntingOut_Time_Connector_List->apertureFiles[s]->close();
      }
    delete PoyntingOut_Time_Connector_List;
    PoyntingOut_Time_Connector_List = next;
  }
  // The registered consumers pointed into the records just deleted; the empty list replaces them
  // before they can be used again.
  ExcitationPower_RegisterConsumers(SpectrumKind::Poynting, {});
  // With both flags cleared, the set-up of either kind can run again.
  g_rootFreqInit = g_rootTimeInit = false;
}
