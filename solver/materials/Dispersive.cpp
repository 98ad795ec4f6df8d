#include "Dispersive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "Material.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "update/Field_Arrays.h"

int Case_Dispersive = 0;
DM_Cell_Record* DM_CellsE = nullptr;
int32_t DM_CountE[3] = {0, 0, 0};
int32_t DM_MaxPolesE = 0;

namespace {

// Below this many records of a component a loop runs on the calling
// thread: starting a team costs more than the few edges it would share.
constexpr int kParallelRecords = 4096;

int64_t TotalCount() { return int64_t(DM_CountE[0]) + DM_CountE[1] + DM_CountE[2]; }

// The records of a block of DM_AllocateCellRecords and their states live in
// one allocation: the records first, then the real states, then the
// imaginary ones, every state array of a record contiguous.
struct RecordBlockHeader {
  int32_t count;
  int32_t poles;
  int32_t complexStates;
  int32_t unused;
};

// Bytes before the first record of a block (the header, rounded up to the
// records' alignment).
std::size_t RecordBlockOffset() {
  const std::size_t a = alignof(DM_Cell_Record);
  return (sizeof(RecordBlockHeader) + a - 1) / a * a;
}

// The three E passes of the list: component c, the visitor gets (i, j, k).
template <typename Visit>
void ForEachEdge(int c, Visit&& visit) {
  const int* r = Update_RangeE;
  const int xEnd = c == 0 ? r[1] + Grid_AxisExtendFlags[0] : r[1] + 1;
  const int yEnd = c == 1 ? r[3] + Grid_AxisExtendFlags[1] : r[3] + 1;
  const int zEnd = c == 2 ? r[5] + Grid_AxisExtendFlags[2] : r[5] + 1;
  for (int i = r[0]; i < xEnd; ++i)
    for (int j = r[2]; j < yEnd; ++j)
      for (int k = r[4]; k < zEnd; ++k) visit(i, j, k);
}

E_Material_Record* DispersiveRecordAt(int i, int j, int k, int c) {
  E_Material_Record* m = Material_CellMap[i][j][k];
  if (!m || !m->dispersiveModel || !(m->dispersiveWeight[c] > 0.0f)) return nullptr;
  return m;
}

float*** FieldOf(int c) { return c == 0 ? Field_Ex : (c == 1 ? Field_Ey : Field_Ez); }

DM_Cell_Record* FirstOf(int c) {
  int32_t first = 0;
  for (int a = 0; a < c; ++a) first += DM_CountE[a];
  return DM_CellsE + first;
}

void StoreComponent(int c) {
  DM_Cell_Record* rec = FirstOf(c);
  const int n = DM_CountE[c];
  float*** F = FieldOf(c);
#pragma omp parallel for schedule(static) if (n >= kParallelRecords)
  for (int e = 0; e < n; ++e) {
    DM_Cell_Record& r = rec[e];
    r.storedField = F[r.i][r.j][r.k];
  }
}

// The four kernels of one component.  The pole sum and the correction are
// formed in double precision, the states advance in single precision.
void UpdateRealSingle(int c) {
  DM_Cell_Record* rec = FirstOf(c);
  const int n = DM_CountE[c];
  float*** F = FieldOf(c);
  E_Material_Record**** map = Material_CellMap;
#pragma omp parallel for schedule(static) if (n >= kParallelRecords)
  for (int e = 0; e < n; ++e) {
    DM_Cell_Record& r = rec[e];
    if (r.poleCount < 1) continue;
    const E_Material_Record* m = map[r.i][r.j][r.k];
    const Dispersive_Model* model = m->dispersiveModel;
    float& E = F[r.i][r.j][r.k];
    float* R = r.realState;
    const float eNew = float(double(E) + double(m->dispersiveScale[c]) * double(R[0]));
    E = eNew;
    R[0] = (model->newRe[c][0] * eNew + model->oldRe[c][0] * r.storedField) +
           R[0] * model->factorRe[c][0];
  }
}

void UpdateRealLoop(int c) {
  DM_Cell_Record* rec = FirstOf(c);
  const int n = DM_CountE[c];
  float*** F = FieldOf(c);
  E_Material_Record**** map = Material_CellMap;
#pragma omp parallel for schedule(static) if (n >= kParallelRecords)
  for (int e = 0; e < n; ++e) {
    DM_Cell_Record& r = rec[e];
    const int P = r.poleCount;
    if (P < 1) continue;
    const E_Material_Record* m = map[r.i][r.j][r.k];
    const Dispersive_Model* model = m->dispersiveModel;
    float& E = F[r.i][r.j][r.k];
    float* R = r.realState;
    double sum = 0.0;
    for (int p = 0; p < P; ++p) sum += double(R[p]);
    const float eNew = float(double(E) + double(m->dispersiveScale[c]) * sum);
    E = eNew;
    const float eOld = r.storedField;
    const float* A = model->newRe[c];
    const float* C = model->oldRe[c];
    const float* a = model->factorRe[c];
    for (int p = 0; p < P; ++p) R[p] = (A[p] * eNew + C[p] * eOld) + R[p] * a[p];
  }
}

void UpdateComplexSingle(int c) {
  DM_Cell_Record* rec = FirstOf(c);
  const int n = DM_CountE[c];
  float*** F = FieldOf(c);
  E_Material_Record**** map = Material_CellMap;
#pragma omp parallel for schedule(static) if (n >= kParallelRecords)
  for (int e = 0; e < n; ++e) {
    DM_Cell_Record& r = rec[e];
    if (r.poleCount < 1) continue;
    const E_Material_Record* m = map[r.i][r.j][r.k];
    const Dispersive_Model* model = m->dispersiveModel;
    float& E = F[r.i][r.j][r.k];
    float* R = r.realState;
    float* I = r.imagState;
    const float eNew = float(double(E) + double(m->dispersiveScale[c]) * double(R[0]));
    E = eNew;
    const float eOld = r.storedField;
    const float re = R[0], im = I[0];
    const float a = model->factorRe[c][0], b = model->factorIm[c][0];
    R[0] = (re * a - im * b) + (model->newRe[c][0] * eNew + model->oldRe[c][0] * eOld);
    I[0] = (re * b + im * a) + (model->newIm[c][0] * eNew + model->oldIm[c][0] * eOld);
  }
}

void UpdateComplexLoop(int c) {
  DM_Cell_Record* rec = FirstOf(c);
  const int n = DM_CountE[c];
  float*** F = FieldOf(c);
  E_Material_Record**** map = Material_CellMap;
#pragma omp parallel for schedule(static) if (n >= kParallelRecords)
  for (int e = 0; e < n; ++e) {
    DM_Cell_Record& r = rec[e];
    const int P = r.poleCount;
    if (P < 1) continue;
    const E_Material_Record* m = map[r.i][r.j][r.k];
    const Dispersive_Model* model = m->dispersiveModel;
    float& E = F[r.i][r.j][r.k];
    float* R = r.realState;
    float* I = r.imagState;
    double sum = 0.0;
    for (int p = 0; p < P; ++p) sum += double(R[p]);
    const float eNew = float(double(E) + double(m->dispersiveScale[c]) * sum);
    E = eNew;
    const float eOld = r.storedField;
    const float* A = model->newRe[c];
    const float* B = model->newIm[c];
    const float* C = model->oldRe[c];
    const float* D = model->oldIm[c];
    const float* a = model->factorRe[c];
    const float* b = model->factorIm[c];
    for (int p = 0; p < P; ++p) {
      const float re = R[p], im = I[p];
      R[p] = (re * a[p] - im * b[p]) + (A[p] * eNew + C[p] * eOld);
      I[p] = (re * b[p] + im * a[p]) + (B[p] * eNew + D[p] * eOld);
    }
  }
}

void UpdateComponent(int c) {
  if (DM_CountE[c] == 0) return;
  if (DM_RealPolesOnly) {
    if (DM_MaxPolesE == 1)
      UpdateRealSingle(c);
    else
      UpdateRealLoop(c);
  } else {
    if (DM_MaxPolesE == 1)
      UpdateComplexSingle(c);
    else
      UpdateComplexLoop(c);
  }
}

}  // namespace

