// box_probe records: process 0 writes a case with five box records (record
// 138) and reads it, the workers receive it; every process compares its
// box list with predictions: which records build a node (on both sides
// alike), the frequency lists, the flags, the clipping of the box to the
// worker's slab and the enabled flag of a box that only touches a slab.
// Prints "box_probe records: as predicted" on process 0 when all checks
// pass, else exits with status 1.
#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_in_Box.h"

namespace {

int g_failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

constexpr int kNx = 8, kNy = 4, kNz = 4;

std::vector<std::array<int, 6>> slabs(int W) {
  std::vector<std::array<int, 6>> b;
  for (int w = 0; w < W; ++w) b.push_back({w * kNx / W, (w + 1) * kNx / W, 0, kNy, 0, kNz});
  return b;
}

struct BoxCase {
  const char* name;
  int32_t mask;
  int options;
  float first, last, step;
  std::vector<float> freqs;
  std::array<int, 6> bounds;
  bool builds;
};

// A SAR and heat box across the slabs (with its resolution fields); a box
// whose mask holds only bits that ask for nothing; one with a negative
// frequency start; a box ending on x = 4, which the upper slab of two
// workers only touches; a heat-only box after them.
const std::vector<BoxCase>& cases() {
  static const std::vector<BoxCase> c = {
      {"B_sar", 0, 3, 1e9f, 2e9f, 0.5e9f, {}, {1, 0, 0, 7, 4, 4}, true},
      {"B_inert", 0x2, 0, 1e9f, 1e9f, 0.0f, {}, {0, 0, 0, 8, 4, 4}, false},
      {"B_negative", 0x1, 1, -1e9f, 1e9f, 1e9f, {}, {0, 0, 0, 8, 4, 4}, false},
      {"B_face", 0x100, 4, 0.0f, 0.0f, 0.0f, {5e9f}, {0, 0, 0, 4, 4, 4}, true},
      {"B_after", 0, 2, 3e9f, 3e9f, 0.0f, {}, {2, 1, 1, 6, 3, 3}, true},
  };
  return c;
}

std::string writeCase(int W) {
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.boxes = slabs(W);
  Case_Writer extra;
  for (const BoxCase& b : cases()) {
    Case_Writer::BoxMonitor m;
    m.name = b.name;
    m.timeMask = 3;
    m.freqMask = b.mask;
    m.options = b.options;
    m.first = b.first;
    m.last = b.last;
    m.step = b.step;
    m.freqs = b.freqs;
    m.bounds = b.bounds;
    m.steps = {4, 8};
    m.resolutionFlag = 0;
    m.resolution = {2.0f, 3.0f, 4.0f};
    extra.fieldInBox(m);
  }
  spec.beforeEnd = extra.bytes();
  const std::string path = "box_probe_records_" + std::to_string(W) + ".pcf";
  Case_WriteSpec(spec).save(path);
  return path;
}

std::vector<float> frequencies(const BoxCase& b) {
  if (!b.freqs.empty()) return b.freqs;
  std::vector<float> v;
  const int n = b.step != 0.0f ? int((b.last - b.first) / b.step + 1.001) : 1;
  for (int i = 0; i < n; ++i) v.push_back(float(i) * b.step + b.first);
  return v;
}

void checkRecords() {
  std::vector<const BoxCase*> built;
  for (const BoxCase& b : cases())
    if (b.builds) built.push_back(&b);
  if (Mpi_Rank == 0) {
    const Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List;
    for (const BoxCase* b : built) {
      expect(r != nullptr, std::string("process-0 node ") + b->name);
      if (!r) return;
      expect(r->name == b->name, std::string("name ") + r->name + " for " + b->name);
      expect(r->mask == uint32_t(b->mask) && r->flags == uint32_t(b->options), std::string("mask and flags of ") + b->name);
      expect(r->freqs == frequencies(*b) && r->freqCount == int(r->freqs.size()), std::string("frequencies of ") + b->name);
      const int got[6] = {r->x0, r->y0, r->z0, r->x1, r->y1, r->z1};
      expect(std::equal(got, got + 6, b->bounds.begin()), std::string("bounds of ") + b->name);
      expect(r->direction == 2, "direction 2");
      r = r->next;
    }
    expect(r == nullptr, "process 0 holds more boxes than predicted");
    return;
  }
  const auto slab = slabs(Mpi_WorkerCount)[std::size_t(Mpi_WorkerIndex)];
  const Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List;
  for (const BoxCase* b : built) {
    expect(n != nullptr, std::string("worker node ") + b->name);
    if (!n) return;
    expect(n->name == b->name, std::string("worker name ") + n->name + " for " + b->name);
    expect(n->flags == uint32_t(b->options) && n->components == uint32_t(b->mask), std::string("worker flags of ") + b->name);
    expect(n->freqs == frequencies(*b), std::string("worker frequencies of ") + b->name);
    const int lo = std::max(slab[0], b->bounds[0]), hi = std::min(slab[1], b->bounds[3]);
    expect(int(n->on_worker) == (lo < hi ? 1 : 0), std::string("enabled flag of ") + b->name);
    expect(n->x_lo == lo - slab[0] + 1 && n->x_hi == hi - slab[0] + 1 && n->y_lo == b->bounds[1] + 1 &&
               n->y_hi == b->bounds[4] + 1 && n->z_lo == b->bounds[2] + 1 && n->z_hi == b->bounds[5] + 1,
           std::string("local bounds of ") + b->name);
    const int g[6] = {n->gx0, n->gy0, n->gz0, n->gx1, n->gy1, n->gz1};
    expect(std::equal(g, g + 6, b->bounds.begin()), std::string("global bounds of ") + b->name);
    n = n->next;
  }
  expect(n == nullptr, "worker holds more boxes than predicted");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const std::string scenario = argv[1];
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  if (scenario != "records") {
    std::printf("box_probe: unknown scenario %s\n", scenario.c_str());
    Parallel_Finalize();
    return 2;
  }
  if (Mpi_Rank == 0) {
    Case_FilePath = writeCase(Mpi_WorkerCount);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  checkRecords();
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("box_probe %s: as predicted\n", scenario.c_str());
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
