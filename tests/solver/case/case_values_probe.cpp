// case_values_probe: process 0 sends names of several lengths with
// CaseValue::bcastName; every worker must receive each one terminated and
// cut to its first kNameBytes - 1 characters.  Exits with status 1 on any
// difference.
#include <cstdio>
#include <string>

#include "format/Case_Records.h"
#include "case/Case_Values.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"

namespace {

using CaseRecord::kNameBytes;

std::string letters(std::size_t n) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::size_t kept = std::size_t(kNameBytes - 1);
  // Sent length and the length that must arrive.
  const struct {
    std::size_t sent, arrives;
  } rows[] = {
      {0, 0}, {7, 7}, {kept, kept}, {kept + 1, kept}, {300, kept},
  };
  int failures = 0;
  for (const auto& r : rows) {
    const std::string name = letters(r.sent);
    if (Mpi_Rank == 0) {
      CaseValue::bcastName(name.c_str());
      continue;
    }
    const std::string got = CaseValue::recvName();
    if (got != name.substr(0, r.arrives)) {
      std::printf("rank %d: MISMATCH: a name of %zu characters arrived with %zu, not %zu\n",
                  Mpi_Rank, r.sent, got.size(), r.arrives);
      ++failures;
    }
  }
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank != 0 && failures == 0)
    std::printf("rank %d: every name arrived terminated and cut to %zu characters\n", Mpi_Rank,
                kept);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
