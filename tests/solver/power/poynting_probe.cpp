// poynting_probe <scenario>: record 139 under MPI.
//   records:  process 0 writes a case with three Poynting records (one with
//             the aperture sub-record 141), each followed by a point monitor,
//             reads and broadcasts it; every process compares its lists with
//             predictions: the time and frequency records, face flags, step
//             and frequency lists, the aperture bytes on the workers, and the
//             point monitors after each record (the stream stood right).
//   portscan: the same records in a port-scan case: no box anywhere, two
//             disabled-list entries for a record of both domains.
//   port:     the same case with a port's box put by hand at the head of
//             both lists: the set-up sends no names for it and it takes no
//             number; one end-of-run write gives the main and aperture
//             files of the requested faces of the other boxes, and none of
//             the port's box.
//   empty, edge, unflat: broken records that stop the job (an aperture of
//             no bytes, a box on the grid's first plane, an aperture on a
//             box that is flat on no axis).
// Prints "poynting_probe <scenario>: as predicted" on process 0 when all
// checks pass, else exits with status 1.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_at_Point.h"
#include "power/poynting.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"

namespace {

int g_failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

Case_Writer::PoyntingBox Both() {
  Case_Writer::PoyntingBox p;
  p.name = "both";
  p.timeFlag = 1;
  p.freqFlag = 1;
  p.firstStep = 10;
  p.lastStep = 90;
  p.interval = 5;
  p.steps = {3, 50};
  p.freqs = {1e9f, 2e9f};
  p.bounds = {2, 3, 4, 6, 7, 8};
  p.faces = 5;
  return p;
}

Case_Writer::PoyntingBox Flat() {
  Case_Writer::PoyntingBox p;
  p.name = "flat";
  p.freqFlag = 1;
  p.freqs = {3e9f};
  p.bounds = {5, 2, 1, 5, 5, 5};  // flat in x: 3 rows (y) of 4 (z)
  p.faces = 9;
  p.aperture = {1, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 7};
  return p;
}

Case_Writer::PoyntingBox Derived() {
  Case_Writer::PoyntingBox p;
  p.name = "derived";
  p.freqFlag = 1;
  p.first = 1e9f;
  p.last = 3e9f;
  p.step = 1e9f;
  p.bounds = {1, 1, 1, 9, 9, 9};
  return p;
}

std::string writeCase(const std::string& scenario) {
  Case_Spec spec;
  spec.cells = {10, 10, 12};
  // W slabs along z.
  const int W = Mpi_WorkerCount;
  for (int w = 0; w < W; ++w) spec.boxes.push_back({0, 10, 0, 10, w * 12 / W, (w + 1) * 12 / W});
  Case_Writer extra;
  if (scenario == "portscan") extra.portScan(2);
  if (scenario == "empty") {
    Case_Writer::PoyntingBox p = Flat();
    p.bounds = {5, 2, 1, 5, 2, 5};  // flat in x and y: no rows
    p.aperture.clear();
    p.emptyAperture = true;
    extra.poynting(p);
  } else if (scenario == "edge") {
    Case_Writer::PoyntingBox p = Derived();
    p.bounds = {0, 1, 1, 9, 9, 9};
    extra.poynting(p);
  } else if (scenario == "unflat") {
    Case_Writer::PoyntingBox p = Flat();
    p.bounds = {4, 2, 1, 5, 5, 5};
    extra.poynting(p);
  }
  extra.poynting(Both()).fieldAtPoint("after_both", 3, 1, 1, 1);
  extra.poynting(Flat()).fieldAtPoint("after_flat", 3, 2, 2, 2);
  extra.poynting(Derived()).fieldAtPoint("after_derived", 3, 3, 3, 3);
  spec.beforeEnd = extra.bytes();
  const std::string path = "poynting_probe_" + scenario + "_" + std::to_string(Mpi_WorkerCount) + ".pcf";
  Case_WriteSpec(spec).save(path);
  return path;
}

template <class A, class B>
bool same(const A& a, const B& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void checkRecords(bool portScan) {
  const int32_t bothBox[6] = {2, 3, 4, 6, 7, 8};
  const uint8_t bothFaces[6] = {1, 0, 0, 0, 1, 0};
  const uint8_t flatFaces[6] = {1, 1, 0, 0, 0, 0};
  if (Mpi_Rank == 0) {
    const auto* p = Field_at_Point_Connector_List;
    const char* names[3] = {"after_both", "after_flat", "after_derived"};
    for (const char* n : names) {
      expect(p && p->name == n, std::string("point monitor ") + n + " after its Poynting record");
      if (p) p = p->next;
    }
    if (portScan) {
      expect(!PoyntingOut_Time_Connector_List && !PoyntingOut_Freq_Connector_List, "no records in a port scan");
      expect(Output_DisabledList.count("both") == 2, "two disabled entries for both domains");
      expect(Output_DisabledList.count("flat") == 1, "one disabled entry for one domain");
      return;
    }
    const PoyntingOutRecord_Time* t = PoyntingOut_Time_Connector_List;
    expect(t && !t->next && t->name == "both", "one time-domain record");
    if (t) {
      expect(same(t->globalBox, bothBox, 6) && same(t->faceRequested, bothFaces, 6), "time box and faces");
      expect(t->startStep == 10 && t->stopStep == 90 && t->stepInterval == 5, "time schedule");
      expect(t->stepList == std::vector<int32_t>({3, 50}), "time step list");
    }
    const PoyntingOutRecord_Freq* f = PoyntingOut_Freq_Connector_List;
    expect(f && f->name == "both" && f->freqs == std::vector<float>({1e9f, 2e9f}), "first frequency record");
    if (f) f = f->next;
    expect(f && f->name == "flat" && f->freqCount == 1 && same(f->faceRequested, flatFaces, 6), "second record");
    if (f) f = f->next;
    expect(f && f->name == "derived" && f->freqs == std::vector<float>({1e9f, 2e9f, 3e9f}) && !f->next,
           "derived frequencies");
    return;
  }
  if (portScan) {
    expect(!PoyntingOut_Time_List && !PoyntingOut_Freq_List, "no boxes in a port scan");
    return;
  }
  const PoyntingTimeBox* t = PoyntingOut_Time_List;
  expect(t && !t->next && t->name == "both", "one time-domain box");
  if (t) {
    expect(same(t->globalBox, bothBox, 6) && same(t->faceRequested, bothFaces, 6), "time box and faces");
    expect(t->stepList == std::vector<int32_t>({3, 50}) && t->stepInterval == 5, "time schedule");
    expect(t->faceMax[3] == -1.0e30f && t->faceMin[3] == 1.0e30f, "initial extremes");
  }
  const PoyntingFreqBox* f = PoyntingOut_Freq_List;
  expect(f && f->name == "both" && f->freqCount == 2 && f->freqs.size() == 3 && f->apertureMask.empty(),
         "first frequency box");
  if (f) f = f->next;
  expect(f && f->name == "flat" && f->apertureMask == std::vector<uint8_t>({1, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 7}),
         "aperture bytes");
  if (f) f = f->next;
  expect(f && f->name == "derived" && f->freqCount == 3 && !f->next, "third frequency box");
}

void checkPortBox() {
  const std::string folder = "poynting_probe_port_" + std::to_string(Mpi_WorkerCount);
  if (Mpi_Rank == 0) {
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    Output_FolderPath = folder;
    auto* port = new PoyntingOutRecord_Freq;
    port->portAttached = 1;
    port->name = "port";
    port->freqCount = 2;
    port->freqs = {1e9f, 2e9f};
    const int32_t g[6] = {3, 3, 3, 4, 6, 6};
    std::copy(g, g + 6, port->globalBox);
    port->faceRequested[1] = 1;
    port->next = PoyntingOut_Freq_Connector_List;
    PoyntingOut_Freq_Connector_List = port;
    PoyntingOut_Freq_Init_Connector(0);
    PoyntingOutFreq_Out_Connector(0, 0, 0);
    const char* names[3] = {"both", "flat", "derived"};
    const int sizes[3] = {16, 8, 24};
    const PoyntingOutRecord_Freq* r = port->next;
    expect(port->resultFileName.empty() && port->apertureFileNames[0].empty(), "the port's box has no names");
    for (int k = 0; k < 3 && r; ++k, r = r->next) {
      const std::string main = folder + "/PoyntingVector_Freq/PoyntingOut_Freq" + std::to_string(k) + ".dat";
      expect(r->name == names[k] && r->resultFileName == main, std::string("number of ") + names[k]);
      expect(QFileInfo(QString::fromStdString(main)).size() == sizes[k], std::string("main file of ") + names[k]);
      for (int f = 0; f < 6; ++f) {
        const std::string a = folder + "/PoyntingVector_Freq/PoyntingOut_Freq_Aper_" + Poynting::kFaceNames[f] +
                              std::to_string(k) + ".dat";
        expect(QFile::exists(QString::fromStdString(a)) == (r->faceRequested[f] != 0),
               std::string("aperture file ") + Poynting::kFaceNames[f] + " of " + names[k]);
      }
    }
    expect(!QFile::exists(QString::fromStdString(folder + "/PoyntingVector_Freq/PoyntingOut_Freq3.dat")),
           "no fourth main file");
  } else {
    auto* port = new PoyntingFreqBox;
    port->portAttached = 1;
    port->name = "port";
    port->freqCount = 2;
    port->freqs = {1e9f, 2e9f, 0.0f};
    const int32_t g[6] = {3, 3, 3, 4, 6, 6};
    std::copy(g, g + 6, port->globalBox);
    port->faceRequested[1] = 1;
    port->next = PoyntingOut_Freq_List;
    PoyntingOut_Freq_List = port;
    PoyntingOut_Freq_Init();
    PoyntingOutFreq_Out();
    bool none = true;
    for (const std::string& n : port->apertureFileNames) none = none && n.empty();
    expect(none, "the port's box received no names");
    const PoyntingFreqBox* b = port->next;
    const std::string tail = "/PoyntingOut_Freq_Aper_xmin0.dat";
    expect(b && b->apertureFileNames[0].size() > tail.size() &&
               b->apertureFileNames[0].compare(b->apertureFileNames[0].size() - tail.size(), tail.size(), tail) == 0,
           "the first box of the case received the names numbered 0");
  }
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
  if (Mpi_Rank == 0) {
    Case_FilePath = writeCase(scenario);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  if (scenario == "records" || scenario == "portscan") {
    checkRecords(scenario == "portscan");
  } else if (scenario == "port") {
    checkRecords(false);
    checkPortBox();
  } else {
    std::printf("poynting_probe %s: was accepted\n", scenario.c_str());
    ++g_failures;
  }
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("poynting_probe %s: as predicted\n", scenario.c_str());
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
