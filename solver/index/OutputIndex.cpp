/*
 * Writes the XML index of a run's results, together with the raw waveform file it names. The head
 * states the step count, time step, frequencies and, for a port scan, the end step of each group;
 * the module table then adds the sections of the output kinds while the Document element is still
 * open. Attributes are queued before the startElement they belong to. Everything goes to a
 * temporary file that takes the index's name only once it is complete.
 */
#include "OutputIndex.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "base/Data_Stream.h"
#include "ports/ExcitationPort.h"
#include "farfield/FarField.h"
#include "frame/Module_Table.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "XmlWriter.h"

// Holds the result of the latest count; each call overwrites it.
int32_t Port_Excitation_GroupCount = 0;

void Port_Excitation_CountInGroup(int32_t groupId) {
  const bool allExcited = groupId == Group_AllExcitedId;
  // Group_AllExcitedId is also the id of an only group, so the map size tells the two apart: among
  // several groups the all-excited one counts as 1, while an only group counts every connector.
  if (allExcited && Group_Map.size() > 1) {
    Port_Excitation_GroupCount = 1;
    return;
  }
  int32_t count = 0;
  for (const ExcitationPort_Connector_Node* p = ExcitationPort_Connector_List; p; p = p->next)
    if (allExcited || p->groupId == groupId) ++count;
  Port_Excitation_GroupCount = count;
}

std::string OutputIndex_Int(long long value) {
  return std::to_string(value);
}

std::string OutputIndex_Real(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

std::string OutputIndex_TimeStep(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%E", double(value));
  return text;
}

void OutputIndex_FrequencySetting(XmlWriter& writer, const float* frequencies, int count) {
  std::string from = "0", to = "0", step = "0";
  // The step is taken from the first two entries, so the list is described as evenly spaced: 1,
  // 1.5, 2 gives from 1, to 2, step 0.5. Fewer than two entries leave all three at 0.
  if (count >= 2 && frequencies) {
    from = OutputIndex_Real(frequencies[0]);
    to = OutputIndex_Real(frequencies[count - 1]);
    const float difference = frequencies[1] - frequencies[0];
    step = OutputIndex_Real(difference);
  }
  writer.queueAttribute("step", step);
  writer.queueAttribute("to", to);
  writer.queueAttribute("from", from);
  writer.startElement("FrequencySetting");
  writer.endEmptyElement();
}

int OutputIndex_LargestEndStep(const std::vector<int>& endSteps) {
  int largest = 0;
  for (const int s : endSteps)
    if (s > largest) largest = s;
  return largest;
}

int OutputIndex_StepCount() {
  const int end = Case_PBCMode ? Run_EndStep : OutputIndex_LargestEndStep(Group_EndSteps);
  // A run stopped early makes one step more than the end step it left, so the steps done can
  // exceed the end steps: ends of 400 and 600 with 401 and 601 done give 601.
  return std::max(end, OutputIndex_LargestEndStep(Group_StepsDone));
}

// ---- the document ----

namespace {

const char* const kIndexName = "Output_Index.oix";
const char* const kPulseName = "Pulse.dat";

// Writes bare 32-bit floats without a count or header. A failed open is only reported: the index
// is still written and still names the file.
void WritePulseFile() {
  const std::string path = Output_FolderPath + "/" + kPulseName;
  Data_Stream stream;
  if (!stream.openWrite(QString::fromLocal8Bit(path.c_str()))) {
    std::printf("VEXO Solver cannot open file %s to write\n", path.c_str());
    std::fflush(stdout);
    return;
  }
  for (int i = 0; i < Case_WaveformCount && Case_WaveformTable; ++i)
    stream.writeF32(Case_WaveformTable[i]);
  stream.close();
}

void WriteHead(XmlWriter& writer) {
  const int timeStep = OutputIndex_StepCount();
  writer.queueAttribute("platform", Output_PlatformNames[0]);
  writer.queueAttribute("deltaTime", OutputIndex_TimeStep(Case_TimeStep));
  writer.queueAttribute("parameterOptFlag", Case_SweepFlag ? "1" : "0");
  writer.queueAttribute("timeStep", OutputIndex_Int(timeStep));
  writer.queueAttribute("type", "Output");
  writer.queueAttribute("Solver", Run_VersionString);
  writer.queueAttribute("version", "1.00.00");
  writer.startElement("Document");

  writer.queueAttribute("value", Run_Stamp);
  writer.startElement("Stamp");
  writer.endEmptyElement();
  writer.queueAttribute("flag", "true");
  writer.startElement("SeparateFile");
  writer.endEmptyElement();
  writer.queueAttribute("fileName", kPulseName);
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName);
  writer.startElement("Pulse");
  writer.endEmptyElement();

  if (LumpedWavePort_Connector_List || Port_Output_Connector_List)
    OutputIndex_FrequencySetting(writer, Case_FieldFrequencies, Case_FieldFreqCount);
  if (Case_PBCMode) OutputIndex_FrequencySetting(writer, Case_FieldFrequencies, Case_FieldFreqCount);

  if (Case_PortScan == 1) {
    writer.queueAttribute("enabled", "1");
    writer.startElement("Optimization");
    std::size_t j = 0;
    // Group_EndSteps is matched by position, so j must advance once per id in the set's ascending
    // order. A group without an entry gets step 0.
    for (const int id : Group_Map) {
      // With groups 1, 2 and 5, where 5 is the all-excited one, the last is written as group -1.
      // An only group keeps its own id.
      const bool allExcited = id == Group_AllExcitedId && Group_Map.size() > 1;
      const int step = j < Group_EndSteps.size() ? Group_EndSteps[j] : 0;
      writer.queueAttribute("step", OutputIndex_Int(step));
      writer.queueAttribute("group", allExcited ? "-1" : OutputIndex_Int(id));
      writer.startElement("OptimizedStep");
      writer.endEmptyElement();
      ++j;
    }
    writer.endElement();
  }
}

// The sections: every output kind writes its own (the Index phase of the
// module table, in the order in which they stand in the index), each only
// when its kind has requests.
void WriteSections(XmlWriter& writer) {
  Module_Args args;
  args.writer = &writer;
  Module_Run(Module_Side::Master, Module_Phase::Index, args);
}

}  // namespace

