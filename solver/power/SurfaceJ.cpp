// Surface-current outputs: the records, the set-up of both sides (the
// workers' edge scan, process 0's folders and source spectra), the running
// DFT with its reduction and convergence test, the reset, the checkpoint
// blocks and the release.  The patches and the end-of-run files are in
// SurfaceJ_Patches.cpp and SurfaceJ_Out.cpp.
#include "SurfaceJ.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Component.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "monitors/Monitor_Sampling.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

// Builds per-frequency surface currents from the H field beside metal edges. Set-up branches on
// the rank: workers scan the material map into edge lists, while process 0 makes the folders and
// registers its spectra to be filled. At sampled steps the workers add H to each edge's running
// sums and reduce the largest magnitude per frequency to process 0, which tests convergence at
// window ends. A checkpoint stores bare values without counts, so the same set-up must have run
// before it is read. The list owns its records until SurfaceJ_Free deletes them.
SurfaceJRecord* SurfaceJ_List = nullptr;

namespace {

// Prints a message on the console and into the run's summary file.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  // Text beyond 2047 characters is cut, and the result is still zero-terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Run_Report(text);
}

float sigmaAt(int axis, int i, int j, int k) {
  const E_Material_Record* m = Material_CellMap[i][j][k];
  // A cell without a material record has zero conductivity, so it counts as free under any
  // positive threshold.
  return m ? m->sigma[axis] : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The record

void SurfaceJRecord_Init(SurfaceJRecord& r) {
  // Empties the containers and unlinks the record. Plain settings such as the box, freqCount and
  // sigmaThreshold keep their values.
  r.edgesX.clear();
  r.edgesY.clear();
  r.edgesZ.clear();
  r.patches.clear();
  r.patchIndex.clear();
  r.name.clear();
  r.freqs.clear();
  r.convCurrent.clear();
  r.convPrevious.clear();
  r.spectra = SourceSpectrumTable{};
  r.next = nullptr;
}

// Empties the record, and deletes it too if bit 0 of flag is set, which requires that it came from
// new. Null is accepted. The record is not taken out of the list, so the caller must see to the
// links.
void SurfaceJRecord_Destroy(SurfaceJRecord* r, int flag) {
  if (!r) return;
  r->spectra = SourceSpectrumTable{};
  r->edgesX.clear();
  r->edgesY.clear();
  r->edgesZ.clear();
  r->patches.clear();
  r->patchIndex.clear();
  r->freqs.clear();
  r->convCurrent.clear();
  r->convPrevious.clear();
  r->name.clear();
  if (flag & 1) delete r;
}

void SurfaceJ_Free() {
  SurfaceJRecord* r = SurfaceJ_List;
  while (r) {
    // The link is read first because the record is gone after the next call.
    SurfaceJRecord* next = r->next;
    SurfaceJRecord_Destroy(r, 1);
    r = next;
  }
  SurfaceJ_List = nullptr;
  // The registered consumers point into the records just deleted, so they are replaced by an empty
  // set.
  if (Mpi_Rank == 0) ExcitationPower_RegisterConsumers(SpectrumKind::SurfaceCurrent, {});
}

// ---------------------------------------------------------------------------
// Set-up

void SurfaceJ_ScanEdges(SurfaceJRecord& r) {
  const int x0 = r.box[0], x1 = r.box[1], y0 = r.box[2], y1 = r.box[3], z0 = r.box[4], z1 = r.box[5];
  // The upper ends of the E update range limit the look at the next cell, so the highest index
  // read on an axis is one past that end.
  const int Lx = Update_RangeE[1], Ly = Update_RangeE[3], Lz = Update_RangeE[5];
  const float t = r.sigmaThreshold;
  const std::size_t F = std::size_t(std::max(r.freqCount, 0));
  auto add = [&](std::vector<SurfaceJEdge>& list, int i, int j, int k, int kind) {
    SurfaceJEdge e;
    e.i = i;
    e.j = j;
    e.k = k;
    e.kind = kind;
    e.re.assign(F, 0.0f);
    e.im.assign(F, 0.0f);
    list.push_back(std::move(e));
  };
  // Both comparisons are strict, so a conductivity equal to the threshold is neither metal nor
  // free and yields no element.
  auto metal = [&](int a, int i, int j, int k) { return sigmaAt(a, i, j, k) > t; };
  auto isFree = [&](int a, int i, int j, int k) { return sigmaAt(a, i, j, k) < t; };
  for (int i = x0; i <= x1; ++i)
    for (int j = y0; j <= y1; ++j)
      for (int k = z0; k <= z1; ++k) {
        // An x edge runs from i to i + 1, so the last plane i = x1 starts none inside the box. The
        // y and z edges are limited in the same way on their own axes.
        if (i < x1 && metal(0, i, j, k)) {
          if (k <= Lz && isFree(0, i, j, k + 1)) add(r.edgesX, i, j, k, 0);
          // On the lower side the sample lies one index down. A metal edge at k = 5 that is free
          // above and below gives two elements: kind 0 at k = 5 and kind 1 at k = 4.
          if (k > 0 && isFree(0, i, j, k - 1)) add(r.edgesX, i, j, k - 1, 1);
          if (j <= Ly && isFree(0, i, j + 1, k)) add(r.edgesX, i, j, k, 4);
          if (j > 0 && isFree(0, i, j - 1, k)) add(r.edgesX, i, j - 1, k, 5);
        }
        // A y edge can face only z or x, so edgesY holds kinds 0 to 3. The accumulation relies on
        // this when it treats every kind that is not z as x.
        if (j < y1 && metal(1, i, j, k)) {
          if (k <= Lz && isFree(1, i, j, k + 1)) add(r.edgesY, i, j, k, 0);
          if (k > 0 && isFree(1, i, j, k - 1)) add(r.edgesY, i, j, k - 1, 1);
          if (i <= Lx && isFree(1, i + 1, j, k)) add(r.edgesY, i, j, k, 2);
          if (i > 0 && isFree(1, i - 1, j, k)) add(r.edgesY, i - 1, j, k, 3);
        }
        // Likewise a z edge has kinds 2 to 5. The loop order fixes the order of the lists, which
        // the checkpoint blocks depend on.
        if (k < z1 && metal(2, i, j, k)) {
          if (i <= Lx && isFree(2, i + 1, j, k)) add(r.edgesZ, i, j, k, 2);
          if (i > 0 && isFree(2, i - 1, j, k)) add(r.edgesZ, i - 1, j, k, 3);
          if (j <= Ly && isFree(2, i, j + 1, k)) add(r.edgesZ, i, j, k, 4);
          if (j > 0 && isFree(2, i, j - 1, k)) add(r.edgesZ, i, j - 1, k, 5);
        }
      }
}

// Three decimals of a GHz value: 2.45e9 gives 2.450, and 2.4501e9 and 2.4504e9 give that same
// label.
std::string SurfaceJ_FreqLabel(float freq) {
  const float ghz = freq / 1e9f;
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(ghz));
  return text;
}

