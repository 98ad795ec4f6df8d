// Shipping of checkpoint files between two workers and process 0, both
// ways, for files of 0 bytes, exactly 3 MiB and 3 MiB + 1 byte, and a file
// missing on process 0's side.
//
//   resume_ship_probe          (3 processes: process 0 and two workers)
//
// Each worker writes its temporary file with a pattern of its own; after
// Resume_ShipToMaster process 0 must hold the same bytes in the run's
// folder and the temporary file must be gone.  Resume_ShipToWorkers then
// sends process 0's files back, each worker compares its restore file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "run/Resume.h"
#include "run/Resume_Files.h"

namespace {

std::vector<char> Pattern(std::size_t n, int w, std::size_t salt) {
  std::vector<char> v(n);
  std::uint32_t x = 2654435761u * std::uint32_t(w + 1) + std::uint32_t(salt);
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = char(x >> 24);
  }
  return v;
}

bool WriteFile(const std::string& path, const std::vector<char>& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}

bool SameFile(const std::string& path, const std::vector<char>& want) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<char> got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return got == want;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  int failures = 0;
  char folder[] = "/tmp/resume_ship_XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string dir = folder;
  Resume_Dirs.assign(1, std::vector<std::string>(1, dir));
  Resume_TempName = dir + "/temp.dat";
  Resume_RestoreName = dir + "/restore.dat";
  int activeRow[1] = {0};
  int* activeTable[1] = {activeRow};
  Table_ActiveFile = activeTable;
  Run_ActiveFileIndex = 0;
  auto fail = [&](const char* what, std::size_t size) {
    std::printf("process %d, %zu bytes: %s\n", Mpi_Rank, size, what);
    ++failures;
  };

  const std::size_t MiB = std::size_t(1) << 20;
  const std::size_t sizes[] = {0, 3 * MiB, 3 * MiB + 1};
  for (std::size_t size : sizes) {
    const int w = Mpi_Rank - 1;
    // Up: the workers' files into process 0's folder.
    bool ok = true;
    if (Mpi_Rank != 0) ok = WriteFile(Resume_TempName, Pattern(size, w, size));
    if (!Resume_ShipToMaster(0, 0, ok)) fail("the shipping to process 0 failed", size);
    if (Mpi_Rank != 0 && Exists(Resume_TempName)) fail("the temporary file was not deleted", size);
    if (Mpi_Rank == 0)
      for (int k = 0; k < Mpi_WorkerCount; ++k)
        if (!SameFile(Resume_WorkerFile(0, 0, 0, k), Pattern(size, k, size)))
          fail("a shipped worker file differs", size);
    // Down: process 0's files (other contents) back to the workers.
    if (Mpi_Rank == 0)
      for (int k = 0; k < Mpi_WorkerCount; ++k) WriteFile(Resume_WorkerFile(0, 0, 0, k), Pattern(size, k, size + 7));
    Comm_Barrier(Mpi_ActiveComm);
    Resume_ShipToWorkers(0, 0);
    if (Mpi_Rank != 0 && !SameFile(Resume_RestoreName, Pattern(size, w, size + 7)))
      fail("a restore file differs", size);
  }
  // A worker file missing on process 0's side: no restore file at all.
  if (Mpi_Rank == 0) std::remove(Resume_WorkerFile(0, 0, 0, 1).c_str());
  Comm_Barrier(Mpi_ActiveComm);
  Resume_ShipToWorkers(0, 0);
  if (Mpi_Rank == 2 && Exists(Resume_RestoreName)) fail("a restore file exists for a missing file", 0);
  if (Mpi_Rank == 1 && !Exists(Resume_RestoreName)) fail("the restore file of a present file is missing", 0);

  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total ? "resume_ship_probe: FAILED (%d)\n" : "resume_ship_probe: files identical both ways (%d)\n",
                total);
  Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
  std::string cleanup = "rm -rf " + dir;
  if (std::system(cleanup.c_str()) != 0) std::printf("process %d: could not remove %s\n", Mpi_Rank, folder);
  Table_ActiveFile = nullptr;
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total ? 1 : 0;
}
