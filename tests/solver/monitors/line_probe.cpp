// line_probe: time- and frequency-domain line monitors under MPI.
//
// Process 0 writes a case of 8 x 4 x 4 cells split along x into one slab
// per worker and reads it; the workers receive it.  The lines: one along x
// over the whole grid (it crosses every face between the slabs), one along
// y in the plane x = 4 (the face that the slabs of 2 and 4 workers share),
// one along z with an explicit step list, one along x with interval 0.  The
// workers fill their field arrays with a known function of the global
// indices and the step, and run the steps of both kinds; process 0 records
// them and writes the frequency results once at an intermediate point and
// once at the end of the run of group 0, then once for group 1.  Process 0
// predicts every time record value for value, the frequency records
// within a rounding, the file sizes, the records a resumed group skips and
// the index entries against the files.  The files stay in
// line_probe_out_<workers>/ for the byte comparison of 1, 2 and 4 workers.
// Prints "line_probe: as predicted" on process 0 when all checks pass.
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "index/XmlWriter.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Monitor_Sampling.h"
#include "run/Solver_Setup.h"
#include "update/Field_Arrays.h"

namespace {

int g_failures = 0;
void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

constexpr int kNx = 8, kNy = 4, kNz = 4;
constexpr int kSteps = 14, kIntermediate = 6;

struct LineCase {
  const char* name;
  std::array<int, 6> bounds;
  int timeMask, freqMask;
  int first, last, interval;
  std::vector<int32_t> steps;
};
const LineCase kLines[] = {
    {"across", {0, 2, 2, 8, 2, 2}, 15, 15, -1, -1, 1, {}},
    {"in_face", {4, 0, 2, 4, 4, 2}, 15, 12, 2, -1, 3, {}},
    {"listed", {1, 1, 0, 1, 1, 4}, 1, 3, 0, -1, 1, {9, 1, 4}},
    {"every", {7, 3, 1, 1, 3, 1}, 12, 0, 0, -1, 0, {}},
};
const float kFreqs[] = {1e9f, 2.5e9f};

float fieldValue(int c, int x, int y, int z, int n) {
  return float(c + 1) * 1000.0f + float(x) * 100.0f + float(y) * 10.0f + float(z) + 0.25f * float(n * (c + 2));
}

std::vector<std::array<int, 6>> slabs(int W) {
  std::vector<std::array<int, 6>> b;
  for (int w = 0; w < W; ++w) b.push_back({w * kNx / W, (w + 1) * kNx / W, 0, kNy, 0, kNz});
  return b;
}

void writeCase(int W, const std::string& path) {
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.boxes = slabs(W);
  Case_Writer extra;
  for (const LineCase& l : kLines) {
    Case_Writer::LineMonitor m;
    m.name = l.name;
    m.timeMask = l.timeMask;
    m.freqMask = l.freqMask;
    m.firstStep = l.first;
    m.lastStep = l.last;
    m.interval = l.interval;
    m.steps = l.steps;
    m.freqs.assign(std::begin(kFreqs), std::end(kFreqs));
    m.bounds = l.bounds;
    extra.fieldOnLine(m);
  }
  spec.beforeEnd = extra.bytes();
  Case_WriteSpec(spec).save(path);
}

float*** g_fields[6];
void fillFields(int n) {
  const int nx = Local_Nx + 2, ny = Local_Ny + 2, nz = Local_Nz + 2;
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int c = 0; c < 6; ++c) {
    if (!g_fields[c])
      g_fields[c] = reinterpret_cast<float***>(
          Array_Allocate3D(std::size_t(nx), std::size_t(ny), std::size_t(nz), Array_Float));
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) g_fields[c][i][j][k] = fieldValue(c, i - 1 + r.x0, j - 1 + r.y0, k - 1 + r.z0, n);
  }
  Field_Ex = g_fields[0];
  Field_Ey = g_fields[1];
  Field_Ez = g_fields[2];
  Field_Hx = g_fields[3];
  Field_Hy = g_fields[4];
  Field_Hz = g_fields[5];
}

int axisOf(const LineCase& l) {
  int axis = 0;
  for (int a = 0; a < 3; ++a)
    if (l.bounds[std::size_t(a)] != l.bounds[std::size_t(a + 3)]) axis = a;
  return axis;
}

