/*
 * Opens, flushes, closes and looks up result files, each a QFile with a Data_Stream on top of it.
 * The stream holds a pointer to the file, so it is made after a successful open and dropped before
 * the file closes.
 */
#include "Port_ResultFile.h"

#include <cstdio>

bool Port_ResultFile_Open(Port_ResultFile& f, const std::string& path, bool keep, bool truncate, const char* kind) {
  f.stream.reset();
  if (f.file.isOpen()) f.file.close();
  f.file.setFileName(QString::fromStdString(path));
  if (!keep && !truncate) QFile::remove(f.file.fileName());
  // ReadWrite alone leaves the old bytes in place and starts at position 0, so a resuming caller
  // has to seek before it writes.
  const bool ok = keep ? f.file.open(QIODevice::ReadWrite)
                       : f.file.open(QIODevice::ReadWrite | QIODevice::Truncate);
  if (!ok) {
    std::printf("Cannot open the %s result file %s.\n", kind, path.c_str());
    std::fflush(stdout);
    return false;
  }
  f.stream = std::make_unique<Data_Stream>(&f.file);
  return true;
}

// A failed write names the file through the stream layer.
void Port_ResultFile_Flush(Port_ResultFile& f, const char*) {
  if (!f.open()) return;
  f.stream->checkWrites();
}

void Port_ResultFile_Close(Port_ResultFile& f, const char* kind) {
  Port_ResultFile_Flush(f, kind);
  f.stream.reset();
  if (f.file.isOpen()) f.file.close();
}

Port_ResultFile* Port_ResultFile_Sample(std::vector<std::vector<std::unique_ptr<Port_ResultFile>>>& table, int c,
                                        int g) {
  if (c < 0 || g < 0 || std::size_t(c) >= table.size()) return nullptr;
  auto& row = table[std::size_t(c)];
  // A slot may be empty, so it is tested before it is dereferenced.
  if (std::size_t(g) >= row.size() || !row[std::size_t(g)]) return nullptr;
  Port_ResultFile* f = row[std::size_t(g)].get();
  return f->open() ? f : nullptr;
}
