// The material records of the case: 80 (dispersive electric materials),
// 174 (material-grid files), 94 (conformal electric materials) and 110
// (conformal magnetic materials).
//
// Each record has a process-0 reader (suffix _Connector) that reads the case
// stream and sends the values on, and a worker receiver of the same name
// that takes them in the same order.  The two are kept side by side in
// Case_Material.cpp.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Data_Stream;
struct Dispersive_Model;

// One point of a conformal electric line (52 bytes; eight ints, five floats).
struct EdgeSegment {
  int32_t axis;
  int32_t i, j, k;
  int32_t dispersiveIndex;
  int32_t isPec;
  int32_t pecCrossing;
  int32_t secondCrossing;
  float position;
  float eps;
  float sigma;
  float dispersiveWeight;
  float density;
};
static_assert(sizeof(EdgeSegment) == 52, "EdgeSegment is sent as 8 ints and 5 floats");

// The lowest offset of a line entry from the start node of its edge. The
// case builder writes a crossing that lies at most 1e-5 below a node in the
// edge that starts at that node, with a small negative offset (a face on a
// line, rounded just below it); single-precision rounding keeps every such
// offset at or above -1e-5f.  The main grid's and the sub-grids' lines alike.
constexpr float Material_LowestLineOffset = -1e-5f;

// One point of a conformal magnetic line (28 bytes; four ints, three floats).
struct CellSegment {
  int32_t axis;
  int32_t i, j, k;
  float position;
  float mu;
  float sigmaM;
};
static_assert(sizeof(CellSegment) == 28, "CellSegment is sent as 4 ints and 3 floats");

// Both are sent with the segment datatypes of the case loop
// (EdgeSegmentType, CellSegmentType in Case_File.h).

// One material of a material-grid file (76 bytes, sent as bytes).
struct BioMaterialItem {
  int32_t value;
  float epsSigma[3][2];       // eps, sigma for x, y, z
  int32_t dispersiveIndex[3];
  float density[3];           // case-file value times 1000
  float muSigmaM[3][2];       // mu, sigmaM for x, y, z
};
static_assert(sizeof(BioMaterialItem) == 76, "BioMaterialItem is sent as 76 bytes");

constexpr int BioMaterial_NameBytes = 256;

// A material-grid file as both sides keep it.
struct BioMaterialFile {
  char name[BioMaterial_NameBytes + 1];
  float spacing[3];
  float origin[3];   // relative to the grid origin
  int32_t dims[3];
  std::vector<BioMaterialItem> items;        // process 0: record order
  std::map<int32_t, BioMaterialItem> itemMap;  // workers: by sample value
};

extern std::vector<BioMaterialFile> BioMaterialFile_Connector_List;  // process 0
extern std::vector<BioMaterialFile> BioMaterial_FileList;            // workers
extern unsigned char DispersiveE_Connector_Present;                  // process 0

// Voxel block of a material-grid file that covers one subdomain box:
// lo/hi per axis, clipped to the file.  False when the box misses the file.
struct BioMaterial_Block {
  int lo[3];
  int hi[3];
  int64_t bytes() const {
    return int64_t(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
  }
};
bool BioMaterial_BlockOf(const BioMaterialFile& file, const float lower[3], const float upper[3],
                         BioMaterial_Block& block);
// Bytes of one material-grid data message.
constexpr int BioMaterial_MessageBytes = 10000;

// Checks a material-grid file name from the case: relative, without ".."
// components.  On failure 'why' says what is wrong.
bool BioMaterial_NameIsSafe(const char* name, std::string& why);
// Voxel index of a coordinate along one axis (negative: before the grid).
int BioMaterial_VoxelIndex(double coordinate, float origin, float spacing);

// ---- record 80 ----
void ReadDispersiveEMaterial_Connector(Data_Stream& stream);
void ReadDispersiveEMaterial();
// The models of one record 80 after its code: process 0 reads them and
// (when send) broadcasts each with its barrier; returns the count, which
// goes out in any case.  The workers' twin takes count models and appends
// them to DM_ModelList; a pole with an imaginary part clears
// DM_RealPolesOnly (the main case's receiver sets the flag first).
int ReadDispersiveModels_Connector(Data_Stream& stream, bool send);
void ReceiveDispersiveModels(int count);

// ---- record 174 ----
void ReadBioMaterial_Connector(Data_Stream& stream);
void ReadBioMaterial();

// ---- record 94 ----
void ReadEMaterial_Connector(Data_Stream& stream);
int ReadEMaterial();
// The passes that complete the electric maps after the lines are averaged:
// perfect-conductor nodes, material-grid data, the neighbour exchanges, the
// vacuum fill, the conformal faces and the boundary layers.  Workers, all
// together.
void E_Material_CompleteMaps();

// ---- material-grid data (end of record 94) ----
void ReadBioMaterialData_Connector();
void ReadBioMaterialData();

// ---- record 110 ----
void ReadMMaterial_Connector(Data_Stream& stream);
void ReadMMaterial();

// ---- records 80, 94 and 110 in a parameter configuration's list ----
// The readers take the stream after the code (and, for 94 and 110, its two
// marker bytes); skipRead: the list is walked over while the configuration
// block is read, and only what the receivers take in that mode goes out
// (the model count of record 80, nothing of 94 and 110).  The index of the
// configuration is not used.
void ReadOptDispersiveEMaterial_Connector(Data_Stream& stream, int config, bool skipRead);
void ReadOptDispersiveEMaterial(int config, bool skipRead);
void ReadOptEMaterial_Connector(Data_Stream& stream, int config, bool skipRead);
void ReadOptEMaterial(int config, bool skipRead);
void ReadOptMMaterial_Connector(Data_Stream& stream, int config, bool skipRead);
void ReadOptMMaterial(int config, bool skipRead);

// ---- the edge averages of the receivers ----
struct EdgeSegmentNode {
  EdgeSegment value;
  EdgeSegmentNode* next;
};
struct CellSegmentNode {
  CellSegment value;
  CellSegmentNode* next;
};

void E_Material_Edge_Average(int axis, EdgeSegmentNode* head, int hasPoint, float point,
                             int hasSecond, float second, int i, int j, int k);
void EdgeSegmentList_Free(EdgeSegmentNode* head);
void M_Material_Edge_Average(int axis, CellSegmentNode* head, int i, int j, int k);
void MEdgeSegmentList_Free(CellSegmentNode* head);

// Walks the received line pieces (segments in arrival order, one count
// per piece) and averages every edge on them.
void E_Material_WalkLines(const std::vector<EdgeSegment>& segments,
                          const std::vector<int32_t>& lineCounts);
void M_Material_WalkLines(const std::vector<CellSegment>& segments,
                          const std::vector<int32_t>& lineCounts);
// The same walks over the cells range(axis, first, last) gives along each
// line's axis (local indices, both included).
void E_Material_WalkLinesOver(const std::vector<EdgeSegment>& segments,
                              const std::vector<int32_t>& lineCounts,
                              const std::function<void(int, int&, int&)>& range);
void M_Material_WalkLinesOver(const std::vector<CellSegment>& segments,
                              const std::vector<int32_t>& lineCounts,
                              const std::function<void(int, int&, int&)>& range);
