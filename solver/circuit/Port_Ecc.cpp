// The envelope correlation of the two driven ports of a two-port case, per
// parameter configuration, in nearfield_ECC.dat of the port family's
// folder.  Both families read the two single-port S-parameter records of
// the configuration back from their S-parameter file and write one record
// of nf floats per configuration, record c at byte 4 nf c, so that a job
// resumed in a later configuration cannot overwrite an earlier record.
#include "Port_Ecc.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <vector>

#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "LumpedWavePort_Detail.h"
#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

using cf = std::complex<float>;

Port_ResultFile LumpedWavePort_EccFile;

namespace {

int frequencyCount() { return Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0; }

// Reads the two records starting at byte first (each recordBytes long;
// per frequency, per record, per mode: five floats of which |S| and the
// phase in degrees are kept for mode 0 of the two selected records) and
// writes the correlation record of configuration c; the read position of
// the S-parameter file is put back.
void correlate(Data_Stream& sPara, Data_Stream& out, int c, int64_t first, int64_t recordBytes,
               const std::vector<int>& modes, const std::vector<unsigned char>& selected) {
  const std::size_t nf = std::size_t(frequencyCount());
  std::vector<cf> table[2][2];
  for (auto& row : table)
    for (auto& v : row) v.assign(nf, cf(0.0f, 0.0f));
  const int64_t kept = sPara.pos();
  for (int r = 0; r < 2; ++r) {
    sPara.seek(first + r * recordBytes);
    for (std::size_t j = 0; j < nf; ++j) {
      int m = 0;
      for (std::size_t p = 0; p < modes.size(); ++p)
        for (int mode = 0; mode < modes[p]; ++mode) {
          const float magnitude = sPara.readF32();
          sPara.readF32();
          const float phase = sPara.readF32();
          sPara.readF32();
          sPara.readF32();
          if (!selected[p] || mode != 0 || m > 1) continue;
          const float phi = phase * Solver_DegToRadF;
          table[r][m++][j] = cf(magnitude * std::cos(phi), magnitude * std::sin(phi));
        }
    }
  }
  if (!sPara.ok()) {
    std::printf("The envelope correlation of configuration %d is not written: the S-parameter records could not be read back.\n",
                c);
    std::fflush(stdout);
    sPara.seek(kept);
    return;
  }
  out.seek(4 * int64_t(nf) * c);
  for (std::size_t j = 0; j < nf; ++j)
    out.writeF32(Port_EnvelopeCorrelation(table[0][0][j], table[0][1][j], table[1][0][j], table[1][1][j]));
  if (QIODevice* d = out.device()) {
    if (auto* f = dynamic_cast<QFileDevice*>(d)) f->flush();
  }
  sPara.seek(kept);
}

}  // namespace

float Port_EnvelopeCorrelation(std::complex<float> a, std::complex<float> c, std::complex<float> b,
                               std::complex<float> d) {
  const float n = std::abs(a * std::conj(b) + c * std::conj(d));
  const float f1 = 1.0f - std::abs(a) * std::abs(a) - std::abs(c) * std::abs(c);
  const float f2 = 1.0f - std::abs(d) * std::abs(d) - std::abs(b) * std::abs(b);
  if (f1 < 0.0f || f2 < 0.0f) return 0.0f;
  return std::fabs(((n * n) / f1) / f2);
}

bool Port_Ecc_Open(const std::string& folder, const char* kind) {
  Port_Ecc_Close(kind);
  return Port_ResultFile_Open(LumpedWavePort_EccFile, folder + "/nearfield_ECC.dat", Run_ResumeRequested != 0, false,
                              kind);
}

void Port_Ecc_Close(const char* kind) {
  if (LumpedWavePort_EccFile.open()) Port_ResultFile_Close(LumpedWavePort_EccFile, kind);
}

void LumpedWavePort_Opt_Out_Connector(Data_Stream& stream, int c) {
  // Every group but the all-excited one drives one port alone.
  const int G = int(Group_Map.size());
  bool pass = true;
  for (int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    int v = 0, cur = 0;
    Excitation_CountActive(k, v, cur);
    if (!LumpedWavePort_OnePortGroupPasses(v, cur)) pass = false;
  }
  if (!pass) return;
  const int nf = frequencyCount();
  std::vector<int> modes;
  std::vector<unsigned char> selected;
  int driven = 0;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) {
    modes.push_back(1);
    selected.push_back(r->excited != 0);
    if (r->excited) ++driven;
  }
  if (nf <= 0 || G != 3 || driven != 2) return;
  Data_Stream* sPara = LumpedWavePortDetail::sParaStream();
  if (!sPara) return;
  const int R = LumpedWavePort_RecordsPerConfig();
  const int64_t bytes = LumpedWavePort_RecordBytes(true);
  correlate(*sPara, stream, c, (int64_t(c) * R + R - 2) * bytes, bytes, modes, selected);
}

void Port_Output_Opt_Out_Connector(Data_Stream& stream, int c) {
  const int nf = frequencyCount();
  std::vector<int> modes;
  std::vector<unsigned char> selected;
  int excited = 0, Mt = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    modes.push_back(std::max(r->modeCount, 0));
    selected.push_back(r->excited != 0);
    Mt += std::max(r->modeCount, 0);
    if (r->excited) ++excited;
  }
  const int G = int(Group_Map.size());
  if (G != 3 || excited != 2 || nf <= 0) return;
  Data_Stream* sPara = Port_Output_SParaStream();
  if (!sPara) return;
  const int Gp = (Group_AllExcitedAdded != 0 && G > 1) ? G - 1 : G;
  const int64_t bytes = 20 * int64_t(nf) * Mt;
  correlate(*sPara, stream, c, (int64_t(c) * Gp + Gp - 2) * bytes, bytes, modes, selected);
}
