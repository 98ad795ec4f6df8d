// The far-field section of the output index: inside the "FarField"
// element, one "FarField_Freq" element with an empty element per result
// file (its name and its record length per run, times the group count when
// every group's far field is written; the ECC and TARC records are per
// configuration and never multiplied), the gain flags in S-matrix mode and
// the aperture-field files with their sample counts.
#include <cstdint>
#include <string>

#include "case/Case_File.h"
#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Results.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

namespace {

enum Attributes {
  NameSize,            // fileName, singleSize
  NameGainSize,        // fileName, the gain flags, singleSize
  GainNameSize,        // the gain flags, fileName, singleSize
  NameSizeDensity      // fileName, singleSize, densityFlag
};

// One result file of the index: its element name, the FF_ file number that gives both file name
// and record length, the attribute layout, and whether its size is counted once per group.
struct Entry {
  const char* element;
  int file;
  Attributes attributes;
  bool multiplied;
};

// Values shared by all entries of one call. m is the group factor applied to the entries marked
// multiplied, and it stays 1 unless every excitation writes its own far field.
struct Context {
  bool S = false;
  int64_t m = 1;
  bool planeWave = false;
};

// Looks up the record length by file key; a file without an entry in the map gets size 0 instead
// of stopping the index. The product is formed in 64 bits and then narrowed, so it has to fit in
// 32 bits. With 84 bytes and m = 3 a multiplied entry reads 252, an unmultiplied one 84.
std::string singleSize(int file, bool multiplied, const Context& c) {
  const auto it = FarField_File_Map.find(FarField_FileKey(file));
  const int64_t bytes = it == FarField_File_Map.end() ? 0 : it->second;
  return OutputIndex_Int(int32_t(multiplied ? bytes * c.m : bytes));
}

// The attributes are queued last-first: the writer prints them in the
// reverse order of queuing.
void writeEntry(XmlWriter& w, const Entry& e, const Context& c) {
  const std::string name = FarField_FileName(e.file);
  const std::string size = singleSize(e.file, e.multiplied, c);
  switch (e.attributes) {
    case NameSize:
      w.queueAttribute("singleSize", size);
      w.queueAttribute("fileName", name);
      break;
    case NameGainSize:
      w.queueAttribute("singleSize", size);
      // Outside S-matrix mode both flags are left out altogether, not written as 0.
      if (c.S) {
        w.queueAttribute("gain_s_para_Enabled", "1");
        w.queueAttribute("gain_forward_Enabled", "1");
      }
      w.queueAttribute("fileName", name);
      break;
    case GainNameSize:
      w.queueAttribute("singleSize", size);
      w.queueAttribute("fileName", name);
      if (c.S) {
        w.queueAttribute("gain_s_para_Enabled", "1");
        w.queueAttribute("gain_forward_Enabled", "1");
      }
      break;
    case NameSizeDensity:
      w.queueAttribute("densityFlag", c.planeWave ? "1" : "0");
      w.queueAttribute("singleSize", size);
      w.queueAttribute("fileName", name);
      break;
  }
  // The queue has to be complete here: these attributes belong to the element started now, and the
  // next entry queues its own set.
  w.startElement(e.element);
  w.endEmptyElement();
}

// Aperture files by face bit (x-, y-, z-, x+, y+, z+) with the axes of
// their two sample counts.
struct Face {
  // h and v are axis numbers (0 = x, 1 = y, 2 = z) used as indices into FarField_Sample_Totals.
  const char* element;
  const char* fileName;
  int h, v;
};
// The position in this table is the bit number in faceBits, so the rows cannot be reordered. The
// axes run cyclically: an x face counts y then z, a y face z then x, a z face x then y.
const Face kFaces[6] = {{"xMin", "farfield_ApertureField_xmin.dat", 1, 2},
                        {"yMin", "farfield_ApertureField_ymin.dat", 2, 0},
                        {"zMin", "farfield_ApertureField_zmin.dat", 0, 1},
                        {"xMax", "farfield_ApertureField_xmax.dat", 1, 2},
                        {"yMax", "farfield_ApertureField_ymax.dat", 2, 0},
                        {"zMax", "farfield_ApertureField_zmax.dat", 0, 1}};

}  // namespace

