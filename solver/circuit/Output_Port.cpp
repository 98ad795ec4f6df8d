// The workers' output ports: per configuration the report of each port's
// medium, terminator and probe offset, and every step the modal voltages
// and currents (or the path voltage and loop current) of the worker's part
// of each port, reduced to process 0 port by port in list order.
#include "Output_Port.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Case_PortOutput.h"
#include "Circuit_Output.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "ports/PMLTerminator.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

// Measures port voltages and currents from the worker's own part of the E and H fields and sends
// them to process 0 through collective reductions. Output_Port_Init sends each port's medium,
// terminator flag and offset; Output_Port_Update then takes either the modal overlaps or, in path
// mode, a line integral and a loop sum. Where a port has a terminator, that object supplies the
// values instead of the plane measurement. A worker with nothing to measure still joins each
// reduction with zeros, because process 0 runs the same sequence port by port, and type, count and
// order must match on both sides.
OutputPortRecord* Output_Port_List = nullptr;

namespace {

float*** fieldE(int a) { return a == 0 ? Field_Ex : (a == 1 ? Field_Ey : Field_Ez); }
float*** fieldH(int a) { return a == 0 ? Field_Hx : (a == 1 ? Field_Hy : Field_Hz); }

// The local arrays of one axis.
struct Axis {
  const float *width, *dual, *invDual, *node, *centre;
};
// The pointers are fetched anew on each call, so a measurement uses the axis arrays in place at
// that moment.
Axis axisArrays(int a) {
  const Grid_AxisArrays g = Grid_LocalAxis(a);
  return {*g.width, *g.dual, *g.invDual, *g.node, *g.centre};
}

// Sample of a field array at (u, v, n) in the port's frame.
struct Frame {
  // A permutation of 0, 1 and 2: the port's normal and its two tangential axes, taken cyclically,
  // so n = 1 goes with u = 2 and v = 0.
  int n, u, v;
  // Component c of E or H: in a scattered-field run that reports total
  // fields the incident wave of step `step` at that position is added.
  float e(int c, int iu, int iv, int in, bool incident, int step) const {
    // Each axis of the port's frame fills one slot, so the field arrays are still indexed in x, y,
    // z order; a repeated axis would leave a slot unset.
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

// The two ends of an axis lie side by side: axis 1 has its lower index at element 2 and its upper
// one at element 3.
bool edgeOfRange(int axis, int index) {
  return index == Update_RangeE[2 * axis] || index == Update_RangeE[2 * axis + 1];
}

}  // namespace

void OutputPort_ModalOverlap(const OutputPortRecord& r, int step, double* V, double* dV, double* I, double* dI) {
  const int n = r.normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
  const Frame fr{n, ua, va};
  const int P = r.box[n];
  // The box holds lower local indices in elements 0 to 2 and upper ones in 3 to 5. They are nodes,
  // so Nu and Nv count cells and a loop over nodes includes its upper end.
  const int loU = r.box[ua], loV = r.box[va];
  const int Nu = r.box[3 + ua] - loU, Nv = r.box[3 + va] - loV;
  const Axis an = axisArrays(n), au = axisArrays(ua), av = axisArrays(va);
  // The half widths on either side of the plane: the same values on every
  // worker (positions summed from a worker's own origin differ in their last
  // bits, which would make the measurement depend on the division).
  const float w0 = an.width[P] / (an.width[P - 1] + an.width[P]);
  // H lies half a cell to either side of the plane, so the sample in the thinner cell is nearer
  // and weighs more: widths of 1 below and 3 above give w0 = 0.75 and w1 = 0.25.
  const float w1 = an.width[P - 1] / (an.width[P - 1] + an.width[P]);
  const float nu = edgeOfRange(n, P) ? 0.5f : 1.0f;
  // The distance between the planes P - 1 and P + 1, which divides the central difference of E in
  // dV; dI divides by the dual width between its two H samples instead.
  const float deltaN = an.width[P - 1] + an.width[P];
  const float s = r.positive ? 1.0f : -1.0f;
  // Every sample, E and H of both passes, is of the total field.
  const bool inc = PlaneWave_IncidentOutputs();
  const std::size_t M = std::size_t(r.modeCount);
  // Pass 1: E and H along u.
  for (int i = 0; i < Nu; ++i)
    for (int j = 0; j <= Nv; ++j) {
      const int u = loU + i, v = loV + j;
      // Edges on the end of the update range count half, so that two workers which both hold them
      // add up to one whole contribution in the reduction.
      const float beta = edgeOfRange(va, v) ? 0.5f : 1.0f;
      const float e0 = fr.e(ua, u, v, P, inc, step), eUp = fr.e(ua, u, v, P + 1, inc, step),
                  eDown = fr.e(ua, u, v, P - 1, inc, step);
      const float h0 = fr.h(va, u, v, P - 1, inc, step), h1 = fr.h(va, u, v, P, inc, step);
      for (std::size_t m = 0; m < M; ++m) {
        // A mode lacking this pair of profiles adds nothing here but may still have the other pair
        // in pass 2.
        if (!r.profileEu[m] || !r.profileHv[m]) continue;
        const float e = r.profileEu[m][i][j];
        const float h = s * r.profileHv[m][i][j];
        V[m] += double(e0 * h * au.width[u] * av.dual[v] * nu * beta);
        dV[m] += double(beta * (eUp - eDown) * h * au.width[u] * av.dual[v] / deltaN);
        I[m] += double(nu * beta * (h0 * w0 + h1 * w1) * e * au.width[u] * av.dual[v]);
        dI[m] += double(beta * nu * (h1 - h0) * e * au.width[u] * av.dual[v] * an.invDual[P]);
      }
    }
  // Pass 2: E and H along v.
  for (int i = 0; i <= Nu; ++i)
    for (int j = 0; j < Nv; ++j) {
      const int u = loU + i, v = loV + j;
      const float alpha = edgeOfRange(ua, u) ? 0.5f : 1.0f;
      const float e0 = fr.e(va, u, v, P, inc, step), eUp = fr.e(va, u, v, P + 1, inc, step),
                  eDown = fr.e(va, u, v, P - 1, inc, step);
      const float h0 = fr.h(ua, u, v, P - 1, inc, step), h1 = fr.h(ua, u, v, P, inc, step);
      for (std::size_t m = 0; m < M; ++m) {
        if (!r.profileEv[m] || !r.profileHu[m]) continue;
        const float e = r.profileEv[m][i][j];
        const float h = s * r.profileHu[m][i][j];
        V[m] -= double(e0 * h * au.dual[u] * av.width[v] * nu * alpha);
        dV[m] -= double(alpha * (eUp - eDown) * h * au.dual[u] * av.width[v] / deltaN);
        I[m] -= double(nu * alpha * (h0 * w0 + h1 * w1) * e * au.dual[u] * av.width[v]);
        dI[m] -= double(alpha * nu * (h1 - h0) * e * au.dual[u] * av.width[v] * an.invDual[P]);
      }
    }
}

// With N = -4 the divisor is -2, so a sum of 6 under a window factor of 0.5 becomes -1.5. Modes
// beyond the stored normalisation values keep their raw sums.
void OutputPort_Normalise(const OutputPortRecord& r, double* V, double* dV, double* I, double* dI, float window) {
  for (std::size_t m = 0; m < std::size_t(std::max(r.modeCount, 0)) && m < r.normalisation.size(); ++m) {
    const float N = r.normalisation[m];
    const float root = std::sqrt(std::fabs(N));
    const float d = N < 0.0f ? -root : root;
    for (double* x : {&V[m], &dV[m], &I[m], &dI[m]}) *x = *x / double(d) * double(window);
  }
}

// Each segment is read as a single cell edge: one E sample and one cell width are used, so a
// segment must not span more than one cell.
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
    // A segment whose ends coincide has no axis and is left out as well.
    if (c < 0 || c == r.normalAxis) continue;
    int l0[3], l1[3];
    Grid_GlobalToLocal(g0[0], g0[1], g0[2], l0[0], l0[1], l0[2]);
    Grid_GlobalToLocal(g1[0], g1[1], g1[2], l1[0], l1[1], l1[2]);
    // E is indexed by the lower node of its edge, so a segment walked downwards reads at its end
    // point and is subtracted: from node 5 to node 4 it takes minus the edge at 4.
    if (g0[c] < g1[c])
      V += e(c, l0) * widths[c][l0[c]] * seg.weight;
    else
      V -= e(c, l1) * widths[c][l1[c]] * seg.weight;
  }
  return V;
}