void OutputIndex_Write(int, int) {
  const std::string indexPath = std::string(Run_WorkDir) + "/" + kIndexName;
  const std::string tempPath = indexPath + ".tmp";
  // Clears a leftover from an interrupted write.
  QFile::remove(QString::fromLocal8Bit(tempPath.c_str()));
  bool opened = false, complete = false;
  std::string error;
  {
    // The block ends the writer's lifetime before the file is removed or renamed below.
    XmlWriter writer(tempPath, "1.0", "ISO-8859-1");
    WriteHead(writer);
    WritePulseFile();
    WriteSections(writer);
    writer.endElement();  // Document
    writer.endAllElements();
    writer.flush();
    // Read before close() so that a file that never opened can be told from one whose writing
    // failed; only the latter is reported below.
    opened = writer.isOpen();
    complete = writer.close();
    error = writer.error();
  }
  if (opened && !complete) {
    QFile::remove(QString::fromLocal8Bit(tempPath.c_str()));
    Data_Stream::ReportFailedWrite(indexPath,
                                   "VEXO Solver cannot write the output index " + indexPath + ": " + error + "\n");
  }
  if (!complete) {
    // No index of the current state exists: leave none behind.
    QFile::remove(QString::fromLocal8Bit(indexPath.c_str()));
    return;
  }
  // On POSIX systems the rename replaces an existing index in one step, so a reader finds either
  // the old or the new one. If it fails, both files go, so that no outdated index remains.
  if (std::rename(tempPath.c_str(), indexPath.c_str()) != 0) {
    std::printf("VEXO Solver cannot replace the output index %s\n", indexPath.c_str());
    std::fflush(stdout);
    QFile::remove(QString::fromLocal8Bit(indexPath.c_str()));
    QFile::remove(QString::fromLocal8Bit(tempPath.c_str()));
  }
}
