// Record 139 (Poynting output, with its optional aperture sub-record 141):
// process 0's reader, which validates the record and broadcasts it, and the
// workers' receiver.  The order of the broadcasts is the protocol.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "monitors/Case_Monitor.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"
#include "poynting.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {


// Rows and columns of the aperture of a flat box, (0, 0) when the box is
// flat on no axis.
void apertureShape(const int32_t b[6], int64_t& rows, int64_t& cols) {
  // A box flat on x takes rows along y and columns along z; the other cases turn the axes
  // cyclically. For example, (3, 2, 2) to (3, 6, 10) gives 4 rows and 8 columns. The first flat
  // axis wins, so a box flat on two axes gets a count of 0.
  rows = cols = 0;
  if (b[0] == b[3]) {
    rows = b[4] - b[1];
    cols = b[5] - b[2];
  } else if (b[1] == b[4]) {
    rows = b[5] - b[2];
    cols = b[3] - b[0];
  } else if (b[2] == b[5]) {
    rows = b[3] - b[0];
    cols = b[4] - b[1];
  }
}

// One output can be listed under both types, so the scan compares the type of each entry under the
// name. A pair already listed returns early and is not reported again in the summary.
void disable(const char* name, const char* type) {
  const auto range = Output_DisabledList.equal_range(name);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == type) return;
  Output_DisabledList.emplace(name, type);
  if (Run_SummaryFile) {
    std::fprintf(Run_SummaryFile, "Poynting vector output %s was disabled because of Port scan\n", name);
    std::fflush(Run_SummaryFile);
  }
}

}  // namespace

// Parses and checks the whole record before the first broadcast, so a refused value never leaves
// the workers with half a message.
void ReadPoynting_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  const int32_t timeFlag = s.readI32(), freqFlag = s.readI32();
  Monitor_ScheduleBlock schedule = Monitor_ReadScheduleBlock(s, kPoynting, start, "explicit step count");
  const int32_t firstStep = schedule.firstStep, lastStep = schedule.lastStep, interval = schedule.interval;
  const std::vector<int32_t>& steps = schedule.steps;
  std::vector<float>& freqs = schedule.freqs;
  int32_t b[6];
  for (int32_t& v : b) v = s.readI16();
  const uint32_t faceWord = uint32_t(s.readI32());
  Case_CheckRead(s, kPoynting, start);

  // The optional aperture: the two trailer bytes, then code 141; without it
  // the stream goes back to the trailer, which the record loop reads.
  std::vector<uint8_t> aperture;
  const int64_t trailer = s.pos();
  s.readU8();
  s.readU8();
  if (s.ok() && s.probe(kPoyntingApertureTag)) {
    s.readU8();
    s.readU8();
    int64_t rows = 0, cols = 0;
    apertureShape(b, rows, cols);
    // Tested ahead of the empty check below, because a box flat on no axis also has 0 rows and
    // columns and would get the less exact message.
    if (b[0] != b[3] && b[1] != b[4] && b[2] != b[5]) {
      std::printf("Error on loading poynting vector.\n");
      std::fflush(stdout);
      Case_RefuseValue(kPoynting, start, "a box", "not flat on any axis, which an aperture needs",
                       "the extent of Poynting output \"%s\"", name);
    }
    // Each count is tested by itself: two negative extents would multiply to a positive byte
    // count.
    if (rows <= 0 || cols <= 0) Solver_Fatal("empty Poynting aperture %s\n", name);
    // The product is formed in 64 bits, since two extents of 16-bit indices can multiply past the
    // 32-bit range.
    Case_CheckCount(s, kPoynting, start, rows * cols, 1, int64_t(1) << 31, "aperture byte count");
    aperture.resize(std::size_t(rows * cols));
    s.readRawBlock(aperture.data(), aperture.size());
    Case_CheckRead(s, kPoynting, start);
  } else {
    // Undoes the two trailer reads, which would otherwise be lost to the record loop.
    s.seek(trailer);
  }

  for (std::size_t i = 0; i < freqs.size(); ++i)
    Case_CheckNonNegative(kPoynting, start, freqs[i], "frequency %d of Poynting output \"%s\"", int(i), name);
  // Every face plane needs a cell on both sides for its weights.
  for (int a = 0; a < 3; ++a) {
    Case_CheckIndex(kPoynting, start, b[a], 1, Case_CellCount[a] - 1, "the %c start of Poynting output \"%s\"",
                    "xyz"[a], name);
    // The start is the lower bound of the end, so a reversed box is refused while a flat one
    // passes. With 100 cells, a start of 5 allows ends 5 to 99.
    Case_CheckIndex(kPoynting, start, b[a + 3], b[a], Case_CellCount[a] - 1,
                    "the %c end of Poynting output \"%s\"", "xyz"[a], name);
  }

  // No broadcast has been made yet. ReadPoynting tests the same condition and returns without
  // receiving, so the two tests must stay identical or the processes fall out of step.
  if (Case_PortScan == 1 || Case_SweepFlag == 1) {
    if (timeFlag) disable(name, "Time Domain Poynting Vector");
    if (freqFlag) disable(name, "Frequency Domain Poynting Vector");
    return;
  }

  // Sent even when both flags are 0, because the workers receive the full sequence regardless.
  bcastInt32(timeFlag);
  bcastInt32(freqFlag);
  Monitor_BcastScheduleBlock(schedule);
  for (int32_t v : b) bcastInt(v);
  bcastInt32(int32_t(faceWord));
  // The size goes out even when it is 0; it tells the workers whether a block of bytes follows.
  bcastInt(int(aperture.size()));
  if (!aperture.empty()) {
    std::vector<char> bytes(aperture.begin(), aperture.end());
    Comm_BcastChar(bytes.data(), int(bytes.size()), 0, Mpi_ActiveComm);
  }
  bcastName(name);

  uint8_t faces[Poynting::kFaces];
  Poynting::facesFromWord(faceWord, faces);
  if (timeFlag) {
    // Process 0's records hold no aperture mask; only the workers' nodes keep one. With both flags
    // set, each list gets a separate record with its own copies.
    auto* r = new PoyntingOutRecord_Time;
    std::copy(b, b + 6, r->globalBox);
    std::copy(faces, faces + 6, r->faceRequested);
    r->startStep = firstStep;
    r->stopStep = lastStep;
    r->stepInterval = interval;
    r->stepList = steps;
    r->name = name;
    append(PoyntingOut_Time_Connector_List, r);
  }
  if (freqFlag) {
    auto* r = new PoyntingOutRecord_Freq;
    std::copy(b, b + 6, r->globalBox);
    std::copy(faces, faces + 6, r->faceRequested);
    r->freqCount = int(freqs.size());
    r->freqs = freqs;
    r->name = name;
    append(PoyntingOut_Freq_Connector_List, r);
  }
}