// The predicted value of component c at sample t of a line at step n.
float predicted(const LineCase& l, int c, int t, int n) {
  const int d = axisOf(l);
  int pos[3] = {std::min(l.bounds[0], l.bounds[3]), std::min(l.bounds[1], l.bounds[4]),
                std::min(l.bounds[2], l.bounds[5])};
  pos[d] += t;
  if (c < 3) return fieldValue(c, pos[0], pos[1], pos[2], n);
  const int h = c - 3;
  int cells[4][3];
  int count = 0;
  for (int q = 0; q < 4; ++q)
    for (int a = 0; a < 3; ++a) cells[q][a] = pos[a];
  if (h == d) {
    const int b = (d + 1) % 3, e = (d + 2) % 3;
    const int ob[4] = {-1, 0, 0, -1}, oe[4] = {-1, -1, 0, 0};
    for (int q = 0; q < 4; ++q) {
      cells[q][b] += ob[q];
      cells[q][e] += oe[q];
    }
    count = 4;
  } else {
    cells[0][3 - h - d] -= 1;
    count = 2;
  }
  float sum = 0.0f;
  for (int q = 0; q < count; ++q) sum += fieldValue(c, cells[q][0], cells[q][1], cells[q][2], n);
  return sum / float(count);
}

int cellsOf(const LineCase& l) {
  const int d = axisOf(l);
  return std::abs(l.bounds[std::size_t(d + 3)] - l.bounds[std::size_t(d)]);
}

bool wants(int mask, int c) { return c < 3 ? (mask & 3) != 0 : (mask & 12) != 0; }

QByteArray readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// ---- process 0 ----

void predictTime(const LineCase& l, int steps, std::vector<float>& out) {
  for (int n = 0; n < steps; ++n) {
    if (!Line_SampleStep(l.first, l.last, l.interval, l.steps, n, steps)) continue;
    for (int c = 0; c < 6; ++c) {
      if (!wants(l.timeMask, c)) continue;
      const int count = Line_ComponentCount(axisOf(l), c, cellsOf(l));
      for (int t = 0; t < count; ++t) out.push_back(predicted(l, c, t, n));
    }
  }
}

// One block of the frequency file: magnitudes and phases of the running
// DFT over steps 0 .. steps - 1, normalised by sqrt(P).
std::vector<float> predictFreq(const LineCase& l, int steps, float P) {
  const int M = Monitor_DftInterval(1);
  const int d = axisOf(l), m = cellsOf(l);
  std::vector<float> out;
  for (float f : kFreqs) {
    for (int c = 0; c < 6; ++c) {
      if (!wants(l.freqMask, c)) continue;
      const int count = Line_ComponentCount(d, c, m);
      std::vector<float> re(std::size_t(count), 0.0f), im(std::size_t(count), 0.0f);
      for (int n = 0; n < steps; ++n) {
        if (!Monitor_DftSampleStep(n, 1)) continue;
        const double omega = 6.283185308 * double(f);
        const float th = c < 3 ? float((n + 0.5) * omega * double(Case_TimeStep)) : float(double(n) * omega * double(Case_TimeStep));
        const float cw = std::cos(th) * float(M), sw = std::sin(th) * float(M);
        for (int t = 0; t < count; ++t) {
          const float x = predicted(l, c, t, n);
          re[std::size_t(t)] += x * cw;
          im[std::size_t(t)] -= x * sw;
        }
      }
      for (int t = 0; t < count; ++t)
        out.push_back(std::sqrt(re[std::size_t(t)] * re[std::size_t(t)] + im[std::size_t(t)] * im[std::size_t(t)]) /
                      std::sqrt(P));
      for (int t = 0; t < count; ++t)
        out.push_back(std::fmod(std::atan2(im[std::size_t(t)], re[std::size_t(t)]) * 57.29578f, 360.0f));
    }
  }
  return out;
}

bool closeTo(const QByteArray& got, std::size_t offset, const std::vector<float>& want) {
  if (std::size_t(got.size()) < offset + want.size() * 4) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    float v;
    std::memcpy(&v, got.constData() + offset + 4 * i, 4);
    if (!(std::fabs(v - want[i]) <= 2e-5f * std::max(1.0f, std::fabs(want[i])))) {
      std::printf("value %zu: %.9g, predicted %.9g\n", i, double(v), double(want[i]));
      return false;
    }
  }
  return true;
}

