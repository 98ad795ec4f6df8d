// Writes the small cases of the run-driver tests.
//
//   master_run_case <file.pcf> pecbox [nx ny nz [transit cap]]
//       a vacuum box with perfectly conducting walls, one waveform of four
//       samples, convergence checks on
//   master_run_case <file.pcf> truncated
//       the same box cut off inside its grid records
#include <cstdio>
#include <cstdlib>
#include <string>

#include "casewriter/Case_Writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: master_run_case <file.pcf> pecbox|truncated [nx ny nz [cap]]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string kind = argv[2];
  Case_Spec spec;
  if (argc >= 6)
    for (int a = 0; a < 3; ++a) spec.cells[std::size_t(a)] = std::atoi(argv[3 + a]);
  if (argc >= 7) {
    spec.run.windowRequested = 1;
    spec.run.transitCap = std::atoi(argv[6]);
  }
  // The electric material record with no lines: every edge is vacuum.
  Case_Writer materials;
  materials.eMaterials({});
  spec.beforeEnd = materials.bytes();
  const Case_Writer w = Case_WriteSpec(spec);
  bool ok = false;
  if (kind == "pecbox")
    ok = w.save(path);
  else if (kind == "truncated")
    ok = w.save(path, w.size() * 2 / 3);
  else
    std::fprintf(stderr, "master_run_case: unknown case kind %s\n", kind.c_str());
  if (!ok) std::fprintf(stderr, "master_run_case: cannot write %s\n", path.c_str());
  return ok ? 0 : 1;
}
