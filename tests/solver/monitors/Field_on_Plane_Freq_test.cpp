// Frequency-domain plane monitors without MPI: the record layout and the
// index section, the group tests, the surface currents of the per-step
// accumulation on a small in-memory grid, the SAR and absorbed power of
// synthetic accumulators, the totals' phase range and the run blocks of
// the result file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "materials/Material.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "support/scratch_path.h"
#include "update/Field_Arrays.h"

using namespace PlaneFreq;
using probe::ScratchPath;

namespace {

// ---- layout and index --------------------------------------------------------

Field_on_Plane_Freq_Connector_Node* Plane(uint32_t mask, int orientation, std::array<int, 6> b, int sar, int F) {
  // Heap allocated and handed to the caller as a raw pointer: IndexOf deletes the node it is
  // given, while a test that links the node into the list itself has to delete it.
  auto* r = new Field_on_Plane_Freq_Connector_Node;
  r->name = "p";
  r->mask = mask;
  r->orientation = orientation;
  std::copy(b.begin(), b.end(), r->bounds);
  r->sar = sar;
  r->freqCount = F;
  r->filePath = "/some/where/Field_on_Plane_Freq0.dat";
  // The six bounds are the low corner x, y, z followed by the high corner x, y, z, both ends
  // included. On the normal axis the two are equal, as in 5 and 5 for the plane z = 5.
  const int32_t lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
  r->recordBytes = recordBytes(mask, orientation, sar, lo, hi);
  return r;
}

// Makes r the head of the connector list, lets the index writer walk that list, and returns the
// whole file as text. It takes ownership of r, so callers must not touch the node afterwards.
std::string IndexOf(Field_on_Plane_Freq_Connector_Node* r) {
  Field_on_Plane_Freq_Connector_List = r;
  const std::string path = ScratchPath("plane_index_test.xml");
  {
    // The inner block ends the writer's life before the file is opened for reading, so nothing is
    // still pending in the writer when the text is compared.
    XmlWriter w(path, "1.0", "ISO-8859-1");
    OutputIndex_Field_on_Plane_Freq(w);
    w.flush();
  }
  // Unlinked before the delete, so the global list never points at a freed node.
  Field_on_Plane_Freq_Connector_List = nullptr;
  delete r;
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path.c_str());
  return s.str();
}

// Element names in file order.
std::vector<std::string> Elements(const std::string& xml) {
  std::vector<std::string> names;
  // The trailing space in the search text matters: it skips the enclosing "<Field_on_Planes"
  // element and lands on the first single plane. From there each step moves to the next '<'.
  for (std::size_t at = xml.find("<Field_on_Plane "); (at = xml.find('<', at + 1)) != std::string::npos;) {
    // The component elements close themselves with "/>", so the first "</" met is the end of the
    // plane, and the names of one plane only are collected.
    if (xml[at + 1] == '/') break;
    names.push_back(xml.substr(at + 1, xml.find(' ', at) - at - 1));
  }
  return names;
}

// One record is 8 bytes per point: Ex has 10 x 6 = 60 points, Ey 11 x 5 = 55, Ez 11 x 6 = 66 and
// Et 10 x 5 = 50, together 231 points or 1848 bytes. Three frequencies make the singleSize of
// 5544.
TEST(PlaneFreqLayout, ExampleRecordSizeAndIndex) {
  // Normal z, x 2..12, y 3..8, mask 0x1, three frequencies.
  const std::string xml = IndexOf(Plane(0x1, 0, {2, 3, 5, 12, 8, 5}, 0, 3));
  // Compared as exact text, including the tabs after each component and the line breaks. A
  // component has one value fewer along its own direction, and Et one fewer along both in-plane
  // axes.
  const char* golden =
      "\n<Field_on_Planes directory=\"Output/Field_on_Plane_Freq\" domain=\"1\">"
      "\n\t<Field_on_Plane fileName=\"Field_on_Plane_Freq0.dat\" objectname=\"p\" singleSize=\"5544\">"
      "\n\t\t<Ex startX=\"2\" endX=\"11\" startY=\"3\" endY=\"8\" startZ=\"5\" endZ=\"5\" disp=\"0\" />\t\t"
      "\n\t\t<Ey startX=\"2\" endX=\"12\" startY=\"3\" endY=\"7\" startZ=\"5\" endZ=\"5\" disp=\"0\" />\t\t"
      "\n\t\t<Ez startX=\"2\" endX=\"12\" startY=\"3\" endY=\"8\" startZ=\"5\" endZ=\"5\" disp=\"0\" />\t\t"
      "\n\t\t<Et startX=\"2\" endX=\"11\" startY=\"3\" endY=\"7\" startZ=\"5\" endZ=\"5\" disp=\"0\" />\t\t"
      "\n\t</Field_on_Plane>"
      "\n</Field_on_Planes>";
  EXPECT_NE(xml.find(golden), std::string::npos) << xml;
  const int32_t lo[3] = {2, 3, 5}, hi[3] = {12, 8, 5};
  EXPECT_EQ(recordBytes(0x1, 0, 0, lo, hi), 1848);
}

