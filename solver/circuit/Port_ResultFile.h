#pragma once

// One result file of the port results on process 0 (S-parameters, sample
// files), with its big-endian stream. Opening stops nothing: a failed open
// is reported naming the file and the caller stops the job; a failed write
// is warned when the file is flushed.

#include <QFile>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"

struct Port_ResultFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
  bool open() const { return file.isOpen() && stream; }
};

// Opens path for reading and writing. keep: an existing file is kept as it
// is (a resumed run); otherwise it is emptied, removed first unless truncate
// asks only to empty it. kind names the results in the message ("lumped
// port", "waveguide port").
bool Port_ResultFile_Open(Port_ResultFile& f, const std::string& path, bool keep, bool truncate, const char* kind);
// Flushes an open file and warns when a write to it failed.
void Port_ResultFile_Flush(Port_ResultFile& f, const char* kind);
// Flushes (as above) and closes the file.
void Port_ResultFile_Close(Port_ResultFile& f, const char* kind);
// The open sample file of configuration c and group g of a table, or null.
Port_ResultFile* Port_ResultFile_Sample(std::vector<std::vector<std::unique_ptr<Port_ResultFile>>>& table, int c,
                                        int g);