void OutputIndex_FarField(XmlWriter& w) {
  // Stays ahead of the entries, because singleSize reads FarField_File_Map for each of them. It
  // runs even when the section is then left out.
  FarField_File_Sizes_Connector();
  const FarField_RequestRecord& s = FarField_Settings;
  Context c;
  c.S = Port_SMatrixMode != 0;
  c.planeWave = Case_PlaneWave != 0;
  // An empty group map counts as one group, so the size factor can never become 0.
  const int64_t G = int64_t(int32_t(Group_Map.empty() ? 1 : Group_Map.size()));
  c.m = s.eachExcitation ? G : 1;
  const bool patterns = s.phiCut || s.thetaCut || s.threeD;
  // Without a pattern or a monostatic request nothing has been queued or started yet, so leaving
  // here keeps the XML balanced.
  if (!s.enabled || !(patterns || Mono_RCS_Settings.enabled)) return;

  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "FarField_Freq");
  w.queueAttribute("eachExcitationOutputFlag", s.eachExcitation ? "1" : "0");
  w.startElement("FarField_Freq");

  const bool P = !c.planeWave, S = c.S;
  const bool cross = s.crossPolarization != 0;
  // Writes the entry only if its condition holds. The order of the calls below is the order of the
  // elements in the index.
  auto put = [&](bool condition, const char* element, int file, Attributes a, bool multiplied = true) {
    if (condition) writeEntry(w, Entry{element, file, a, multiplied}, c);
  };
  put(P, "Radiation_Efficiency", FF_RadiationEfficiency, NameSize);
  put(P && S, "Radiation_Efficiency_forward", FF_RadiationEfficiencyForward, NameSize);
  put(P && S, "Radiation_Efficiency_s_para", FF_RadiationEfficiencySPara, NameSize);
  put(s.phiCut, "FarField_2D_Dir_Gain_RCS_max_phi", FF_MaxPhi, NameGainSize);
  put(s.thetaCut, "FarField_2D_Dir_Gain_RCS_max_theta", FF_MaxTheta, NameGainSize);
  put(Mono_RCS_Settings.enabled, "MonoStaticRCS", FF_MonoStaticRcs, NameGainSize);
  put(s.phiCut, "FarField_2D_phi", FF_Phi, NameGainSize);
  put(s.phiCut && cross && P, "CrossPolarization_phi", FF_CrossPhi, NameSize);
  put(s.phiCut && cross && P, "DirGainCrossPolarization_phi", FF_CrossGainDirPhi, GainNameSize);
  put(s.thetaCut, "FarField_2D_theta", FF_Theta, NameGainSize);
  put(s.thetaCut && cross && P, "CrossPolarization_theta", FF_CrossTheta, NameSize);
  put(s.thetaCut && cross && P, "DirGainCrossPolarization_theta", FF_CrossGainDirTheta, GainNameSize);
  put(s.threeD, "FarField_3D", FF_3D, NameSize);
  put(s.threeD, "FarField_3D_Gain_Directivity", FF_3DGainDirectivity, NameGainSize);
  put(s.threeD, "FarField_Phase_Center", FF_PhaseCenter, NameSize);
  put(s.threeD && s.eachExcitation && P && S, "MEG", FF_MEG, NameSize);
  // Listed for exactly three groups; G = 2 or G = 4 gives no such element.
  put(s.threeD && s.eachExcitation && G == 3 && S, "ECC", FF_ECC, NameSize, false);
  put(s.threeD && cross && P, "CrossPolarization_3D", FF_Cross3D, NameSize);
  put(s.threeD && cross && P, "DirGainCrossPolarization_3D", FF_CrossGainDir3D, GainNameSize);
  // The maxima need at least one pattern request. A purely monostatic request skips them but still
  // gets the power entries further down.
  put(patterns && P, "FarField_3D_Dir_max", FF_3DDirMax, NameSize);
  put(patterns && P, "FarField_3D_Gain_max", FF_3DGainMax, NameSize);
  put(patterns && P && S, "FarField_3D_Gain_max_forward", FF_3DGainMaxForward, NameSize);
  put(patterns && P && S, "FarField_3D_Gain_max_s_para", FF_3DGainMaxSPara, NameSize);
  put(patterns && !P, "FarField_3D_RCS_max", FF_3DRcsMax, NameSize);
  put(P, "FarField_Power_Radiation", FF_PowerRadiation, NameSize);
  // The one unconditional entry, matching FarField_WritePowerRecords, which writes the incident
  // power before it returns for a plane wave.
  put(true, "FarField_Power_Incident", FF_PowerIncident, NameSizeDensity);
  put(P && S, "FarField_Power_Forward", FF_PowerForward, NameSize);
  put(P, "FarField_Power_Dissipation", FF_PowerDissipation, NameSize);
  put(P, "FarField_Power_Loss", FF_PowerLoss, NameSize);
  put(P && S, "Power_Accepted", FF_PowerAccepted, NameSize);
  put(P && G > 1, "Farfield_TARC", FF_TARC, NameSize, false);

  if (s.aperture) {
    w.startElement("FarField_ApertureField");
    for (int bit = 0; bit < 6; ++bit) {
      // A faceBits value of 9 has bits 0 and 3 set and so lists xMin and xMax.
      if (!((s.faceBits >> bit) & 1)) continue;
      const Face& f = kFaces[bit];
      w.queueAttribute("vNum", OutputIndex_Int(FarField_Sample_Totals[f.v]));
      w.queueAttribute("hNum", OutputIndex_Int(FarField_Sample_Totals[f.h]));
      w.queueAttribute("fileName", f.fileName);
      w.startElement(f.element);
      w.endEmptyElement();
    }
    w.endElement();  // FarField_ApertureField
  }
  w.endElement();  // FarField_Freq
}
