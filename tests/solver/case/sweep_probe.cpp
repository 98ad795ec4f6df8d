// sweep_probe <case.pcf> <dump prefix> [configuration ...]
//   Reads the case on every process (the configuration block is walked
//   parse-only), writes each process's dump of the lists that the
//   configuration records renew to <prefix>_read_<rank>.txt, then replays
//   each configuration given, in order, writing <prefix>_<k>_<rank>.txt after
//   each.  The dumps hold the workers' point monitors, current-on-surface
//   objects, voltage outputs, conformal lists and grid arrays (bit for bit),
//   process 0's grid arrays and the sweep globals.
#include <QCoreApplication>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "case/Opt_Parameters.h"
#include "circuit/Circuit_Output.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_at_Point.h"
#include "power/CurrentOnSurface.h"

namespace {

uint32_t bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

void dumpArray(FILE* f, const char* what, const float* a, int n) {
  if (!a) return;
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) h = (h ^ bits(a[i])) * 1099511628211ull;
  std::fprintf(f, "%s %016" PRIx64 "\n", what, h);
}

void dump(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "sweep %d configurations %d region %d %d %d %d %d %d\n", Case_SweepFlag, int(Opt_ConfigMap.size()),
               Opt_Region[0], Opt_Region[1], Opt_Region[2], Opt_Region[3], Opt_Region[4], Opt_Region[5]);
  std::fprintf(f, "grid in case units %d origin %08x %08x %08x\n", Grid_InCaseUnits() ? 1 : 0, bits(Grid_OriginX),
               bits(Grid_OriginY), bits(Grid_OriginZ));
  for (int a = 0; a < 3; ++a) {
    const int n = Case_CellCount[a] + 1;
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    dumpArray(f, "width", *g.width, n);
    dumpArray(f, "node", *g.node, n);
    dumpArray(f, "centre", *g.centre, n);
    dumpArray(f, "dual", *g.dual, n);
    if (Mpi_Rank == 0) continue;
    Grid_AxisArrays l = Grid_LocalAxis(a);
    const int m = Grid_LocalCount(a) + 1;
    dumpArray(f, "local width", *l.width, m);
    dumpArray(f, "local node", *l.node, m);
    dumpArray(f, "local inverse width", *l.invWidth, m);
  }
  if (Mpi_Rank != 0) {
    for (const Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next)
      std::fprintf(f, "point %s on %d mask %u local %d %d %d cell %d %d %d sar %d\n", p->name.c_str(), p->onWorker,
                   p->components, p->i, p->j, p->k, p->cell[0], p->cell[1], p->cell[2], p->sarRequest);
    for (const auto& s : CurrentOnSurface_Vector) {
      std::fprintf(f, "surface %s F %d P %d", s->name.c_str(), s->F, s->P);
      for (int32_t p : s->points) std::fprintf(f, " %d", p);
      for (int c = 0; c < 3; ++c)
        for (std::size_t q = 0; q < s->front[std::size_t(c)].size(); ++q)
          std::fprintf(f, " [%d %d %d]", s->front[std::size_t(c)][q][0], s->front[std::size_t(c)][q][1],
                       s->front[std::size_t(c)][q][2]);
      std::fprintf(f, "\n");
    }
    for (const OutputVoltageRecord* v = OutputVoltage_List; v; v = v->next)
      std::fprintf(f, "voltage %s %zu\n", v->name.c_str(), v->segments.size());
    int edges = 0, cells = 0;
    for (const Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next) ++edges;
    for (const Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) ++cells;
    std::fprintf(f, "conformal %d %d active names %zu\n", edges, cells, Opt_ActiveNames.size());
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::printf("usage: sweep_probe <case.pcf> <dump prefix> [configuration ...]\n");
    return 2;
  }
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  const std::string prefix = argv[2];
  int result = 0;
  if (Mpi_Rank == 0) {
    Case_FilePath = argv[1];
    result = ReadProjectFile_Connector(Case_Stream);
  } else {
    result = ReadProjectFile();
  }
  if (result != 1) {
    Parallel_Finalize();
    return 1;
  }
  dump(prefix + "_read_" + std::to_string(Mpi_Rank) + ".txt");
  for (int i = 3; i < argc; ++i) {
    const int c = std::atoi(argv[i]);
    if (Mpi_Rank == 0) {
      Grid_DivideByUnitScale_Connector();
      ReadOptRecords_Connector(Case_Stream, c, 0);
      Grid_MultiplyByUnitScale_Connector();
    } else {
      ReadOptRecords(c, 0);
    }
    dump(prefix + "_" + std::to_string(c) + "_" + std::to_string(Mpi_Rank) + ".txt");
  }
  std::printf("sweep_probe: rank %d done\n", Mpi_Rank);
  Parallel_Finalize();
  return 0;
}