// One mask, orientation and SAR setting, with the component elements the index must list, in file
// order. An empty list means the plane element is present in the index but holds no components.
struct ElementCase {
  const char* what;
  uint32_t mask;
  int orientation;
  int sar;
  std::vector<std::string> names;
};

TEST(PlaneFreqLayout, ComponentElementsAndRecordSizeAgree) {
  // Indexed by orientation, so the order is fixed: 0 is normal to z (z = 5), 1 normal to x (x = 4)
  // and 2 normal to y (y = 7). The in-plane extents differ, so mixing up the axes changes the
  // sizes.
  const std::array<int, 6> boxes[3] = {{2, 3, 5, 12, 8, 5}, {4, 1, 2, 4, 6, 9}, {1, 7, 2, 5, 7, 8}};
  const ElementCase cases[] = {
      {"all four groups, normal z", 0xFF, 0,
       0, {"Ex", "Ey", "Ez", "Et", "Hx", "Hy", "Hz", "Ht", "Jx", "Jy", "Jt", "Mx", "My", "Mt"}},
      {"all four groups and SAR, normal z", 0xFF, 0, 1,
       {"Ex", "Ey", "Ez", "Et", "Hx", "Hy", "Hz", "Ht", "Jx", "Jy", "Jt", "Mx", "My", "Mt", "Bio"}},
      {"bit 12 on a plane normal to x", 0x1000, 1, 0, {"Jy", "Jz", "Jt"}},
      {"bit 12 on a plane normal to y", 0x1000, 2, 0, {}},
      {"bit 12 on a plane normal to z", 0x1000, 0, 0, {}},
      {"bit 14 on a plane normal to x", 0x4000, 1, 0, {"My", "Mz", "Mt"}},
      {"bits 12-15 on a plane normal to z", 0xF000, 0, 0, {}},
      {"bits 12-15 on a plane normal to x", 0xF000, 1, 0, {"Jy", "Jz", "Jt", "My", "Mz", "Mt"}},
      {"H and M on a plane normal to y", 0xCC, 2, 0, {"Hx", "Hy", "Hz", "Ht", "Mx", "Mz", "Mt"}},
      {"SAR alone", 0, 0, 2, {"Bio"}},
  };
  for (const ElementCase& c : cases) {
    const std::array<int, 6>& b = boxes[c.orientation];
    const std::string xml = IndexOf(Plane(c.mask, c.orientation, b, c.sar, 2));
    EXPECT_EQ(Elements(xml), c.names) << c.what;
    // The record holds two 4-byte values per point of every listed element.
    long points = 0;
    // Each startX marks one component element. The increment steps past the match just handled,
    // otherwise the search would find the same element again.
    for (std::size_t at = 0; (at = xml.find("startX=\"", at)) != std::string::npos; ++at) {
      auto value = [&](const char* name) {
        // Searching forward from the element's own startX finds the attributes of that element.
        // The 2 skips the equals sign and the opening quote, and atol stops at the closing quote.
        const std::size_t p = xml.find(std::string(name) + "=\"", at) + std::strlen(name) + 2;
        return std::atol(xml.c_str() + p);
      };
      points += (value("endX") - value("startX") + 1) * (value("endY") - value("startY") + 1) *
                (value("endZ") - value("startZ") + 1);
    }
    // The node is already gone, deleted by IndexOf, so the record size is computed again from the
    // same bounds.
    const int32_t lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
    EXPECT_EQ(recordBytes(c.mask, c.orientation, c.sar, lo, hi), 8 * points) << c.what;
    // Each case has two frequencies, hence 2 x 8 = 16 bytes per point; a plane with no components
    // must give a size of 0.
    EXPECT_NE(xml.find("singleSize=\"" + std::to_string(16 * points) + "\""), std::string::npos) << c.what;
  }
}

