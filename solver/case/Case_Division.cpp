/*
 * Splits the cell grid into one box per worker and works out from the case's face kinds what each
 * of a box's six faces is. Process 0 reads the records and broadcasts the results, and the
 * workers' functions take the same values in the same order, so a change to one side needs the
 * matching change on the other. The subdomain table filled by the division step is the shared
 * state: the face step indexes it by worker to derive face kinds and local array sizes. The
 * division must therefore come before the face kinds are sent. Two reports print the division and
 * the disabled outputs.
 */
#include "Case_Division.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "farfield/Case_FarField.h"
#include "Case_File.h"
#include "Case_Frame.h"
#include "sources/Case_PlaneWave.h"
#include "format/Case_Records.h"
#include "Case_Values.h"
#include "base/Data_Stream.h"
#include "frame/Domain_Decomposition.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"

using namespace CaseRecord;

// 1 when the division was computed here, 0 when the boxes read from a file were kept.
// PrintDomainInfo uses it to decide whether the counts below still have to be derived.
int Parallel_AutoDivision = 0;
// Parts per axis. The computed divisions store their counts here; for boxes from a file
// PrintDomainInfo counts up from the initial 1.
int Parallel_DivisionCounts[3] = {1, 1, 1};

namespace {

using namespace CaseValue;

int lower(const SubdomainRow& r, int axis) { return axis == 0 ? r.x0 : axis == 1 ? r.y0 : r.z0; }
int upper(const SubdomainRow& r, int axis) { return axis == 0 ? r.x1 : axis == 1 ? r.y1 : r.z1; }

// Equal bounds are required, not mere overlap: two boxes count as face neighbours only if their
// shared faces match exactly.
bool sameBounds(const SubdomainRow& a, const SubdomainRow& b, int axis) {
  return lower(a, axis) == lower(b, axis) && upper(a, axis) == upper(b, axis);
}

// Broadcasts box j and stores it as row j.
void bcastRow(int j, SubdomainRow r) {
  // The row index travels with the bounds as seven separate integers; ReadParallel takes them in
  // this order and stores the row by that index.
  int v[7] = {j, r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
  for (int x : v) bcastInt(x);
  Case_SubdomainTable[std::size_t(j)] = r;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool isBlank(const std::string& s) {
  // An empty string counts as blank. The cast matters because isspace is undefined for negative
  // char values, which bytes above 127 can give.
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Text that does not start with a number gives 0 instead of an error.
int toInt(const std::string& word) { return int(std::strtol(word.c_str(), nullptr, 10)); }

}  // namespace

// ---- pure helpers ----

void Case_FaceKindsOfBox(const std::vector<SubdomainRow>& table, int w, const int cells[3],
                         const int K[6], const int l[6], int kinds[6], int layers[6]) {
  // Derives the faces of box w from the whole table. A face on the domain boundary takes the
  // case's kind and layers, a face that exactly meets another box becomes a neighbour face, and
  // any other inner face becomes a PEC wall.
  const SubdomainRow& B = table[std::size_t(w)];
  bool neighbour[6] = {false, false, false, false, false, false};
  for (const SubdomainRow& r : table) {
    if (sameBounds(r, B, 1) && sameBounds(r, B, 2)) {
      if (r.x1 == B.x0) neighbour[0] = true;
      else if (r.x0 == B.x1) neighbour[1] = true;
    }
    if (sameBounds(r, B, 0) && sameBounds(r, B, 2)) {
      if (r.y1 == B.y0) neighbour[2] = true;
      else if (r.y0 == B.y1) neighbour[3] = true;
    }
    if (sameBounds(r, B, 0) && sameBounds(r, B, 1)) {
      if (r.z1 == B.z0) neighbour[4] = true;
      else if (r.z0 == B.z1) neighbour[5] = true;
    }
  }
  for (int f = 0; f < 6; ++f) {
    const int axis = f / 2;
    // The domain test goes before the neighbour flags. On an axis of 0 cells a box has equal lower
    // and upper bounds and so matches itself as a neighbour; since both its faces also lie on the
    // domain, the case's kinds win.
    const bool onDomain = (f % 2 == 0) ? lower(B, axis) == 0 : upper(B, axis) == cells[axis];
    if (onDomain) {
      kinds[f] = K[f];
      layers[f] = l[f];
    } else {
      kinds[f] = neighbour[f] ? kFaceNeighbour : kFacePec;
      // Absorbing layers exist only on the outer faces of the domain, so an inner face adds none
      // to the box.
      layers[f] = 0;
    }
  }
}

// True when the boxes cover each cell exactly once. Boxes inside the grid whose volumes add up to
// the grid's, and of which no two overlap, can leave no gap. An empty list fails.
bool Case_BoxesTileGrid(const std::vector<SubdomainRow>& boxes, const int cells[3]) {
  if (boxes.empty()) return false;
  int64_t volume = 0;
  for (const SubdomainRow& b : boxes) {
    int64_t v = 1;
    for (int a = 0; a < 3; ++a) {
      const int lo = lower(b, a), hi = upper(b, a);
      if (cells[a] == 0) {
        // An axis of 0 cells must be 0 to 0 in each box and counts as a factor of 1. On a 10 x 10
        // x 0 grid, two boxes of 5 x 10 x 0 give 50 + 50 = 100, the required total.
        if (lo != 0 || hi != 0) return false;
      } else {
        if (lo < 0 || hi > cells[a] || lo >= hi) return false;
        v *= hi - lo;
      }
    }
    volume += v;
  }
  int64_t total = 1;
  for (int a = 0; a < 3; ++a) total *= std::max(cells[a], 1);
  // The cheap volume test goes first, ahead of the comparison of each pair of boxes.
  if (volume != total) return false;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      // Bounds are half open, so 0 to 5 and 5 to 10 touch without overlapping. Axes of 0 cells are
      // left out, as their equal bounds would make this test false for boxes that do coincide.
      bool overlap = true;
      for (int a = 0; a < 3 && overlap; ++a)
        if (cells[a] > 0)
          overlap = lower(boxes[i], a) < upper(boxes[j], a) && lower(boxes[j], a) < upper(boxes[i], a);
      if (overlap) return false;
    }
  return true;
}

// Keeps halving the axis whose parts are longest, ties going to x and then y. For 8 workers on 100
// x 60 x 40: x gives parts of 50, y parts of 30, x again parts of 25, hence 4 x 2 x 1. The worker
// count must be a power of two, or the product passes it and there are more boxes than workers.
bool Case_PowerOfTwoSplit(int workers, const int cells[3], std::vector<SubdomainRow>& boxes,
                          int counts[3]) {
  const int nx = cells[0], ny = cells[1], nz = cells[2];
  int px = 1, py = 1, pz = 1;
  int sx = nx, sy = ny, sz = nz;
  while (px * py * pz < workers) {
    if (sx >= sy && sx >= sz) {
      px *= 2;
      sx = nx / px;
    } else if (sy >= sx && sy >= sz) {
      py *= 2;
      sy = ny / py;
    } else {
      pz *= 2;
      sz = nz / pz;
    }
  }
  // Every part must hold at least one cell.
  const int p[3] = {px, py, pz}, s[3] = {sx, sy, sz};
  // An axis of 0 cells must stay whole. On failure boxes and counts are left untouched.
  for (int a = 0; a < 3; ++a)
    if (cells[a] == 0 ? p[a] != 1 : s[a] < 1) return false;
  boxes.assign(std::size_t(px * py * pz), SubdomainRow{});
  for (int k = 0; k < pz; ++k)
    for (int j = 0; j < py; ++j)
      for (int i = 0; i < px; ++i) {
        // x runs fastest, then y, then z. The position in this list becomes the worker's index.
        SubdomainRow& b = boxes[std::size_t(i + px * (j + py * k))];
        b.x0 = i * sx;
        // The last part takes the remainder of the integer division: 103 cells in 4 parts give
        // three of 25 and a last one from 75 to 103.
        b.x1 = i == px - 1 ? nx : (i + 1) * sx;
        b.y0 = j * sy;
        b.y1 = j == py - 1 ? ny : (j + 1) * sy;
        b.z0 = k * sz;
        b.z1 = k == pz - 1 ? nz : (k + 1) * sz;
      }
  counts[0] = px;
  counts[1] = py;
  counts[2] = pz;
  return true;
}

// Accepts a name and six integers, with the name or both parts in quotes, or seven plain words. A
// quoted name may contain spaces; an unquoted one may not. Returns false for any other shape.
bool SplitQuotedList(const std::string& line, std::string& name, int values[6]) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : line) {
    if (c == '"') {
      // Blank pieces, such as the gap between two quoted parts, are dropped. This also guarantees
      // that the trimming below finds a character.
      if (!isBlank(piece)) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!isBlank(piece)) pieces.push_back(piece);
  std::vector<std::string> numbers;
  if (pieces.size() == 2) {
    const std::string& p = pieces[0];
    const std::size_t first = p.find_first_not_of(" \t\r\n");
    name = p.substr(first, p.find_last_not_of(" \t\r\n") + 1 - first);
    numbers = splitWords(pieces[1]);
    if (numbers.size() != 6) return false;
  } else if (pieces.size() == 1) {
    std::vector<std::string> w = splitWords(pieces[0]);
    if (w.size() != 7) return false;
    name = w[0];
    numbers.assign(w.begin() + 1, w.end());
  } else {
    return false;
  }
  for (int i = 0; i < 6; ++i) values[i] = toInt(numbers[std::size_t(i)]);
  return true;
}

// Returns false only if the file cannot be opened. A missing or malformed first line gives true
// with no boxes, which makes the caller compute the division.
bool Case_ReadParallelSettings(const std::string& path, std::vector<SubdomainRow>& boxes) {
  boxes.clear();
  std::ifstream in(path);
  if (!in) return false;
  std::string line, name;
  int domain[6];
  if (!std::getline(in, line)) return true;
  if (line.size() > 2048) line.resize(2048);
  // The first line holds the whole domain, three lower bounds and then three upper ones; the box
  // lines are compared with it.
  if (!SplitQuotedList(line, name, domain)) return true;
  while (std::getline(in, line)) {
    if (line.size() > 2048) line.resize(2048);
    if (isBlank(line)) continue;
    int v[6];
    if (!SplitQuotedList(line, name, v)) continue;
    // Lower bounds grow by one and upper bounds shrink by one, except on
    // the domain's own faces.
    for (int a = 0; a < 3; ++a) {
      // Takes away the overlap of adjoining boxes. In a domain of 0 to 100, boxes 0 to 51 and 49
      // to 100 become 0 to 50 and 50 to 100.
      if (v[a] != domain[a]) v[a] += 1;
      if (v[a + 3] != domain[a + 3]) v[a + 3] -= 1;
    }
    // Reorders from three lower and three upper bounds to the row's lower and upper pair per axis.
    boxes.push_back(SubdomainRow{v[0], v[3], v[1], v[4], v[2], v[5]});
  }
  return true;
}

// ---- record 32 ----

int autoAdjustParallel_For_Serial(int workers) {
  // Both refusals return 0 before anything is broadcast, so the caller can still take its other
  // route. After a return of 1 the whole exchange is done and the caller must send nothing more.
  if (workers != 2 && workers != 4 && workers != 8 && workers != 16 && workers != 32) return 0;
  std::vector<SubdomainRow> boxes;
  int counts[3];
  if (!Case_PowerOfTwoSplit(workers, Case_CellCount, boxes, counts)) return 0;
  Case_SubdomainTable.assign(std::size_t(workers), SubdomainRow{});
  int n = workers, flag = 0;
  bcastInt(n);
  // The zero tells the workers not to resize the communicator, as there is one box for each of
  // them already. Parallel_AutoDivision is still set to 1 on process 0, for the report.
  bcastInt(flag);
  for (int a = 0; a < 3; ++a) Parallel_DivisionCounts[a] = counts[a];
  Parallel_AutoDivision = 1;
  for (int m = 0; m < workers; ++m) bcastRow(m, boxes[std::size_t(m)]);
  return 1;
}

void ReadParallel_Connector(Data_Stream& s) {
  // The code byte has already been read, so the record starts one byte back.
  const int64_t start = s.pos() - 1;
  const int n = s.readU16();
  // Each box takes 12 bytes: six 16-bit bounds.
  Case_CheckCount(s, kParallelDivision, start, n, 12, 65535, "the box count");
  std::vector<SubdomainRow> boxes(static_cast<std::size_t>(n));
  for (SubdomainRow& b : boxes) {
    b.x0 = s.readU16();
    b.x1 = s.readU16();
    b.y0 = s.readU16();
    b.y1 = s.readU16();
    b.z0 = s.readU16();
    b.z1 = s.readU16();
  }
  s.readU8();
  s.readU8();
  // Up to two sub-records may follow. Their contents are not used, but they must be stepped over
  // so that the stream stands at the next record.
  for (int sub = 0; sub < 2 && s.probe(kDivisionSubRecord); ++sub) {
    s.skip(3);
    s.skip(12);
    s.skip(1);
    const int m = s.readU16();
    Case_CheckCount(s, kParallelDivision, start, m, 12, 65535, "the box count of a sub-record");
    s.skip(int64_t(m) * 12);
    s.readU8();
    s.readU8();
  }
  Case_CheckRead(s, kParallelDivision, start);

  // The boxes of the settings file replace those of the record, even when the file yields none.
  if (Cli_DistributedMaterial) {
    const std::string pal = Run_ProjectPath + ".pal";
    if (!Case_ReadParallelSettings(pal, boxes))
      Solver_Fatal("Can't load parallel information from \"%s\"!", pal.c_str());
  }
  if (!boxes.empty() && !Case_BoxesTileGrid(boxes, Case_CellCount)) {
    std::printf("Warning: the %zu subdomain boxes of %s do not tile the %d x %d x %d grid; "
                "the division is computed instead.\n",
                boxes.size(), Cli_DistributedMaterial ? "the parallel-settings file" : "the case file",
                Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]);
    std::fflush(stdout);
    boxes.clear();
  }

