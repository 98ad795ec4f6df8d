// Sources and ports whose coarse samples a region writes back every step
// without driving them itself: voltage sources (the refined box drives its
// own copy), ports (no copy) and current sources (copies of their H inside
// the refined box, its low faces included, its high ones not); lumped
// elements, the plane wave and the electric-wall, Mur and uniaxial-layer
// faces (no copy).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "frame/Case_Settings.h"
#include "frame/Parallel.h"
#include "materials/Dispersive.h"
#include "ports/Lumped_elements.h"
#include "ports/PMLTerminator.h"
#include "sources/Planar_Excitation.h"
#include "subgrid/Subgrid_Sources.h"

namespace {

// Refined box 3..7 x 4..8 x 5..9, overlap layers given per side (x low,
// x high, y low, ...): two layers on every side by default, so the
// write-back covers nodes 2..8, 3..9, 4..10.
Subgrid_InputRecord region(const int overlap[6]) {
  Subgrid_InputRecord in{};
  in.owner = 0;
  in.rx = in.ry = in.rz = 3;
  in.fx0 = 3, in.fx1 = 7, in.fy0 = 4, in.fy1 = 8, in.fz0 = 5, in.fz1 = 9;
  for (int t = 0; t < 6; ++t) in.overlap[t] = overlap[t];
  return in;
}

struct Case {
  const char* what;
  int kind;  // 0 voltage source, 1 port path, 2 current loop (type 5, normal z)
  int ends[6];
  int plane;
  std::vector<int32_t> points;
  bool zeroLowX;  // the region has no overlap layer on its low x side
  const char* refused;  // the sample named in the refusal, or null
};

TEST(SubgridSources, SourcesAndPortsWhereARegionReplacesTheirFields) {
  const std::vector<Case> cases = {
      {"voltage source in the refined box", 0, {5, 6, 6, 5, 6, 8}, 0, {}, false, nullptr},
      {"voltage source on the refined box's face", 0, {3, 6, 6, 3, 6, 8}, 0, {}, false, nullptr},
      {"voltage source on the inner overlap layer", 0, {2, 6, 6, 2, 6, 8}, 0, {}, false,
       "runs along the coarse edge from (2, 6, 6) to (2, 6, 7)"},
      {"voltage source along x into the overlap", 0, {1, 6, 6, 4, 6, 6}, 0, {}, false,
       "runs along the coarse edge from (2, 6, 6) to (3, 6, 6)"},
      {"voltage source on the outermost layer", 0, {1, 6, 6, 1, 6, 8}, 0, {}, false, nullptr},
      {"voltage source outside", 0, {0, 6, 6, 0, 6, 8}, 0, {}, false, nullptr},
      {"voltage source on the face of a side without overlap", 0, {3, 6, 6, 3, 6, 8}, 0, {}, true, nullptr},
      {"port in the refined box", 1, {5, 6, 6, 5, 6, 8}, 0, {}, false,
       "runs along the coarse edge from (5, 6, 6) to (5, 6, 7)"},
      {"port on the outermost layer", 1, {1, 6, 6, 1, 6, 8}, 0, {}, false, nullptr},
      {"port on the face of a side without overlap", 1, {3, 6, 6, 3, 6, 8}, 0, {}, true,
       "runs along the coarse edge from (3, 6, 6) to (3, 6, 7)"},
      {"current loop in the refined box", 2, {}, 7, {4, 5, 6, 5, 6, 7, 4, 7}, false, nullptr},
      {"current loop into the overlap", 2, {}, 7, {2, 5, 4, 5, 4, 7, 2, 7}, false, "drives the coarse Hx at (2, 4, 6)"},
      {"current loop on the refined box's high face", 2, {}, 7, {6, 5, 8, 5, 8, 7, 6, 7}, false,
       "drives the coarse Hx at (7, 4, 6)"},
      {"current loop below the write-back", 2, {}, 2, {2, 5, 4, 5, 4, 7, 2, 7}, false, nullptr},
      {"current loop on the outermost layer", 2, {}, 7, {0, 2, 12, 2, 12, 3, 0, 3}, false, nullptr},
  };
  const int two[6] = {2, 2, 2, 2, 2, 2}, noLowX[6] = {0, 2, 2, 2, 2, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Subgrid_InputRecord> pair = {region(c.zeroLowX ? noLowX : two)};
    std::vector<Subgrid_Drive> drives;
    if (c.kind == 2)
      drives.push_back(Subgrid_LoopDrive("the current source 1 \"loop\"", true, 5, c.plane, c.points));
    else
      drives.push_back(Subgrid_PathDrive(c.kind == 0 ? "the voltage source 1 \"feed\"" : "the port \"p\"", c.kind == 0,
                                         c.ends));
    ASSERT_FALSE(drives[0].samples.empty());
    const std::string text = Subgrid_OverlapRefusal(pair, 1, drives);
    if (!c.refused) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_NE(text.find(c.refused), std::string::npos) << text;
    EXPECT_NE(text.find(drives[0].what), std::string::npos) << text;
    EXPECT_NE(text.find("inside sub-grid 0"), std::string::npos) << text;
    // A region beyond the count is not looked at.
    EXPECT_EQ(Subgrid_OverlapRefusal(pair, 0, drives), "");
  }
}

TEST(SubgridSources, ARefusalNamesTheRegionThatLosesTheSample) {
  const int two[6] = {2, 2, 2, 2, 2, 2};
  Subgrid_InputRecord far = region(two);
  far.fx0 += 20, far.fx1 += 20;
  const std::vector<Subgrid_InputRecord> regions = {far, region(two)};
  const int ends[6] = {2, 6, 6, 2, 6, 8};
  const std::vector<Subgrid_Drive> drives = {Subgrid_PathDrive("the voltage source 3 \"feed\"", true, ends)};
  const std::string text = Subgrid_OverlapRefusal(regions, 2, drives);
  EXPECT_NE(text.find("the voltage source 3 \"feed\" runs along the coarse edge from (2, 6, 6) to (2, 6, 7), inside "
                      "sub-grid 1,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("refined box 3..7, 4..8, 5..9"), std::string::npos) << text;
}

TEST(SubgridSources, LoopSamplesFollowTheCurrentUpdate) {
  // Type 5 (normal z, plane 7: H in z cell 6), a 2 x 2 loop: Hx along its
  // two u sides (y cells 4 and 6), Hy along its two v sides (x cells 3, 5).
  const Subgrid_Drive d = Subgrid_LoopDrive("loop", true, 5, 7, {4, 5, 6, 5, 6, 7, 4, 7});
  ASSERT_EQ(d.samples.size(), 8u);
  const int want[8][4] = {{0, 4, 4, 6}, {0, 5, 4, 6}, {1, 5, 5, 6}, {1, 5, 6, 6},
                          {0, 4, 6, 6}, {0, 5, 6, 6}, {1, 3, 5, 6}, {1, 3, 6, 6}};
  for (int t = 0; t < 8; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(d.samples[std::size_t(t)].magnetic, 1);
    EXPECT_EQ(d.samples[std::size_t(t)].component, want[t][0]);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(d.samples[std::size_t(t)].p[a], want[t][1 + a]);
  }
  // Type 6 (the other orientation) lies one cell higher.
  const Subgrid_Drive e = Subgrid_LoopDrive("loop", true, 6, 7, {4, 5, 6, 5, 6, 7, 4, 7});
  ASSERT_EQ(e.samples.size(), 8u);
  EXPECT_EQ(e.samples[0].p[2], 7);
}

// Lumped elements, domain faces and the plane wave: none has a copy in a
// region, so every sample of theirs that a region writes back is refused.
struct DriveCase {
  const char* what;
  std::vector<Subgrid_Drive> drives;
  int lowX[2];          // the refined box's low x node and its low x overlap layers
  const char* refused;  // the drive and sample named in the refusal, or null
};

std::vector<Subgrid_Drive> one(Subgrid_Drive d) { return {std::move(d)}; }

std::vector<Subgrid_Drive> face(int f, int kind) {
  int kinds[6] = {CaseRecord::kFaceCpml, CaseRecord::kFaceCpml, CaseRecord::kFaceCpml,
                  CaseRecord::kFaceCpml, CaseRecord::kFaceCpml, CaseRecord::kFaceCpml};
  kinds[f] = kind;
  const int cells[3] = {12, 14, 16};
  return Subgrid_FaceDrives(kinds, cells);
}

std::vector<Subgrid_Drive> wave(bool on, bool scattered, int z, unsigned char zLow) {
  const int box[6] = {0, 12, 0, 14, z, scattered ? 16 : z};
  const unsigned char faces[6] = {0, 0, 0, 0, zLow, 0};
  const int cells[3] = {12, 14, 16};
  return Subgrid_PlaneWaveDrives(on, scattered, box, faces, cells, -1);
}

TEST(SubgridSources, ElementsFacesAndThePlaneWaveWhereARegionReplacesTheirFields) {
  const int zAxisLine[6] = {5, 6, 6, 5, 6, 8}, outermost[6] = {1, 6, 6, 1, 6, 8}, outside[6] = {10, 6, 6, 10, 6, 8};
  const int onLowFace[6] = {3, 6, 6, 3, 6, 8}, sheet[6] = {0, 0, 0, 3, 12, 12};
  const std::string R = "the lumped resistor 1 \"load\"";
  const std::vector<DriveCase> cases = {
      {"resistor in the refined box", one(Subgrid_LumpedElementDrive(R, 2, zAxisLine)), {3, 2},
       "the lumped resistor 1 \"load\" lies on the coarse edge from (5, 6, 6) to (5, 6, 7), inside sub-grid 0"},
      {"resistor on the outermost layer", one(Subgrid_LumpedElementDrive(R, 2, outermost)), {3, 2}, nullptr},
      {"resistor outside", one(Subgrid_LumpedElementDrive(R, 2, outside)), {3, 2}, nullptr},
      {"resistor on the face of a side without overlap", one(Subgrid_LumpedElementDrive(R, 2, onLowFace)), {3, 0},
       "lies on the coarse edge from (3, 6, 6) to (3, 6, 7)"},
      {"sheet resistor along x reaching into the overlap", one(Subgrid_LumpedElementDrive(R, 0, sheet)), {3, 2},
       "lies on the coarse edge from (2, 3, 4) to (3, 3, 4)"},
      {"electric wall under a side without overlap", face(0, CaseRecord::kFacePec), {0, 0},
       "the domain face x- (electric wall) sets the coarse edge from (0, 3, 4) to (0, 4, 4), inside sub-grid 0"},
      {"mirror wall under a side without overlap", face(0, CaseRecord::kFacePecMirror), {0, 0},
       "the domain face x- (electric wall) sets"},
      {"Mur face under a side without overlap", face(0, CaseRecord::kFaceMur), {0, 0},
       "the domain face x- (Mur face) sets the coarse edge from (0, 3, 4)"},
      {"uniaxial absorbing layer under a side without overlap", face(0, CaseRecord::kFaceUpml), {0, 0},
       "the domain face x- (uniaxial absorbing layer) sets the coarse edge from (0, 3, 4)"},
      {"convolutional absorbing layer under a side without overlap", face(0, CaseRecord::kFaceCpml), {0, 0}, nullptr},
      {"magnetic wall under a side without overlap", face(0, CaseRecord::kFacePmc), {0, 0}, nullptr},
      {"electric wall under the outermost layer", face(0, CaseRecord::kFacePec), {2, 2}, nullptr},
      {"electric wall far from the region", face(1, CaseRecord::kFacePec), {0, 0}, nullptr},
      {"scattered-field plane wave", wave(true, true, 0, 1), {3, 2},
       "the plane wave acts on the coarse edge from (2, 3, 4) to (3, 3, 4), inside sub-grid 0"},
      {"plane wave injected through the region", wave(true, false, 7, 1), {3, 2},
       "the plane wave drives the coarse edge from (2, 3, 7) to (3, 3, 7)"},
      {"plane wave injected in the outermost layer", wave(true, false, 10, 1), {3, 2},
       "the plane wave drives the coarse edge from (2, 3, 10) to (3, 3, 10)"},
      {"plane wave injected on the region's outer face", wave(true, false, 11, 1), {3, 2}, nullptr},
      {"plane wave injected on the low written layer", wave(true, false, 4, 1), {3, 2},
       "the plane wave drives the coarse edge from (2, 3, 4) to (3, 3, 4)"},
      {"plane wave injected on the region's low outer face", wave(true, false, 3, 1), {3, 2}, nullptr},
      {"plane wave injected beyond the region", wave(true, false, 2, 1), {3, 2}, nullptr},
      {"plane wave whose face is not on here", wave(true, false, 7, 0), {3, 2}, nullptr},
      {"no plane wave", wave(false, false, 7, 1), {3, 2}, nullptr},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int overlap[6] = {c.lowX[1], 2, 2, 2, 2, 2};
    Subgrid_InputRecord in = region(overlap);
    in.fx0 = c.lowX[0];
    const std::vector<Subgrid_InputRecord> regions = {in};
    const std::string text = Subgrid_OverlapRefusal(regions, 1, c.drives);
    if (!c.refused) {
      EXPECT_EQ(text, "") << text;
      continue;
    }
    EXPECT_NE(text.find(c.refused), std::string::npos) << text;
    EXPECT_NE(text.find("whose fields replace it every step;"), std::string::npos) << text;
    EXPECT_EQ(text.find("belongs in the refined box"), std::string::npos) << text;
  }
}

// What a worker collects of its own: the local indices of a planar pass, of
// a terminator's joined face and of a dispersive edge become global ones,
// and so do every process's lumped elements.  The subdomain starts at
// global (4, 0, 0) behind 2, 0 and 3 absorbing cells: local = global +
// (-1, 1, 4).
TEST(SubgridSources, AWorkerCollectsItsLocalDrivesInGlobalIndices) {
  const int savedRank = Mpi_Rank, savedWorker = Mpi_WorkerIndex;
  const std::vector<SubdomainRow> savedTable = Case_SubdomainTable;
  int savedPml[6];
  for (int f = 0; f < 6; ++f) savedPml[f] = Face_PmlCells[f];
  Mpi_Rank = 1;
  Mpi_WorkerIndex = 0;
  Case_SubdomainTable = {SubdomainRow{4, 16, 0, 14, 0, 16}};
  const int pml[6] = {2, 0, 0, 0, 3, 0};
  for (int f = 0; f < 6; ++f) Face_PmlCells[f] = pml[f];

  Planar_Excitation sheet;
  sheet.component = 2;  // Ez at global x 5, y 6, z 6..8
  sheet.i0 = sheet.i1 = 4;
  sheet.j0 = sheet.j1 = 7;
  sheet.k0 = 10, sheet.k1 = 12;
  sheet.onWorker = 1;
  sheet.name = "sheet";
  WorkerList_PlanarSource.push_back(sheet);
  auto* t = new PMLTerminator;
  t->name = "wg";
  t->active = 1;
  t->normalAxis = 0;
  t->faceKind[0] = Terminator_FaceJoined;  // the main grid's H at local x 4, global 5
  const int start[3] = {5, 5, 8}, end[3] = {9, 9, 12};
  for (int a = 0; a < 3; ++a) t->localStart[a] = start[a], t->localEnd[a] = end[a];
  PMLTerminator_List = t;
  DM_Cell_Record edge{};
  edge.i = 6, edge.j = 6, edge.k = 10;  // Ex at global (7, 5, 6)
  DM_CellsE = &edge;
  DM_CountE[0] = 1;
  const int ends[6] = {5, 6, 6, 5, 6, 8};
  LumpedElement_KeepWhole(2, 5, ends, "coil");
  LumpedElement_KeepWhole(0, 2, ends, "bad direction");  // not kept

  const std::vector<Subgrid_Drive> drives = Subgrid_CollectDrives();

  DM_CellsE = nullptr;
  DM_CountE[0] = 0;
  PMLTerminator_List = nullptr;
  delete t;
  WorkerList_PlanarSource.clear();
  LumpedElement_Wholes.clear();
  Mpi_Rank = savedRank;
  Mpi_WorkerIndex = savedWorker;
  Case_SubdomainTable = savedTable;
  for (int f = 0; f < 6; ++f) Face_PmlCells[f] = savedPml[f];

  const int two[6] = {2, 2, 2, 2, 2, 2};
  const std::vector<Subgrid_InputRecord> regions = {region(two)};
  const struct {
    const char* what;
    const char* refused;
  } want[] = {
      {"the lumped inductor 1 \"coil\"", "lies on the coarse edge from (5, 6, 6) to (5, 6, 7)"},
      {"the planar source \"sheet\"", "drives the coarse edge from (5, 6, 6) to (5, 6, 7)"},
      {"the terminator of the waveguide port \"wg\"", "drives the coarse Hy at (5, 4, 4)"},
      {"the dispersive material", "acts on the coarse edge from (7, 5, 6) to (8, 5, 6)"},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.what);
    std::vector<Subgrid_Drive> mine;
    for (const Subgrid_Drive& d : drives)
      if (d.what == w.what) mine.push_back(d);
    ASSERT_EQ(mine.size(), 1u);
    const std::string text = Subgrid_OverlapRefusal(regions, 1, mine);
    EXPECT_NE(text.find(std::string(w.what) + " " + w.refused + ", inside sub-grid 0"), std::string::npos) << text;
  }
  // The lumped element with a direction code other than 1, 3 or 5 is not
  // kept; the domain faces (electric walls here) lie off the region.
  for (const Subgrid_Drive& d : drives) EXPECT_EQ(d.what.find("bad direction"), std::string::npos);
  std::vector<Subgrid_Drive> faces;
  for (const Subgrid_Drive& d : drives)
    if (d.what.find("the domain face") == 0) faces.push_back(d);
  EXPECT_EQ(faces.size(), 6u);
  EXPECT_EQ(Subgrid_OverlapRefusal(regions, 1, faces), "");
}

}  // namespace
