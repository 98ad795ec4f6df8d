// Writes the case of the output-index run: the small vacuum box with
// perfectly conducting walls of the run-driver tests, with four point
// monitors (both groups, electric only, magnetic only, neither), the second
// with a name that needs escaping in XML.
//
//   output_index_case <file.pcf>
#include <cstdio>
#include <string>

#include "casewriter/Case_Writer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: output_index_case <file.pcf>\n");
    return 2;
  }
  Case_Spec spec;
  spec.cells = {6, 6, 6};
  Case_Writer records;
  records.eMaterials({});
  records.fieldAtPoint("P1", 5, 2, 3, 4);
  records.fieldAtPoint("P2 <a&b>", 1, 1, 1, 1);
  records.fieldAtPoint("P3", 4, 3, 3, 3);
  records.fieldAtPoint("P4", 0, 4, 2, 1);
  spec.beforeEnd = records.bytes();
  if (!Case_WriteSpec(spec).save(argv[1])) {
    std::fprintf(stderr, "output_index_case: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