  Parallel_AutoDivision = 0;
  const int W = Mpi_WorkerCount;
  int N = int(boxes.size());
  // Boxes that match the worker count are kept. Otherwise a single-host run tries the power-of-two
  // split first, and the general decomposition follows if that refuses.
  if (Host_Count == 1 && W != N && autoAdjustParallel_For_Serial(W)) return;

  if (W != N) {
    Parallel_AutoDivision = 1;
    std::vector<Parallel_DivisionBox> split;
    int px = 1, py = 1, pz = 1;
    Parallel_DecomposeDomain(W, Case_CellCount[0], Case_CellCount[1], Case_CellCount[2],
                             Face_PmlCellsGlobal, split, px, py, pz);
    Parallel_DivisionCounts[0] = px;
    Parallel_DivisionCounts[1] = py;
    Parallel_DivisionCounts[2] = pz;
    boxes.clear();
    for (const Parallel_DivisionBox& b : split)
      boxes.push_back(SubdomainRow{b.x0, b.x1, b.y0, b.y1, b.z0, b.z1});
    N = int(boxes.size());
  }
  bcastInt(N);
  bcastInt(Parallel_AutoDivision);
  if (Parallel_AutoDivision == 1) {
    // The workers make the same call when they receive the flag 1. The extra member is process 0,
    // which owns no box.
    if (Parallel_ResizeCommunicator(N + 1) != 1) Solver_Fatal("Program abort!");
  }
  if (N != Mpi_WorkerCount) {
    // Pairs with the barrier the workers enter in ReadParallel on the same mismatch, before both
    // sides stop.
    Comm_Barrier(Mpi_ActiveComm);
    Solver_Fatal("The division has %d boxes for %d workers.\nProgram abort!", N, Mpi_WorkerCount);
  }
  Case_SubdomainTable.assign(std::size_t(N), SubdomainRow{});
  for (int j = 0; j < N; ++j) bcastRow(j, boxes[std::size_t(j)]);
}