namespace {

// The largest magnitude of an eigenvalue of the square matrix M (n x n,
// row-major), from the norm of M^N for N = 2^16 steps by repeated squaring
// with the scale kept apart: its N-th root tends to that magnitude (within
// N^(1/N) - 1 < 2e-4 for a repeated eigenvalue).
double GrowthPerStep(std::vector<double> X, int n) {
  constexpr int kSquarings = 16;
  std::vector<double> T(X.size());
  double logScale = 0.0;
  for (int t = 0; t < kSquarings; ++t) {
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += X[std::size_t(r * n + k)] * X[std::size_t(k * n + col)];
        T[std::size_t(r * n + col)] = sum;
      }
    double largest = 0.0;
    for (double v : T) largest = std::max(largest, std::fabs(v));
    if (!std::isfinite(largest)) return largest;
    if (!(largest > 0.0)) return 0.0;
    for (std::size_t q = 0; q < T.size(); ++q) X[q] = T[q] / largest;
    logScale = 2.0 * logScale + std::log(largest);
  }
  return std::exp(logScale / double(1 << kSquarings));
}

// The growth factor per step of the field in a medium made of one
// dispersive record along component c, for a standing wave whose curl
// couples E and H with the factor w (w^2 = (c0 dt k)^2 of its wave number
// k): the step that takes (E, H, pole states) to their next values as the
// time loop advances them (H, then the plain E update ca E + cb curl H,
// then the pole correction and the real or complex states of this file's
// kernels).  A medium whose poles its permittivity and conductivity include
// keeps its field bounded at every wave number the time step resolves.
double MediumGrowth(const E_Material_Record& m, int c, double w) {
  const Dispersive_Model& d = *m.dispersiveModel;
  const int P = d.poleCount[c];
  const bool complexStates = !DM_RealPolesOnly;
  const int n = 2 + P * (complexStates ? 2 : 1);
  std::vector<double> M(std::size_t(n * n), 0.0);
  auto at = [&M, n](int r, int col) -> double& { return M[std::size_t(r * n + col)]; };
  const double ca = m.ca[c], s = m.dispersiveScale[c];
  // cb in the units of the relative permittivity: 1 / (eps_r + sigma dt / 2 eps0).
  const double cb = double(m.cb[c]) * Solver_Eps0;
  // Row 1: H' = H - w E.  Row 0: E' = ca E + w cb H' + s (sum of the real states).
  at(1, 0) = -w;
  at(1, 1) = 1.0;
  for (int k = 0; k < n; ++k) at(0, k) = w * cb * at(1, k);
  at(0, 0) += ca;
  for (int p = 0; p < P; ++p) at(0, 2 + p) += s;
  for (int p = 0; p < P; ++p) {
    const double A = d.newRe[c][p], B = d.newIm[c][p], C = d.oldRe[c][p], D = d.oldIm[c][p];
    const double a = d.factorRe[c][p], b = d.factorIm[c][p];
    const int re = 2 + p, im = 2 + P + p;
    // R' = a R - b I + A E' + C E.
    for (int k = 0; k < n; ++k) at(re, k) = A * at(0, k);
    at(re, 0) += C;
    at(re, re) += a;
    if (!complexStates) continue;
    at(re, im) -= b;
    // I' = b R + a I + B E' + D E.
    for (int k = 0; k < n; ++k) at(im, k) = B * at(0, k);
    at(im, 0) += D;
    at(im, re) += b;
    at(im, im) += a;
  }
  return GrowthPerStep(M, n);
}

