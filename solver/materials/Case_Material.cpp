// Material records of the case: process 0's readers and the workers'
// receivers, each pair side by side.  The order of the MPI calls inside a
// pair is the protocol between the two sides.
#include "Case_Material.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "Distributed_Material.h"
#include "Material.h"
#include "base/Memory_Alloc.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"

std::vector<BioMaterialFile> BioMaterialFile_Connector_List;
std::vector<BioMaterialFile> BioMaterial_FileList;
unsigned char DispersiveE_Connector_Present = 0;

namespace {
// The dispersive models read so far (record 80): the electric material
// entries refer to them by index.
int dispersiveModelsRead = 0;
}  // namespace

namespace {

using namespace CaseValue;

constexpr float kDensityScale = 1000.0f;

void SendWait(const void* buf, int count, MPI_Datatype type, int dest, int tag) {
  MPI_Request request;
  Comm_Isend(buf, count, type, dest, tag, Mpi_ActiveComm, &request);
  Comm_Wait(&request);
}

void RecvWait(void* buf, int count, MPI_Datatype type, int tag) {
  MPI_Request request;
  Comm_Irecv(buf, count, type, 0, tag, Mpi_ActiveComm, &request);
  Comm_Wait(&request);
}

int& LineCoordinate(EdgeSegment& s) { return s.axis == 0 ? s.i : s.axis == 1 ? s.j : s.k; }
int LineCoordinate(const EdgeSegment& s) { return s.axis == 0 ? s.i : s.axis == 1 ? s.j : s.k; }
int& LineCoordinate(CellSegment& s) { return s.axis == 0 ? s.i : s.axis == 1 ? s.j : s.k; }
int LineCoordinate(const CellSegment& s) { return s.axis == 0 ? s.i : s.axis == 1 ? s.j : s.k; }

// The stream of process 0 must still be good after a read.
void CheckStream(Data_Stream& stream, int code, int64_t start) { Case_CheckRead(stream, code, start); }

const char kAxisLetters[3] = {'x', 'y', 'z'};

// The flat axis of a two-dimensional case has no cells of its own: lines
// and entries on it are passed over as before, not refused.
bool FlatAxis(int axis) { return Case_Is2D && axis == Case_FlatAxis; }

// A line's transverse indices must lie in the grid: 0 .. N nodes (record
// 94) or 0 .. N - 1 cells (record 110) of their axes.
void CheckLineIndices(int code, int64_t start, int line, int axis, const int idx[3], int margin) {
  for (int t = 0; t < 3; ++t)
    if (t != axis && !FlatAxis(t))
      Case_CheckIndex(code, start, idx[t], 0, Case_CellCount[t] - margin,
                      "the %c index of material line %d", kAxisLetters[t], line);
}

// A kind-3 entry ends its line with three FF bytes; anything else there
// means the line runs on into bytes that are not its own.
void CheckLineEnd(int code, int64_t start, int line, int a, int b, int c) {
  if (a == 0xFF && b == 0xFF && c == 0xFF) return;
  char value[32];
  std::snprintf(value, sizeof value, "%02X %02X %02X", a, b, c);
  Case_RefuseValue(code, start, value, "not FF FF FF", "the end mark of material line %d", line);
}

// The offset of an entry from the start node of its edge, at or above
// Material_LowestLineOffset; the line walk takes a negative one as lying on
// the node.
void CheckLinePosition(int code, int64_t start, float position, int entry, int line) {
  Case_CheckRange(code, start, position, static_cast<double>(Material_LowestLineOffset), std::numeric_limits<float>::max(),
                  "the position of entry %d of material line %d", entry, line);
}

// A conductivity may stand for a perfect conductor (1e30, as the solver's
// own perfect-conductor material): every float of 0 or more is taken.
constexpr double kLargestConductivity = double(std::numeric_limits<float>::max());

// The position of a line's entry is its distance from the start node of
// its edge (or cell): at most the width of that edge, in the case file's
// length unit (the grid is not yet in metres while the case is read).
void CheckPositionInCell(int code, int64_t start, float position, int axis, int index, int entry,
                         int line) {
  if (FlatAxis(axis) || axis < 0 || axis > 2 || index < 0 || index >= Case_CellCount[axis]) return;
  const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  if (!widths[axis]) return;
  const double width = double(widths[axis][index]);
  if (double(position) <= width * (1.0 + 1e-4) + 1e-5) return;
  char value[48], why[96];
  std::snprintf(value, sizeof value, "%g", double(position));
  std::snprintf(why, sizeof why, "beyond the width %g of its cell", width);
  Case_RefuseValue(code, start, value, why, "the position of entry %d of material line %d", entry,
                   line);
}

[[noreturn]] void RefuseEntryKind(int code, int64_t start, int line, int kind, const char* known) {
  char value[16];
  std::snprintf(value, sizeof value, "%d", kind);
  Case_RefuseValue(code, start, value, known, "the kind of an entry of material line %d", line);
}

}  // namespace

// ---------------------------------------------------------------------------
// Record 80: dispersive electric materials.

void ReadDispersiveEMaterial_Connector(Data_Stream& stream) {
  ReadDispersiveModels_Connector(stream, true);
}

int ReadDispersiveModels_Connector(Data_Stream& stream, bool send) {
  const int code = CaseRecord::kDispersiveEMaterials;
  const int64_t start = stream.pos();
  const int64_t recordStart = start - 1;
  int count = stream.readI16();
  CheckStream(stream, code, start);
  Case_CheckIndex(code, recordStart, count, 0, std::numeric_limits<int16_t>::max(),
                  "the dispersive material count");
  bcastInt(count);
  if (count <= 0) return count;
  dispersiveModelsRead += count;
  DispersiveE_Connector_Present = 1;
  for (int m = 0; m < count; ++m) {
    int poles[3];
    std::vector<float> values[3][6];
    for (int c = 0; c < 3; ++c) {
      poles[c] = stream.readI16();
      CheckStream(stream, code, start);
      // Six floats per pole and the axis end byte must follow.
      Case_CheckCount(stream, code, start, poles[c], 24, std::numeric_limits<int16_t>::max(),
                      "dispersive pole count");
      for (int v = 0; v < 6; ++v) values[c][v].resize(std::size_t(poles[c]));
      for (int p = 0; p < poles[c]; ++p)
        for (int v = 0; v < 6; ++v) values[c][v][std::size_t(p)] = stream.readF32();
      stream.readU8();
      CheckStream(stream, code, start);
      for (int v = 0; v < 6; ++v)
        for (int p = 0; p < poles[c]; ++p)
          Case_CheckFinite(code, recordStart, values[c][v][std::size_t(p)],
                           "value %d of pole %d along %c of dispersive material %d", v, p,
                           kAxisLetters[c], m);
      // A pole far faster than the time step has a recursion factor (and
      // terms) that single precision holds only as denormals: sound, but
      // the fields take them as 0.
      static const char* const coefficients[3] = {"chi", "xi", "the recursion factor"};
      for (int v = 0; v < 6; ++v)
        for (int p = 0; p < poles[c]; ++p)
          Case_WarnDenormal(code, recordStart, values[c][v][std::size_t(p)],
                            "the %s part of %s of pole %d along %c of dispersive material %d",
                            v % 2 ? "imaginary" : "real", coefficients[v / 2], p, kAxisLetters[c], m);
      // The recursion factor exp(s dt) of a passive pole lies in the unit
      // disc; beyond it the pole's state grows without bound.
      for (int p = 0; p < poles[c]; ++p) {
        const double re = values[c][4][std::size_t(p)], im = values[c][5][std::size_t(p)];
        if (std::hypot(re, im) <= 1.0 + 1e-6) continue;
        char value[64];
        std::snprintf(value, sizeof value, "%g%+gi", re, im);
        Case_RefuseValue(code, recordStart, value, "of magnitude above 1, an unstable pole",
                         "the recursion factor of pole %d along %c of dispersive material %d", p,
                         kAxisLetters[c], m);
      }
    }
    if (!send) continue;
    bcastInts(poles, 3);
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 6; ++v) bcastFloats(values[c][v]);
    Comm_Barrier(Mpi_ActiveComm);
  }
  return count;
}

void ReadDispersiveEMaterial() {
  const int count = recvInt();
  DM_RealPolesOnly = 1;
  ReceiveDispersiveModels(count);
}