// Returns 1 when the table is filled and 2 when the resize leaves this process surplus; a surplus
// process must not wait for the rows, so it leaves at once.
int ReadParallel() {
  Parallel_CreateWorkerComm();
  const int W = recvInt();
  const int resize = recvInt();
  if (resize) {
    const int r = Parallel_ResizeCommunicator(W + 1);
    if (r == 2) return 2;
    if (r == 0) Solver_Fatal("Worker %d: the active communicator could not be rebuilt.", Mpi_WorkerIndex);
  }
  if (Mpi_WorkerCount != W) {
    Comm_Barrier(Mpi_ActiveComm);
    Solver_Fatal("Worker %d: the division has %d boxes for %d workers.", Mpi_WorkerIndex, W,
                 Mpi_WorkerCount);
  }
  Case_SubdomainTable.assign(std::size_t(W), SubdomainRow{});
  for (int j = 0; j < W; ++j) {
    int v[7];
    for (int& x : v) x = recvInt();
    // The received index is used as a subscript, so it is checked first.
    if (v[0] < 0 || v[0] >= W)
      Solver_Fatal("Worker %d: subdomain row %d is out of range (0 to %d).", Mpi_WorkerIndex, v[0],
                   W - 1);
    Case_SubdomainTable[std::size_t(v[0])] = SubdomainRow{v[1], v[2], v[3], v[4], v[5], v[6]};
  }
  return 1;
}

