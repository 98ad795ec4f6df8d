// Waveguide output ports, both sides of each exchange one after the other:
// the workers measure the modal voltages and currents (or the path voltage
// and loop current) of their part of each port and reduce them to process
// 0 port by port in list order; process 0 writes the samples of every run in
// Port_Output_c_g.dat and keeps the peaks, decay test and checkpoint blocks.
// The S-parameters at the end of a run are in PortOutput_SPara.cpp.
#include "Output_Port.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Case_PortOutput.h"
#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "Port_Ecc.h"
#include "Port_ResultFile.h"
#include "PortOutput_Detail.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "index/OutputIndex.h"
#include "materials/Material.h"
#include "ports/PMLTerminator.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

using cf = std::complex<float>;
using cd = std::complex<double>;

// The workers walk this list and process 0 walks Port_Output_Connector_List. Their reductions are
// matched by order alone, so both lists need the same ports in the same order with the same mode
// counts, or the values of one port would be summed into another.
OutputPortRecord* Output_Port_List = nullptr;

// Largest magnitudes over all ports and modes of the current run. Port_Output_Reset_Connector
// zeroes them, takePeak raises them and Port_Output_CheckDecay takes a tenth of them as the
// threshold below which a signal is ignored.
float Port_Output_PeakV = 0.0f, Port_Output_PeakI = 0.0f, Port_Output_PeakDV = 0.0f,
      Port_Output_PeakDI = 0.0f;
// Spectra with one row per port and one entry per frequency. openFiles allocates one row and one
// column more than the port and frequency counts.
std::vector<std::vector<cf>> Port_Output_SpecSourceV, Port_Output_SpecSourceDV, Port_Output_SpecSourceI,
    Port_Output_SpecSourceDI, Port_Output_SpecV, Port_Output_SpecDV, Port_Output_SpecI, Port_Output_SpecDI;
// Indexed by configuration, group, port position in the list, mode and frequency. It is reached
// through prevRow and carried in the checkpoint block.
std::vector<std::vector<std::vector<std::vector<std::vector<float>>>>> Port_Output_SMagnitudes;

namespace PortOut {

// Both files stay open across runs. A run finds its place in them through
// Port_Output_Seek_Connector, so they are opened without truncation.
PortFile g_sPara, g_sParaOpt;

// Keeps the files open from one configuration to the next: openFiles sets it, and
// Port_Output_Free_Connector clears it so that a later set-up opens them again.
bool g_initialised = false;

// A negative count is treated as no frequencies, so sizes and loops built on it stay valid.
int frequencyCount() { return Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0; }

void flushChecked(PortFile& f) { Port_ResultFile_Flush(f, "waveguide port"); }

// Gives null for any index outside the table, negative ones included. Callers then skip the row or
// write zeros in its place, so the table may be smaller than the job or empty.
std::vector<float>* prevRow(int c, int g, std::size_t p, std::size_t m) {
  if (c < 0 || g < 0 || std::size_t(c) >= Port_Output_SMagnitudes.size()) return nullptr;
  auto& cg = Port_Output_SMagnitudes[std::size_t(c)];
  if (std::size_t(g) >= cg.size() || p >= cg[std::size_t(g)].size()) return nullptr;
  auto& modes = cg[std::size_t(g)][p];
  return m < modes.size() ? &modes[m] : nullptr;
}

}  // namespace PortOut

using namespace PortOut;

// ---------------------------------------------------------------------------
// Workers: measurements

namespace {

// Components 0, 1 and 2 are x, y and z. The global pointer is read at each call, so a reallocated
// field array is picked up.
float*** fieldE(int a) { return a == 0 ? Field_Ex : (a == 1 ? Field_Ey : Field_Ez); }
float*** fieldH(int a) { return a == 0 ? Field_Hx : (a == 1 ? Field_Hy : Field_Hz); }

// The local arrays of one axis.
struct Axis {
  const float *width, *dual, *invDual, *node, *centre;
};
// Copies the current array pointers, not the data. Take it afresh in each measurement rather than
// keeping it.
Axis axisArrays(int a) {
  const Grid_AxisArrays g = Grid_LocalAxis(a);
  return {*g.width, *g.dual, *g.invDual, *g.node, *g.centre};
}

// Sample of a field array at (u, v, n) in the port's frame.
struct Frame {
  // n, u and v must be a permutation of 0, 1 and 2. e() and h() then fill all three entries of idx
  // and turn port coordinates into x, y, z order.
  int n, u, v;
  // Component c of E or H: in a scattered-field run that reports total
  // fields the incident wave of step `step` at that position is added.
  float e(int c, int iu, int iv, int in, bool incident, int step) const {
    int idx[3];
    idx[n] = in;
    idx[u] = iu;
    idx[v] = iv;
    const float x = fieldE(c)[idx[0]][idx[1]][idx[2]];
    return incident ? x + PlaneWave_IncField_E(c, idx[0], idx[1], idx[2], step) : x;
  }
  float h(int c, int iu, int iv, int in, bool incident, int step) const {
    int idx[3];
    idx[n] = in;
    idx[u] = iu;
    idx[v] = iv;
    const float x = fieldH(c)[idx[0]][idx[1]][idx[2]];
    return incident ? x + PlaneWave_IncField_H(c, idx[0], idx[1], idx[2], step) : x;
  }
};

// Update_RangeE holds the lower and upper end of axis a at 2a and 2a + 1. Nodes on either end get
// half weight in the overlap sums, so two workers that both hold such a node add up to one whole
// contribution.
bool edgeOfRange(int axis, int index) {
  return index == Update_RangeE[2 * axis] || index == Update_RangeE[2 * axis + 1];
}

}  // namespace

