// Process 0's files of the periodic reflection and transmission, shared by
// the records (PBC_RT_Results.cpp) and the spectra (PBC_RT_Spectra.cpp).
#pragma once

#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"

struct PBC_RT_FileSet {
  // Per configuration: the mode file and the incident file.
  std::vector<std::unique_ptr<QFile>> modeFiles, incidentFiles;
  std::vector<std::unique_ptr<Data_Stream>> modeStreams, incidentStreams;
  // "Near_To_Far_PBC_S_Para.dat", one block per configuration.
  std::unique_ptr<QFile> sParaFile;
  std::unique_ptr<Data_Stream> sParaStream;
  bool sParaStarted = false;  // opened once in this job

  Data_Stream* modeStream(int c) const {
    return c >= 0 && c < int(modeStreams.size()) ? modeStreams[std::size_t(c)].get() : nullptr;
  }
  Data_Stream* incidentStream(int c) const {
    return c >= 0 && c < int(incidentStreams.size()) ? incidentStreams[std::size_t(c)].get() : nullptr;
  }
};
extern PBC_RT_FileSet Near_To_Far_PBC_Files;

std::string PBC_RT_ModeFileName(int c);
std::string PBC_RT_IncidentFileName(int c);
std::string PBC_RT_SParaFileName();