void ReceiveDispersiveModels(int count) {
  if (count < 1) return;
  Case_DispersiveE = 1;
  for (int m = 0; m < count; ++m) {
    int poles[3];
    recvInts(poles, 3);
    Dispersive_Model* model = new (std::nothrow) Dispersive_Model();
    if (!model) Memory_AllocationError("ReadDispersiveEMaterial");
    for (int c = 0; c < 3; ++c) {
      const int n = poles[c];
      model->poleCount[c] = n;
      // a, b, c, d, e, f: the three complex coefficients of every pole.
      std::vector<float> v[6];
      for (auto& a : v) a.resize(std::size_t(n));
      for (auto& a : v) recvFloats(a.data(), n);
      for (int p = 0; p < n; ++p)
        for (int im = 1; im < 6; im += 2)
          // A pole is complex as soon as any imaginary part is not negligible,
          // whatever its sign.
          if (std::fabs(static_cast<double>(v[im][std::size_t(p)])) > 1e-6) DM_RealPolesOnly = 0;
      float** dst[6] = {&model->newRe[c], &model->newIm[c], &model->oldRe[c],
                        &model->oldIm[c], &model->factorRe[c], &model->factorIm[c]};
      for (float** d : dst) {
        *d = new (std::nothrow) float[std::size_t(n) + 1]();
        if (!*d) Memory_AllocationError("ReadDispersiveEMaterial");
      }
      for (int p = 0; p < n; ++p) {
        const std::size_t q = std::size_t(p);
        model->newRe[c][q] = v[0][q] - v[2][q];
        model->newIm[c][q] = v[1][q] - v[3][q];
        model->oldRe[c][q] = v[2][q];
        model->oldIm[c][q] = v[3][q];
        model->factorRe[c][q] = v[4][q];
        model->factorIm[c][q] = v[5][q];
      }
    }
    DM_ModelList_Append(model);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---------------------------------------------------------------------------
// Record 174: material-grid files.

bool BioMaterial_NameIsSafe(const char* name, std::string& why) {
  const QString text = QString::fromLocal8Bit(name);
  if (text.isEmpty()) {
    why = "the name is empty";
    return false;
  }
  if (text.startsWith('/') || text.startsWith('\\') || (text.size() > 1 && text[1] == ':')) {
    why = "absolute names are not accepted";
    return false;
  }
  const QStringList parts = text.split(QRegularExpression("[/\\\\]"), Qt::SkipEmptyParts);
  for (const QString& p : parts)
    if (p == "..") {
      why = "the name leaves the working folder";
      return false;
    }
  return true;
}

void ReadBioMaterial_Connector(Data_Stream& stream) {
  const int code = CaseRecord::kMaterialGridFiles;
  const int64_t start = stream.pos();
  int itemIndex = 0;
  for (;;) {
    if (stream.atEnd()) Case_Fail(code, stream.pos(), "the list of material-grid files has no end");
    const int marker = stream.readU8();
    CheckStream(stream, code, start);
    if (marker == 175) {
      stream.readU8();
      stream.readU8();
      CheckStream(stream, code, start);
      bcastInt(175);
      return;
    }
    if (marker != 161) continue;
    char name[BioMaterial_NameBytes + 1] = {};
    if (!stream.readName(name, sizeof name)) Case_Fail(code, stream.pos(), "bad material-grid file name");
    int dims[3];
    for (int& d : dims) d = stream.readU16();
    float spacing[3], origin[3];
    for (float& s : spacing) s = stream.readF32();
    for (float& o : origin) o = stream.readF32();
    BioMaterialItem item = {};
    item.value = stream.readU8();
    float density[3];  // as the file holds them
    for (int c = 0; c < 3; ++c) {
      item.epsSigma[c][0] = stream.readF32();
      item.epsSigma[c][1] = stream.readF32();
      item.dispersiveIndex[c] = stream.readI32();
      density[c] = stream.readF32();
      item.density[c] = density[c] * kDensityScale;
    }
    for (int c = 0; c < 3; ++c) {
      item.muSigmaM[c][0] = stream.readF32();
      item.muSigmaM[c][1] = stream.readF32();
    }
    stream.readU8();
    stream.readU8();
    CheckStream(stream, code, start);
    for (int a = 0; a < 3; ++a)
      if (!(spacing[a] > 0.0f) || !std::isfinite(spacing[a]) || !std::isfinite(origin[a]))
        Case_Fail(code, stream.pos(), "a material-grid file needs a positive, finite sample spacing");
    const int64_t recordStart = start - 3;
    for (int c = 0; c < 3; ++c) {
      const char l = kAxisLetters[c];
      Case_CheckPositive(code, recordStart, item.epsSigma[c][0], "the %c permittivity of material-grid item %d", l, itemIndex);
      Case_CheckRange(code, recordStart, item.epsSigma[c][1], 0.0, kLargestConductivity, "the %c conductivity of material-grid item %d", l, itemIndex);
      Case_CheckNonNegative(code, recordStart, density[c], "the %c density of material-grid item %d", l, itemIndex);
      Case_CheckPositive(code, recordStart, item.muSigmaM[c][0], "the %c permeability of material-grid item %d", l, itemIndex);
      Case_CheckRange(code, recordStart, item.muSigmaM[c][1], 0.0, kLargestConductivity, "the %c magnetic conductivity of material-grid item %d", l, itemIndex);
      Case_NoteMedium(item.epsSigma[c][0], item.muSigmaM[c][0]);
    }
    ++itemIndex;

    bcastInt(161);
    Comm_BcastChar(name, BioMaterial_NameBytes, 0, Mpi_ActiveComm);
    bcastInts(dims, 3);
    bcastFloats(spacing, 3);
    bcastFloats(origin, 3);
    Comm_BcastChar(reinterpret_cast<char*>(&item), int(sizeof item), 0, Mpi_ActiveComm);

    auto it = std::find_if(BioMaterialFile_Connector_List.begin(),
                           BioMaterialFile_Connector_List.end(), [&](const BioMaterialFile& f) {
                             return std::strncmp(f.name, name, BioMaterial_NameBytes) == 0;
                           });
    if (it != BioMaterialFile_Connector_List.end()) {
      it->items.push_back(item);
      continue;
    }
    BioMaterialFile file;
    std::memcpy(file.name, name, sizeof file.name);
    const float gridOrigin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
    for (int a = 0; a < 3; ++a) {
      file.spacing[a] = spacing[a];
      file.origin[a] = origin[a] - gridOrigin[a];
      file.dims[a] = dims[a];
    }
    file.items.push_back(item);
    BioMaterialFile_Connector_List.push_back(std::move(file));
  }
}

void ReadBioMaterial() {
  for (;;) {
    const int marker = recvInt();
    if (marker != 161) return;
    char name[BioMaterial_NameBytes + 1] = {};
    Comm_BcastChar(name, BioMaterial_NameBytes, 0, Mpi_ActiveComm);
    int dims[3];
    float spacing[3], origin[3];
    recvInts(dims, 3);
    recvFloats(spacing, 3);
    recvFloats(origin, 3);
    BioMaterialItem item;
    Comm_BcastChar(reinterpret_cast<char*>(&item), int(sizeof item), 0, Mpi_ActiveComm);
    origin[0] -= Grid_OriginX;
    origin[1] -= Grid_OriginY;
    origin[2] -= Grid_OriginZ;
    auto it = std::find_if(BioMaterial_FileList.begin(), BioMaterial_FileList.end(),
                           [&](const BioMaterialFile& f) {
                             return std::strncmp(f.name, name, BioMaterial_NameBytes) == 0;
                           });
    if (it != BioMaterial_FileList.end()) {
      it->itemMap[item.value] = item;
      continue;
    }
    BioMaterialFile file;
    std::memcpy(file.name, name, sizeof file.name);
    for (int a = 0; a < 3; ++a) {
      file.spacing[a] = spacing[a];
      file.origin[a] = origin[a];
      file.dims[a] = dims[a];
    }
    file.itemMap[item.value] = item;
    BioMaterial_FileList.push_back(std::move(file));
  }
}

// ---------------------------------------------------------------------------
// Material-grid data, shipped at the end of record 94.

namespace {

// floor / ceil of a single-precision quotient as an index, kept inside the
// int range so that a far-away box cannot overflow the conversion.
int ClampedIndex(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (!(v < 1.0e9f)) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

bool BioMaterial_BlockOf(const BioMaterialFile& file, const float lower[3], const float upper[3],
                         BioMaterial_Block& block) {
  for (int a = 0; a < 3; ++a) {
    block.lo[a] = ClampedIndex(std::floor((lower[a] - file.origin[a]) / file.spacing[a]));
    block.hi[a] = ClampedIndex(std::ceil((upper[a] - file.origin[a]) / file.spacing[a]));
  }
  for (int a = 0; a < 3; ++a)
    if (!(block.lo[a] < file.dims[a]) || !(block.hi[a] >= 0)) return false;
  for (int a = 0; a < 3; ++a) {
    block.lo[a] = std::max(block.lo[a], 0);
    block.hi[a] = std::min(block.hi[a], file.dims[a] - 1);
  }
  return true;
}

int BioMaterial_VoxelIndex(double coordinate, float origin, float spacing) {
  // Sample s covers origin + s * spacing up to origin + (s + 1) * spacing,
  // so a point belongs to sample floor(F).  An edge midpoint half-way along
  // a matching voxel (F = s + 0.5) is in sample s, not in s + 1.  A point
  // on a sample boundary (an edge lying on a node plane of a matching grid)
  // takes the sample above it; quotients within 1e-5 of a whole number are
  // taken as that number, so that rounding of the node coordinates cannot
  // move such an edge to the sample below.  Points before the voxel grid
  // stay outside it (negative index).
  const double F = (coordinate - origin) / spacing;
  if (!(std::fabs(F) < 1.0e9)) return F < 0 ? -1 : 1000000000;
  const double whole = std::nearbyint(F);
  if (std::fabs(F - whole) < 1.0e-5) return static_cast<int>(whole);
  return static_cast<int>(std::floor(F));
}

namespace {

void SubdomainBox(int w, float lower[3], float upper[3]) {
  const IndexBox b = Grid_SubdomainBox(w);
  lower[0] = Grid_NodeX[b.lo[0]];
  lower[1] = Grid_NodeY[b.lo[1]];
  lower[2] = Grid_NodeZ[b.lo[2]];
  upper[0] = Grid_NodeX[b.hi[0]];
  upper[1] = Grid_NodeY[b.hi[1]];
  upper[2] = Grid_NodeZ[b.hi[2]];
}

}  // namespace

void ReadBioMaterialData_Connector() {
  if (Cli_DistributedBioMaterial) {
    BioMaterialFile_Connector_List.clear();
    return;
  }
  for (const BioMaterialFile& file : BioMaterialFile_Connector_List) {
    std::string why;
    const QString path = QString::fromLocal8Bit(Run_WorkDir) + "/" + QString::fromLocal8Bit(file.name);
    QFile f(path);
    char message[1024] = {};
    if (!BioMaterial_NameIsSafe(file.name, why)) {
      std::snprintf(message, sizeof message, "Material-grid file \"%s\" refused: %s, program exit! \n",
                    file.name, why.c_str());
    } else if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
      std::snprintf(message, sizeof message, "File %s not found, program exit! \n", file.name);
    } else {
      const int64_t expected = int64_t(file.dims[0]) * file.dims[1] * file.dims[2];
      if (f.size() != expected)
        std::snprintf(message, sizeof message,
                      "Material-grid file %s holds %lld bytes instead of %d x %d x %d, program exit! \n",
                      file.name, static_cast<long long>(f.size()), file.dims[0], file.dims[1],
                      file.dims[2]);
    }
    const int open = message[0] == 0 ? 1 : 0;
    bcastInt(open);
    if (!open) Solver_Fatal("%s", message);

    const int64_t nx = file.dims[0], nxy = int64_t(file.dims[0]) * file.dims[1];
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      float lower[3], upper[3];
      SubdomainBox(w, lower, upper);
      BioMaterial_Block block;
      if (!BioMaterial_BlockOf(file, lower, upper, block)) continue;
      const int rx = block.hi[0] - block.lo[0] + 1, ry = block.hi[1] - block.lo[1] + 1;
      const int64_t total = block.bytes();
      std::vector<char> data(static_cast<std::size_t>(total));
      for (int z = block.lo[2]; z <= block.hi[2]; ++z)
        for (int y = block.lo[1]; y <= block.hi[1]; ++y) {
          const int64_t offset = block.lo[0] + int64_t(z) * nxy + int64_t(y) * nx;
          char* dst = data.data() + (int64_t(z - block.lo[2]) * rx * ry + int64_t(y - block.lo[1]) * rx);
          if (!f.seek(offset) || f.read(dst, rx) != rx)
            Solver_Fatal("Material-grid file %s cannot be read at byte %lld, program exit!\n",
                         file.name, static_cast<long long>(offset));
        }
      int64_t sent = 0;
      while (sent < total) {
        const int piece = int(std::min<int64_t>(BioMaterial_MessageBytes, total - sent));
        SendWait(data.data() + sent, piece, MPI_CHAR, w + 1, 0);
        sent += piece;
      }
    }
    f.close();
  }
  BioMaterialFile_Connector_List.clear();
}

void ReadBioMaterialData() {
  if (Cli_DistributedBioMaterial) {
    BioMaterial_FileList.clear();
    return;
  }
  float lower[3], upper[3];
  SubdomainBox(Mpi_WorkerIndex, lower, upper);
  for (const BioMaterialFile& file : BioMaterial_FileList) {
    BioMaterial_Block block;
    const bool covers = BioMaterial_BlockOf(file, lower, upper, block);
    const int open = recvInt();
    if (!open) Solver_Fatal("Material-grid file %s is not available, program exit!\n", file.name);
    if (!covers) continue;
    const int64_t total = block.bytes();
    std::vector<unsigned char> data(static_cast<std::size_t>(total));
    int64_t received = 0;
    while (received < total) {
      const int piece = int(std::min<int64_t>(BioMaterial_MessageBytes, total - received));
      RecvWait(data.data() + received, piece, MPI_CHAR, 0);
      received += piece;
    }
    const int64_t nx = block.hi[0] - block.lo[0] + 1;
    const int64_t nxy = nx * (block.hi[1] - block.lo[1] + 1);

    const int count[3] = {Local_Nx, Local_Ny, Local_Nz};
    const float* node[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
    for (int c = 0; c < 3; ++c) {
      int first[3], last[3];
      for (int a = 0; a < 3; ++a) {
        first[a] = Grid_GhostCells + Face_PmlCells[2 * a];
        last[a] = count[a] - Grid_GhostCells - Face_PmlCells[2 * a + 1];
        if (a == c) --last[a];  // along the component: upper bound excluded
      }
      for (int i = first[0]; i <= last[0]; ++i)
        for (int j = first[1]; j <= last[1]; ++j)
          for (int k = first[2]; k <= last[2]; ++k) {
            int g[3];
            Grid_LocalToGlobal(i, j, k, g[0], g[1], g[2]);
            int v[3];
            bool inside = true;
            for (int a = 0; a < 3 && inside; ++a) {
              double coord = node[a][g[a]];
              if (a == c) coord = 0.5 * (static_cast<double>(node[a][g[a]]) + node[a][g[a] + 1]);
              v[a] = BioMaterial_VoxelIndex(coord, file.origin[a], file.spacing[a]);
              inside = v[a] >= block.lo[a] && v[a] <= block.hi[a];
            }
            if (!inside) continue;
            const unsigned char id =
                data[std::size_t((v[2] - block.lo[2]) * nxy + (v[1] - block.lo[1]) * nx +
                                 (v[0] - block.lo[0]))];
            auto item = file.itemMap.find(id);
            if (item == file.itemMap.end()) continue;
            const BioMaterialItem& m = item->second;
            Dispersive_Model* model = MaterialList_At(m.dispersiveIndex[c]);
            Material_CellMap[i][j][k] = E_Material_Common_Locate(
                i, j, k, c, m.epsSigma[c][0], m.epsSigma[c][1], 0, m.density[c],
                model ? 1.0f : 0.0f, model);
          }
    }
  }
  BioMaterial_FileList.clear();
}

// ---------------------------------------------------------------------------
// Conformal line distribution, shared by records 94 and 110 on process 0.

namespace {

bool RelEqual(float a, float b) {
  if (std::fabs(a) < 1e-30f && std::fabs(b) < 1e-30f) return true;
  return std::fabs(static_cast<double>(a) - b) / std::fabs(static_cast<double>(a) + b) < 1e-6;
}
bool AbsEqual(float a, float b) { return std::fabs(static_cast<double>(a) - b) < 1e-6; }

bool SameRecord(const EdgeSegment& a, const EdgeSegment& b) {
  return a.axis == b.axis && a.i == b.i && a.j == b.j && a.k == b.k &&
         a.dispersiveIndex == b.dispersiveIndex && a.isPec == b.isPec &&
         a.pecCrossing == b.pecCrossing && a.secondCrossing == b.secondCrossing &&
         RelEqual(a.eps, b.eps) && RelEqual(a.sigma, b.sigma) && AbsEqual(a.position, b.position) &&
         AbsEqual(a.dispersiveWeight, b.dispersiveWeight) && AbsEqual(a.density, b.density);
}
bool SameRecord(const CellSegment& a, const CellSegment& b) {
  return a.axis == b.axis && a.i == b.i && a.j == b.j && a.k == b.k &&
         AbsEqual(a.position, b.position) && RelEqual(a.mu, b.mu) && RelEqual(a.sigmaM, b.sigmaM);
}

bool IsCrossing(const EdgeSegment& s) { return s.pecCrossing != 0; }
bool IsCrossing(const CellSegment&) { return false; }
bool IsSecondCrossing(const EdgeSegment& s) { return s.secondCrossing != 0; }
bool IsSecondCrossing(const CellSegment&) { return false; }

// Index of the record before J that carries a material: in record 94 PEC
// crossings are passed over (T[0] and T[1] never are crossings).
template <typename Seg>
std::size_t PreviousMaterial(const std::vector<Seg>& T, std::size_t J, bool skipCrossings) {
  std::size_t p = J - 1;
  while (skipCrossings && p > 0 && IsCrossing(T[p])) --p;
  return p;
}

struct Crossing {
  int start, end;
};

// Splits a line at the boundaries of the workers it crosses and sends every
// worker the records of its part.  'spare' adds one unused record to every
// data message (record 94).
template <typename Seg>
void DistributeLine(const std::vector<Seg>& T, MPI_Datatype type, bool skipCrossings, bool spare) {
  const int axis = T[0].axis;
  const int t1 = axis == 0 ? 1 : 0, t2 = axis == 2 ? 1 : 2;
  const int idx[3] = {T[0].i, T[0].j, T[0].k};
  std::map<int, Crossing> members;
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const IndexBox b = Grid_SubdomainBox(w);
    if (idx[t1] < b.lo[t1] || idx[t1] > b.hi[t1] || idx[t2] < b.lo[t2] || idx[t2] > b.hi[t2])
      continue;
    members.emplace(b.lo[axis], Crossing{b.lo[axis], b.hi[axis]});
  }

  std::vector<Seg> U = T;
  if (members.size() >= 2) {
    auto m = members.begin();
    for (std::size_t b = 0; b + 1 < members.size(); ++b, ++m) {
      const int E = m->second.end, Q = E - 1;
      for (std::size_t J = 1; J < T.size(); ++J) {
        const Seg& G = T[J];
        const Seg& P = T[PreviousMaterial(T, J, skipCrossings)];
        if (LineCoordinate(P) < Q &&
            (LineCoordinate(G) >= E ||
             (LineCoordinate(G) == Q && static_cast<double>(G.position) > 1e-6))) {
          Seg copy = P;
          LineCoordinate(copy) = Q;
          copy.position = 0.0f;
          auto at = std::find_if(U.begin(), U.end(), [&](const Seg& u) { return SameRecord(u, G); });
          U.insert(at, copy);
          break;
        }
        if (J + 1 == T.size() && LineCoordinate(G) < Q) {
          Seg copy = (skipCrossings && IsCrossing(G)) ? T[PreviousMaterial(T, J, true)] : G;
          LineCoordinate(copy) = Q;
          copy.position = 0.0f;
          U.push_back(copy);
          break;
        }
      }
    }
  }

  std::vector<Seg> part;
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const IndexBox b = Grid_SubdomainBox(w);
    part.clear();
    for (const Seg& s : U)
      if (s.i >= b.lo[0] - 1 && s.i <= b.hi[0] && s.j >= b.lo[1] - 1 && s.j <= b.hi[1] &&
          s.k >= b.lo[2] - 1 && s.k <= b.hi[2])
        part.push_back(s);
    if (part.empty()) continue;
    int n = int(part.size());
    SendWait(&n, 1, MPI_INT, w + 1, w + 1);
    if (spare) part.push_back(Seg{});
    SendWait(part.data(), int(part.size()), type, w + 1, w + 2);
  }
}

// The two records that open every line: line coordinate -1 and 0.
template <typename Seg>
void StartLine(std::vector<Seg>& T, const Seg& base) {
  T.clear();
  Seg s = base;
  LineCoordinate(s) = -1;
  T.push_back(s);
  LineCoordinate(s) = 0;
  T.push_back(s);
}

EdgeSegment DefaultEdgeSegment(int axis, const int idx[3]) {
  EdgeSegment s = {};
  s.axis = axis;
  s.i = idx[0];
  s.j = idx[1];
  s.k = idx[2];
  s.dispersiveIndex = -1;
  s.eps = 1.0f;
  return s;
}

CellSegment DefaultCellSegment(int axis, const int idx[3]) {
  CellSegment s = {};
  s.axis = axis;
  s.i = idx[0];
  s.j = idx[1];
  s.k = idx[2];
  s.mu = 1.0f;
  return s;
}

// Transverse indices of a line header: first and second index per axis.
void LineIndices(int axis, int first, int second, int idx[3]) {
  if (axis == 0) {
    idx[0] = 0;
    idx[1] = first;
    idx[2] = second;
  } else if (axis == 1) {
    idx[1] = 0;
    idx[2] = first;
    idx[0] = second;
  } else {
    idx[2] = 0;
    idx[0] = first;
    idx[1] = second;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Records 94 and 110: conformal material lines.
//
// Both records are lists of lines along an axis, each a header (letter,
// two transverse indices) and entries up to a kind-3 end mark.  Process 0
// parses each entry, checks it and sends every worker the part of the line
// in its subdomain; after the last line every worker gets a count of 0.
// The two records differ in their letters, their entries and their
// messages, which their traits below name.

namespace {

// Record 94: edges Q, R, S (x, y, z), ended by '_'; entries of kind 1
// (material), 2 (PEC crossing) and 4 (second PEC crossing).
struct ElectricLines {
  using Seg = EdgeSegment;
  struct Entry {
    EdgeSegment seg;
    int kind;
    float density;  // as the file holds it
  };
  static constexpr int kCode = CaseRecord::kEMaterials;
  static constexpr int kFirstLetter = 'Q';
  static constexpr int kEndLetter = '_';
  static constexpr const char* kUnknownLetter = "unknown line letter in the electric material lines";
  static constexpr const char* kKnownKinds = "not 1, 2, 3 or 4";
  static constexpr int kIndexMargin = 0;  // lines on the nodes 0 .. N
  static constexpr bool kSkipCrossings = true;
  static constexpr bool kSpare = true;  // every data message carries one unused record
  static MPI_Datatype type() { return EdgeSegmentType; }
  static EdgeSegment base(int axis, const int idx[3]) { return DefaultEdgeSegment(axis, idx); }
  static bool knownKind(int kind) { return kind == 1 || kind == 2 || kind == 4; }

  static void parse(Data_Stream& stream, Entry& e) {
    EdgeSegment& s = e.seg;
    e.density = 0.0f;
    LineCoordinate(s) = stream.readI16();
    s.position = stream.readF32();
    if (e.kind == 1) {
      s.isPec = stream.readU8();
      s.eps = stream.readF32();
      s.sigma = stream.readF32();
      s.dispersiveIndex = stream.readI16();
      s.dispersiveWeight = stream.readF32();
      e.density = stream.readF32();
      s.density = e.density * kDensityScale;
    } else {
      s.pecCrossing = 1;
      s.secondCrossing = e.kind == 4 ? 1 : 0;
    }
    stream.readU8();
  }

  static void check(int64_t recordStart, const Entry& e, int entry, int line) {
    const int code = kCode;
    const EdgeSegment& s = e.seg;
    // Any node of the line: the workers take records up to their last node.
    if (!FlatAxis(s.axis))
      Case_CheckIndex(code, recordStart, LineCoordinate(s), 0, Case_CellCount[s.axis],
                      "the edge of entry %d of material line %d", entry, line);
    CheckLinePosition(code, recordStart, s.position, entry, line);
    CheckPositionInCell(code, recordStart, s.position, s.axis, LineCoordinate(s), entry, line);
    if (e.kind == 1) {
      if (s.isPec)
        Case_CheckFinite(code, recordStart, s.eps,
                         "the permittivity of entry %d of material line %d", entry, line);
      else
        Case_CheckPositive(code, recordStart, s.eps,
                           "the permittivity of entry %d of material line %d", entry, line);
      if (!s.isPec) Case_NoteMedium(s.eps, 1.0);
      Case_CheckRange(code, recordStart, s.sigma, 0.0, kLargestConductivity,
                      "the conductivity of entry %d of material line %d", entry, line);
      Case_CheckRange(code, recordStart, s.dispersiveWeight, 0.0, 1.0,
                      "the dispersive share of entry %d of material line %d", entry, line);
      Case_CheckIndex(code, recordStart, s.dispersiveIndex, -1, dispersiveModelsRead - 1,
                      "the dispersive material of entry %d of material line %d", entry, line);
      Case_CheckNonNegative(code, recordStart, e.density,
                            "the density of entry %d of material line %d", entry, line);
    }
  }

  static bool keep(const Entry&) { return true; }
  static bool lineInside(int, const int[3]) { return true; }
};

// Record 110: cells a, b, c (x, y, z), ended by 'o'; entries of kind 1.
struct MagneticLines {
  using Seg = CellSegment;
  struct Entry {
    CellSegment seg;
    int kind;
  };
  static constexpr int kCode = CaseRecord::kMMaterials;
  static constexpr int kFirstLetter = 'a';
  static constexpr int kEndLetter = 'o';
  static constexpr const char* kUnknownLetter = "unknown line letter in the magnetic material lines";
  static constexpr const char* kKnownKinds = "not 1 or 3";
  static constexpr int kIndexMargin = 1;  // lines on the cells 0 .. N - 1
  static constexpr bool kSkipCrossings = false;
  static constexpr bool kSpare = false;
  static MPI_Datatype type() { return CellSegmentType; }
  static CellSegment base(int axis, const int idx[3]) { return DefaultCellSegment(axis, idx); }
  static bool knownKind(int kind) { return kind == 1; }

  static void parse(Data_Stream& stream, Entry& e) {
    CellSegment& s = e.seg;
    LineCoordinate(s) = stream.readI16();
    s.position = stream.readF32();
    stream.readU8();
    s.mu = stream.readF32();
    s.sigmaM = stream.readF32();
    stream.readU8();
  }

  static void check(int64_t recordStart, const Entry& e, int entry, int line) {
    const int code = kCode;
    const CellSegment& s = e.seg;
    CheckLinePosition(code, recordStart, s.position, entry, line);
    CheckPositionInCell(code, recordStart, s.position, s.axis, LineCoordinate(s), entry, line);
    Case_CheckPositive(code, recordStart, s.mu, "the permeability of entry %d of material line %d",
                       entry, line);
    Case_NoteMedium(1.0, s.mu);
    Case_CheckRange(code, recordStart, s.sigmaM, 0.0, kLargestConductivity,
                    "the magnetic conductivity of entry %d of material line %d", entry, line);
  }

  // Entries outside the line's cells are passed over, as they always were.
  static bool keep(const Entry& e) {
    return LineCoordinate(e.seg) >= 0 && LineCoordinate(e.seg) <= Case_CellCount[e.seg.axis] - 1;
  }
  // Only lines through the grid's cells are sent.
  static bool lineInside(int axis, const int idx[3]) {
    const int t1 = axis == 0 ? 1 : 0, t2 = axis == 2 ? 1 : 2;
    return idx[t1] >= 0 && idx[t1] <= Case_CellCount[t1] - 1 && idx[t2] >= 0 &&
           idx[t2] <= Case_CellCount[t2] - 1;
  }
};

// Where the lines of a record lie: the main case places them as read; a
// parameter configuration's lines are relative to its region (Case_OptMaterial).
// The main case checks every line and entry; a configuration checks only the
// lines and entries it keeps, the others being dropped as outside its region.
template <typename Seg>
struct CasePlacement {
  static constexpr bool kCheckDropped = true;
  void placeLine(int, int[3]) const {}
  bool keepLine(int, const int[3]) const { return true; }
  void open(std::vector<Seg>& T, const Seg& base) const { StartLine(T, base); }
  std::size_t minToSend() const { return 3; }
};

// Process 0: the lines of the record after its code and FF FF, up to the
// end letter and its two bytes; then (when send) the closing count of 0 to
// every worker.  place turns the indices of a line and of its entries into
// global ones and says which it keeps; keepEntry(entry) says whether an
// entry (already placed) belongs to the line.
template <typename Lines, typename Place, typename KeepEntry>
void ReadMaterialLines_Connector(Data_Stream& stream, const Place& place, KeepEntry keepEntry,
                                 bool send, const char* unknownLetter) {
  using Seg = typename Lines::Seg;
  const int code = Lines::kCode;
  const int64_t recordStart = stream.pos() - 3;
  std::vector<Seg> T;
  for (int line = 0;; ++line) {
    const int64_t lineStart = stream.pos();
    const int letter = stream.readU8();
    CheckStream(stream, code, lineStart);
    if (letter == Lines::kEndLetter) break;
    if (letter < Lines::kFirstLetter || letter > Lines::kFirstLetter + 2)
      Case_Fail(code, lineStart, unknownLetter);
    const int axis = letter - Lines::kFirstLetter;
    const int first = stream.readI16();
    const int second = stream.readI16();
    stream.readU8();
    CheckStream(stream, code, lineStart);
    int idx[3];
    LineIndices(axis, first, second, idx);
    place.placeLine(axis, idx);
    const bool lineKept = place.keepLine(axis, idx);
    if (lineKept || Place::kCheckDropped)
      CheckLineIndices(code, recordStart, line, axis, idx, Lines::kIndexMargin);
    const Seg base = Lines::base(axis, idx);
    place.open(T, base);
    for (int entry = 0;; ++entry) {
      const int64_t entryStart = stream.pos();
      const int kind = stream.readU8();
      CheckStream(stream, code, entryStart);
      if (kind == 3) {
        const int a = stream.readU8(), b = stream.readU8(), c = stream.readU8();
        CheckStream(stream, code, entryStart);
        CheckLineEnd(code, recordStart, line, a, b, c);
        break;
      }
      if (!Lines::knownKind(kind)) RefuseEntryKind(code, recordStart, line, kind, Lines::kKnownKinds);
      typename Lines::Entry e{};
      e.seg = base;
      e.kind = kind;
      Lines::parse(stream, e);
      CheckStream(stream, code, entryStart);
      const bool kept = keepEntry(e);
      if (kept || Place::kCheckDropped) Lines::check(recordStart, e, entry, line);
      if (kept) T.push_back(e.seg);
    }
    if (send && lineKept && T.size() >= place.minToSend() && Lines::lineInside(axis, idx))
      DistributeLine(T, Lines::type(), Lines::kSkipCrossings, Lines::kSpare);
  }
  stream.readU8();
  stream.readU8();
  CheckStream(stream, code, stream.pos());
  if (!send) return;
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    int zero = 0;
    Seg none = {};
    SendWait(&zero, 1, MPI_INT, w + 1, w + 1);
    // Record 94 ends with its spare record, record 110 with an empty message.
    SendWait(&none, Lines::kSpare ? 1 : 0, Lines::type(), w + 1, w + 2);
  }
}

template <typename Lines>
void ReadMaterialLines_Connector(Data_Stream& stream) {
  ReadMaterialLines_Connector<Lines>(
      stream, CasePlacement<typename Lines::Seg>(),
      [](const typename Lines::Entry& e) { return Lines::keep(e); }, true, Lines::kUnknownLetter);
}

// Workers: the parts of the lines in this subdomain, up to the count of 0.
template <typename Lines>
void ReceiveMaterialLines(std::vector<typename Lines::Seg>& segments,
                          std::vector<int32_t>& lineCounts) {
  using Seg = typename Lines::Seg;
  const int w = Mpi_WorkerIndex;
  for (;;) {
    int count = 0;
    RecvWait(&count, 1, MPI_INT, w + 1);
    std::vector<Seg> buffer(std::size_t(std::max(count, 0)) + 1);
    RecvWait(buffer.data(), std::max(count, 0) + (Lines::kSpare ? 1 : 0), Lines::type(), w + 2);
    if (count <= 0) break;
    segments.insert(segments.end(), buffer.begin(), buffer.begin() + count);
    lineCounts.push_back(count);
  }
}

}  // namespace

// ---- record 94 ----

void ReadEMaterial_Connector(Data_Stream& stream) {
  ReadMaterialLines_Connector<ElectricLines>(stream);
  Comm_Barrier(Mpi_ActiveComm);
  ReadBioMaterialData_Connector();
}

int ReadEMaterial() {
  Material_AllocateMaps();
  Allocate_Temp_Material_Memory();

  const int w = Mpi_WorkerIndex;
  std::vector<EdgeSegment> segments;
  std::vector<int32_t> lineCounts;
  ReceiveMaterialLines<ElectricLines>(segments, lineCounts);
  if (Cli_DistributedMaterial) LoadDistributedMaterial(w, segments, lineCounts);
  E_Material_WalkLines(segments, lineCounts);

  Comm_Barrier(Mpi_ActiveComm);
  segments.clear();
  E_Material_CompleteMaps();
  if (Case_MagneticFlag == 0) Grid_MultiplyByUnitScale();
  return 0;
}

void E_Material_CompleteMaps() {
  E_Material_ApplyPECNodes();
  ReadBioMaterialData();
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  Comm_Barrier(Mpi_WorkerComm);
  E_Material_FillVacuum();
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_FirstLayerCellRecords();
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_FirstLayerCellRecords();
  Comm_Barrier(Mpi_WorkerComm);
  Conformal_ApplyPECEdges(Parallel_Exchange_MaterialFlags);
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_SecondLayerCellRecords();
  Parallel_Exchange_NormalEdgeMaterials();
  Comm_Barrier(Mpi_WorkerComm);
  E_Material_ExtendToLayers();
}

// ---- record 110 ----

void ReadMMaterial_Connector(Data_Stream& stream) { ReadMaterialLines_Connector<MagneticLines>(stream); }

void ReadMMaterial() {
  const int w = Mpi_WorkerIndex;
  std::vector<CellSegment> segments;
  std::vector<int32_t> lineCounts;
  ReceiveMaterialLines<MagneticLines>(segments, lineCounts);
  if (Cli_DistributedMaterial) LoadDistributedMMaterial(w, segments, lineCounts);
  M_Material_WalkLines(segments, lineCounts);
  segments.clear();
  lineCounts.clear();
  M_Material_FillVacuum();
  M_Material_ExtendToLayers();
  if (Case_MagneticFlag == 1) Grid_MultiplyByUnitScale();
}

// ---------------------------------------------------------------------------
// Line walks and edge averages of the workers.

namespace {

float LocalWidth(int axis, int i, int j, int k) {
  return axis == 0 ? Local_CellWidthX[i] : axis == 1 ? Local_CellWidthY[j] : Local_CellWidthZ[k];
}
float LocalDual(int axis, int i, int j, int k) {
  return axis == 0 ? Local_DualWidthX[i] : axis == 1 ? Local_DualWidthY[j] : axis == 2 ? Local_DualWidthZ[k] : 1.0f;
}
float*** FillOf(int axis) {
  return axis == 0 ? Material_EdgeFillX : axis == 1 ? Material_EdgeFillY : Material_EdgeFillZ;
}

template <typename Node, typename Seg>
Node* NewNode(const Seg& value, const char* routine) {
  Node* n = new (std::nothrow) Node();
  if (!n) Memory_AllocationError(routine);
  n->value = value;
  n->next = nullptr;
  return n;
}

// Walks every piece: per walked cell the list of segments that lie on it,
// headed by the material in force where the cell begins.
// range(axis, first, last) gives the local cells a line along axis walks,
// both ends included.
template <typename Seg, typename Node, typename Range, typename Average>
void WalkLines(const std::vector<Seg>& segments, const std::vector<int32_t>& lineCounts,
               Range range, const char* routine, Average average) {
  std::size_t base = 0;
  for (int32_t n : lineCounts) {
    const Seg* piece = segments.data() + base;
    base += std::size_t(n);
    if (n <= 0) continue;
    const Seg& s0 = piece[0];
    const int a = s0.axis;
    int fixed[3];
    Grid_GlobalToLocal(s0.i, s0.j, s0.k, fixed[0], fixed[1], fixed[2]);
    int firstCell = 0, lastCell = -1;
    range(a, firstCell, lastCell);
    Node* head = NewNode<Node>(s0, routine);
    Node* tail = head;
    const Seg* lastMaterial = &s0;
    int cursor = 0;
    bool exhausted = false;
    for (int c = firstCell; c <= lastCell; ++c) {
      int cell[3] = {fixed[0], fixed[1], fixed[2]};
      cell[a] = c;
      bool hasPoint = false, hasSecond = false;
      float point = 0.0f, second = 0.0f;
      while (!exhausted) {
        const Seg& s = piece[cursor];
        int l[3];
        Grid_GlobalToLocal(s.i, s.j, s.k, l[0], l[1], l[2]);
        if (l[0] != cell[0] || l[1] != cell[1] || l[2] != cell[2]) break;
        if (IsCrossing(s)) {
          if (IsSecondCrossing(s)) {
            hasSecond = true;
            second = s.position;
          } else {
            hasPoint = true;
            point = s.position;
          }
        } else {
          tail->next = NewNode<Node>(s, routine);
          tail = tail->next;
          lastMaterial = &s;
        }
        if (cursor + 1 >= n)
          exhausted = true;
        else
          ++cursor;
      }
      average(a, head, hasPoint, point, hasSecond, second, cell[0], cell[1], cell[2]);
      // The next cell's list starts over with the material in force; the
      // head node is kept for it.
      for (Node* p = head->next; p;) {
        Node* next = p->next;
        delete p;
        p = next;
      }
      head->value = *lastMaterial;
      head->value.position = 0.0f;
      head->next = nullptr;
      tail = head;
    }
    for (Node* p = head; p;) {
      Node* next = p->next;
      delete p;
      p = next;
    }
  }
}

}  // namespace

void EdgeSegmentList_Free(EdgeSegmentNode* head) {
  while (head) {
    EdgeSegmentNode* next = head->next;
    delete head;
    head = next;
  }
}

void MEdgeSegmentList_Free(CellSegmentNode* head) {
  while (head) {
    CellSegmentNode* next = head->next;
    delete head;
    head = next;
  }
}

namespace {

// The cells of the main case's walk along axis a: from the one below the
// subdomain to extraCells beyond its last node.
auto SubdomainRange(int extraCells) {
  return [extraCells](int a, int& first, int& last) {
    const IndexBox own = Grid_OwnSubdomainBox();
    first = Face_PmlCells[2 * a];
    last = first + (own.hi[a] - own.lo[a]) + extraCells;
  };
}

}  // namespace

void E_Material_WalkLines(const std::vector<EdgeSegment>& segments,
                          const std::vector<int32_t>& lineCounts) {
  E_Material_WalkLinesOver(segments, lineCounts, SubdomainRange(2));
}

void E_Material_WalkLinesOver(const std::vector<EdgeSegment>& segments,
                              const std::vector<int32_t>& lineCounts,
                              const std::function<void(int, int&, int&)>& range) {
  WalkLines<EdgeSegment, EdgeSegmentNode>(
      segments, lineCounts, range, "ReadEMaterial",
      [](int axis, EdgeSegmentNode* head, bool hasPoint, float point, bool hasSecond, float second,
         int i, int j, int k) {
        E_Material_Edge_Average(axis, head, hasPoint, point, hasSecond, second, i, j, k);
      });
}

void M_Material_WalkLines(const std::vector<CellSegment>& segments,
                          const std::vector<int32_t>& lineCounts) {
  M_Material_WalkLinesOver(segments, lineCounts, SubdomainRange(1));
}

void M_Material_WalkLinesOver(const std::vector<CellSegment>& segments,
                              const std::vector<int32_t>& lineCounts,
                              const std::function<void(int, int&, int&)>& range) {
  WalkLines<CellSegment, CellSegmentNode>(
      segments, lineCounts, range, "ReadMMaterial",
      [](int axis, CellSegmentNode* head, bool, float, bool, float, int i, int j, int k) {
        M_Material_Edge_Average(axis, head, i, j, k);
      });
}

namespace {
// No piece counts with a permittivity below this in the series mean.
constexpr double kSeriesEpsFloor = 1e-6;
}  // namespace

void E_Material_Edge_Average(int axis, EdgeSegmentNode* head, int hasPoint, float point,
                             int hasSecond, float second, int i, int j, int k) {
  const double l = LocalWidth(axis, i, j, k);
  const double C = l / 20.0, D = C / 2.0;
  double total = 0.0, densitySum = 0.0;
  // The permittivity of an edge is the series (harmonic) mean of its pieces,
  // length over the sum of length / eps: the field along the edge is normal
  // to every face that cuts the edge, so its pieces act in series.  The
  // arithmetic mean puts such a face too far into the weaker material: a
  // brick of permittivity 4 whose faces cut the 1 mm edges of a cavity came
  // out 0.9 % low in frequency against a mesh with lines on its faces, and
  // still 0.7 % low on 0.5 mm lines.
  double len[2] = {0, 0}, invEpsSum[2] = {0, 0}, sigmaSum[2] = {0, 0}, weightSum[2] = {0, 0};
  bool pecSeen[2] = {false, false}, vacuumSeen[2] = {false, false};
  int model[2] = {-1, -1};

  auto countPart = [&](const EdgeSegment& s, double d, int side) {
    if (d < D) return;
    if (s.isPec) {
      pecSeen[side] = true;
      return;
    }
    len[side] += d;
    invEpsSum[side] += d / std::max(static_cast<double>(s.eps), kSeriesEpsFloor);
    sigmaSum[side] += static_cast<double>(s.sigma) * d;
    if (s.dispersiveIndex >= 0 && (model[side] < 0 || model[side] == s.dispersiveIndex)) {
      model[side] = s.dispersiveIndex;
      weightSum[side] += static_cast<double>(s.dispersiveWeight) * d;
    }
    if (std::fabs(static_cast<double>(s.eps) - 1.0) < Material_VacuumEpsTolerance &&
        std::fabs(static_cast<double>(s.sigma)) < Material_VacuumSigmaTolerance)
      vacuumSeen[side] = true;
  };

  const double P = point;
  bool split = false;
  for (EdgeSegmentNode* node = head; node; node = node->next) {
    const double start = node->value.position;
    const double end = node->next ? static_cast<double>(node->next->value.position) : l;
    const double d = end - start;
    if (d >= D) {
      total += d;
      densitySum += static_cast<double>(node->value.density) * d;
    }
    if (!hasPoint) {
      countPart(node->value, d, 0);
      continue;
    }
    if (split) {
      countPart(node->value, d, 1);
      continue;
    }
    if (end > P - 1e-6 || !node->next) {
      // The piece that reaches the marker (or the last one) is cut at it.
      countPart(node->value, std::max(0.0, std::min(end, P) - start), 0);
      countPart(node->value, std::max(0.0, end - std::max(start, P)), 1);
      split = true;
    } else {
      countPart(node->value, d, 0);
    }
  }

  const float density = total > 0.5 * l ? static_cast<float>(densitySum / total) : 0.0f;
  double eps[2], sigma[2], weight[2];
  bool valid[2], vacuumLike[2];
  for (int s = 0; s < 2; ++s) {
    valid[s] = len[s] >= C;
    eps[s] = len[s] > 0 ? len[s] / invEpsSum[s] : 1.0;
    sigma[s] = len[s] > 0 ? sigmaSum[s] / len[s] : 0.0;
    weight[s] = len[s] > 0 ? weightSum[s] / len[s] : 0.0;
    vacuumLike[s] = valid[s] && std::fabs(eps[s] - 1.0) < Material_VacuumEpsTolerance &&
                    std::fabs(sigma[s]) < Material_VacuumSigmaTolerance;
  }

  // Marks the node at the end of side n and writes the edge fills.
  auto markAndFill = [&](int n, double at, signed char value, bool always) {
    int nodeIdx[3] = {i, j, k};
    nodeIdx[axis] += n;
    signed char& mark = Material_PECNodeMap[nodeIdx[0]][nodeIdx[1]][nodeIdx[2]];
    const double dist = n == 0 ? at : l - at;
    Material_PECNodeOrigin[nodeIdx[0]][nodeIdx[1]][nodeIdx[2]] |= PEC_CrossingOrigin(axis, n == 0, dist, D);
    if (!always && mark != 0) return;
    mark = value;
    float*** fill = FillOf(axis);
    if (D <= dist) {
      fill[i][j][k] = static_cast<float>(at);
    } else {
      fill[nodeIdx[0]][nodeIdx[1]][nodeIdx[2]] = 0.0f;
      if (nodeIdx[axis] > 0) {
        int before[3] = {nodeIdx[0], nodeIdx[1], nodeIdx[2]};
        before[axis] -= 1;
        fill[before[0]][before[1]][before[2]] = LocalWidth(axis, before[0], before[1], before[2]);
      }
    }
  };
  auto locateSide = [&](int m) {
    if (pecSeen[0] || pecSeen[1] || len[m] < C) Material_PECNodeOrigin[i][j][k] |= kPECOriginEdgeMetal;
    E_Material_Record* r;
    if (len[m] >= C) {
      r = E_Material_Common_Locate(i, j, k, axis, static_cast<float>(eps[m]),
                                   static_cast<float>(sigma[m]), 0, density,
                                   static_cast<float>(weight[m]), MaterialList_At(model[m]));
      if (pecSeen[m]) Conformal_AddEdge(i, j, k, axis, static_cast<float>(len[m]));
    } else {
      r = E_Material_Common_Locate(i, j, k, axis, 1.0f, Material_PECSigma, 0, density, 0.0f,
                                   nullptr);
    }
    Material_CellMap[i][j][k] = r;
  };

  if (hasPoint) {
    int n = (l - P < P) ? 1 : 0;
    if (valid[n] && vacuumLike[0] != vacuumLike[1]) n = vacuumLike[0] ? 0 : 1;
    const int o = 1 - n;
    if (vacuumSeen[o] && len[o] >= C) {
      const double L = len[o];
      const double G = pecSeen[o] ? (o == 0 ? P : l - P) : l;
      eps[o] = G / (L / eps[o] + (G - L));
      sigma[o] = sigma[o] * L / G;
      weight[o] = weight[o] * L / G;
      len[o] = G;
    }
    markAndFill(n, P, 1, true);
    locateSide(1 - n);
    return;
  }
  if (hasSecond) {
    const double Q = second;
    const int n = (l - Q < Q) ? 1 : 0;
    markAndFill(n, Q, -1, false);
  }
  locateSide(0);
}

void M_Material_Edge_Average(int axis, CellSegmentNode* head, int i, int j, int k) {
  const double a = LocalDual(axis, i, j, k);
  double sum = 0.0, muSum = 0.0, sigmaSum = 0.0;
  for (CellSegmentNode* node = head; node; node = node->next) {
    const double start = node->value.position;
    const double end = node->next ? static_cast<double>(node->next->value.position) : a;
    const double d = end - start;
    if (d < a / 80.0) continue;
    sum += d;
    muSum += static_cast<double>(node->value.mu) * d;
    sigmaSum += static_cast<double>(node->value.sigmaM) * d;
  }
  if (sum >= a / 40.0)
    Material_CellMapH[i][j][k] = M_Material_Common_Locate(
        i, j, k, axis, static_cast<float>(muSum / sum), static_cast<float>(sigmaSum / sum));
}

// ---------------------------------------------------------------------------
// Records 80, 94 and 110 in the record list of a parameter configuration.
//
// The lines of a configuration carry indices relative to the lower corner
// of the parameter region (Opt_Region).  Process 0 makes them global, drops
// what lies on the region's lower boundary planes (electric) or outside the
// region (magnetic), and sends each worker its parts exactly as the main
// case does; the workers rebuild the region's materials with the main
// case's averages and passes, so that a configuration meets the same
// physics as a plain case.

namespace {

int Trunc16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

int RegionCorner(int a) { return Opt_Region[a]; }
int RegionUpper(int a) { return Opt_Region[3 + a]; }

// The builder widens the region by one grid line below the models' reach,
// so that its lower boundary planes carry only the material around it.  On
// an axis whose first grid line the models reach, without padding cells
// below it (a wall of the domain), there is no line to widen by and the
// corner is the grid's first plane: the models' material begins in its
// cells.  There the region has no lower boundary plane of its own; its lines
// and cells start as the main case's do.
bool RegionAtGridStart(int a) { return RegionCorner(a) <= 0; }

void PlaceTransverse(int axis, int idx[3]) {
  for (int t = 0; t < 3; ++t)
    if (t != axis) idx[t] = Trunc16(idx[t] + RegionCorner(t));
}

// Record 94: lines on the region's lower boundary planes carry nothing; a
// line opens with vacuum on the region's first edge; an entry at relative
// position 0 lies on that edge.
struct OptElectricPlacement {
  static constexpr bool kCheckDropped = false;
  void placeLine(int axis, int idx[3]) const { PlaceTransverse(axis, idx); }
  bool keepLine(int axis, const int idx[3]) const {
    for (int t = 0; t < 3; ++t)
      if (t != axis && !RegionAtGridStart(t) && !(idx[t] > RegionCorner(t))) return false;
    return true;
  }
  void open(std::vector<EdgeSegment>& T, const EdgeSegment& base) const {
    if (RegionAtGridStart(base.axis)) {
      StartLine(T, base);
      return;
    }
    T.clear();
    EdgeSegment s = base;
    LineCoordinate(s) = Trunc16(RegionCorner(s.axis) + 1);
    T.push_back(s);
    T.push_back(s);
  }
  std::size_t minToSend() const { return 3; }
};

bool PlaceOptElectricEntry(ElectricLines::Entry& e) {
  int& n = LineCoordinate(e.seg);
  const int a = e.seg.axis;
  n = Trunc16((n == 0 && !RegionAtGridStart(a) ? 1 : n) + RegionCorner(a));
  return true;
}

// Record 110: only lines through the region's cells; a line opens with
// vacuum at the region's corner and is sent even without an entry (its
// cells become vacuum); entries from relative position 1 (0 for a region
// from the grid's first plane) up to the region's upper bound.
struct OptMagneticPlacement {
  static constexpr bool kCheckDropped = false;
  void placeLine(int axis, int idx[3]) const { PlaceTransverse(axis, idx); }
  bool keepLine(int axis, const int idx[3]) const {
    for (int t = 0; t < 3; ++t)
      if (t != axis && !(idx[t] >= 0 && idx[t] < RegionUpper(t))) return false;
    return true;
  }
  void open(std::vector<CellSegment>& T, const CellSegment& base) const {
    T.clear();
    CellSegment s = base;
    LineCoordinate(s) = RegionCorner(s.axis);
    T.push_back(s);
  }
  std::size_t minToSend() const { return 1; }
};

bool PlaceOptMagneticEntry(MagneticLines::Entry& e) {
  int& n = LineCoordinate(e.seg);
  const int a = e.seg.axis;
  const int relative = n;
  n = Trunc16(relative + RegionCorner(a));
  // A region from the grid's first plane keeps the entries of its first cell.
  if (RegionAtGridStart(a)) return relative >= 0 && n < RegionUpper(a);
  return relative >= 1 && RegionCorner(a) >= 1 && n < RegionUpper(a);
}

// The region's part of this subdomain along axis a (global indices) and
// whether the region's lower (upper) boundary plane lies inside it or on
// its lower (upper) bound.  Such a plane belongs to the material around
// the region: it is neither wiped nor walked.
struct RegionSpan {
  int lo, hi;
  bool ownLower, ownUpper;
};
RegionSpan RegionSpanOf(int a) {
  const IndexBox own = Grid_OwnSubdomainBox();
  const int s0 = own.lo[a], s1 = own.hi[a];
  RegionSpan r;
  r.lo = std::max(RegionCorner(a), s0);
  if (r.lo < 1) r.lo = 0;
  r.hi = std::min(RegionUpper(a), s1);
  r.ownLower = !RegionAtGridStart(a) && RegionCorner(a) >= s0;
  r.ownUpper = RegionUpper(a) < s1;
  return r;
}

int LocalIndex(int a, int g) {
  int l[3];
  int q[3] = {0, 0, 0};
  q[a] = g;
  Grid_GlobalToLocal(q[0], q[1], q[2], l[0], l[1], l[2]);
  return l[a];
}

// Wipes the electric material of the region's cells in this subdomain.
// A wiped cell has no record (as before the main case's lines): the
// records it held lose a user.
void WipeOptRegion() {
  int lo[3], hi[3], flo[3], fhi[3];
  for (int a = 0; a < 3; ++a) {
    const RegionSpan r = RegionSpanOf(a);
    lo[a] = LocalIndex(a, r.ownLower ? r.lo + 1 : r.lo);
    hi[a] = LocalIndex(a, r.ownUpper ? r.hi - 1 : r.hi);
    // The conformal faces of the whole clipped region, boundary planes
    // included, went with the region's conformal entries.
    flo[a] = LocalIndex(a, r.lo);
    fhi[a] = LocalIndex(a, r.hi);
  }
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) {
        E_Material_Record*& slot = Material_CellMap[i][j][k];
        if (slot && slot != &Material_PaddingRecordE) E_Material_Release(slot);
        slot = nullptr;
        Material_EdgeFillX[i][j][k] = -1.0f;
        Material_EdgeFillY[i][j][k] = -1.0f;
        Material_EdgeFillZ[i][j][k] = -1.0f;
        Material_PECNodeMap[i][j][k] = 0;
        Material_PECNodeOrigin[i][j][k] = 0;
        Material_CellFlags[i][j][k] = 0;
      }
  if (Cli_Pso)
    for (int i = flo[0]; i <= fhi[0]; ++i)
      for (int j = flo[1]; j <= fhi[1]; ++j)
        for (int k = flo[2]; k <= fhi[2]; ++k)
          for (int n = 0; n < 3; ++n) Material_ConformalFaceMaps[n][i][j][k] = nullptr;
}

// The cells an electric line of the configuration walks: from the cell
// after the region's own lower plane (or from below the subdomain when the
// region reaches over it) to the cell before the region's own upper plane
// (or, as the main case's walk, past the subdomain's last node).
void OptElectricRange(int a, int& first, int& last) {
  const RegionSpan r = RegionSpanOf(a);
  first = r.ownLower ? LocalIndex(a, r.lo) + 1 : Face_PmlCells[2 * a];
  last = r.ownUpper ? LocalIndex(a, r.hi) - 1 : LocalIndex(a, r.hi) + 1;
}

// The cells a magnetic line of the configuration walks: the region's cells
// of the subdomain and, where the region reaches over a subdomain bound,
// the neighbour's cell beyond it, as the main case's walk has them (the
// line's part here starts with the material in force below the bound).
void OptMagneticRange(int a, int& first, int& last) {
  const IndexBox own = Grid_OwnSubdomainBox();
  const int s0 = own.lo[a], s1 = own.hi[a];
  first = LocalIndex(a, RegionCorner(a) < s0 ? s0 - 1 : RegionCorner(a));
  last = RegionUpper(a) > s1 ? LocalIndex(a, s1) : LocalIndex(a, RegionUpper(a)) - 1;
}

constexpr const char* kOptUnknownElectricLetter =
    "unknown line letter in the electric material lines of a parameter configuration";
constexpr const char* kOptUnknownMagneticLetter =
    "unknown line letter in the magnetic material lines of a parameter configuration";

}  // namespace

// ---- record 80 of a configuration ----

void ReadOptDispersiveEMaterial_Connector(Data_Stream& stream, int, bool skipRead) {
  ReadDispersiveModels_Connector(stream, !skipRead);
}

void ReadOptDispersiveEMaterial(int, bool skipRead) {
  const int count = recvInt();
  if (skipRead) return;
  // The main case's models keep their flag: a configuration only clears it.
  ReceiveDispersiveModels(count);
}

// ---- record 94 of a configuration ----

void ReadOptEMaterial_Connector(Data_Stream& stream, int, bool skipRead) {
  ReadMaterialLines_Connector<ElectricLines>(stream, OptElectricPlacement(), PlaceOptElectricEntry,
                                             !skipRead, kOptUnknownElectricLetter);
  if (skipRead) return;
  Comm_Barrier(Mpi_ActiveComm);
  ReadBioMaterialData_Connector();
}

void ReadOptEMaterial(int, bool skipRead) {
  if (skipRead) {
    Grid_MultiplyByUnitScale();
    return;
  }
  WipeOptRegion();
  std::vector<EdgeSegment> segments;
  std::vector<int32_t> lineCounts;
  ReceiveMaterialLines<ElectricLines>(segments, lineCounts);
  if (Cli_DistributedMaterial) LoadDistributedMaterial(Mpi_WorkerIndex, segments, lineCounts);
  E_Material_WalkLinesOver(segments, lineCounts, OptElectricRange);
  Comm_Barrier(Mpi_ActiveComm);
  E_Material_CompleteMaps();
  if (Case_MagneticFlag == 0) Grid_MultiplyByUnitScale();
}

// ---- record 110 of a configuration ----

void ReadOptMMaterial_Connector(Data_Stream& stream, int, bool skipRead) {
  ReadMaterialLines_Connector<MagneticLines>(stream, OptMagneticPlacement(), PlaceOptMagneticEntry,
                                             !skipRead, kOptUnknownMagneticLetter);
}

void ReadOptMMaterial(int, bool skipRead) {
  if (skipRead) return;
  std::vector<CellSegment> segments;
  std::vector<int32_t> lineCounts;
  ReceiveMaterialLines<MagneticLines>(segments, lineCounts);
  if (Cli_DistributedMaterial) LoadDistributedMMaterial(Mpi_WorkerIndex, segments, lineCounts);
  M_Material_WalkLinesOver(segments, lineCounts, OptMagneticRange);
  M_Material_FillVacuum();
  M_Material_ExtendToLayers();
  if (Case_MagneticFlag == 1) Grid_MultiplyByUnitScale();
}