TEST(PlaneFreqLayout, HighMaskBitsAddNoBytes) {
  // Bits 24-31 are written by nothing, so they count in no record.
  const int32_t lo[3] = {2, 3, 5}, hi[3] = {12, 8, 5};
  for (uint32_t high : {0x01000000u, 0x0C000000u, 0x30000000u, 0xC0000000u})
    EXPECT_EQ(recordBytes(0x1u | high, 0, 0, lo, hi), 1848) << std::hex << high;
}

TEST(PlaneFreqLayout, TwoGroupFileAfterAnIntermediateWrite) {
  // The blocks of runs (c, g) sit at (c G + g) F record bytes: writing the
  // second group's block twice (an intermediate write, then the final one)
  // leaves the file two blocks long.
  auto* r = Plane(0x1, 0, {2, 3, 5, 12, 8, 5}, 0, 3);
  const QString path = QString::fromStdString(ScratchPath("plane_two_groups.dat"));
  QFile::remove(path);
  r->file = std::make_unique<QFile>(path);
  ASSERT_TRUE(r->file->open(QIODevice::WriteOnly));
  r->stream = std::make_unique<Data_Stream>(r->file.get());
  Field_on_Plane_Freq_Connector_List = r;
  const int saved = Group_Count;
  Group_Count = 2;
  // One group's block is all frequencies of one record: 1848 x 3 = 5544 bytes.
  const std::vector<char> block(std::size_t(r->recordBytes * r->freqCount), 'a');
  // With case 0 and two groups the blocks start at 0, 5544 and 5544 again, so the third write has
  // to overwrite the second.
  for (int g : {0, 1, 1}) {
    Field_on_Plane_Freq_Seek_Connector(0, g);
    r->stream->writeRawBlock(block.data(), block.size());
  }
  // The size is read through a second QFile object, which sees only what has left this one's
  // buffer. Appending instead of seeking would give 16632 bytes rather than 11088.
  r->file->flush();
  EXPECT_EQ(QFile(path).size(), 2 * 5544);
  Group_Count = saved;
  Field_on_Plane_Freq_Connector_List = nullptr;
  // The stream holds a raw pointer to the file, so it goes before the file is closed and deleted.
  r->stream.reset();
  r->file->close();
  delete r;
  QFile::remove(path);
}

// ---- per-value rules ---------------------------------------------------------