namespace {

// The folder set-up and the file path both take the label from here, so that files land in folders
// that exist.
std::string groupLabel(int groupId) {
  if (groupId == Group_AllExcitedId) return "All_Excxited";
  return "groupId_" + std::to_string(groupId);
}

void makeFolder(const std::string& path, const SurfaceJRecord& r, std::vector<std::string>& made) {
  // The path is listed before the attempt, so the returned list also names folders that could not
  // be made. A failure is reported and the run goes on.
  made.push_back(path);
  if (!Dir_EnsureExists(path.c_str()))
    report("Error: the folder %s for the surface current output \"%s\" cannot be made; its results are lost.\n",
           path.c_str(), r.name.c_str());
}

}  // namespace

std::vector<std::string> SurfaceJ_MakeFolders(SurfaceJRecord& r) {
  std::vector<std::string> made;
  r.outputDir = Output_FolderPath + "/" + "SurfaceCurrent" + "/" + Path_Component(r.name);
  makeFolder(r.outputDir, r, made);
  const int F = std::max(r.freqCount, 0);
  // A single group gets no folder level of its own. With 2 groups and 3 frequencies the result is
  // 1 + 2 * (1 + 3) = 9 folders.
  if (Group_Map.size() == 1) {
    for (int f = 0; f < F; ++f)
      makeFolder(r.outputDir + "/Freq" + SurfaceJ_FreqLabel(r.freqs[std::size_t(f)]) + "GHz", r, made);
  } else {
    for (int id : Group_Map)
      for (int f = 0; f < F; ++f) {
        const std::string group = r.outputDir + "/" + groupLabel(id);
        // The group folder is made once, ahead of the frequency folders inside it.
        if (f == 0) makeFolder(group, r, made);
        makeFolder(group + "/Freq" + SurfaceJ_FreqLabel(r.freqs[std::size_t(f)]) + "GHz", r, made);
      }
  }
  // Frequencies whose folder names print alike share one folder: the files
  // of the later frequency replace those of the earlier one.
  for (int a = 0; a < F; ++a)
    for (int b = a + 1; b < F; ++b)
      if (SurfaceJ_FreqLabel(r.freqs[std::size_t(a)]) == SurfaceJ_FreqLabel(r.freqs[std::size_t(b)])) {
        report("Warning: the surface current output \"%s\" has the frequencies %g Hz and %g Hz, which share "
               "the folder Freq%sGHz; the files of %g Hz replace those of %g Hz.\n",
               r.name.c_str(), double(r.freqs[std::size_t(a)]), double(r.freqs[std::size_t(b)]),
               SurfaceJ_FreqLabel(r.freqs[std::size_t(a)]).c_str(), double(r.freqs[std::size_t(b)]),
               double(r.freqs[std::size_t(a)]));
        // Ends both loops, so one warning is given per record even if more labels coincide.
        b = F;
        a = F;
      }
  return made;
}