// Mirrors the broadcasts of ReadPoynting_Connector one for one, then builds up to two nodes. Any
// change to the sequence there must be made here too.
void ReadPoynting() {
  if (Case_PortScan == 1 || Case_SweepFlag == 1) return;
  // Declarators are initialised left to right, so the time flag is received first, as it was sent.
  const int32_t timeFlag = recvInt32(), freqFlag = recvInt32();
  Monitor_ScheduleBlock schedule = Monitor_RecvScheduleBlock("explicit step count");
  const int32_t firstStep = schedule.firstStep, lastStep = schedule.lastStep, interval = schedule.interval;
  const std::vector<int32_t>& steps = schedule.steps;
  std::vector<float>& freqs = schedule.freqs;
  int32_t g[6];
  // The box stays in global indices; it is neither clipped to the subdomain nor made local here.
  for (int32_t& v : g) v = recvInt();
  const uint32_t faceWord = uint32_t(recvInt32());
  const int apertureBytes = recvCount("aperture byte count");
  std::vector<uint8_t> aperture;
  if (apertureBytes > 0) {
    std::vector<char> bytes(std::size_t(apertureBytes), 0);
    Comm_BcastChar(bytes.data(), apertureBytes, 0, Mpi_ActiveComm);
    // Mask bytes above 127 survive the trip through char: where char is signed, 200 travels as -56
    // and converts back to 200.
    aperture.assign(bytes.begin(), bytes.end());
  }
  const std::string name = recvName();

  uint8_t faces[Poynting::kFaces];
  Poynting::facesFromWord(faceWord, faces);
  if (timeFlag) {
    auto* node = new PoyntingTimeBox;
    std::copy(g, g + 6, node->globalBox);
    std::copy(faces, faces + 6, node->faceRequested);
    node->startStep = firstStep;
    node->stopStep = lastStep;
    node->stepInterval = interval;
    node->stepList = steps;
    node->name = name;
    // The mask is empty when the record had no aperture.
    node->apertureMask = aperture;
    append(PoyntingOut_Time_List, node);
  }
  if (freqFlag) {
    auto* node = new PoyntingFreqBox;
    std::copy(g, g + 6, node->globalBox);
    std::copy(faces, faces + 6, node->faceRequested);
    // Taken before the extra 0 is appended, so freqs holds one entry more than freqCount: 3
    // frequencies give a count of 3 and 4 entries. Loops over the real frequencies must use
    // freqCount, not the size of the vector.
    node->freqCount = int(freqs.size());
    node->freqs = freqs;
    node->freqs.push_back(0.0f);
    node->name = name;
    node->apertureMask = aperture;
    append(PoyntingOut_Freq_List, node);
  }
}