void OutputPort_ModalOverlap(const OutputPortRecord& r, int step, double* V, double* dV, double* I, double* dI) {
  const int n = r.normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
  const Frame fr{n, ua, va};
  const int P = r.box[n];
  const int loU = r.box[ua], loV = r.box[va];
  const int Nu = r.box[3 + ua] - loU, Nv = r.box[3 + va] - loV;
  const Axis an = axisArrays(n), au = axisArrays(ua), av = axisArrays(va);
  // The half widths on either side of the plane: the same values on every
  // worker (positions summed from a worker's own origin differ in their last
  // bits, which would make the measurement depend on the division).
  const float w0 = an.width[P] / (an.width[P - 1] + an.width[P]);
  // H is sampled half a cell below and above the plane, and the weights are crossed so that the
  // nearer sample counts more. With widths 1 below and 3 above, the distances are 0.5 and 1.5, so
  // w0 = 3/4 and w1 = 1/4.
  const float w1 = an.width[P - 1] / (an.width[P - 1] + an.width[P]);
  const float nu = edgeOfRange(n, P) ? 0.5f : 1.0f;
  // Distance between the E samples at P - 1 and P + 1, the divisor of the central difference in
  // dV.
  const float deltaN = an.width[P - 1] + an.width[P];
  const float s = r.positive ? 1.0f : -1.0f;
  // Every sample, E and H of both passes, is of the total field.
  const bool inc = PlaneWave_IncidentOutputs();
  const std::size_t M = std::size_t(r.modeCount);
  // Pass 1: E and H along u.
  for (int i = 0; i < Nu; ++i)
    for (int j = 0; j <= Nv; ++j) {
      // E along u lies on cell edges: there are Nu of them along u but Nv + 1 node lines along v,
      // hence the different loop limits. The matching area is a cell width along u times a dual
      // width along v.
      const int u = loU + i, v = loV + j;
      const float beta = edgeOfRange(va, v) ? 0.5f : 1.0f;
      const float e0 = fr.e(ua, u, v, P, inc, step), eUp = fr.e(ua, u, v, P + 1, inc, step),
                  eDown = fr.e(ua, u, v, P - 1, inc, step);
      const float h0 = fr.h(va, u, v, P - 1, inc, step), h1 = fr.h(va, u, v, P, inc, step);
      for (std::size_t m = 0; m < M; ++m) {
        // A mode lacking either profile of this pair gets nothing from this pass, but can still
        // get its share from the other one.
        if (!r.profileEu[m] || !r.profileHv[m]) continue;
        const float e = r.profileEu[m][i][j];
        const float h = s * r.profileHv[m][i][j];
        // This is the first half, Eu times Hv, of the normal component of E x H. The second pass
        // subtracts Ev times Hu.
        V[m] += double(e0 * h * au.width[u] * av.dual[v] * nu * beta);
        dV[m] += double(beta * (eUp - eDown) * h * au.width[u] * av.dual[v] / deltaN);
        I[m] += double(nu * beta * (h0 * w0 + h1 * w1) * e * au.width[u] * av.dual[v]);
        dI[m] += double(beta * nu * (h1 - h0) * e * au.width[u] * av.dual[v] * an.invDual[P]);
      }
    }
  // Pass 2: E and H along v.
  for (int i = 0; i <= Nu; ++i)
    for (int j = 0; j < Nv; ++j) {
      // The mirrored case: edges along v, so Nu + 1 node lines along u and Nv cells along v.
      // Profile arrays are indexed from the corner of the box, field arrays by local grid index.
      const int u = loU + i, v = loV + j;
      // The half weight now applies across u, the direction in which this pass runs over nodes.
      const float alpha = edgeOfRange(ua, u) ? 0.5f : 1.0f;
      const float e0 = fr.e(va, u, v, P, inc, step), eUp = fr.e(va, u, v, P + 1, inc, step),
                  eDown = fr.e(va, u, v, P - 1, inc, step);
      const float h0 = fr.h(ua, u, v, P - 1, inc, step), h1 = fr.h(ua, u, v, P, inc, step);
      for (std::size_t m = 0; m < M; ++m) {
        if (!r.profileEv[m] || !r.profileHu[m]) continue;
        const float e = r.profileEv[m][i][j];
        const float h = s * r.profileHu[m][i][j];
        // Subtracted because Ev times Hu enters the normal component of the cross product with a
        // minus sign. Changing the sign in one pass alone would make the two halves of a mode
        // cancel wrongly.
        V[m] -= double(e0 * h * au.dual[u] * av.width[v] * nu * alpha);
        dV[m] -= double(alpha * (eUp - eDown) * h * au.dual[u] * av.width[v] / deltaN);
        I[m] -= double(nu * alpha * (h0 * w0 + h1 * w1) * e * au.dual[u] * av.width[v]);
        dI[m] -= double(alpha * nu * (h1 - h0) * e * au.dual[u] * av.width[v] * an.invDual[P]);
      }
    }
}

void OutputPort_Normalise(const OutputPortRecord& r, double* V, double* dV, double* I, double* dI, float window) {
  for (std::size_t m = 0; m < std::size_t(std::max(r.modeCount, 0)) && m < r.normalisation.size(); ++m) {
    const float N = r.normalisation[m];
    const float root = std::sqrt(std::fabs(N));
    const float d = N < 0.0f ? -root : root;
    for (double* x : {&V[m], &dV[m], &I[m], &dI[m]}) *x = *x / double(d) * double(window);
  }
}

// Adds E times cell width along the path. A segment contributes a single cell width, so it has to
// span one cell along one axis. The grid indices are global and are turned into local ones without
// a range test, so r.path must hold just segments whose fields this worker can index.
float OutputPort_PathVoltage(const OutputPortRecord& r, int step) {
  float V = 0.0f;
  const bool inc = PlaneWave_IncidentOutputs();
  auto e = [&](int c, const int l[3]) {
    const float x = fieldE(c)[l[0]][l[1]][l[2]];
    return inc ? x + PlaneWave_IncField_E(c, l[0], l[1], l[2], step) : x;
  };
  const float* widths[3] = {*Grid_LocalAxis(0).width, *Grid_LocalAxis(1).width, *Grid_LocalAxis(2).width};
  for (const PathSegment& seg : r.path.segments) {
    const int g0[3] = {seg.i0, seg.j0, seg.k0}, g1[3] = {seg.i1, seg.j1, seg.k1};
    int c = -1;
    for (int a = 0; a < 3; ++a)
      if (g0[a] != g1[a]) c = a;
    // Segments of zero length and those along the port normal add nothing to the voltage.
    if (c < 0 || c == r.normalAxis) continue;
    int l0[3], l1[3];
    Grid_GlobalToLocal(g0[0], g0[1], g0[2], l0[0], l0[1], l0[2]);
    Grid_GlobalToLocal(g1[0], g1[1], g1[2], l1[0], l1[1], l1[2]);
    // The E sample belongs to the lower node of the edge, so the start is used going up and the
    // end going down. From 5 to 6 adds E[5] * width[5]; from 6 to 5 subtracts that same product,
    // and a path walked both ways sums to zero.
    if (g0[c] < g1[c])
      V += e(c, l0) * widths[c][l0[c]] * seg.weight;
    else
      V -= e(c, l1) * widths[c][l1[c]] * seg.weight;
  }
  return V;
}

