// Writes the small cases of the run-driver tests.
//
//   master_run_case <file.pcf> pecbox [nx ny nz [transit cap]]
//       a vacuum box with perfectly conducting walls, one waveform of four
//       samples, convergence checks on
//   master_run_case <file.pcf> pecsource [nx ny nz [cap]]
//       the box with one voltage source, which rings on in the closed box
//   master_run_case <file.pcf> truncated
//       the same box cut off inside its grid records
//   master_run_case <file.pcf> pbcbox [nx ny nz [cap]]
//       the same box with periodic x and y faces and a periodic plane wave
//   master_run_case <file.pcf> twogroups [nx ny nz [cap]]
//       the box with two voltage sources in excitation groups 0 and 1
#include <cstdio>
#include <cstdlib>
#include <string>

#include "casewriter/Case_Writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: master_run_case <file.pcf> pecbox|pecsource|truncated|pbcbox|twogroups "
                 "[nx ny nz [cap]]\n");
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
  if (kind == "pbcbox") {
    spec.faceKinds = {6, 6, 6, 6, 0, 0};
    Case_Writer::PlaneWave wave;
    wave.enabled = 1;
    wave.box = {0, 0, 2, spec.cells[0], spec.cells[1], 2};
    materials.pbcPlaneWave(wave);
  }
  if (kind == "twogroups") {
    materials.portScan(2);
    for (int g = 0; g < 2; ++g) {
      Case_Writer::VoltageSource v;
      v.name = "v" + std::to_string(g + 1);
      v.nodes = {2, 2 + g, 3, 3, 2 + g, 3};
      v.group = g;
      materials.voltageSource(v);
    }
  }
  if (kind == "pecsource") {
    Case_Writer::VoltageSource v;
    v.name = "v";
    v.nodes = {2, 2, 3, 3, 2, 3};
    materials.voltageSource(v);
  }
  spec.beforeEnd = materials.bytes();
  const Case_Writer w = Case_WriteSpec(spec);
  bool ok = false;
  if (kind == "pecbox" || kind == "pecsource" || kind == "pbcbox" || kind == "twogroups")
    ok = w.save(path);
  else if (kind == "truncated")
    ok = w.save(path, w.size() * 2 / 3);
  else
    std::fprintf(stderr, "master_run_case: unknown case kind %s\n", kind.c_str());
  if (!ok) std::fprintf(stderr, "master_run_case: cannot write %s\n", path.c_str());
  return ok ? 0 : 1;
}