TEST(PlaneFreqRules, SarOfSyntheticEdges) {
  // The expected factors include the one half of a time average. For the lossy layer and |E|^2 =
  // 25, SAR is 0.5 x 0.5 x 25 / 1000 = 0.00625 and power 0.5 x 0.5 x 25 x 1e-9 = 6.25e-9. Without
  // mass there is no SAR but still power; a perfect conductor has neither.
  struct Case {
    const char* what;
    float sigma, rho;
    float wantSarFactor, wantPowerFactor;  // of sigma |E|^2 / rho and sigma |E|^2 V
  };
  const Case cases[] = {
      {"lossy layer", 0.5f, 1000.0f, 0.5f, 0.5f},
      {"massless layer", 0.5f, 0.0f, 0.0f, 0.5f},
      {"perfect conductor", 1e30f, 1000.0f, 0.0f, 0.0f},
  };
  const double V = 1e-9;
  for (const Case& c : cases)
    for (int axis = 0; axis < 3; ++axis) {
      // A uniform field along one axis: the four edges of that direction.
      SarEdge e[12];
      for (int k = 0; k < 12; ++k) {
        e[k].sigma = c.sigma;
        e[k].rho = c.rho;
      }
      // The edge numbering sarCell expects: row 0 holds the edges along x, row 1 along y, row 2
      // along z. Material is set on all twelve edges, the field only on the four of the axis under
      // test.
      const int edges[3][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 10, 11}};
      for (int k : edges[axis]) {
        e[k].re = 3.0f;
        e[k].im = -4.0f;
      }
      // Started at -1, a value no correct result can have, so an output that sarCell leaves
      // unwritten fails the check.
      float sar = -1.0f, power = -1.0f;
      sarCell(e, V, 1.0f, sar, power);
      const double E2 = 25.0;
      const double wantSar = c.rho > 0 ? c.wantSarFactor * c.sigma * E2 / c.rho : 0.0;
      EXPECT_NEAR(sar, wantSar, 1e-6 * std::max(1.0, wantSar)) << c.what << " axis " << axis;
      const double wantPower = c.wantPowerFactor * (c.sigma < 1e15f ? c.sigma : 0.0f) * E2 * V;
      // The floor of 1e-12 keeps the tolerance above zero in the conductor case, where the
      // expected power is exactly 0.
      EXPECT_NEAR(power, wantPower, 1e-6 * std::max(1e-12, wantPower)) << c.what << " axis " << axis;
    }
  // A normalisation value of 0 gives 0 rather than infinities.
  SarEdge e[12];
  for (SarEdge& x : e) x = {1.0f, 0.0f, 1.0f, 1.0f};
  float sar = -1.0f, power = -1.0f;
  sarCell(e, V, 0.0f, sar, power);
  EXPECT_EQ(sar, 0.0f);
  EXPECT_EQ(power, 0.0f);
}

TEST(PlaneFreqRules, TotalsPhaseStaysInAQuadrant) {
  // Random-looking components in all four quadrants.
  const float re[4] = {1.0f, -2.0f, 0.5f, -0.25f}, im[4] = {-3.0f, 1.5f, -0.75f, 2.0f};
  // Real and imaginary parts of opposite sign are fed in, where a four-quadrant arctangent would
  // leave the range 0 to 90 degrees. Only the range is checked, not the phase itself.
  View a{re, 2}, b{im, 2};
  float mag[1], phase[1];
  tangentialMagnitudePhase(a, b, b, a, mag, phase, 0, 0);
  EXPECT_GE(phase[0], 0.0f);
  EXPECT_LE(phase[0], 90.0f);
  vectorMagnitudePhase(a, b, b, a, a, b, mag, phase, 0, 0, false);
  EXPECT_GE(phase[0], 0.0f);
  EXPECT_LE(phase[0], 90.0f);
}

// ---- the accumulation on a small grid ---------------------------------------

constexpr int kN = 8;  // cells per axis; local index = global + 1

// A grid of 12 x 12 x 12 local cells installed into the solver's global pointers, so the
// accumulation runs without MPI or a case file. The globals point into this object's vectors and
// the map into its own material records, so it must outlive each call that reads them and must not
// be copied.
struct World {
  std::vector<float> data[6];
  std::vector<float**> rows[6];
  std::vector<float*> cols[6];
  std::vector<E_Material_Record*> map;
  std::vector<E_Material_Record**> mapRows;
  std::vector<E_Material_Record***> mapPlanes;
  E_Material_Record vacuum{}, pec{};
  std::vector<float> widths;