// Sums H along the loop in the plane r.loop.plane, with H interpolated to that plane from the
// samples on either side. Output_Port_UpdatePath negates the result to get the current. A loop
// without segments or with a code outside 1 to 6 gives 0.
float OutputPort_LoopSum(const OutputPortRecord& r, int step) {
  float S = 0.0f;
  const bool inc = PlaneWave_IncidentOutputs();
  auto hAt = [&](int c, const int l[3]) {
    const float x = fieldH(c)[l[0]][l[1]][l[2]];
    return inc ? x + PlaneWave_IncField_H(c, l[0], l[1], l[2], step) : x;
  };
  if (r.loop.count <= 0 || r.loop.code < 1 || r.loop.code > 6) return S;
  // Codes come in pairs per axis, the odd one for one sense of rotation and the even one for the
  // other: 3 and 4 both give n = 1, and 3 is odd.
  const int n = (r.loop.code - 1) / 2, ua = (n + 1) % 3, va = (n + 2) % 3;
  const bool odd = r.loop.code % 2 == 1;
  const Axis an = axisArrays(n);
  // Local index of the loop plane along n.
  int gq[3] = {0, 0, 0}, lq[3];
  // Only the entry along n matters here; the zeros on the other two axes are converted along with
  // it and ignored.
  gq[n] = r.loop.plane;
  Grid_GlobalToLocal(gq[0], gq[1], gq[2], lq[0], lq[1], lq[2]);
  const int Q = lq[n];
  // Half widths and the dual width from the cell widths, the same on every
  // worker (positions summed from a worker's own origin differ in their
  // last bits).
  const float om0 = 0.5f * an.width[Q];
  const float om1 = 0.5f * an.width[Q - 1];
  // Together with om0 and om1 this gives the same crossed weights as in OutputPort_ModalOverlap.
  // Widths 1 below and 3 above give om0 = 1.5, om1 = 0.5 and invDualQ = 0.5, so the weights are
  // 0.75 and 0.25.
  const float invDualQ = 2.0f / (an.width[Q - 1] + an.width[Q]);
  for (const LoopSegment& e : r.loop.segments) {
    const bool alongU = e.u0 != e.u1;
    // c is the axis the segment runs along and so the H component needed; o is the in-plane axis
    // across it.
    const int c = alongU ? ua : va, o = alongU ? va : ua;
    int g[3] = {0, 0, 0}, l[3];
    g[n] = r.loop.plane;
    // The lower end is taken whichever way the segment runs, so its direction affects the sign
    // alone and not the sample used.
    g[ua] = alongU ? std::min(e.u0, e.u1) : e.u0;
    g[va] = alongU ? e.v0 : std::min(e.v0, e.v1);
    Grid_GlobalToLocal(g[0], g[1], g[2], l[0], l[1], l[2]);
    int at[3] = {l[0], l[1], l[2]};
    // An H sample lies half a cell above the node of its index, so index o - 1 is the one just
    // below node o. The dual width used as length fits this: loop corners lie half a cell below
    // the nodes of the same index.
    at[o] -= 1;
    int below[3] = {at[0], at[1], at[2]};
    below[n] = Q - 1;
    int here[3] = {at[0], at[1], at[2]};
    here[n] = Q;
    const float h = hAt(c, below) * om0 + hAt(c, here) * om1;
    const float* dual = *Grid_LocalAxis(c).dual;
    const float term = h * invDualQ * dual[l[c]] * e.weight;
    const bool up = alongU ? e.u1 > e.u0 : e.v1 > e.v0;
    // Segments that run upwards add for an odd code and subtract for an even one; those that run
    // downwards do the reverse. The opposite sides of a closed loop thus enter with opposite
    // signs.
    if (up == odd)
      S += term;
    else
      S -= term;
  }
  return S;
}

// ---------------------------------------------------------------------------
// Process 0: files and exchanges

namespace {

// Indexed by configuration, then group, the same two numbers as in the file names. The table owns
// the files.
std::vector<std::vector<std::unique_ptr<PortFile>>> g_samples;
// The reduction buffers of the per-step exchange.
std::vector<double> g_zeros, g_received;

// Callers test the result for null, so a run without a sample file still takes part in the
// exchanges and keeps its series in memory.
PortFile* sampleFile(int c, int g) { return Port_ResultFile_Sample(g_samples, c, g); }

bool openFile(PortFile& f, const std::string& path, bool keep, bool truncate) {
  return Port_ResultFile_Open(f, path, keep, truncate, "waveguide port");
}

void closeFile(PortFile& f) { Port_ResultFile_Close(f, "waveguide port"); }

// The step blocks of the sample files, the S-parameter offsets and the checkpoint size are all
// built on this count, so the mode counts must not change once files have been written.
int totalModes() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) n += r->modeCount;
  return n;
}

// Every group (but the all-excited one of a job with several groups)
// drives exactly one waveguide port, with no plane wave.  Sets
// Port_OnePortPerGroup and leaves Port_Excitation_GroupCount as it was.
bool onePortTest() {
  // Port_Excitation_CountInGroup leaves its answer in this global, which the run itself also
  // depends on: Port_Output_SParaOffset chooses its record size by it. It is put back after the
  // loop.
  const int runCount = Port_Excitation_GroupCount;
  const int G = int(Group_Map.size());
  bool pass = true;
  for (int k : Group_Map) {
    // With a single group there is nothing to leave out, so that group is examined even when it
    // has the all-excited id.
    if (G > 1 && k == Group_AllExcitedId) continue;
    Port_Excitation_CountInGroup(k);
    if (Port_Excitation_GroupCount == 1 && !PlaneWave_Enabled()) {
      Port_OnePortPerGroup = 1;
    } else {
      pass = false;
      Port_OnePortPerGroup = LumpedWavePort_Connector_List ? 1 : 0;
    }
  }
  Port_Excitation_GroupCount = runCount;
  return pass;
}

