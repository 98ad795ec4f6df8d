// Shipping of the checkpoint files between the workers and process 0, in
// 1 MiB pieces through one buffer per process.  Process 0 serves the
// workers in order, one file at a time; each direction uses one tag per
// message kind (MPI keeps the order between a pair of processes).
#include "Resume.h"

#include <sys/stat.h>

#include <unistd.h>

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/Parallel_Comm.h"
#include "frame/Parallel.h"
#include "Resume_Files.h"
#include "Run_Control.h"

namespace {

bool g_shipBackFailed = false;

// Reads n bytes into buf; on a short read the rest is zero and ok drops.
void ReadPiece(QFile* file, char* buf, int n, bool& ok) {
  std::int64_t got = 0;
  if (file && ok) {
    got = file->read(buf, n);
    if (got != n) ok = false;
  }
  if (got < 0) got = 0;
  for (std::int64_t i = got; i < n; ++i) buf[i] = 0;
}

void WritePiece(QFile* file, const char* buf, int n, bool& ok) {
  if (!file || !ok) return;
  if (file->write(buf, n) != n) ok = false;
}

// Sends the open file (or, when it is null, the "no data" count -1).
void SendFile(QFile* file, int dest, int tagCount, int tagRest, int tagData, bool& ok,
              std::vector<char>& buf) {
  std::int64_t blocks = -1;
  int rest = 0;
  if (file) {
    const std::int64_t size = file->size();
    blocks = size / Resume_ShipBytes;
    rest = int(size % Resume_ShipBytes);
  }
  Comm_Send(&blocks, 1, MPI_INT64_T, dest, tagCount, Mpi_ActiveComm);
  Comm_Send(&rest, 1, MPI_INT, dest, tagRest, Mpi_ActiveComm);
  if (blocks < 0) return;
  for (std::int64_t i = 0; i < blocks; ++i) {
    ReadPiece(file, buf.data(), Resume_ShipBytes, ok);
    Comm_Send(buf.data(), Resume_ShipBytes, MPI_CHAR, dest, tagData, Mpi_ActiveComm);
  }
  ReadPiece(file, buf.data(), rest, ok);
  Comm_Send(buf.data(), rest, MPI_CHAR, dest, tagData, Mpi_ActiveComm);
}

// Receives a file into file (null: the data is taken and dropped); false
// when the sender had no data.
bool ReceiveFile(QFile* file, int source, int tagCount, int tagRest, int tagData, bool& ok,
                 std::vector<char>& buf) {
  std::int64_t blocks = 0;
  int rest = 0;
  Comm_Recv(&blocks, 1, MPI_INT64_T, source, tagCount, Mpi_ActiveComm);
  Comm_Recv(&rest, 1, MPI_INT, source, tagRest, Mpi_ActiveComm);
  if (blocks < 0) return false;
  if (rest < 0 || rest >= Resume_ShipBytes) ok = false;
  for (std::int64_t i = 0; i < blocks; ++i) {
    Comm_Recv(buf.data(), Resume_ShipBytes, MPI_CHAR, source, tagData, Mpi_ActiveComm);
    WritePiece(file, buf.data(), Resume_ShipBytes, ok);
  }
  const int last = rest >= 0 && rest < Resume_ShipBytes ? rest : 0;
  Comm_Recv(buf.data(), last, MPI_CHAR, source, tagData, Mpi_ActiveComm);
  WritePiece(file, buf.data(), last, ok);
  return true;
}

bool CloseChecked(QFile& file) {
  if (!file.isOpen()) return false;
  file.flush();
  bool ok = file.error() == QFileDevice::NoError;
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

}  // namespace

bool Resume_ShipToMaster(int c, int g, bool ok) {
  std::vector<char> buf(static_cast<std::size_t>(Resume_ShipBytes));
  if (Mpi_Rank != 0) {
    QFile file(QString::fromStdString(Resume_TempName));
    const bool opened = ok && file.open(QIODevice::ReadOnly);
    if (!opened) ok = false;
    SendFile(opened ? &file : nullptr, 0, Resume_TagUpCount, Resume_TagUpRest, Resume_TagUpData, ok, buf);
    if (opened) file.close();
    ::unlink(Resume_TempName.c_str());
    return ok;
  }
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const std::string path = Resume_WorkerFile(c, g, Run_ActiveFileIndex, w);
    QFile file(QString::fromStdString(path));
    bool fileOk = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const bool had = ReceiveFile(fileOk ? &file : nullptr, w + 1, Resume_TagUpCount, Resume_TagUpRest,
                                 Resume_TagUpData, fileOk, buf);
    fileOk = CloseChecked(file) && fileOk && had;
    if (!fileOk) {
      if (had) Master_ConsoleAndSummary("VEXO Solver cannot write the checkpoint file %s\n", path.c_str());
      ok = false;
    }
  }
  return ok;
}

void Resume_ShipToWorkers(int c, int g) {
  std::vector<char> buf(static_cast<std::size_t>(Resume_ShipBytes));
  g_shipBackFailed = false;
  if (Mpi_Rank == 0) {
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      const std::string path = Resume_WorkerFile(c, g, Table_ActiveFile[c][g], w);
      QFile file(QString::fromStdString(path));
      // A FIFO or a device would block the read or never end: only a
      // regular file is shipped.
      struct stat st;
      const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      int exists = regular && file.open(QIODevice::ReadOnly) ? 1 : 0;
      Comm_Send(&exists, 1, MPI_INT, w + 1, Resume_TagDownExists, Mpi_ActiveComm);
      if (!exists) {
        Master_Console(regular || ::stat(path.c_str(), &st) != 0
                           ? "The checkpoint file %s cannot be read\n"
                           : "The checkpoint file %s is not a regular file\n",
                       path.c_str());
        continue;
      }
      bool ok = true;
      SendFile(&file, w + 1, Resume_TagDownCount, Resume_TagDownRest, Resume_TagDownData, ok, buf);
      file.close();
      if (!ok) {
        Master_Console("The checkpoint file %s could not be read whole\n", path.c_str());
        g_shipBackFailed = true;
      }
    }
    return;
  }
  int exists = 0;
  Comm_Recv(&exists, 1, MPI_INT, 0, Resume_TagDownExists, Mpi_ActiveComm);
  // The data lands in a file this worker makes itself, whatever name the
  // checkpoint description recorded.
  ::unlink(Resume_RestoreName.c_str());
  if (!exists) return;
  QFile file;
  bool ok = Resume_CreateOwnFile(Resume_RestoreName, file);
  ReceiveFile(ok ? &file : nullptr, 0, Resume_TagDownCount, Resume_TagDownRest, Resume_TagDownData, ok, buf);
  ok = CloseChecked(file) && ok;
  if (!ok) {
    g_shipBackFailed = true;
    std::printf("Worker %d cannot write its restore file %s\n", Mpi_Rank - 1, Resume_RestoreName.c_str());
    std::fflush(stdout);
  }
}

bool Resume_ShipBackFailed() { return g_shipBackFailed; }