float OutputPort_LoopSum(const OutputPortRecord& r, int step) {
  float S = 0.0f;
  const bool inc = PlaneWave_IncidentOutputs();
  auto hAt = [&](int c, const int l[3]) {
    const float x = fieldH(c)[l[0]][l[1]][l[2]];
    return inc ? x + PlaneWave_IncField_H(c, l[0], l[1], l[2], step) : x;
  };
  // Codes 1 to 6 hold both the normal axis and the sense of the loop: code 4 gives n = 1 and the
  // even sense. Other codes, or a loop without edges, yield 0.
  if (r.loop.count <= 0 || r.loop.code < 1 || r.loop.code > 6) return S;
  const int n = (r.loop.code - 1) / 2, ua = (n + 1) % 3, va = (n + 2) % 3;
  const bool odd = r.loop.code % 2 == 1;
  const Axis an = axisArrays(n);
  // Local index of the loop plane along n.
  int gq[3] = {0, 0, 0}, lq[3];
  gq[n] = r.loop.plane;
  Grid_GlobalToLocal(gq[0], gq[1], gq[2], lq[0], lq[1], lq[2]);
  const int Q = lq[n];
  // Half widths and the dual width from the cell widths, the same on every
  // worker (positions summed from a worker's own origin differ in their
  // last bits).
  const float om0 = 0.5f * an.width[Q];
  const float om1 = 0.5f * an.width[Q - 1];
  const float invDualQ = 2.0f / (an.width[Q - 1] + an.width[Q]);
  for (const LoopSegment& e : r.loop.segments) {
    const bool alongU = e.u0 != e.u1;
    const int c = alongU ? ua : va, o = alongU ? va : ua;
    int g[3] = {0, 0, 0}, l[3];
    g[n] = r.loop.plane;
    g[ua] = alongU ? std::min(e.u0, e.u1) : e.u0;
    g[va] = alongU ? e.v0 : std::min(e.v0, e.v1);
    Grid_GlobalToLocal(g[0], g[1], g[2], l[0], l[1], l[2]);
    int at[3] = {l[0], l[1], l[2]};
    // The H row used lies one cell below the edge's coordinate on the axis across it, while the
    // length is taken at the edge's own position along c.
    at[o] -= 1;
    int below[3] = {at[0], at[1], at[2]};
    below[n] = Q - 1;
    int here[3] = {at[0], at[1], at[2]};
    here[n] = Q;
    const float h = hAt(c, below) * om0 + hAt(c, here) * om1;
    const float* dual = *Grid_LocalAxis(c).dual;
    const float term = h * invDualQ * dual[l[c]] * e.weight;
    const bool up = alongU ? e.u1 > e.u0 : e.v1 > e.v0;
    // Odd codes add edges walked upwards and even codes add those walked downwards, so the two
    // codes of one axis give opposite signs for the same edges.
    if (up == odd)
      S += term;
    else
      S -= term;
  }
  return S;
}