// These are the widths of the whole grid, as refPlane and Case_CellCount are global, unlike the
// local arrays the workers measure with.
const float* widthsOf(int a) { return a == 0 ? Grid_CellWidthX : (a == 1 ? Grid_CellWidthY : Grid_CellWidthZ); }

// The cells between the port plane and the measurement plane.
float measureDistance(const PortOutputRecord& r) {
  if (r.shiftCells <= 0) return 0.0f;
  // An excited port and a passive one are measured on opposite sides of the plane. With refPlane
  // 10, shiftCells 3 and positive set, an excited port takes cells 7, 8 and 9, a passive one cells
  // 10, 11 and 12. Cells outside the grid add no length.
  const bool below = r.excited ? !r.positive : r.positive;
  const int first = below ? r.refPlane : r.refPlane - r.shiftCells;
  const float* w = widthsOf(r.axis);
  float L = 0.0f;
  for (int i = first; i < first + r.shiftCells; ++i)
    if (w && i >= 0 && i < Case_CellCount[r.axis]) L += w[i];
  return L;
}

void symmetryFactor(PortOutputRecord& r) {
  auto mirror = [](int face) { return Face_KindGlobal[face] == 1 || Face_KindGlobal[face] == 3; };
  const int ha = (r.axis + 1) % 3, va = (r.axis + 2) % 3;
  double f = 1.0;
  // The port face touches a mirror face: its first node on the lower face,
  // its last node on the upper one.
  if (mirror(2 * ha) && r.hStart == 0) f *= 1.414213562373095;
  if (mirror(2 * va) && r.vStart == 0) f *= 1.414213562373095;
  // hStart + hCount - 1 is the last node: start 4 with count 7 ends on node 10, which is the upper
  // face of a grid of 10 cells.
  if (mirror(2 * ha + 1) && r.hStart + r.hCount - 1 == Case_CellCount[ha]) f *= 1.414213562373095;
  if (mirror(2 * va + 1) && r.vStart + r.vCount - 1 == Case_CellCount[va]) f *= 1.414213562373095;
  r.symmetryFactor = float(f);
}

// Runs once for all configurations: creates the folder and the files, then sizes the per-mode
// series and the spectra. Returns 0 as soon as one folder or file cannot be had.
int openFiles() {
  g_initialised = true;
  const std::string folder = Output_FolderPath + "/Port_Output";
  if (!Dir_EnsureExists(folder.c_str())) {
    std::printf("Cannot create the folder %s for the waveguide port results.\n", folder.c_str());
    std::fflush(stdout);
    return 0;
  }
  // A resumed run has to keep what the files hold, as Port_Output_Restore_Connector reads the
  // earlier samples back from them.
  const bool keep = Run_ResumeRequested != 0;
  // At least one configuration and one group are assumed, so a job with empty maps still gets the
  // file for 0 and 0.
  const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, int(Group_Map.size()));
  g_samples.clear();
  g_samples.resize(std::size_t(C));
  for (int ci = 0; ci < C; ++ci) {
    g_samples[std::size_t(ci)].resize(std::size_t(G));
    for (int gi = 0; gi < G; ++gi) {
      auto f = std::make_unique<PortFile>();
      const std::string name = folder + "/Port_Output_" + std::to_string(ci) + "_" + std::to_string(gi) + ".dat";
      if (!openFile(*f, name, keep, true)) return 0;
      g_samples[std::size_t(ci)][std::size_t(gi)] = std::move(f);
    }
  }
  const bool pass = onePortTest();
  const int nf = frequencyCount();
  if (!openFile(g_sPara, folder + "/Port_S_Para_Output.dat", keep, false)) return 0;
  int excited = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->excited) ++excited;
  // OutputIndex_Port_S_para_Outputs tests the same counts, three groups and two excited ports,
  // before it lists nearfield_ECC.dat. Change both together.
  if (pass && Group_Map.size() == 3 && excited == 2 && nf >= 1 && !Port_Ecc_Open(folder, "waveguide port")) return 0;
  if (pass && nf >= 1 && Case_PortScan) {
    const std::string opt = Output_FolderPath + "/Optimization";
    if (!Dir_EnsureExists(opt.c_str())) {
      std::printf("Cannot create the folder %s for the port-scan results.\n", opt.c_str());
      std::fflush(stdout);
      return 0;
    }
    if (!openFile(g_sParaOpt, opt + "/S_para_opt.dat", keep, false)) return 0;
  }
  const std::size_t P = std::size_t(Port_Output_Count());
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    const std::size_t M = std::size_t(std::max(r->modeCount, 0));
    // Gives each mode an empty series. The per-step functions take a port whose series arrays are
    // still unsized as not initialised and store nothing for it.
    r->peaks.assign(M, {0.0f, 0.0f, 0.0f, 0.0f});
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent, &r->sParameterDb})
      v->assign(M, {});
    r->sParameter.assign(M, {});
    r->impedance.assign(M, {});
    symmetryFactor(*r);
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    t->assign(P + 1, std::vector<cf>(std::size_t(nf) + 1, cf(0.0f, 0.0f)));
  // Reallocated just when it is too short, so sums already held in a large enough array survive.
  if (Conv_PortPowerSum.size() < std::size_t(nf)) Conv_PortPowerSum.assign(std::size_t(nf), 0.0f);
  return 1;
}

