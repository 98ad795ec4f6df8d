#include "OutputIndex.h"

#include <QFile>
#include <QString>

#include <cstdio>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "base/Data_Stream.h"
#include "ports/ExcitationPort.h"
#include "farfield/FarField.h"
#include "farfield/PBC_RT.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "monitors/Field_on_Plane_Time.h"
#include "power/CurrentOnSurface.h"
#include "power/Output_Current.h"
#include "power/poynting.h"
#include "power/SurfaceJ.h"
#include "sources/Excitation_Power.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "XmlWriter.h"

int32_t Port_Excitation_GroupCount = 0;

void Port_Excitation_CountInGroup(int32_t groupId) {
  const bool allExcited = groupId == Group_AllExcitedId;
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

// ---- point monitors ----

namespace {

bool PointHasElectric(int32_t flags) { return (flags & 3) != 0; }
bool PointHasMagnetic(int32_t flags) { return (flags & 12) != 0; }

// Bytes of one monitor in a time-step record of the point file: a monitor
// with neither group still takes all six values.
int32_t PointRecordBytes(int32_t flags) {
  return PointHasElectric(flags) != PointHasMagnetic(flags) ? 12 : 24;
}

void EnabledComponent(XmlWriter& writer, const char* name) {
  writer.queueAttribute("enabled", "true");
  writer.startElement(name);
  writer.endEmptyElement();
}

}  // namespace

void OutputIndex_Field_at_Points(XmlWriter& writer) {
  int32_t distance = 0;
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next)
    distance += PointRecordBytes(p->components);

  writer.queueAttribute("fileName", "field_at_point");
  writer.queueAttribute("distance", OutputIndex_Int(distance));
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Field_at_Point");
  writer.startElement("Field_at_Points");

  int32_t offset = 0;
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next) {
    writer.queueAttribute("objectname", p->name);
    writer.queueAttribute("offset", OutputIndex_Int(offset));
    writer.startElement("Field_at_Point");

    writer.queueAttribute("xIndex", OutputIndex_Int(p->x));
    writer.queueAttribute("yIndex", OutputIndex_Int(p->y));
    writer.queueAttribute("zIndex", OutputIndex_Int(p->z));
    writer.startElement("Position");
    writer.endEmptyElement();

    writer.startElement("Flag");
    if (PointHasElectric(p->components)) {
      EnabledComponent(writer, "Ex");
      EnabledComponent(writer, "Ey");
      EnabledComponent(writer, "Ez");
    }
    if (PointHasMagnetic(p->components)) {
      EnabledComponent(writer, "Hx");
      EnabledComponent(writer, "Hy");
      EnabledComponent(writer, "Hz");
    }
    writer.endElement();  // Flag
    writer.endElement();  // Field_at_Point
    offset += PointRecordBytes(p->components);
  }
  writer.endElement();  // Field_at_Points
}

// ---- the document ----

namespace {

const char* const kIndexName = "Output_Index.oix";
const char* const kPulseName = "Pulse.dat";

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
  const int timeStep = Case_PBCMode ? Run_EndStep : OutputIndex_LargestEndStep(Group_EndSteps);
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
    for (const int id : Group_Map) {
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

// The sections, in the order in which they stand in the index.  Kinds whose
// results are not written yet have no section:
//   excitation power (always), points, voltage outputs, current outputs,
//   lines in time and in frequency domain, planes in time and frequency
//   domain, boxes in frequency domain, waveguide ports and their
//   S-parameters, Poynting boxes in frequency and time domain, surface
//   currents, currents on surfaces, lumped and wave ports, far field,
//   optimisation results, periodic reflection and transmission.
void WriteSections(XmlWriter& writer) {
  OutputIndex_Excitation_Power(writer);
  if (Field_at_Point_Connector_List) OutputIndex_Field_at_Points(writer);
  if (OutputVoltage_Connector_List) OutputIndex_VoltageOutputs(writer);
  if (OutputCurrent_Connector_List) OutputIndex_CurrentOutputs(writer);
  if (Field_on_Line_Time_Connector_List) OutputIndex_Field_on_Line_Time(writer);
  if (Field_on_Line_Freq_Connector_List) OutputIndex_Field_on_Line_Freq(writer);
  // The plane sections follow the line sections; the box sections follow them.
  if (Field_on_Plane_Time_Connector_List) OutputIndex_Field_on_Plane_Time(writer);
  if (Field_on_Plane_Freq_Connector_List) OutputIndex_Field_on_Plane_Freq(writer);
  if (Field_in_Box_Freq_Connector_List) OutputIndex_Field_in_Box_Freq(writer);
  // The waveguide ports lie between the box and the Poynting sections.
  if (Port_Output_Connector_List) {
    OutputIndex_Port_Outputs(writer);
    OutputIndex_Port_S_para_Outputs(writer);
  }
  if (PoyntingOut_Freq_Connector_List) OutputIndex_PoyntingVector_Freq(writer);
  if (PoyntingOut_Time_Connector_List) OutputIndex_PoyntingVector_Time(writer);
  // The surface currents follow the Poynting sections.
  if (SurfaceJ_List) OutputIndex_SurfaceCurrents(writer);
  // After the Poynting and the surface-current sections.
  if (!CurrentOnSurface_Connector_Vector.empty()) OutputIndex_CurrentOnSurfaceOutputs(writer);
  // The lumped and wave ports come before the far field, the optimisation
  // files after it and before the periodic sections.
  if (LumpedWavePort_Connector_List) OutputIndex_LumpedWavePorts(writer);
  if (FarField_Settings.enabled) {
    writer.startElement("FarField");
    OutputIndex_FarField(writer);
    writer.endElement();
  }
  if (OutputIndex_HasOptimization_Output()) OutputIndex_Optimization_Output(writer);
  if (Case_PBCMode) {
    OutputIndex_Near_To_Far_PBC(writer);
    OutputIndex_PBC_S_Para(writer);
  }
}

}  // namespace

void OutputIndex_Write(int, int) {
  const std::string indexPath = std::string(Run_WorkDir) + "/" + kIndexName;
  const std::string tempPath = indexPath + ".tmp";
  QFile::remove(QString::fromLocal8Bit(tempPath.c_str()));
  bool complete = false;
  {
    XmlWriter writer(tempPath, "1.0", "ISO-8859-1");
    WriteHead(writer);
    WritePulseFile();
    WriteSections(writer);
    writer.endElement();  // Document
    writer.endAllElements();
    writer.flush();
    complete = writer.isOpen();
  }
  if (!complete) {
    // No index of the current state exists: leave none behind.
    QFile::remove(QString::fromLocal8Bit(indexPath.c_str()));
    return;
  }
  if (std::rename(tempPath.c_str(), indexPath.c_str()) != 0) {
    std::printf("VEXO Solver cannot replace the output index %s\n", indexPath.c_str());
    std::fflush(stdout);
    QFile::remove(QString::fromLocal8Bit(indexPath.c_str()));
    QFile::remove(QString::fromLocal8Bit(tempPath.c_str()));
  }
}
