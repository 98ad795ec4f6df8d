// Time-domain Poynting outputs: each worker routine followed by its
// process-0 twin (set-up, per-step writes, resume positions, release).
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

// Samples the Poynting flux through the faces of each output box on the workers and sends the
// planes to process 0, which writes one file per requested face. At a due step n a worker averages
// E of steps n - 1 and n, so the per-step routine stores E one step ahead and the slice routine
// picks it up. Gathers and reductions on both sides pair up by list order and face order, so a
// change to one loop needs the same change in its twin. Both set-ups run once and return early for
// periodic sources.
bool g_workerTimeInit = false;

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void PoyntingOut_Time_SetUpBox(PoyntingTimeBox& b) {
  const Clip c = clipHere(b.globalBox, b.faceRequested);
  std::copy(c.local, c.local + 6, b.localBox);
  std::copy(c.present, c.present + 6, b.facePresent);
  std::copy(c.cells, c.cells + 3, b.cellCount);
  try {
    const int a = flatAxis(b.globalBox);
    // The mask is built for a flat box only: a negative axis skips it, and so does a worker that
    // holds neither of the two faces normal to that axis.
    if (!b.apertureMask.empty() && a >= 0 && (b.facePresent[2 * a] || b.facePresent[2 * a + 1]))
      buildFaceMask(b.apertureMask, b.globalBox, b.localBox, b.cellCount, b.faceMask, b.faceMaskAxis);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOut_Time_Init");
  }
  boxWeights(b.globalBox, b.faceWeights);
}

int PoyntingOut_Time_Init() {
  if (Source_Periodic || g_workerTimeInit) return 1;
  g_workerTimeInit = true;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) {
    nameBroadcasts(*b);
    PoyntingOut_Time_SetUpBox(*b);
  }
  return 1;
}