// ---- record 48 ----

void ReadBoundary_Connector(Data_Stream& s, int K[6], int l[6]) {
  const int64_t start = s.pos() - 1;
  int kinds[6];
  for (int& k : kinds) k = s.readU8();
  int variant = s.readU8();
  int layers = s.readU8();
  float kappa = s.readF32();
  float alpha = s.readF32();
  float slab = s.readF32();
  Case_CheckRead(s, kBoundaryFaces, start);
  Case_CheckFinite(kBoundaryFaces, start, kappa, "the PML kappa maximum");
  Case_CheckNonNegative(kBoundaryFaces, start, alpha, "the PML alpha scale");
  // Only a two-dimensional case uses the slab.
  if (Case_Is2D)
    Case_CheckPositive(kBoundaryFaces, start, slab, "the slab thickness");
  else
    Case_CheckFinite(kBoundaryFaces, start, slab, "the slab thickness");
  static const char* faceNames[6] = {"x-", "x+", "y-", "y+", "z-", "z+"};
  for (int f = 0; f < 6; ++f)
    if (kinds[f] > kFileFaceKindMax) {
      char text[96];
      std::snprintf(text, sizeof text, "the kind %d of face %s is out of range (0 to %d)", kinds[f],
                    faceNames[f], kFileFaceKindMax);
      Case_Fail(kBoundaryFaces, start, text);
    }
  // Variant 0 is the uniaxial PML, 1 the convolutional one (what the case
  // builder writes); a PML face needs layers to absorb anything.
  if (variant > 1) {
    char text[96];
    std::snprintf(text, sizeof text, "the PML variant %d is unknown (0 or 1)", variant);
    Case_Fail(kBoundaryFaces, start, text);
  }
  for (int f = 0; f < 6; ++f)
    if (kinds[f] == kFaceCpml && layers == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "face %s is a PML of 0 layers", faceNames[f]);
      Case_Fail(kBoundaryFaces, start, text);
    }
  // A layer thicker than the cells of its axis would grow every array of
  // the subdomain by the layer count, for no absorption the cells can use.
  for (int f = 0; f < 6; ++f) {
    const int cells = Case_CellCount[f / 2];
    // Faces of the flat axis are exempt because they are collapsed to 0 layers below. Equality is
    // allowed: 8 layers on 8 cells pass, on 7 cells they stop the job.
    if (kinds[f] != kFaceCpml || (Case_Is2D && f / 2 == Case_FlatAxis) || layers <= cells) continue;
    char text[128];
    std::snprintf(text, sizeof text, "face %s is a PML of %d layers, thicker than the %d cells of its axis",
                  faceNames[f], layers, cells);
    Case_Fail(kBoundaryFaces, start, text);
  }
  Pml_Variant = variant;
  // A kappa maximum below 1 is raised to 1, so a file value of 0 is accepted.
  Pml_KappaMax = std::max(1.0f, kappa);
  Pml_AlphaScale = alpha;
  Grid_SlabThickness2D = slab;
  // A provisional value for all six faces; Boundary_SendFaceKinds_Connector replaces it with the
  // layers of each face.
  for (int& v : Face_PmlCellsGlobal) v = layers;
  bcastInt(Pml_Variant);
  bcastFloat(Pml_KappaMax);
  bcastFloat(Pml_AlphaScale);
  bcastFloat(Grid_SlabThickness2D);
  for (int f = 0; f < 6; ++f) {
    if (kinds[f] == kFaceCpml) {
      // In the file one kind stands for both PMLs, and the variant selects which is meant.
      K[f] = Pml_Variant == 0 ? kFaceUpml : kFaceCpml;
      l[f] = layers;
    } else {
      K[f] = kinds[f];
      l[f] = 0;
    }
  }
  if (Case_Is2D) {
    // The flat axis overrides whatever kinds the file gives its two faces.
    K[2 * Case_FlatAxis] = K[2 * Case_FlatAxis + 1] = kFaceCollapsed;
    l[2 * Case_FlatAxis] = l[2 * Case_FlatAxis + 1] = 0;
  }
}