// Record sizes from the index: per Field_on_Line the bytes of the listed
// components (4 per index of their inclusive ranges, times 2 in the
// frequency domain).
std::vector<long> indexRecordBytes(const QDomElement& section, int factor, std::vector<long>* single) {
  std::vector<long> sizes;
  for (QDomElement line = section.firstChildElement("Field_on_Line"); !line.isNull();
       line = line.nextSiblingElement("Field_on_Line")) {
    long bytes = 0;
    const QDomElement flag = line.firstChildElement("Flag");
    for (QDomElement e = flag.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
      long values = 1;
      for (const char* a : {"X", "Y", "Z"})
        values *= e.attribute(QString("end") + a).toLong() - e.attribute(QString("start") + a).toLong() + 1;
      bytes += 4 * factor * values;
    }
    sizes.push_back(bytes);
    if (single) single->push_back(line.attribute("singleSize").toLong());
  }
  return sizes;
}

void master(const std::string& out) {
  Output_FolderPath = out;
  QDir(QString::fromStdString(out)).removeRecursively();
  QDir().mkpath(QString::fromStdString(out));
  Group_Count = 2;
  expect(Field_on_Line_Time_Init_Connector(0) == 1, "time set-up");
  expect(Field_on_Line_Freq_Init_Connector(0) == 1, "frequency set-up");
  // Source spectra of one voltage source with P = 0.5 |c a + b d| = 2.
  const float P = 2.0f;
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
    r->spectra.allocate(r->freqCount, 1, 0, 0, 0);
    for (int f = 0; f < r->freqCount; ++f) {
      r->spectra.at(SourceSpectrumTable::kVoltageM, f, 0) = 2.0f;
      r->spectra.at(SourceSpectrumTable::kVoltageS, f, 0) = 2.0f;
    }
  }
  for (int n = 0; n < kSteps; ++n) {
    Run_EndStep = kSteps;
    Field_on_Line_Freq_Converge_Connector(n, 0, 0);
    Field_on_Line_Time_Record_Connector(n);
    if (n == kIntermediate || n == kSteps - 1) {
      Field_on_Line_Freq_Seek_Connector(0, 0);
      Field_on_Line_Freq_Out_Connector(0);
    }
  }
  // Group 1's block, from the same accumulators.
  Field_on_Line_Freq_Seek_Connector(0, 1);
  Field_on_Line_Freq_Out_Connector(0);

  // Time files: every record value for value.
  std::vector<std::size_t> timeSizes;
  int k = 0;
  for (const LineCase& l : kLines) {
    if (!l.timeMask) continue;
    std::vector<float> want;
    predictTime(l, kSteps, want);
    const QByteArray got = readFile(out + "/Field_on_Line_Time/field_on_line" + std::to_string(k) + ".dat");
    expect(std::size_t(got.size()) == want.size() * 4, std::string("time file size of ") + l.name);
    expect(std::size_t(got.size()) == want.size() * 4 && std::memcmp(got.constData(), want.data(), want.size() * 4) == 0,
           std::string("time file values of ") + l.name);
    timeSizes.push_back(std::size_t(got.size()));
    ++k;
  }
  // Frequency files: two blocks, each the run's spectrum.
  std::vector<std::size_t> freqSizes;
  k = 0;
  for (const LineCase& l : kLines) {
    if (!l.freqMask) continue;
    const std::vector<float> want = predictFreq(l, kSteps, P);
    const QByteArray got = readFile(out + "/Field_on_Line_Freq/Field_on_Line_Freq" + std::to_string(k) + ".dat");
    expect(std::size_t(got.size()) == 2 * want.size() * 4, std::string("frequency file: two blocks of ") + l.name);
    expect(closeTo(got, 0, want), std::string("frequency block of group 0 of ") + l.name);
    expect(closeTo(got, want.size() * 4, want), std::string("frequency block of group 1 of ") + l.name);
    freqSizes.push_back(std::size_t(got.size()));
    ++k;
  }

  // The index against the files.
  const std::string indexPath = out + "/lines.xml";
  {
    XmlWriter w(indexPath, "1.0", "ISO-8859-1");
    w.startElement("Document");
    OutputIndex_Field_on_Line_Time(w);
    OutputIndex_Field_on_Line_Freq(w);
    w.endAllElements();
  }
  QDomDocument doc;
  QFile f(QString::fromStdString(indexPath));
  expect(f.open(QIODevice::ReadOnly) && bool(doc.setContent(&f)), "index sections parse");
  const QDomElement timeSection = doc.documentElement().firstChildElement("Field_on_Lines");
  const QDomElement freqSection = timeSection.nextSiblingElement("Field_on_Lines");
  const std::vector<long> timeBytes = indexRecordBytes(timeSection, 1, nullptr);
  std::vector<long> singles;
  const std::vector<long> freqBytes = indexRecordBytes(freqSection, 2, &singles);
  expect(timeBytes.size() == timeSizes.size() && freqBytes.size() == freqSizes.size(), "index lists every line");
  k = 0;
  for (const LineCase& l : kLines) {
    if (!l.timeMask) continue;
    long records = 0;
    for (int n = 0; n < kSteps; ++n) records += Line_SampleStep(l.first, l.last, l.interval, l.steps, n, kSteps);
    if (std::size_t(k) < timeBytes.size())
      expect(long(timeSizes[std::size_t(k)]) == records * timeBytes[std::size_t(k)],
             std::string("index record size times records is the time file of ") + l.name);
    ++k;
  }
  for (std::size_t i = 0; i < freqBytes.size() && i < freqSizes.size(); ++i) {
    expect(singles[i] == freqBytes[i] * 2, "singleSize is the record size times the frequencies");
    expect(long(freqSizes[i]) == 2 * singles[i], "frequency file holds two blocks of singleSize");
  }

  // Resume of group 1 at saved step S: its next record goes after all of
  // group 0's records and its own up to S.
  const int S = 5;
  int* endRow = new int[2]{kSteps, kSteps};
  int* savedRow = new int[2]{kSteps - 1, S};
  int** endTable = new int*[1]{endRow};
  int** savedTable = new int*[1]{savedRow};
  Table_EndStep = endTable;
  Output_Saved_Step = savedTable;
  Table_GroupCount = 2;
  Field_on_Line_Time_Seek_Connector(0, 1);
  Field_on_Line_Time_Record_Connector(S + 1);  // a sample step of "across" (interval 1)
  const Field_on_Line_Time_Connector_Node* across = Field_on_Line_Time_Connector_List;
  const int64_t before = Field_on_Line_Time_RecordCount(*across, kSteps - 1, kSteps) +
                         Field_on_Line_Time_RecordCount(*across, S, kSteps);
  Field_on_Line_Time_Free_Connector();
  Field_on_Line_Freq_Free_Connector();
  const QByteArray resumed = readFile(out + "/Field_on_Line_Time/field_on_line0.dat");
  std::vector<float> first;
  predictTime(kLines[0], kSteps, first);
  expect(int64_t(resumed.size()) == (before + 1) * Line_TimeRecordBytes(15, 0, 8),
         "resumed record after group 0 and group 1 up to the saved step");
  expect(std::size_t(resumed.size()) >= first.size() * 4 &&
             std::memcmp(resumed.constData(), first.data(), first.size() * 4) == 0,
         "group 0's records kept");
  std::vector<float> next;
  for (int c = 0; c < 6; ++c)
    for (int t = 0; t < Line_ComponentCount(0, c, 8); ++t) next.push_back(predicted(kLines[0], c, t, S + 1));
  expect(std::size_t(resumed.size()) == std::size_t(before + 1) * next.size() * 4 &&
             std::memcmp(resumed.constData() + before * int64_t(next.size()) * 4, next.data(), next.size() * 4) == 0,
         "the resumed record");
  Table_EndStep = nullptr;
  Output_Saved_Step = nullptr;
  delete[] endRow;
  delete[] savedRow;
  delete[] endTable;
  delete[] savedTable;
}