// The reductions and the broadcast follow the order of exchangeMedia on process 0. Ranks without
// the port send a zero flag and zero medium, and the sum of the flags tells process 0 how many
// contributions to divide by.
int Output_Port_Init() {
  for (OutputPortRecord* r = Output_Port_List; r; r = r->next) {
    int flag = r->onThisRank ? 1 : 0;
    float mu = 1.0f, eps = 1.0f;
    if (r->onThisRank) {
      const int n = r->normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
      const int P = r->box[n], loU = r->box[ua], loV = r->box[va];
      const int Nu = r->box[3 + ua] - loU, Nv = r->box[3 + va] - loV;
      const std::size_t M = std::size_t(r->modeCount);
      bool found = false;
      int cell[3] = {0, 0, 0};
      // Scans the positions of one field pair and stops at the first where some mode's profile
      // exceeds 1e-6; that cell stands for the port's whole medium. Pass 1 covers the edges along
      // u and pass 2 those along v, and the later call does nothing once a cell is found.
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
      if (n == 0) {
        pass(2);
        pass(1);
      } else {
        pass(1);
        pass(2);
      }
      // If no cell is found, or the maps give no record there, the values stay at 1 and still
      // count as one contribution.
      if (found) {
        const E_Material_Record* e = Material_CellMap ? Material_CellMap[cell[0]][cell[1]][cell[2]] : nullptr;
        if (e) eps = (e->eps_r[0] + e->eps_r[1] + e->eps_r[2]) / 3.0f;
        if (Material_CellMapH) {
          const M_Material_Record* h = Material_CellMapH[cell[0]][cell[1]][cell[2]];
          if (h) mu = (h->mu_r[0] + h->mu_r[1] + h->mu_r[2]) / 3.0f;
        }
      }
    } else {
      mu = eps = 0.0f;
    }
    int sumFlag = 0;
    float sum = 0.0f;
    Comm_Reduce(&flag, &sumFlag, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&mu, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&eps, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    float travel = 0.0f;  // taken part in, not used
    Comm_Bcast(&travel, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    int t = r->terminator ? 1 : 0;
    // Process 0 divides the summed offsets by the number of workers, so a worker sends its offset
    // even when it holds no part of the port.
    float offset = r->terminator ? 0.0f : float(r->offset);
    Comm_Reduce(&t, &sumFlag, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&offset, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    // The four sums of every step (and the workers' unused receive
    // buffer), allocated once.
    r->sums.assign(5 * std::size_t(r->modeCount > 0 ? r->modeCount : 0), 0.0);
  }
  return 1;
}

// Each port takes two float reductions, V and then I, followed by a barrier, as
// Port_Output_UpdatePath_Connector expects.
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

void Output_Port_Update(int step, int) {
  if (Port_Output_PathMode) {
    Output_Port_UpdatePath(step);
    return;
  }
  for (OutputPortRecord* r = Output_Port_List; r; r = r->next) {
    const std::size_t M = std::size_t(r->modeCount > 0 ? r->modeCount : 0);
    if (r->sums.size() != 5 * M) r->sums.assign(5 * M, 0.0);
    // Only the four sums are cleared; the last M values are the receive buffer, whose content is
    // not read here.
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
    // Collectives are matched by their order alone. Swapping two of these, which share type and
    // count, would exchange the quantities on process 0 without an error, so I, V, dI, dV has to
    // stay the order in Port_Output_Update_Connector too.
    Comm_Reduce(I, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(V, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(dI, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(dV, sink, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}