// The per-configuration exchange with the workers' Output_Port_Init.
void exchangeMedia() {
  // Must mirror Output_Port_Init call for call: reductions of an int and two floats, a broadcast,
  // then reductions of an int and a float. Process 0 adds zeros, so the sums are those of the
  // workers.
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    int zero = 0, w = 0;
    float none = 0.0f, mu = 0.0f, eps = 0.0f;
    Comm_Reduce(&zero, &w, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &mu, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &eps, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (w <= 0) {
      std::printf("Warning: no worker holds waveguide port %s; its medium is taken as vacuum.\n",
                  r->name.c_str());
      std::fflush(stdout);
      r->mediumMu = r->mediumEps = 1.0f;
    } else {
      // The sums cover just the workers that hold part of the port, so dividing by their number
      // gives the mean: two workers with 2 and 4 give 6 / 2 = 3.
      r->mediumMu = mu / float(w);
      r->mediumEps = eps / float(w);
    }
    const float L = measureDistance(*r);
    const float product = r->mediumEps * r->mediumMu;
    const double speed = 299795600.0 / std::sqrt(double(product));
    float travel = float(double(L) / speed);
    // The travel time from the port plane to the measurement plane in whole time steps, cut down
    // and not rounded: 7.9 steps become 7.
    r->delaySteps = int(double(L / Case_TimeStep) / speed);
    // The workers receive this value without using it, but the broadcast has to stay as long as
    // they call it.
    Comm_Bcast(&travel, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    int terminators = 0;
    float offsets = 0.0f;
    Comm_Reduce(&zero, &terminators, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &offsets, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (terminators) r->terminated = 1;
    // Here all workers contribute, whether they hold the port or not, so the divisor is the worker
    // count and not w. A worker with a terminator adds 0.
    r->measureOffset = offsets / float(Mpi_WorkerCount > 0 ? Mpi_WorkerCount : 1);
  }
}

// Raises the peak of the run and that of the mode together. A sample that is not a number fails
// both comparisons and leaves them unchanged.
void takePeak(float& global, float& own, double x) {
  const double a = std::fabs(x);
  if (a > double(global)) global = float(a);
  if (a > double(own)) own = float(a);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up per configuration

int Output_Port_Init() {
  // Walks all records, also those this worker holds no part of, because the reductions are
  // collective and would not complete if one worker left them out.
  for (OutputPortRecord* r = Output_Port_List; r; r = r->next) {
    int flag = r->onThisRank ? 1 : 0;
    // Stays 1 for both when the port is here but no cell with a field or no material record is
    // found, so the worker reports vacuum.
    float mu = 1.0f, eps = 1.0f;
    if (r->onThisRank) {
      const int n = r->normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
      const int P = r->box[n], loU = r->box[ua], loV = r->box[va];
      const int Nu = r->box[3 + ua] - loU, Nv = r->box[3 + va] - loV;
      const std::size_t M = std::size_t(r->modeCount);
      bool found = false;
      int cell[3] = {0, 0, 0};
      // Looks for the first point where a mode profile exceeds 1e-6 and takes its cell as the one
      // that represents the medium. Pass 1 covers the edges along u and pass 2 those along v, with
      // the same limits as the two passes of OutputPort_ModalOverlap. Once found is set, all loops
      // and the other pass end at once.
      auto pass = [&](int which) {
        const int iu = which == 1 ? Nu : Nu + 1, jv = which == 1 ? Nv + 1 : Nv;
        for (int i = 0; i < iu && !found; ++i)
          for (int j = 0; j < jv && !found; ++j)
            for (std::size_t m = 0; m < M && !found; ++m) {
              float** a = which == 1 ? r->profileEu[m] : r->profileEv[m];
              float** b = which == 1 ? r->profileHv[m] : r->profileHu[m];
              if ((a && a[i][j] > 1e-6f) || (b && b[i][j] > 1e-6f)) {
                found = true;
                cell[n] = P;
                cell[ua] = loU + i;
                cell[va] = loV + j;
              }
            }
      };
      // The order decides which cell is taken when both passes could find one, and with it the
      // medium reported for a port in mixed material.
      if (n == 0) {
        pass(2);
        pass(1);
      } else {
        pass(1);
        pass(2);
      }
      if (found) {
        const E_Material_Record* e = Material_CellMap ? Material_CellMap[cell[0]][cell[1]][cell[2]] : nullptr;
        // Mean of the three axis values, as process 0 works with one number per port.
        if (e) eps = (e->eps_r[0] + e->eps_r[1] + e->eps_r[2]) / 3.0f;
        if (Material_CellMapH) {
          const M_Material_Record* h = Material_CellMapH[cell[0]][cell[1]][cell[2]];
          if (h) mu = (h->mu_r[0] + h->mu_r[1] + h->mu_r[2]) / 3.0f;
        }
      }
    } else {
      // Adds nothing to the sums; process 0 divides by the number of workers whose flag is 1.
      mu = eps = 0.0f;
    }
    int sumFlag = 0;
    float sum = 0.0f;
    // sumFlag and sum are just receive buffers here. MPI delivers the result to process 0, so they
    // are not read.
    Comm_Reduce(&flag, &sumFlag, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&mu, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&eps, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    float travel = 0.0f;  // taken part in, not used
    Comm_Bcast(&travel, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    int t = r->terminator ? 1 : 0;
    float offset = r->terminator ? 0.0f : float(r->offset);
    Comm_Reduce(&t, &sumFlag, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&offset, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    // The four sums of every step (and the workers' unused receive
    // buffer), allocated once.
    r->sums.assign(5 * std::size_t(r->modeCount > 0 ? r->modeCount : 0), 0.0);
  }
  return 1;
}

// Counterpart of Output_Port_Init on process 0. The files are opened at the first call alone,
// while the media are exchanged for each configuration.
int Port_Output_Init_Connector(int) {
  if (!Port_Output_Connector_List) return 1;
  if (!g_initialised && !openFiles()) return 0;
  exchangeMedia();
  return 1;
}

// Empties the series, peaks and spectra before a run of group g, and zeroes the stored magnitudes
// of that configuration and group alone; those of other runs stay.
void Port_Output_Reset_Connector(int c, int g) {
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t p = 0;
  Port_Output_PeakV = Port_Output_PeakI = Port_Output_PeakDV = Port_Output_PeakDI = 0.0f;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m)
      if (std::vector<float>* row = prevRow(c, g, p, m))
        std::fill(row->begin(), row->begin() + std::ptrdiff_t(std::min(nf, row->size())), 0.0f);
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent, &r->sParameterDb})
      for (auto& x : *v) x.clear();
    for (auto& x : r->sParameter) x.clear();
    for (auto& x : r->impedance) x.clear();
    for (auto& pk : r->peaks) pk = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    for (auto& v : *t) {
      // The resize restores the full length should a row have been shortened, so the fill covers
      // all frequencies and the spare entry.
      v.resize(nf + 1, cf(0.0f, 0.0f));
      std::fill(v.begin(), v.end(), cf(0.0f, 0.0f));
    }
}

// ---------------------------------------------------------------------------
// Per step

void Output_Port_Update(int step, int) {
  // Process 0 must be in the same mode: this one sends two floats per port, the modal one four
  // arrays of doubles.
  if (Port_Output_PathMode) {
    Output_Port_UpdatePath(step);
    return;
  }
  for (OutputPortRecord* r = Output_Port_List; r; r = r->next) {
    const std::size_t M = std::size_t(r->modeCount > 0 ? r->modeCount : 0);
    // Five blocks of M values: I, V, dI, dV and the receive buffer. With two modes they start at
    // 0, 2, 4, 6 and 8.
    if (r->sums.size() != 5 * M) r->sums.assign(5 * M, 0.0);
    // Zeroed at each step because the overlaps are accumulated, and so that a worker without this
    // port sends zeros.
    std::fill(r->sums.begin(), r->sums.begin() + std::ptrdiff_t(4 * M), 0.0);
    double* I = r->sums.data();
    double* V = I + M;
    double* dI = V + M;
    double* dV = dI + M;
    if (r->terminator) {
      // Measured inside the box; a worker whose box is inactive adds 0.
      if (r->terminator->active && r->onThisRank) {
        r->terminator->modalVoltageCurrent(V, dV, I, dI);
        OutputPort_Normalise(*r, V, dV, I, dI, Source_WindowFactor);
      }
    } else if (r->onThisRank) {
      OutputPort_ModalOverlap(*r, step, V, dV, I, dI);
      OutputPort_Normalise(*r, V, dV, I, dI, Source_WindowFactor);
    }
    double* sink = dV + M;
    const int count = int(M);
    // The order I, V, dI, dV is the one in which Port_Output_Update_Connector receives them.
    // Swapping two calls on one side would exchange the quantities without any error.
    Comm_Reduce(I, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(V, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(dI, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(dV, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Port_Output_Update_Connector(int n, int c, int g, int k) {
  if (Port_Output_PathMode) {
    Port_Output_UpdatePath_Connector(n, c, g, k);
    return;
  }
  PortFile* f = sampleFile(c, g);
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    const std::size_t M = std::size_t(std::max(r->modeCount, 0));
    // Just a send buffer, never written after it is filled, so it can be shared by all ports and
    // needs to grow only for a larger mode count.
    if (g_zeros.size() < M) g_zeros.assign(M, 0.0);
    g_received.assign(4 * M, 0.0);
    double* I = g_received.data();
    double* V = I + M;
    double* dI = V + M;
    double* dV = dI + M;
    const int count = int(M);
    Comm_Reduce(g_zeros.data(), I, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), V, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), dI, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), dV, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    // Skipped after the reductions and not before them, so the exchange with the workers stays in
    // step.
    if (r->voltage.size() < M) continue;  // not initialised
    const double sym = double(r->symmetryFactor);
    // The current is turned round at a port whose key differs from the running group k: key 2 is
    // reversed in a run with k = 1 and kept in one with k = 2. In the all-excited run no port is
    // reversed.
    const bool reverse = k != r->key && k != Group_AllExcitedId;
    for (std::size_t m = 0; m < M; ++m) {
      double i = I[m] * sym, v = V[m] * sym, di = dI[m] * sym, dv = dV[m] * sym;
      if (reverse) {
        i = -i;
        di = -di;
      }
      if (f) {
        // Four 32-bit floats make the 16 bytes per mode on which the offsets of the output index
        // rest. Port_Output_Restore_Connector reads them in this same order, after the symmetry
        // factor and the sign have been applied, and so does not apply them again.
        f->stream->writeF32(float(i));
        f->stream->writeF32(float(v));
        f->stream->writeF32(float(di));
        f->stream->writeF32(float(dv));
      }
      r->voltage[m].push_back(float(v));
      r->voltageDerivative[m].push_back(float(dv));
      r->current[m].push_back(float(i));
      r->currentDerivative[m].push_back(float(di));
      std::array<float, 4>& pk = r->peaks[m];
      takePeak(Port_Output_PeakV, pk[0], v);
      takePeak(Port_Output_PeakI, pk[1], i);
      takePeak(Port_Output_PeakDV, pk[2], dv);
      takePeak(Port_Output_PeakDI, pk[3], di);
    }
  }
  TDR_Capture_Port_Output(n, k, g);
}

// The path variant: one voltage and one current per port in place of values per mode. A worker
// holding neither segments nor loop of a port still sends zeros to keep the order.
void Output_Port_UpdatePath(int step) {
  for (OutputPortRecord* r = Output_Port_List; r; r = r->next) {
    float V = 0.0f, I = 0.0f;
    if (r->terminator) {
      // Measured inside the box; a worker whose box is inactive adds 0.
      if (r->terminator->active) {
        r->terminator->pathVoltageCurrent(step, &V, &I);
        V *= Source_WindowFactor;
        I *= Source_WindowFactor;
      }
    } else {
      if (!r->path.segments.empty()) V = OutputPort_PathVoltage(*r, step) * Source_WindowFactor;
      if (r->loop.count > 0) I = -OutputPort_LoopSum(*r, step) * Source_WindowFactor;
    }
    float sink = 0.0f;
    Comm_Reduce(&V, &sink, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&I, &sink, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Port_Output_UpdatePath_Connector(int n, int c, int g, int k) {
  PortFile* f = sampleFile(c, g);
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    float zero = 0.0f, V = 0.0f, I = 0.0f;
    Comm_Reduce(&zero, &V, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&zero, &I, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    // As in the modal exchange, the port is left out after the reductions so that the next one
    // still matches.
    if (r->pathVoltage.empty()) continue;  // not initialised
    V *= r->symmetryFactor;
    I *= r->symmetryFactor;
    if (f) {
      // Writes one pair of 8 bytes per port, while Port_Output_Restore_Connector reads one pair
      // per mode, so path mode relies on ports with one mode.
      f->stream->writeF32(I);
      f->stream->writeF32(V);
    }
    // Path mode fills the first two peaks of mode 0; the derivative peaks stay at zero.
    std::array<float, 4>& pk = r->peaks[0];
    takePeak(Port_Output_PeakV, pk[0], double(V));
    takePeak(Port_Output_PeakI, pk[1], double(I));
    r->pathVoltage[0].push_back(V);
    r->pathCurrent[0].push_back(I);
  }
  TDR_Capture_Port_Output(n, k, g);
}

// Flushes the samples of the finished run but leaves the file open; closing is left to
// Port_Output_Free_Connector.
void Port_Output_Close_Connector(int c, int g) {
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
}

int64_t Port_Output_SParaOffset(int c, int g) {
  const int G = int(Group_Map.size());
  // An added all-excited group has no place of its own in the file, so it is not counted in the
  // stride.
  const int Gp = (Group_AllExcitedAdded != 0 && G > 1) ? G - 1 : G;
  const int64_t nf = frequencyCount(), Mt = totalModes();
  // A run with one driven port takes 20 bytes per mode and frequency, others 8. With 3 groups of
  // which one was added, 10 frequencies and 2 modes, L is 400 and c = 1, g = 1 starts at (1 * 2 +
  // 1) * 400 = 1200. Port_Excitation_GroupCount must already be that of the group asked for.
  const int64_t L = (Port_Excitation_GroupCount == 1 && nf >= 1 ? 20 : 8) * nf * Mt;
  return (int64_t(c) * Gp + g) * L;
}

void Port_Output_Seek_Connector(int c, int g) {
  if (!Port_Output_Connector_List) return;
  if (g_sPara.open()) g_sPara.stream->seek(Port_Output_SParaOffset(c, g));
  const int64_t nf = frequencyCount();
  // The port-scan file is laid out differently: 8 bytes per mode and frequency, and the stride
  // counts all groups, the added one too.
  if (Case_PortScan && Port_Excitation_GroupCount == 1 && nf >= 1 && g_sParaOpt.open())
    g_sParaOpt.stream->seek((int64_t(c) * int64_t(Group_Map.size()) + g) * nf * totalModes() * 8);
}

// Prepares the transform at the end of a run: zeroes the modal spectra and tapers the series in
// place. A second call would taper them again, and afterwards memory differs from the sample file,
// which keeps the plain values.
void Port_Output_Window_Connector() {
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t i = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++i) {
    if (!Port_Output_PathMode)
      for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                      &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                      &Port_Output_SpecDI})
        if (i < t->size())
          std::fill((*t)[i].begin(), (*t)[i].begin() + std::ptrdiff_t(std::min(nf, (*t)[i].size())),
                    cf(0.0f, 0.0f));
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      std::vector<float>* series[4] = {nullptr, nullptr, nullptr, nullptr};
      if (Port_Output_PathMode) {
        if (m >= r->pathVoltage.size()) continue;
        series[0] = &r->pathVoltage[m];
        series[1] = &r->pathCurrent[m];
      } else {
        if (m >= r->voltage.size()) continue;
        series[0] = &r->voltage[m];
        series[1] = &r->current[m];
        series[2] = &r->voltageDerivative[m];
        series[3] = &r->currentDerivative[m];
      }
      const std::size_t N = series[0]->size();
      for (std::size_t j = 0; j < N; ++j) {
        // The falling half of a Hamming window, from A0 + A1 at the first sample to nearly A0 - A1
        // at the last. With N = 100 the last cosine is about -0.999. Early samples thus keep their
        // weight while the end, where cutting off the signal would disturb the spectrum, is
        // damped.
        const float w = float(Solver_HammingA0 + Solver_HammingA1 * std::cos(Solver_Pi * double(j) /
                                                                             (double(N) + 0.5)));
        for (std::vector<float>* x : series)
          if (x && j < x->size()) (*x)[j] *= w;
      }
    }
  }
}

// Null when the file is not open. The stream stays owned by this module.
Data_Stream* Port_Output_SParaStream() { return g_sPara.open() ? g_sPara.stream.get() : nullptr; }

// Closes the files before their table is cleared, and deletes the records of
// Port_Output_Connector_List, which is empty afterwards. Pointers to those records must not be
// used any more.
void Port_Output_Free_Connector() {
  closeFile(g_sPara);
  Port_Ecc_Close("waveguide port");
  closeFile(g_sParaOpt);
  for (auto& row : g_samples)
    for (auto& f : row)
      if (f) closeFile(*f);
  g_samples.clear();
  g_initialised = false;
  Port_Output_SMagnitudes.clear();
  while (Port_Output_Connector_List) {
    PortOutputRecord* next = Port_Output_Connector_List->next;
    delete Port_Output_Connector_List;
    Port_Output_Connector_List = next;
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    t->clear();
  g_zeros.clear();
  g_received.clear();
}

// Returns 1 when all signals that matter have decayed, also when there are no ports. A signal
// matters when its peak exceeds a tenth of the largest in the run: with a voltage peak of 2.0, a
// mode peaking at 0.15 is passed over, so its noise cannot keep the run going.
int Port_Output_CheckDecay(int n) {
  int decayed = 1;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    for (std::size_t m = 0; m < r->peaks.size(); ++m) {
      const std::array<float, 4>& pk = r->peaks[m];
      if (Port_Output_PathMode) {
        // There is one voltage and one current series to test per port in path mode, those of mode
        // 0.
        if (m > 0 || r->pathVoltage.empty()) break;
        if (double(pk[0]) > 0.1 * double(Port_Output_PeakV))
          decayed = TimeSignal_CheckDecay(r->pathVoltage[0], n) && decayed;
        if (double(pk[1]) > 0.1 * double(Port_Output_PeakI))
          decayed = TimeSignal_CheckDecay(r->pathCurrent[0], n) && decayed;
        continue;
      }
      if (m >= r->voltage.size()) break;
      const float globals[4] = {Port_Output_PeakV, Port_Output_PeakI, Port_Output_PeakDV, Port_Output_PeakDI};
      const std::vector<float>* x[4] = {&r->voltage[m], &r->current[m], &r->voltageDerivative[m],
                                        &r->currentDerivative[m]};
      // TimeSignal_CheckDecay stands before the && on purpose of order: it is called for each
      // signal that matters, also after an earlier one has failed.
      for (int q = 0; q < 4; ++q)
        if (double(pk[std::size_t(q)]) > 0.1 * double(globals[q]))
          decayed = TimeSignal_CheckDecay(*x[q], n) && decayed;
    }
  }
  return decayed;
}

namespace {

// Gives back false in all cases, so callers can return its result directly. The text is dropped
// when the caller passes no string.
bool refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// -1 stands for no saved step. The callers add 1, so it turns into zero steps and zero bytes.
int savedStep(int c, int g) {
  if (!Output_Saved_Step || c < 0 || g < 0 || c >= Table_ConfigCount || g >= Table_GroupCount) return -1;
  return Output_Saved_Step[c][g];
}

// Per mode two floats in path mode and four otherwise, matching what the per-step functions write.
int64_t blockBytesPerStep() { return int64_t(Port_Output_PathMode ? 8 : 16) * totalModes(); }

}  // namespace

int64_t Port_Output_ResumeBytes() {
  if (!Port_Output_Connector_List) return 0;
  // One row of floats per mode plus one for Conv_PortPowerSum: 10 frequencies and 3 modes take 4 *
  // 10 * 4 = 160 bytes. Port_Output_WriteResume_Connector must write exactly this much.
  return 4 * int64_t(frequencyCount()) * (int64_t(totalModes()) + 1);
}

bool Port_Output_WriteResume_Connector(int c, int g, Data_Stream& out) {
  if (!Port_Output_Connector_List) return out.ok();
  // The samples the checkpoint counts on are on disk before it is written.
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t p = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p)
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      const std::vector<float>* row = prevRow(c, g, p, m);
      // Missing rows or entries are written as zeros, so the block keeps its fixed size and what
      // follows it in the checkpoint stays at its place.
      for (std::size_t k = 0; k < nf; ++k) out.writeF32(row && k < row->size() ? (*row)[k] : 0.0f);
    }
  for (std::size_t k = 0; k < nf; ++k) out.writeF32(k < Conv_PortPowerSum.size() ? Conv_PortPowerSum[k] : 0.0f);
  return out.ok();
}

bool Port_Output_ReadResume_Connector(int c, int g, Data_Stream& in, std::string* why) {
  const int64_t needed = Port_Output_ResumeBytes();
  if (needed == 0) return true;
  // Checked before the size, so that a stream that already failed is reported as such and not as
  // one that is too short.
  if (!in.ok()) return refuse(why, "the stream failed before the waveguide port block");
  const std::size_t nf = std::size_t(frequencyCount());
  if (in.remaining() < needed) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the waveguide port block needs %lld bytes for %d modes and %d frequencies, %lld are left",
                  static_cast<long long>(needed), totalModes(), int(nf), static_cast<long long>(in.remaining()));
    return refuse(why, text);
  }
  // Read aside first: a refused block leaves the state as it was.
  std::vector<float> values(std::size_t(needed / 4));
  for (float& v : values) v = in.readF32();
  if (!in.ok()) return refuse(why, "the waveguide port block could not be read whole");
  const float* v = values.data();
  std::size_t p = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p)
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      std::vector<float>* row = prevRow(c, g, p, m);
      // v moves on even where there is no row to fill, so the values of later modes and the power
      // sum are still taken from the right place.
      for (std::size_t k = 0; k < nf; ++k, ++v)
        if (row && k < row->size()) (*row)[k] = *v;
    }
  for (std::size_t k = 0; k < nf; ++k, ++v)
    if (k < Conv_PortPowerSum.size()) Conv_PortPowerSum[k] = *v;
  return true;
}

