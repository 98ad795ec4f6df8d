#include "Subgrid_Sources.h"

#include <cmath>
#include <cstdio>

#include "Subgrid_Constants.h"
#include "Subgrid_Records.h"
#include "Subgrid_System.h"
#include "case/Case_File.h"

namespace {

void refuse(int s, const char* what, int i, int j, int k) {
  std::printf("Sub-grid %d: the %s at fine position (%d, %d, %d) lies outside the refined box; it is left out.\n", s,
              what, i, j, k);
  std::fflush(stdout);
}

// The node of the first group whose first delay lies within dt / 2 of c, or
// a new one; -1 for a source without weight or path.
template <typename Record>
std::vector<int> groupSources(const std::vector<Record>& list, std::vector<Subgrid_SourceNode>& nodes, int length,
                              double halfStep, bool (*hasPath)(const Record&)) {
  std::vector<int> slot(list.size(), -1);
  for (std::size_t t = 0; t < list.size(); ++t) {
    const Record& r = list[t];
    if (!(std::fabs(r.ampA) > 0.0f) || !hasPath(r)) continue;
    int found = -1;
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (std::fabs(double(r.delayC) - double(nodes[n].firstDelay)) <= halfStep) {
        found = int(n);
        break;
      }
    if (found < 0) {
      Subgrid_SourceNode node;
      node.first = DenseVector<float>(uint32_t(length), 0.0f);
      node.second = DenseVector<float>(uint32_t(length), 0.0f);
      node.firstDelay = r.delayC;
      node.secondDelay = r.delayD;
      nodes.push_back(std::move(node));
      found = int(nodes.size()) - 1;
    }
    slot[t] = found;
  }
  return slot;
}

bool voltageHasPath(const ExcitationVoltageRecord& r) { return !r.segments.empty(); }
bool currentHasPath(const ExcitationCurrentRecord& r) { return r.entryCount() >= 1; }

}  // namespace

void Subgrid_BuildVoltageSources(const std::vector<ExcitationVoltageRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& rec, int nE, int s) {
  if (list.empty()) return;
  std::vector<Subgrid_SourceNode> nodes;
  const std::vector<int> slot = groupSources(list, nodes, nE, rec.timeStep / 2, voltageHasPath);
  if (nodes.empty()) return;
  const int N[3] = {rec.fineCellsX, rec.fineCellsY, rec.fineCellsZ};
  const std::vector<float>* w[3] = {&rec.fineWidthX, &rec.fineWidthY, &rec.fineWidthZ};
  for (std::size_t t = 0; t < list.size(); ++t) {
    if (slot[t] < 0) continue;
    const ExcitationVoltageRecord& r = list[t];
    Subgrid_SourceNode& node = nodes[std::size_t(slot[t])];
    for (const PathSegment& g : r.segments) {
      int axis = -1, lo[3] = {g.i0, g.j0, g.k0};
      float sign = 1.0f;
      if (g.i0 < g.i1)
        axis = 0;
      else if (g.i1 < g.i0)
        axis = 0, sign = -1.0f, lo[0] = g.i1;
      else if (g.j0 < g.j1)
        axis = 1;
      else if (g.j1 < g.j0)
        axis = 1, sign = -1.0f, lo[1] = g.j1;
      else if (g.k0 < g.k1)
        axis = 2;
      else if (g.k1 < g.k0)
        axis = 2, sign = -1.0f, lo[2] = g.k1;
      if (axis < 0) continue;
      bool inside = true;
      for (int a = 0; a < 3; ++a)
        if (lo[a] < 0 || lo[a] > (a == axis ? N[a] - 1 : N[a])) inside = false;
      if (!inside || std::size_t(lo[axis]) >= w[axis]->size()) {
        refuse(s, "voltage source step", lo[0], lo[1], lo[2]);
        continue;
      }
      const uint32_t p = uint32_t(Subgrid_E_Position(rec, state, lo[0], lo[1], lo[2], axis));
      const float width = (*w[axis])[std::size_t(lo[axis])];
      node.first.at(p) += sign * r.ampA * width;
      node.second.at(p) += sign * r.ampB * width;
    }
  }
  state.eSources = std::move(nodes);
}