// The largest growth over the wave numbers of the grid: w from 0 to
// c0 dt times the largest wave number of the grid's smallest cells,
// 2 sqrt(sum over the axes of 1 / width^2).
double EdgeGrowth(const E_Material_Record& m, int c) {
  const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    if ((Case_Is2D && a == Case_FlatAxis) || !widths[a] || Case_CellCount[a] <= 0) continue;
    double smallest = double(widths[a][0]);
    for (int i = 1; i < Case_CellCount[a]; ++i) smallest = std::min(smallest, double(widths[a][i]));
    if (smallest > 0.0) sum += 1.0 / (smallest * smallest);
  }
  const double wMax = 2.0 * Solver_LightSpeed * double(Case_TimeStepUpdate) * std::sqrt(sum);
  constexpr int kWaveNumbers = 16;
  double growth = 0.0;
  for (int q = 0; q <= kWaveNumbers; ++q) growth = std::max(growth, MediumGrowth(m, c, wMax * q / kWaveNumbers));
  return growth;
}

int ModelIndex(const Dispersive_Model* model) {
  int index = 0;
  for (const Dispersive_Model* d = DM_ModelList; d && d != model; d = d->next) ++index;
  return index;
}

}  // namespace

void Dispersive_CheckStability() {
  // The periodic loop steps no poles: their values change nothing there.
  if (!DM_CellsE || Case_PBCMode) return;
  for (int c = 0; c < 3; ++c) {
    // Each record once: the edges that share it follow the same step.
    std::set<const E_Material_Record*> checked;
    ForEachEdge(c, [c, &checked](int i, int j, int k) {
      const E_Material_Record* m = DispersiveRecordAt(i, j, k, c);
      if (m && checked.insert(m).second) Dispersive_CheckStable(*m, c);
    });
  }
}