// Mirrors the layout of SurfaceJ_MakeFolders, which must have set outputDir. With several groups,
// group 2 at 2.45 GHz and index 3 gives groupId_2/Freq2.450GHz/SurfaceJ_3.sur below it.
std::string SurfaceJ_FilePath(const SurfaceJRecord& r, int groupId, int f, int fileIndex) {
  const std::string label = SurfaceJ_FreqLabel(r.freqs[std::size_t(f)]);
  const std::string file = "/SurfaceJ_" + std::to_string(fileIndex) + ".sur";
  if (Group_Map.size() == 1) return r.outputDir + "/Freq" + label + "GHz" + file;
  return r.outputDir + "/" + groupLabel(groupId) + "/" + "Freq" + label + "GHz" + file;
}

int SurfaceJ_InitRecord(SurfaceJRecord& r) {
  // A negative frequency count is treated as 0. Both sides size the convergence arrays, but only
  // process 0 updates them.
  const std::size_t F = std::size_t(std::max(r.freqCount, 0));
  r.convCurrent.assign(F, 0.0f);
  r.convPrevious.assign(F, 0.0f);
  if (Mpi_Rank != 0) {
    // The scan starts from empty lists, so a repeated set-up finds the
    // same elements once.
    r.edgesX.clear();
    r.edgesY.clear();
    r.edgesZ.clear();
    r.patches.clear();
    r.patchIndex.clear();
    SurfaceJ_ScanEdges(r);
    return 0;
  }
  SurfaceJ_MakeFolders(r);
  // The sizes set here also decide how many bytes the checkpoint routines move for each array.
  r.spectra.allocateForCase(r.freqCount);
  return 0;
}

void SurfaceJ_Init(int) {
  if (!SurfaceJ_List) return;
  if (Mpi_Rank == 0) {
    const std::string top = Output_FolderPath + "/" + "SurfaceCurrent";
    if (!Dir_EnsureExists(top.c_str()))
      report("Error: the folder %s for the surface current results cannot be made; they are lost.\n",
             top.c_str());
  }
  std::vector<SourceSpectrumConsumer> consumers;
  try {
    for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) {
      SurfaceJ_InitRecord(*r);
      // The entry holds raw pointers to the record's frequencies and spectra, so neither may move
      // or be resized while it is registered.
      if (Mpi_Rank == 0) consumers.push_back({r->freqs.data(), r->freqCount, &r->spectra});
    }
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("SurfaceJ_InitRecord");
  }
  // Registered once after the loop, so that all records go in as one set.
  if (Mpi_Rank == 0) ExcitationPower_RegisterConsumers(SpectrumKind::SurfaceCurrent, consumers);
}