void ReadBoundary() {
  Pml_Variant = recvInt();
  Pml_KappaMax = recvFloat();
  Pml_AlphaScale = recvFloat();
  Grid_SlabThickness2D = recvFloat();
  // The flat axis must be set before the lines below index the face arrays with it.
  Case_SetFlatAxis();
  if (Case_Is2D) {
    FarField_FaceActive[2 * Case_FlatAxis] = FarField_FaceActive[2 * Case_FlatAxis + 1] = 0;
    PlaneWave_FaceActive[2 * Case_FlatAxis] = PlaneWave_FaceActive[2 * Case_FlatAxis + 1] = 0;
  }
  for (int a = 0; a < 3; ++a) {
    const bool flat = a == Case_FlatAxis;
    Grid_AxisThickness[a] = flat ? Grid_SlabThickness2D : 1.0f;
    Grid_AxisSigns[a] = flat ? -1 : 1;
    Grid_AxisOffsets[a] = flat ? -1 : 0;
    Grid_AxisExtendFlags[a] = flat ? 1 : 0;
  }
}

void Boundary_SendFaceKinds_Connector(const int K[6], const int l[6]) {
  // A periodic face pairs with the opposite face of its axis; alone, its
  // exchange would wait for ever.
  for (int a = 0; a < 2; ++a)
    if ((K[2 * a] == kFacePeriodic) != (K[2 * a + 1] == kFacePeriodic))
      Solver_Fatal("Case file %s: the %c faces (record 48) have kinds %d and %d; a periodic face "
                   "(kind 6) needs a periodic face opposite.\nProgram abort!",
                   Case_FilePath.c_str(), "xy"[a], K[2 * a], K[2 * a + 1]);
  // This barrier and the two below match those in Boundary_ReceiveFaceKinds. The layers are
  // broadcast before the kinds, and both are six integers, so swapping them on one side would go
  // unnoticed by MPI.
  Comm_Barrier(Mpi_ActiveComm);
  bcastInts(l, 6);
  std::copy(K, K + 6, Face_KindGlobal);
  std::copy(l, l + 6, Face_PmlCellsGlobal);
  Case_PBCMode = std::any_of(K, K + 6, [](int k) { return k == kFacePeriodic; }) ? 1 : 0;
  if (std::any_of(K, K + 6, [](int k) { return k == kFaceUpml; })) Face_HasSecondPml = 1;
  bcastInts(K, 6);
  Comm_Barrier(Mpi_ActiveComm);
  for (int w = 0; w < int(Case_SubdomainTable.size()); ++w) {
    int kinds[6], layers[6];
    Case_FaceKindsOfBox(Case_SubdomainTable, w, Case_CellCount, K, l, kinds, layers);
    // Worker w has rank w + 1. Its kinds carry its rank as tag and its layers the rank plus one,
    // which is how the receiver tells the two messages apart.
    Comm_Send(kinds, 6, MPI_INT, w + 1, w + 1, Mpi_ActiveComm);
    Comm_Send(layers, 6, MPI_INT, w + 1, w + 2, Mpi_ActiveComm);
  }
  Comm_Barrier(Mpi_ActiveComm);
}