void Dispersive_CheckStable(const E_Material_Record& m, int c) {
  const double growth = EdgeGrowth(m, c);
  if (growth <= Dispersive_GrowthBound) return;
  Solver_Fatal("Case file %s.pcf: the poles along %c of dispersive material %d (record 80) are not stable in "
               "the material of their edges (relative permittivity %g, conductivity %g S/m, dispersive share "
               "%g): its field grows by a factor %.6g a step.\nProgram abort!",
               Run_ProjectPath.c_str(), "xyz"[c], ModelIndex(m.dispersiveModel), double(m.eps_r[c]),
               double(m.sigma[c]), double(m.dispersiveWeight[c]), growth);
}

DM_Cell_Record* DM_AllocateCellRecords(int count, int poles) {
  if (count < 0 || poles < 0) return nullptr;
  const bool complexStates = !DM_RealPolesOnly;
  const std::size_t header = RecordBlockOffset();
  const std::size_t n = std::size_t(count), P = std::size_t(poles);
  const std::size_t arrays = complexStates ? 2 : 1;
  // Overflow checks before the sizes are formed.
  if (P != 0 && n > (std::size_t(-1) / 2) / (P * arrays * sizeof(float) + sizeof(DM_Cell_Record)))
    return nullptr;
  const std::size_t recordBytes = n * sizeof(DM_Cell_Record);
  const std::size_t stateBytes = n * P * arrays * sizeof(float);
  char* raw = static_cast<char*>(std::calloc(1, header + recordBytes + stateBytes));
  if (!raw) return nullptr;
  RecordBlockHeader* h = reinterpret_cast<RecordBlockHeader*>(raw);
  h->count = count;
  h->poles = poles;
  h->complexStates = complexStates ? 1 : 0;
  DM_Cell_Record* records = reinterpret_cast<DM_Cell_Record*>(raw + header);
  float* real = reinterpret_cast<float*>(raw + header + recordBytes);
  float* imag = complexStates ? real + n * P : nullptr;
  for (std::size_t e = 0; e < n; ++e) {
    records[e].realState = real + e * P;
    records[e].imagState = imag ? imag + e * P : nullptr;
  }
  return records;
}

void DM_FreeCellRecords(DM_Cell_Record* records, int) {
  if (!records) return;
  std::free(reinterpret_cast<char*>(records) - RecordBlockOffset());
}

int Dispersive_Init() {
  if (!Case_DispersiveE) return 1;
  if (DM_CellsE) DM_FreeMem();
  DM_CountE[0] = DM_CountE[1] = DM_CountE[2] = 0;
  DM_MaxPolesE = 0;
  for (int c = 0; c < 3; ++c)
    ForEachEdge(c, [c](int i, int j, int k) {
      E_Material_Record* m = DispersiveRecordAt(i, j, k, c);
      if (!m) return;
      const float wcb = m->dispersiveWeight[c] * m->cb[c];
      m->dispersiveScale[c] = float(double(wcb) * Solver_Eps0);
      ++DM_CountE[c];
      DM_MaxPolesE = std::max(DM_MaxPolesE, m->dispersiveModel->poleCount[c]);
    });
  if (TotalCount() == 0 || DM_MaxPolesE == 0) {
    // No dispersive edge here in this configuration; the case keeps its
    // models, so that a later configuration that puts some here steps them
    // (the updates pass over a worker without cells).
    DM_CountE[0] = DM_CountE[1] = DM_CountE[2] = 0;
    DM_MaxPolesE = 0;
    return 1;
  }
  DM_CellsE = DM_AllocateCellRecords(int(TotalCount()), DM_MaxPolesE);
  if (!DM_CellsE) Memory_AllocationError("Dispersive_Init");
  int32_t e = 0;
  for (int c = 0; c < 3; ++c)
    ForEachEdge(c, [c, &e](int i, int j, int k) {
      E_Material_Record* m = DispersiveRecordAt(i, j, k, c);
      if (!m) return;
      DM_Cell_Record& r = DM_CellsE[e++];
      r.i = i;
      r.j = j;
      r.k = k;
      r.poleCount = m->dispersiveModel->poleCount[c];
    });
  return 1;
}

