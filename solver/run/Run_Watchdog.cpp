#include "Run_Watchdog.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "update/Field_Arrays.h"

namespace {

// A float's magnitude as its bits: the order of the magnitudes of finite
// values, infinity above them and every NaN above infinity.
inline std::uint32_t magnitudeBits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b & 0x7fffffffu;
}

const std::uint32_t kBoundBits = magnitudeBits(Watchdog_FieldBound);

// The largest magnitude (as bits) of row[0 .. n).
inline std::uint32_t rowWorst(const float* row, int n) {
  std::uint32_t worst = 0;
  for (int k = 0; k < n; ++k) {
    const std::uint32_t b = magnitudeBits(row[k]);
    worst = b > worst ? b : worst;
  }
  return worst;
}

constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

int globalCell(const int* table, int count, int local) {
  return table && local >= 0 && local < count ? table[local] : local;
}

}  // namespace

const char* Watchdog_ComponentName(int component) {
  static const char* const names[6] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz"};
  return component >= 0 && component < 6 ? names[component] : "?";
}

Watchdog_Find Watchdog_Scan(float*** const fields[6], int nx, int ny, int nz) {
  Watchdog_Find find;
  for (int c = 0; c < 6; ++c) {
    float*** f = fields[c];
    if (!f) continue;
    // The first plane holding a diverged value, by a parallel pass over
    // the planes; the cell is then looked for in that plane alone.
    int first = nx + 1;
#pragma omp parallel for schedule(static) reduction(min : first)
    for (int i = 0; i <= nx; ++i) {
      std::uint32_t worst = 0;
      for (int j = 0; j <= ny; ++j) {
        const std::uint32_t w = rowWorst(f[i][j], nz + 1);
        worst = w > worst ? w : worst;
      }
      if (worst > kBoundBits && i < first) first = i;
    }
    if (first > nx) continue;
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k)
        if (magnitudeBits(f[first][j][k]) > kBoundBits) {
          find.component = c;
          find.i = first;
          find.j = j;
          find.k = k;
          find.value = f[first][j][k];
          return find;
        }
  }
  return find;
}

void Master_WatchdogCheck(int steps, const char* at) {
  const std::int32_t none = kNone;
  std::int32_t found = kNone;
  Comm_Reduce(&none, &found, 1, MPI_INT32_T, MPI_MIN, 0, Mpi_ActiveComm);
  if (found == kNone) return;
  const int worker = int(found / 16);
  const int component = int(found % 16) / 2;
  const bool finite = found % 2 == 1;
  Solver_Fatal("The fields diverged after %d steps (%s): %s of worker %d is %s; the case is "
               "unstable or one of its values is out of range, and the run stops without "
               "results.\nProgram abort!",
               steps, at, Watchdog_ComponentName(component), worker,
               finite ? "above 1e+30" : "not a finite number");
}

void Worker_WatchdogCheck(int steps) {
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  const Watchdog_Find find = Watchdog_Scan(fields, Local_Nx, Local_Ny, Local_Nz);
  std::int32_t code = kNone;
  if (find.component >= 0) {
    const bool finite = std::isfinite(find.value);
    code = std::int32_t(Mpi_WorkerIndex) * 16 + find.component * 2 + (finite ? 1 : 0);
    std::printf("Worker %d: %s is %g at cell (%d, %d, %d) after %d steps.\n", Mpi_WorkerIndex,
                Watchdog_ComponentName(find.component), double(find.value),
                globalCell(Local_ToGlobalX, Local_Nx, find.i),
                globalCell(Local_ToGlobalY, Local_Ny, find.j),
                globalCell(Local_ToGlobalZ, Local_Nz, find.k), steps);
    std::fflush(stdout);
  }
  std::int32_t unused = 0;
  Comm_Reduce(&code, &unused, 1, MPI_INT32_T, MPI_MIN, 0, Mpi_ActiveComm);
}