void worker() {
  Field_on_Line_Time_Init();
  Field_on_Line_Freq_Init();
  Field_on_Line_Freq_Reset();
  for (int n = 0; n < kSteps; ++n) {
    Run_EndStep = kSteps;
    fillFields(n);
    Field_on_Line_Freq_Accumulate(n);
    Field_on_Line_Time_Update(n);
    if (n == kIntermediate || n == kSteps - 1) Field_on_Line_Freq_Out();
  }
  Field_on_Line_Freq_Out();
  fillFields(5 + 1);
  Field_on_Line_Time_Update(5 + 1);
  Field_on_Line_Time_Free();
  Field_on_Line_Freq_Free();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  const std::string tag = std::to_string(Mpi_WorkerCount);
  if (Mpi_Rank == 0) {
    Case_FilePath = "line_probe_" + tag + ".pcf";
    writeCase(Mpi_WorkerCount, Case_FilePath);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  // Sub-sampled DFT: M = 0.2 x (1 / 1e11) / 1e-12 = 2.
  Case_TimeStep = 1e-12f;
  Source_FreqHigh = 1e11f;
  Dft_Enabled = Dft_Subsample = 1;
  Source_WindowFactor = 1.0f;
  if (Mpi_Rank == 0) {
    expect(Monitor_DftInterval(1) == 2, "sampling interval 2");
    master(QDir::currentPath().toStdString() + "/line_probe_out_" + tag);
  } else {
    worker();
  }
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("line_probe: as predicted\n");
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