// ---------------------------------------------------------------------------
// Every step

void SurfaceJ_ResetRecord(SurfaceJRecord& r) {
  // Process 0 has no edges to clear. On the workers the elements stay and only their sums return
  // to zero.
  if (Mpi_Rank == 0) return;
  for (std::vector<SurfaceJEdge>* list : {&r.edgesX, &r.edgesY, &r.edgesZ})
    for (SurfaceJEdge& e : *list) {
      std::fill(e.re.begin(), e.re.end(), 0.0f);
      std::fill(e.im.begin(), e.im.end(), 0.0f);
    }
}

void SurfaceJ_Reset() {
  for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) SurfaceJ_ResetRecord(*r);
}

// Adds step n to the sums of each edge and raises maxima[f] to the largest magnitude found. The
// maxima are also the starting values, so the caller passes zeros.
void SurfaceJ_Accumulate(SurfaceJRecord& r, int n, int M, float w, float* maxima) {
  const int F = std::max(r.freqCount, 0);
  float*** Hx = Field_Hx;
  float*** Hy = Field_Hy;
  float*** Hz = Field_Hz;
  for (int f = 0; f < F; ++f) {
    // The weights depend on the frequency and the step but not on the edge, so they are computed
    // once per frequency.
    const DftWeights wt = Monitor_DftWeights(double(r.freqs[std::size_t(f)]), n, M, w);
    const float c = wt.cH, s = wt.sH;
    float peak = maxima[f];
    auto run = [&](std::vector<SurfaceJEdge>& list, int axis) {
      for (SurfaceJEdge& e : list) {
        float v = 0.0f;
        // The kind selects the H component that is tangential to the surface and perpendicular to
        // the edge. Only the axis of the normal matters here, so kinds 0 and 1 are treated alike.
        const bool zNormal = e.kind <= 1, xNormal = e.kind == 2 || e.kind == 3;
        if (axis == 0)
          v = zNormal ? -Hy[e.i][e.j][e.k] : -Hz[e.i][e.j][e.k];
        else if (axis == 1)
          v = zNormal ? Hx[e.i][e.j][e.k] : -Hz[e.i][e.j][e.k];
        else
          v = xNormal ? Hy[e.i][e.j][e.k] : -Hx[e.i][e.j][e.k];
        float& re = e.re[std::size_t(f)];
        float& im = e.im[std::size_t(f)];
        // With v = 2, c = 0.6 and s = 0.8 an empty sum becomes 1.2 - 1.6i, whose magnitude is 2.
        // The minus sign belongs to the transform's negative exponent.
        re += v * c;
        im -= v * s;
        peak = std::max(peak, std::sqrt(re * re + im * im));
      }
    };
    run(r.edgesX, 0);
    run(r.edgesY, 1);
    run(r.edgesZ, 2);
    maxima[f] = peak;
  }
}

void SurfaceJ_DFTRecord(SurfaceJRecord& r, int n) {
  const std::size_t F = std::size_t(std::max(r.freqCount, 0));
  if (Mpi_Rank != 0) {
    if (!Monitor_DftSampleStep(n, Dft_Subsample)) return;
    // The spare element keeps the buffers non-empty when there are no frequencies; only F values
    // are reduced.
    std::vector<float> maxima(F + 1, 0.0f), scratch(F + 1, 0.0f);
    SurfaceJ_Accumulate(r, n, Monitor_DftInterval(Dft_Subsample), Source_WindowFactor, maxima.data());
    Comm_Reduce(maxima.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    return;
  }
  if (Monitor_DftSampleStep(n, Dft_Enabled)) {
    // Process 0 contributes zeros, which cannot exceed a magnitude, so the result is the largest
    // value among the workers.
    std::vector<float> zeros(F + 1, 0.0f), result(F + 1, 0.0f);
    Comm_Reduce(zeros.data(), result.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    r.convCurrent.assign(result.begin(), result.begin() + std::ptrdiff_t(F));
  }
  // Workers have returned by now, so the convergence comparison runs on process 0 alone and only
  // at the end of a window.
  if (!Monitor_ConvWindowEnd(n)) return;
  Monitor_ConvChange(r.convCurrent, r.convPrevious, 1.0f);
}

void SurfaceJ_DFT(int n) {
  try {
    for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) SurfaceJ_DFTRecord(*r, n);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("SurfaceJ_DFTRecord");
  }
  // The reset waits until all records have taken in and reduced step n, so that step still counts
  // towards the old window.
  if (Monitor_DftWindowRestart(n))
    for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) SurfaceJ_ResetRecord(*r);
}