void Subgrid_BuildCurrentSources(const std::vector<ExcitationCurrentRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& rec, int nH, int s) {
  if (list.empty()) return;
  std::vector<Subgrid_SourceNode> nodes;
  const std::vector<int> slot = groupSources(list, nodes, nH, rec.timeStep / 2, currentHasPath);
  if (nodes.empty()) return;
  // Dual widths of the refined box per axis, N + 1 entries.
  const int N[3] = {rec.fineCellsX, rec.fineCellsY, rec.fineCellsZ};
  const int C[3] = {rec.cellsX, rec.cellsY, rec.cellsZ};
  const int mLo[3] = {rec.marginXLo, rec.marginYLo, rec.marginZLo};
  const int mHi[3] = {rec.marginXHi, rec.marginYHi, rec.marginZHi};
  const std::vector<float>* w[3] = {&rec.fineWidthX, &rec.fineWidthY, &rec.fineWidthZ};
  const std::vector<float>* W[3] = {&rec.cellWidthX, &rec.cellWidthY, &rec.cellWidthZ};
  std::vector<double> dual[3];
  for (int a = 0; a < 3; ++a) {
    const std::vector<float>& f = *w[a];
    dual[a].assign(std::size_t(N[a]) + 1, 0.0);
    for (int i = 1; i <= N[a] - 1; ++i)
      dual[a][std::size_t(i)] = (double(f[std::size_t(i - 1)]) + f[std::size_t(i)]) / 2;
    dual[a][0] = mLo[a] < 1 ? double(f[0]) / 2 : (double(f[0]) + (*W[a])[std::size_t(mLo[a] - 1)]) / 2;
    dual[a][std::size_t(N[a])] = mHi[a] < 1
                                     ? double(f[std::size_t(N[a] - 1)]) / 2
                                     : (double(f[std::size_t(N[a] - 1)]) + (*W[a])[std::size_t(C[a] - mHi[a])]) / 2;
  }
  const double scale = Subgrid_Mu0Sources * double(Case_TimeStepInv);
  for (std::size_t t = 0; t < list.size(); ++t) {
    if (slot[t] < 0) continue;
    const ExcitationCurrentRecord& r = list[t];
    if (r.type < 1 || r.type > 6) continue;
    Subgrid_SourceNode& node = nodes[std::size_t(slot[t])];
    const double A = double(r.ampA) * scale, B = double(r.ampB) * scale;
    const int n = (r.type - 1) / 2;  // the current's axis
    const int b = (n + 1) % 3, c = (n + 2) % 3;
    const int p = r.plane - 1;
    for (int q = 0; q < r.entryCount(); ++q) {
      const int s0 = r.entries[std::size_t(4 * q)], s1 = r.entries[std::size_t(4 * q + 1)];
      const int s2 = r.entries[std::size_t(4 * q + 2)], s3 = r.entries[std::size_t(4 * q + 3)];
      // First pair: a step along b, at (p, u, s2 - 1) in (n, b, c) order;
      // second pair: a step along c, at (p, s0 - 1, v).
      for (int pair = 0; pair < 2; ++pair) {
        const int from = pair == 0 ? s0 : s2, to = pair == 0 ? s1 : s3;
        if (from == to) continue;
        const int u = from < to ? from : to;
        const double sign = from < to ? 1.0 : -1.0;
        const int stepAxis = pair == 0 ? b : c;
        int pos[3];
        pos[n] = p;
        pos[b] = pair == 0 ? u : s0 - 1;
        pos[c] = pair == 0 ? s2 - 1 : u;
        bool inside = true;
        for (int a = 0; a < 3; ++a)
          if (pos[a] < 0 || pos[a] > (a == stepAxis ? N[a] : N[a] - 1)) inside = false;
        if (!inside) {
          refuse(s, "current source step", pos[0], pos[1], pos[2]);
          continue;
        }
        const uint32_t h = uint32_t(Subgrid_H_Position(rec, state, pos[0], pos[1], pos[2], stepAxis));
        const double d = dual[stepAxis][std::size_t(u)];
        node.first.at(h) += float(sign * A * d);
        node.second.at(h) += float(sign * B * d);
      }
    }
  }
  state.hSources = std::move(nodes);
}

void Subgrid_BuildSources(Subgrid_SolverState& state, const Subgrid_Record& record, int nE, int nH, int s) {
  static const std::vector<ExcitationVoltageRecord> noVoltage;
  static const std::vector<ExcitationCurrentRecord> noCurrent;
  const std::size_t k = std::size_t(s);
  Subgrid_BuildVoltageSources(k < Subgrid_VoltageLists.size() ? Subgrid_VoltageLists[k] : noVoltage, state, record, nE,
                              s);
  Subgrid_BuildCurrentSources(k < Subgrid_CurrentLists.size() ? Subgrid_CurrentLists[k] : noCurrent, state, record, nH,
                              s);
}