// Receives the global faces, then this worker's own, and sizes the local grid from them. The
// subdomain table must already be filled by ReadParallel.
void Boundary_ReceiveFaceKinds() {
  Comm_Barrier(Mpi_ActiveComm);
  recvInts(Face_PmlCellsGlobal, 6);
  recvInts(Face_KindGlobal, 6);
  Comm_Barrier(Mpi_ActiveComm);
  int kinds[6], layers[6];
  Comm_Recv(kinds, 6, MPI_INT, 0, Mpi_Rank, Mpi_ActiveComm);
  Comm_Recv(layers, 6, MPI_INT, 0, Mpi_Rank + 1, Mpi_ActiveComm);
  Comm_Barrier(Mpi_ActiveComm);
  Case_PBCMode = std::any_of(Face_KindGlobal, Face_KindGlobal + 6,
                             [](int k) { return k == kFacePeriodic; }) ? 1 : 0;
  if (std::any_of(Face_KindGlobal, Face_KindGlobal + 6, [](int k) { return k == kFaceUpml; }))
    Face_HasSecondPml = 1;
  std::copy(kinds, kinds + 6, Face_Kind);
  std::copy(layers, layers + 6, Face_PmlCells);
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int g = Grid_GhostCells;
  // Cells of the box, ghost cells on both sides and the PML layers of each face. A box of 50 cells
  // with 2 ghost cells and 8 layers on one face gives 50 + 4 + 8 = 62.
  Local_Nx = (r.x1 - r.x0) + 2 * g + Face_PmlCells[0] + Face_PmlCells[1];
  Local_Ny = (r.y1 - r.y0) + 2 * g + Face_PmlCells[2] + Face_PmlCells[3];
  Local_Nz = (r.z1 - r.z0) + 2 * g + Face_PmlCells[4] + Face_PmlCells[5];
  const int N[3] = {Local_Nx, Local_Ny, Local_Nz};
  for (int a = 0; a < 3; ++a) {
    Update_RangeE[2 * a] = g;
    Update_RangeE[2 * a + 1] = N[a] - g;
    Update_RangeH[2 * a] = g;
    // The H range ends one earlier than the E range, except on the flat axis. There, with 0 cells
    // and g = 2, N is 4 and the range is 2 to 2; subtracting one more would put its end before its
    // start.
    Update_RangeH[2 * a + 1] = a == Case_FlatAxis ? N[a] - g : N[a] - g - 1;
  }
  // Comes last, after the local sizes and update ranges have been set.
  Grid_AllocateMem();
}