void DM_EField_Store() {
  if (!DM_CellsE) return;
  for (int c = 0; c < 3; ++c)
    if (DM_CountE[c]) StoreComponent(c);
}

void DM_Ex_Field_Update() { UpdateComponent(0); }
void DM_Ey_Field_Update() { UpdateComponent(1); }
void DM_Ez_Field_Update() { UpdateComponent(2); }

void DM_EField_Update() {
  if (!DM_CellsE) return;
  DM_Ex_Field_Update();
  DM_Ey_Field_Update();
  DM_Ez_Field_Update();
}

void DM_HField_Store() {}
void DM_HField_Update() {}

void DM_FreeMem() {
  if (DM_CellsE) DM_FreeCellRecords(DM_CellsE, int(TotalCount()));
  DM_CellsE = nullptr;
}

void DM_ResetState() {
  if (!DM_CellsE) return;
  const int64_t n = TotalCount();
  const std::size_t P = std::size_t(DM_MaxPolesE);
  for (int64_t e = 0; e < n; ++e) {
    DM_Cell_Record& r = DM_CellsE[e];
    r.storedField = 0.0f;
    std::fill(r.realState, r.realState + P, 0.0f);
    if (r.imagState) std::fill(r.imagState, r.imagState + P, 0.0f);
  }
}

int64_t DM_ResumeBytes() {
  if (!Case_DispersiveE || DM_MaxPolesE == 0 || !DM_CellsE) return 0;
  return TotalCount() * 4 * (1 + int64_t(DM_MaxPolesE) * (DM_RealPolesOnly ? 1 : 2));
}

bool DM_WriteResume(Data_Stream& out) {
  if (DM_ResumeBytes() == 0) return out.ok();
  const int64_t n = TotalCount();
  const std::size_t bytes = std::size_t(DM_MaxPolesE) * sizeof(float);
  for (int64_t e = 0; e < n; ++e) {
    const DM_Cell_Record& r = DM_CellsE[e];
    out.writeF32(r.storedField);
    out.writeRawBlock(r.realState, bytes);
    if (!DM_RealPolesOnly) out.writeRawBlock(r.imagState, bytes);
  }
  return out.ok();
}

bool DM_ReadResume(Data_Stream& in, std::string* why) {
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const int64_t needed = DM_ResumeBytes();
  if (needed == 0) return true;
  if (!in.ok()) return refuse("the stream failed before the dispersive block");
  const int64_t left = in.remaining();
  if (left < needed) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the dispersive block needs %lld bytes for %lld edges of %d poles, %lld are left",
                  static_cast<long long>(needed), static_cast<long long>(TotalCount()), int(DM_MaxPolesE),
                  static_cast<long long>(left));
    return refuse(text);
  }
  // Read aside first: a refused block leaves the states as they were.
  const int64_t n = TotalCount();
  const std::size_t P = std::size_t(DM_MaxPolesE);
  const std::size_t arrays = DM_RealPolesOnly ? 1 : 2;
  std::vector<float> stored(static_cast<std::size_t>(n));
  std::vector<float> states(static_cast<std::size_t>(n) * P * arrays);
  for (int64_t e = 0; e < n; ++e) {
    stored[std::size_t(e)] = in.readF32();
    for (std::size_t a = 0; a < arrays; ++a)
      in.readRawBlock(states.data() + (std::size_t(e) * arrays + a) * P, P * sizeof(float));
    if (!in.ok()) return refuse("the dispersive block could not be read whole");
  }
  for (int64_t e = 0; e < n; ++e) {
    DM_Cell_Record& r = DM_CellsE[e];
    r.storedField = stored[std::size_t(e)];
    const float* s = states.data() + std::size_t(e) * arrays * P;
    std::copy(s, s + P, r.realState);
    if (arrays == 2) std::copy(s + P, s + 2 * P, r.imagState);
  }
  return true;
}

void Dispersive_StoreH() {
  if (!Case_Dispersive) return;
  DM_HField_Store();
}

void Dispersive_UpdateH() {
  if (!Case_Dispersive) return;
  DM_HField_Update();
}

void Dispersive_StoreE() {
  if (!Case_DispersiveE) return;
  DM_EField_Store();
}

void Dispersive_UpdateE() {
  if (!Case_DispersiveE) return;
  DM_EField_Update();
}

void Dispersive_ResetGroup() {
  if (!Case_DispersiveE) return;
  DM_ResetState();
}