  World() {
    const int n = kN + 4;
    // E components are 0 to 2 and H components 3 to 5, which is why the tests reach H along axis c
    // as 3 + c.
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      data[c].assign(std::size_t(n * n * n), 0.0f);
      cols[c].resize(std::size_t(n * n));
      rows[c].resize(std::size_t(n));
      // Two pointer tables over one flat array give the solver's [i][j][k] access: element (1, 2,
      // 3) is at (1 x 12 + 2) x 12 + 3 = 171. The vectors are sized before their addresses are
      // taken, since a later resize would invalidate them.
      for (int i = 0; i < n * n; ++i) cols[c][std::size_t(i)] = data[c].data() + i * n;
      for (int i = 0; i < n; ++i) rows[c][std::size_t(i)] = cols[c].data() + i * n;
      *fields[c] = rows[c].data();
    }
    pec.sigma[0] = pec.sigma[1] = pec.sigma[2] = 1e30f;
    map.assign(std::size_t(n * n * n), &vacuum);
    mapRows.resize(std::size_t(n * n));
    mapPlanes.resize(std::size_t(n));
    for (int i = 0; i < n * n; ++i) mapRows[std::size_t(i)] = map.data() + i * n;
    for (int i = 0; i < n; ++i) mapPlanes[std::size_t(i)] = mapRows.data() + i * n;
    Material_CellMap = mapPlanes.data();
    // All six width arrays share one uniform width, so every cell has the volume 1e-9 that the SAR
    // test expects and width ratios come out as whole numbers.
    widths.assign(std::size_t(n), 1e-3f);
    Local_DualWidthX = Local_DualWidthY = Local_DualWidthZ = widths.data();
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = widths.data();
    // A single worker owns the whole grid and there are no PML cells, so no part of the plane is
    // cut off or shifted.
    Case_SubdomainTable = {SubdomainRow{0, kN, 0, kN, 0, kN}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    Case_TimeStep = 1e-12f;
    Source_WindowFactor = 1.0f;
  }
  ~World() {
    Material_CellMap = nullptr;
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
  }
  float& field(int c, const int l[3]) { return rows[c][std::size_t(l[0])][l[1]][l[2]]; }
  // Returns the map entry itself by reference, so a test can replace the material of one cell.
  E_Material_Record*& cell(const int l[3]) { return mapPlanes[std::size_t(l[0])][l[1]][l[2]]; }
};

// A node over global nodes 2..5 along u and v at normal index 4, with
// frequency 0 (every sample is added with weight 1).
Field_on_Plane_Freq_Node Node(int orientation, uint32_t mask) {
  Field_on_Plane_Freq_Node n;
  n.onWorker = 1;
  n.mask = mask;
  n.orientation = orientation;
  n.freqCount = 1;
  n.freqs = {0.0f};
  const int nn = normalAxis(orientation);
  for (int a = 0; a < 3; ++a) {
    // The normal axis collapses to the single index 4. In-plane, nodes 2 to 5 are four nodes and
    // three cells, at local indices 3 to 6.
    n.globalLo[a] = a == nn ? 4 : 2;
    n.globalHi[a] = a == nn ? 4 : 5;
    n.localLo[a] = n.globalLo[a] + 1;
    n.localHi[a] = n.globalHi[a] + 1;
  }
  for (auto& p : n.peak) p.assign(1, 0.0f);
  for (int g = 0; g < 4; ++g) {
    // Storage exists only for groups the mask selects on this orientation; the sizes come from
    // extent, the same helper that decides each component's rows and columns.
    if (!allocates(mask, orientation, g)) continue;
    for (int c : groupComponents(g, orientation)) {
      extent(c, orientation, n.mu(), n.mv(), n.rows[c], n.cols[c]);
      for (auto& part : n.acc[c]) part.assign(std::size_t(n.rows[c] * n.cols[c]), 0.0f);
    }
  }
  const std::size_t P = std::size_t(n.mu() + 1) * std::size_t(n.mv() + 1);
  // Every node of the plane lies on the same layer, local index 5.
  n.normalIndex.assign(P, n.localLo[nn]);
  for (int a = 0; a < 3; ++a)
    if (a != nn) n.hKeep[a].assign(2 * P, 1);
  return n;
}