int PoyntingOut_Time_Init_Connector(int) {
  if (Source_Periodic || g_rootTimeInit) return 1;
  g_rootTimeInit = true;
  {
    // All path lengths are checked before a folder is made or an old file removed. k is the
    // record's position in the list and part of its file names, so both loops must count alike.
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
      // Files, streams and names are indexed by slot, while faceRequested, faceMax and faceMin are
      // indexed by face; mixing the two would write a plane into another face's file.
      const int s = slotOf(f);
      // A fresh run removes old files for unrequested faces too, so no result of an earlier run
      // stays behind. A resumed run keeps them.
      if (!Run_ResumeRequested) QFile::remove(QString::fromStdString(name));
      r->apertureFileNames[s] = name;
      r->apertureFiles[s] = std::make_unique<QFile>(QString::fromStdString(name));
      r->apertureStreams[s].reset();
      // This comes before any test of faceRequested, so the number of broadcasts does not depend
      // on which faces are wanted.
      Comm_BcastPath(name, "Poynting output result file", Mpi_ActiveComm);
    }
    // The upper bound is exclusive: 10 to 14 gives 4 cells, and a reversed range gives 0.
    for (int a = 0; a < 3; ++a) r->cellCount[a] = std::max(0, r->globalBox[a + 3] - r->globalBox[a]);
    PoyntingOut_Centres(r->globalBox, r->centres);
    for (int f = 0; f < kFaces; ++f) {
      if (!r->faceRequested[f]) continue;
      const int s = slotOf(f);
      QFile& file = *r->apertureFiles[s];
      // ReadWrite keeps the records already in the file, whereas WriteOnly truncates it. The
      // header is therefore written only on a fresh run.
      const bool open = file.open(Run_ResumeRequested ? QIODevice::ReadWrite : QIODevice::WriteOnly);
      if (!open) {
        reportUnopened(r->apertureFileNames[s], "time domain");
        // The stream stays null, so the later seek skips this face, but the per-step gather still
        // runs for it because the workers send the plane regardless.
        continue;
      }
      r->apertureStreams[s] = std::make_unique<Data_Stream>(&file);
      if (!Run_ResumeRequested) writeHeader(*r->apertureStreams[s], r->centres, r->cellCount, f);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Per step

void PoyntingOut_Time_KeepElectric(PoyntingTimeBox& b, int n) {
  const bool incident = PlaneWave_IncidentOutputs();
  for (int face = 0; face < kFaces; ++face) {
    // Clearing comes before the skips, so a face that is not sampled now is left with size 0 and
    // cannot offer stale values to the slice.
    for (auto& v : b.previousE[face]) v.clear();
    if (!b.faceRequested[face] || !b.facePresent[face]) continue;
    int T1 = 0, T2 = 0;
    faceCells(face, b.cellCount, T1, T2);
    if (T1 <= 0 || T2 <= 0) continue;
    const int d1 = firstAxis(face), d2 = secondAxis(face);
    const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
    const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
    std::vector<float>& e1 = b.previousE[face][0];
    std::vector<float>& e2 = b.previousE[face][1];
    // Stored row by row with T2 values per row, the same layout as the slice, so one index serves
    // both. Each thread writes its own rows.
    e1.assign(std::size_t(T1) * std::size_t(T2), 0.0f);
    e2.assign(e1.size(), 0.0f);
#pragma omp parallel for schedule(static)
    for (int r = 0; r < T1; ++r)
      for (int c = 0; c < T2; ++c) {
        const Samples v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
        e1[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = v.e1;
        e2[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = v.e2;
      }
  }
  // The stamp lets the slice check that the stored values belong to the step just before its own.
  b.previousStep = n;
}

std::vector<float> PoyntingOut_Time_FaceSlice(PoyntingTimeBox& b, int face, int n) {
  const bool incident = PlaneWave_IncidentOutputs();
  int T1 = 0, T2 = 0;
  faceCells(face, b.cellCount, T1, T2);
  std::vector<float> slice;
  try {
    // Negative counts are raised to 0 first, since converting them to size_t would ask for a huge
    // block.
    slice.assign(std::size_t(std::max(T1, 0)) * std::size_t(std::max(T2, 0)), 0.0f);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOutTime_Out");
  }
  // A face outside this worker still returns a zero slice and leaves the running extremes as they
  // were.
  if (!b.facePresent[face] || T1 <= 0 || T2 <= 0) return slice;
  const int d1 = firstAxis(face), d2 = secondAxis(face);
  const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
  const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
  const bool maxFace = isMaxFace(face);
  // The mask belongs to one axis, so faces with another normal are left unmasked.
  const float* fm = !b.faceMask.empty() && b.faceMaskAxis == normalAxis(face) ? b.faceMask.data() : nullptr;
  // Stored values count only if they are from step n - 1 and cover the whole face. Without them
  // step 0 averages with zero, so a sample of 6 becomes 3, and a later step uses its own E
  // unaveraged.
  const bool before = b.previousStep == n - 1 && b.previousE[face][0].size() == slice.size();
  const float* pe1 = before ? b.previousE[face][0].data() : nullptr;
  const float* pe2 = before ? b.previousE[face][1].data() : nullptr;
  float hi = b.faceMax[face], lo = b.faceMin[face];
#pragma omp parallel
  {
    // Each thread starts from the extremes of the earlier steps and tracks its own copy, so the
    // inner loop needs no lock.
    float myHi = hi, myLo = lo;
#pragma omp for schedule(static)
    for (int r = 0; r < T1; ++r)
      for (int c = 0; c < T2; ++c) {
        Samples v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
        if (pe1) {
          const std::size_t k = std::size_t(r) * std::size_t(T2) + std::size_t(c);
          v.e1 = 0.5f * (pe1[k] + v.e1);
          v.e2 = 0.5f * (pe2[k] + v.e2);
        } else if (n == 0) {
          // A run starts from zero fields.
          v.e1 = 0.5f * v.e1;
          v.e2 = 0.5f * v.e2;
        }
        if (fm) {
          // Mask rows hold T2 + 1 values, one more than slice rows. With T2 = 4, row 2 and column
          // 1, the mask index is 11 while the slice index is 9.
          const float m = fm[std::size_t(r) * std::size_t(T2 + 1) + std::size_t(c)];
          // Both E and H are scaled, so the flux scales with the square of the mask: 0.5 leaves a
          // quarter.
          v.e1 *= m;
          v.e2 *= m;
          v.h1 *= m;
          v.h2 *= m;
        }
        const float x = v.e1 * v.h2 - v.e2 * v.h1;
        // Opposite faces count the same fields with opposite signs. With e1 = 2, h2 = 3, e2 = 1
        // and h1 = 4, x is 2, which gives 2 on a max face and -2 on a min face.
        const float value = maxFace ? x : -x;
        slice[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = value;
        myHi = std::max(myHi, value);
        myLo = std::min(myLo, value);
      }
#pragma omp critical(poynting_time_extremes)
    {
      hi = std::max(hi, myHi);
      lo = std::min(lo, myLo);
    }
  }
  b.faceMax[face] = hi;
  b.faceMin[face] = lo;
  return slice;
}

void PoyntingOutTime_Out(int step) {
  if (Source_Periodic || !g_workerTimeInit) return;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) {
    const bool now = due(b->startStep, b->stopStep, b->stepInterval, b->stepList, step, Run_EndStep);
    const bool next = due(b->startStep, b->stopStep, b->stepInterval, b->stepList, step + 1, Run_EndStep);
    if (!now) {
      // If step 10 is due and step 9 is not, the call for step 9 does nothing but store E for the
      // next one.
      if (next) PoyntingOut_Time_KeepElectric(*b, step);
      continue;
    }
    int g0[3], g1[3];
    Grid_LocalToGlobal(b->localBox[0], b->localBox[1], b->localBox[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(b->localBox[3], b->localBox[4], b->localBox[5], g1[0], g1[1], g1[2]);
    for (int face = 0; face < kFaces; ++face) {
      if (!b->faceRequested[face]) continue;
      std::vector<float> slice = PoyntingOut_Time_FaceSlice(*b, face, step);
      const int d1 = firstAxis(face), d2 = secondAxis(face);
      // A worker without the face still makes the call below, with null rows, so that each
      // requested face has one send per worker.
      const int has = b->facePresent[face] && !slice.empty() ? 1 : 0;
      float* rows[1] = {slice.data()};
      // The plane's bounds are inclusive, hence the - 1 on the exclusive upper ends.
      Output_Send_Plane(has ? rows : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
    }
    // A reduction fills the receive buffer on rank 0 only, so the workers pass a dummy and keep
    // their local extremes.
    float unused = 0.0f;
    for (int f = 0; f < kFaces; ++f)
      Comm_Reduce(&b->faceMax[f], &unused, 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    for (int f = 0; f < kFaces; ++f)
      Comm_Reduce(&b->faceMin[f], &unused, 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
    // This must follow the slices: it overwrites the stored E and its stamp, which the slices of
    // this step still need.
    if (next) PoyntingOut_Time_KeepElectric(*b, step);
  }
}

void PoyntingOutTime_Out_Connector(int n) {
  if (Source_Periodic || !g_rootTimeInit) return;
  for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next) {
    // The test has to agree with the workers' test for the same step, or the gathers and
    // reductions below would have no partners.
    if (!due(r->startStep, r->stopStep, r->stepInterval, r->stepList, n, Run_EndStep)) continue;
    for (int face = 0; face < kFaces; ++face) {
      if (!r->faceRequested[face]) continue;
      const int s = slotOf(face), a = firstAxis(face), b = secondAxis(face);
      const int32_t* gb = r->globalBox;
      Output_Gather_Plane(gb[a], gb[a + 3] - 1, gb[b], gb[b + 3] - 1,
                          target(r->apertureFiles[s], r->apertureStreams[s]));
      if (r->apertureFiles[s] && r->apertureFiles[s]->isOpen()) r->apertureFiles[s]->flush();
    }
    // Process 0 takes part with 0, so a maximum is never below 0 and a
    // minimum never above it.
    for (int f = 0; f < kFaces; ++f) {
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

// ---------------------------------------------------------------------------
// Resume

void PoyntingOut_Time_Resume(int n, int runEnd) {
  // Restores the stored E that an unbroken run would have kept at step n - 1, so the fields must
  // already be loaded. Step 0 needs nothing because the slice handles it.
  if (Source_Periodic || !g_workerTimeInit || n <= 0) return;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next)
    if (due(b->startStep, b->stopStep, b->stepInterval, b->stepList, n, runEnd)) PoyntingOut_Time_KeepElectric(*b, n - 1);
}

void PoyntingOut_Time_Seek_Connector(int c, int g) {
  if (!Table_EndStep || !Output_Saved_Step) return;
  const int G = std::max(Table_GroupCount, 1);
  for (PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next) {
    int64_t records = 0;
    // Runs are numbered with g fastest. With G = 2, c = 1 and g = 1 the loop covers runs 0, 1 and
    // 2, which are the table entries [0][0], [0][1] and [1][0].
    for (int run = 0; run < c * G + g; ++run) {
      const int end = Table_EndStep[run / G][run % G];
      records += dueCount(r->startStep, r->stopStep, r->stepInterval, r->stepList, end - 1, end);
    }
    // The current run adds the records up to its saved step; a negative saved step adds none.
    const int S = Output_Saved_Step[c][g];
    if (S >= 0) records += dueCount(r->startStep, r->stopStep, r->stepInterval, r->stepList, S, Table_EndStep[c][g]);
    for (int f = 0; f < kFaces; ++f) {
      const int s = slotOf(f);
      if (!r->faceRequested[f] || !r->apertureFiles[s] || !r->apertureFiles[s]->isOpen() || !r->apertureStreams[s])
        continue;
      // The factor 4 is the size of a float in bytes: 3 records of 12 floats put the position 144
      // bytes past the header.
      r->apertureStreams[s]->seek(headerBytes(r->globalBox, f) + records * 4 * planeFloats(r->globalBox, f));
    }
  }
}

// ---------------------------------------------------------------------------
// Release (workers)

void PoyntingOut_Time_FreeBuffers() {
  if (Source_Periodic) return;
  // Only the step lists are emptied; the boxes stay linked in the list.
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) b->stepList.clear();
}