// ---- reports ----

void PrintDomainInfo(std::FILE* file) {
  // A computed division has already stored its counts, so only boxes from a file are counted here.
  if (!Parallel_AutoDivision && !Case_SubdomainTable.empty()) {
    const SubdomainRow& r0 = Case_SubdomainTable[0];
    for (int a = 0; a < 3; ++a) {
      // Follows the row of boxes that starts at box 0 along each axis. Boxes ending at 10, 20 and
      // 30 raise the count from 1 to 3. It is a single pass, so the boxes of a row are expected in
      // ascending order.
      int current = upper(r0, a);
      for (std::size_t w = 1; w < Case_SubdomainTable.size(); ++w) {
        const SubdomainRow& r = Case_SubdomainTable[w];
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        if (lower(r, a) == current && sameBounds(r, r0, b) && sameBounds(r, r0, c)) {
          current = upper(r, a);
          Parallel_DivisionCounts[a] += 1;
        }
      }
    }
  }
  std::fprintf(file, "\n%s\n", std::string(74, '-').c_str());
  std::fprintf(file, "\nVEXO Domain information :\n\n");
  std::fprintf(file, "\tDomain size:       X direction = %d, Y direction = %d, Z direction = %d\n",
               Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]);
  std::fprintf(file, "\tParallel setting :%s",
               Parallel_AutoDivision ? " Auto parallel setting = true\n"
                                     : " Auto parallel setting = false\n");
  std::fprintf(file, "\tParallel division: X direction = %d, Y direction = %d, Z direction = %d\n",
               Parallel_DivisionCounts[0], Parallel_DivisionCounts[1], Parallel_DivisionCounts[2]);
}

void PrintDisabledOutputs(std::FILE* file) {
  std::fprintf(file, "\n%s\n", std::string(74, '-').c_str());
  std::fprintf(file, "\nDisabled output list :\n\n");
  // Each entry holds the output's name first and its type second; the line prints them the other
  // way round.
  for (const auto& e : Output_DisabledList)
    std::fprintf(file, "\t Output type: %-32s\t , name: %s\n", e.second.c_str(), e.first.c_str());
}