// ---------------------------------------------------------------------------
// Checkpoint blocks

namespace {

// Process 0's 24 arrays in the order of the block.
constexpr int kSpectrumOrder[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,
                                    16, 17, 20, 21, 18, 19, 22, 23};

}  // namespace

void SurfaceJ_WriteResumeRecord(const SurfaceJRecord& r, Data_Stream& out) {
  if (Mpi_Rank == 0) {
    // Writer and reader share this order table, and changing it would make existing checkpoints
    // load into the wrong arrays: position 10 of the block holds array 12, for example.
    for (int p : kSpectrumOrder) {
      const std::vector<float>& a = r.spectra.arrays[std::size_t(p)];
      out.writeRawBlock(a.data(), a.size() * sizeof(float));
    }
    return;
  }
  const std::size_t F = std::size_t(std::max(r.freqCount, 0));
  for (const std::vector<SurfaceJEdge>* list : {&r.edgesX, &r.edgesY, &r.edgesZ}) {
    // An empty list leaves no trace in the stream, and the reader skips it by the same test.
    if (list->empty()) continue;
    // Frequency is the outer index, and each edge stores re then im. With 2 frequencies and 3
    // edges the block has 12 floats, and edge 2 at frequency 1 sits at positions 10 and 11.
    std::vector<float> block(F * list->size() * 2, 0.0f);
    std::size_t at = 0;
    for (std::size_t f = 0; f < F; ++f)
      for (const SurfaceJEdge& e : *list) {
        block[at++] = e.re[f];
        block[at++] = e.im[f];
      }
    out.writeRawBlock(block.data(), block.size() * sizeof(float));
  }
}

bool SurfaceJ_ReadResumeRecord(SurfaceJRecord& r, Data_Stream& in) {
  if (Mpi_Rank == 0) {
    for (int p : kSpectrumOrder) {
      std::vector<float>& a = r.spectra.arrays[std::size_t(p)];
      // The byte count comes from the array as already allocated, so the spectra must be set up
      // before the read.
      if (!in.readRawBlock(a.data(), a.size() * sizeof(float))) return false;
    }
    return in.ok();
  }
  const std::size_t F = std::size_t(std::max(r.freqCount, 0));
  for (std::vector<SurfaceJEdge>* list : {&r.edgesX, &r.edgesY, &r.edgesZ}) {
    if (list->empty()) continue;
    std::vector<float> block(F * list->size() * 2, 0.0f);
    // The values go through a temporary block, so a short read leaves this list untouched, though
    // lists read before it already hold the new values.
    if (!in.readRawBlock(block.data(), block.size() * sizeof(float)) || !in.ok()) return false;
    std::size_t at = 0;
    for (std::size_t f = 0; f < F; ++f)
      for (SurfaceJEdge& e : *list) {
        e.re[f] = block[at++];
        e.im[f] = block[at++];
      }
  }
  return true;
}

void SurfaceJ_WriteResume(Data_Stream& out) {
  try {
    for (const SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) SurfaceJ_WriteResumeRecord(*r, out);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("SurfaceJ_WriteResumeRecord");
  }
}

// Blocks carry no names and are matched by list order alone. The first short block ends the read,
// and later records keep the state they had. why may be null.
bool SurfaceJ_ReadResume(Data_Stream& in, std::string* why) {
  for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) {
    bool ok = false;
    try {
      ok = SurfaceJ_ReadResumeRecord(*r, in);
    } catch (const std::bad_alloc&) {
      Memory_AllocationError("SurfaceJ_ReadResumeRecord");
    }
    if (!ok) {
      if (why) *why = "the surface current output \"" + r->name + "\" has a short block";
      return false;
    }
  }
  return true;
}