TEST(PlaneFreqAccumulation, SurfaceCurrentHalvesItsWidthNextToAConductor) {
  for (int o = 0; o < 3; ++o)
    for (bool conductor : {false, true}) {
      World w;
      const int nn = normalAxis(o);
      // In-plane H is 1 on the plane's layer and 0 below it, the normal H
      // is 0: every surface current is (1 - 0) Ws / Ws = 1, or 2 where the
      // width is halved.
      const int n = kN + 4;
      for (int c = 0; c < 3; ++c) {
        if (c == nn) continue;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
              const int l[3] = {i, j, k};
              // Local index 5 is the plane's own layer, global 4 plus 1.
              if (l[nn] == 5) w.field(3 + c, l) = 1.0f;
            }
      }
      // Conductors beyond both ends of the plane along each in-plane axis.
      if (conductor)
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
              const int l[3] = {i, j, k};
              // The plane's end nodes are local 3 and 6. Cell 2 ends at node 3 and cell 6 begins
              // at node 6, so each end node has conductor on one side only, which halves its width
              // there.
              for (int a = 0; a < 3; ++a)
                if (a != nn && (l[a] <= 2 || l[a] >= 6)) w.cell(l) = &w.pec;
            }
      Field_on_Plane_Freq_Node node = Node(o, 0x30);
      Field_on_Plane_Freq_AccumulateNode(node, 0, 1);
      for (int t : {uAxis(o), vAxis(o)}) {
        // Accumulators 6 to 8 hold J and 9 to 11 hold M, indexed by axis. The width belongs to the
        // axis s across the current, so only the ends along s double; with conductors the value is
        // Ws / (Ws / 2) = 2.
        const int c = 6 + t, s = t == uAxis(o) ? vAxis(o) : uAxis(o);
        for (int x = 0; x < node.rows[c]; ++x)
          for (int y = 0; y < node.cols[c]; ++y) {
            const int along = s == uAxis(o) ? x : y;  // node index along s, 0 .. 3
            const bool end = along == 0 || along == 3;
            const float want = conductor && end ? 2.0f : 1.0f;
            EXPECT_FLOAT_EQ(node.acc[c][0][std::size_t(x * node.cols[c] + y)], want)
                << "orientation " << o << " J along " << t << " at " << x << "," << y
                << (conductor ? " with" : " without") << " conductors";
          }
      }
    }
}

TEST(PlaneFreqAccumulation, MagneticCurrentTakesTheOtherInPlaneE) {
  for (int o = 0; o < 3; ++o) {
    World w;
    const int u = uAxis(o), v = vAxis(o);
    const int n = kN + 4;
    // The flat arrays are filled completely, so the field is uniform and the result depends only
    // on which component is picked, not on the layer or on averaging.
    for (int i = 0; i < n * n * n; ++i) {
      w.data[u][std::size_t(i)] = 2.0f;
      w.data[v][std::size_t(i)] = 5.0f;
    }
    Field_on_Plane_Freq_Node node = Node(o, 0xC0);
    Field_on_Plane_Freq_AccumulateNode(node, 0, 1);
    // The component along u takes E along v, and the reverse, both stored without a sign change.
    for (float x : node.acc[9 + u][0]) EXPECT_FLOAT_EQ(x, 5.0f) << "orientation " << o;
    for (float x : node.acc[9 + v][0]) EXPECT_FLOAT_EQ(x, 2.0f) << "orientation " << o;
  }
}