// Rebuilds the series in memory from the sample file, up to and including the saved step. Without
// a saved step nothing is needed from the file and the series are just left empty.
bool Port_Output_Restore_Connector(int c, int g, std::string* why) {
  if (!Port_Output_Connector_List || !Run_ResumeRequested) return true;
  PortFile* f = sampleFile(c, g);
  const int S = savedStep(c, g);
  const int64_t needed = (int64_t(S) + 1) * blockBytesPerStep();
  if (!f) {
    if (needed > 0) return refuse(why, "the waveguide port sample file of the saved run is not open");
    return true;
  }
  // Tested before anything is cleared, so a file that is too short leaves the series as they were.
  // A longer file is accepted; its samples after the saved step are not read.
  if (f->file.size() < needed) {
    char text[300];
    std::snprintf(text, sizeof text, "%s holds %lld bytes, the %d saved steps need %lld",
                  f->file.fileName().toStdString().c_str(), static_cast<long long>(f->file.size()), S + 1,
                  static_cast<long long>(needed));
    return refuse(why, text);
  }
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent})
      for (auto& x : *v) x.clear();
  f->stream->seek(0);
  for (int i = 0; i <= S; ++i)
    for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
      for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
        if (Port_Output_PathMode) {
          // Declarators in one statement are evaluated from left to right, so the current is read
          // before the voltage, as written.
          const float cur = f->stream->readF32(), v = f->stream->readF32();
          // The values are read even when the port has no series for them, as skipping the read
          // would shift all that follows.
          if (m < r->pathVoltage.size()) {
            r->pathCurrent[m].push_back(cur);
            r->pathVoltage[m].push_back(v);
          }
        } else {
          const float cur = f->stream->readF32(), v = f->stream->readF32();
          const float dc = f->stream->readF32(), dv = f->stream->readF32();
          if (m < r->voltage.size()) {
            r->voltage[m].push_back(v);
            r->current[m].push_back(cur);
            r->voltageDerivative[m].push_back(dv);
            r->currentDerivative[m].push_back(dc);
          }
        }
      }
  if (!f->stream->ok()) return refuse(why, f->file.fileName().toStdString() + " could not be read back whole");
  return true;
}

// Places the stream right after the saved steps, so that new samples follow on and overwrite any
// written after the checkpoint. With saved step 99 and 3 modes this is 100 * 48 = 4800 bytes, or 0
// when no step was saved.
void Port_Output_SeekSamples_Connector(int c, int g) {
  if (!Port_Output_Connector_List || !Run_ResumeRequested) return;
  PortFile* f = sampleFile(c, g);
  if (!f) return;
  f->stream->seek((int64_t(savedStep(c, g)) + 1) * blockBytesPerStep());
}
