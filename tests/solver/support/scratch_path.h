// Scratch files of the unit tests.  ctest runs the cases of one test
// program side by side, each in a process of its own, so a fixed name in
// the temporary folder would be shared between them.
#pragma once

#include <QDir>

#include <string>

#include <unistd.h>

namespace probe {

// The temporary folder's file of this name and process.
inline std::string ScratchPath(const char* name) {
  return QDir::tempPath().toStdString() + "/" + name + "." + std::to_string(getpid());
}

}  // namespace probe