TEST(PlaneFreqAccumulation, SarSlicesOfAUniformLossyLayer) {
  for (int o = 0; o < 3; ++o)
    for (int kind = 0; kind < 3; ++kind) {  // lossy, massless, all conducting
      World w;
      E_Material_Record lossy{};
      for (int a = 0; a < 3; ++a) {
        lossy.sigma[a] = kind == 2 ? 1e30f : 0.2f;
        lossy.density[a] = kind == 1 ? 0.0f : 1000.0f;
      }
      std::fill(w.map.begin(), w.map.end(), &lossy);
      // Mask 0 selects no field group, leaving the SAR accumulators as the only data.
      Field_on_Plane_Freq_Node node = Node(o, 0);
      node.sar = 1;
      const std::size_t P = std::size_t(node.mu() + 1) * std::size_t(node.mv() + 1);
      for (auto& layer : node.sarAcc)
        for (auto& c : layer)
          for (auto& part : c) part.assign(P, 0.0f);
      // A uniform spectrum E = (3 - 4i) along x on both layers.
      std::fill(node.sarAcc[0][0][0].begin(), node.sarAcc[0][0][0].end(), 3.0f);
      std::fill(node.sarAcc[0][0][1].begin(), node.sarAcc[0][0][1].end(), -4.0f);
      // When x is the normal, the x edges run between the two layers and are stored once, with
      // layer 0. In the other orientations x is in-plane and each layer has its own set.
      if (normalAxis(o) != 0) {
        std::fill(node.sarAcc[1][0][0].begin(), node.sarAcc[1][0][0].end(), 3.0f);
        std::fill(node.sarAcc[1][0][1].begin(), node.sarAcc[1][0][1].end(), -4.0f);
      }
      std::vector<unsigned char> side(std::size_t(node.mu() * node.mv()), 1);
      std::vector<unsigned char*> sideRows(std::size_t(node.mu()));
      for (int x = 0; x < node.mu(); ++x) sideRows[std::size_t(x)] = side.data() + x * node.mv();
      node.sarSide = sideRows.data();
      const std::vector<PlaneSlice> s = Field_on_Plane_Freq_Slices(node, 0, 1.0f);
      // The row table is declared after the node and dies before it, so the pointer is cleared
      // first, and also before the assertion below can return early.
      node.sarSide = nullptr;
      ASSERT_EQ(s.size(), 2u);
      const double E2 = 25.0, V = 1e-9;
      // For the lossy layer SAR is 0.2 x 25 / 2000 = 0.0025 and power 0.5 x 0.2 x 25 x 1e-9 =
      // 2.5e-9. The slices come in that order, SAR first and power second.
      const double wantSar = kind == 0 ? 0.2 * E2 / (2 * 1000.0) : 0.0;
      const double wantPower = kind == 2 ? 0.0 : 0.5 * 0.2 * E2 * V;
      for (float x : s[0].values) EXPECT_NEAR(x, wantSar, 1e-6 * wantSar + 1e-12) << "orientation " << o << " kind " << kind;
      for (float x : s[1].values) EXPECT_NEAR(x, wantPower, 1e-6 * wantPower + 1e-20) << "orientation " << o << " kind " << kind;
    }
}

TEST(PlaneFreqResume, WorkerBlocksRoundTripAndShortDataIsRefused) {
  World w;
  auto* node = new Field_on_Plane_Freq_Node(Node(1, 0xF0FF));
  // Every value stored is different, and steps of 1 and 0.25 are exact in a float, so swapped or
  // shifted blocks show up as a mismatch.
  float x = 0.5f;
  for (auto& p : node->peak)
    for (float& v : p) v = (x += 1.0f);
  for (auto& c : node->acc)
    for (auto& part : c)
      for (float& v : part) v = (x += 0.25f);
  Field_on_Plane_Freq_List = node;
  const QString path = QString::fromStdString(ScratchPath("plane_resume.bin"));
  {
    // The block closes the stream before the file is opened again for reading.
    Data_Stream out;
    ASSERT_TRUE(out.openWrite(path));
    ASSERT_TRUE(Field_on_Plane_Freq_WriteResume(out));
  }
  const Field_on_Plane_Freq_Node saved = *node;
  // The live state is wiped between writing and reading, so the comparison with the saved copy can
  // only succeed on values that came from the file.
  for (auto& p : node->peak) std::fill(p.begin(), p.end(), 0.0f);
  Field_on_Plane_Freq_Reset();
  {
    Data_Stream in;
    ASSERT_TRUE(in.openRead(path));
    std::string why;
    EXPECT_TRUE(Field_on_Plane_Freq_ReadResume(in, &why)) << why;
  }
  for (int g = 0; g < 4; ++g) EXPECT_EQ(node->peak[g], saved.peak[g]);
  for (int c = 0; c < 12; ++c)
    for (int part = 0; part < 2; ++part) EXPECT_EQ(node->acc[c][part], saved.acc[c][part]) << c;
  // The same stream cut short: the read says so instead of going on.
  const qint64 size = QFile(path).size();
  // Four bytes are one float, the smallest loss that still leaves the rest of the data well
  // formed. The read must return false and name the plane monitor in its message.
  ASSERT_TRUE(QFile(path).resize(size - 4));
  {
    Data_Stream in;
    ASSERT_TRUE(in.openRead(path));
    std::string why;
    EXPECT_FALSE(Field_on_Plane_Freq_ReadResume(in, &why));
    EXPECT_NE(why.find("plane monitor"), std::string::npos) << why;
  }
  QFile::remove(path);
  Field_on_Plane_Freq_List = nullptr;
  delete node;
}

}  // namespace
