// Time-domain plane monitors without MPI: the block layout of every
// orientation, record sizes, the sample schedule, the index section, the
// resume record of process 0 and the resume position of a result file.
#include <gtest/gtest.h>

#include <cstdio>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "monitors/Field_on_Plane_Time.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "support/scratch_path.h"

using namespace PlaneTime;

namespace {

// The blocks of every group in writing order, as "HN" (edges along the
// outer axis, nodes along the inner one) and so on, per orientation.
struct LayoutCase {
  int orientation;
  int group;
  // Two letters per block: the first for the outer axis, the second for the inner one. "H" covers
  // one value per cell edge, "N" one per node, so "HN" over 3 x 2 cells is 3 x 3 values and "NH"
  // is 4 x 2.
  std::vector<std::string> blocks;
};

// Turns the two flags that edgesAlong reports for component c into the two letters used in the
// table below, the outer axis first.
std::string Extent(int c, int o) {
  bool p = false, q = false;
  edgesAlong(c, o, p, q);
  return std::string(p ? "H" : "N") + (q ? "H" : "N");
}

TEST(PlaneTimeLayout, BlocksOfEveryGroupAndOrientation) {
  const std::vector<LayoutCase> cases = {
      {0, kE, {"HN", "NH", "NN", "HH"}}, {1, kE, {"NN", "HN", "NH", "HH"}}, {2, kE, {"NH", "NN", "HN", "HH"}},
      {0, kH, {"NH", "HN", "HH", "HH"}}, {1, kH, {"HH", "NH", "HN", "HH"}}, {2, kH, {"HN", "HH", "NH", "HH"}},
      {0, kJ, {"HN", "NH", "HH"}},       {1, kJ, {"HN", "NH", "HH"}},       {2, kJ, {"NH", "HN", "HH"}},
      {0, kM, {"NH", "HN", "HH"}},       {1, kM, {"NH", "HN", "HH"}},       {2, kM, {"HN", "NH", "HH"}},
  };
  for (const LayoutCase& c : cases) {
    std::vector<std::string> got;
    // The order in which blocks() lists the components is the writing order, so the comparison
    // checks both the sequence and the extent of each block.
    for (int b : blocks(c.group, c.orientation)) got.push_back(Extent(b, c.orientation));
    EXPECT_EQ(got, c.blocks) << "orientation " << c.orientation << ", group " << c.group;
  }
  // The J and M groups leave out the component along the normal.
  const std::vector<int> jx = blocks(kJ, 1), my = blocks(kM, 2), mz = blocks(kM, 0);
  // Component numbers run in fours, x, y, z and the face value t, for E from 0, H from 4, J from 8
  // and M from 12. On a plane normal to x, Jx (8) is left out and 9, 10, 11 remain; on one normal
  // to y, My (13) is left out.
  EXPECT_EQ(jx, (std::vector<int>{9, 10, 11}));
  EXPECT_EQ(my, (std::vector<int>{12, 14, 15}));
  EXPECT_EQ(mz, (std::vector<int>{12, 13, 15}));
}

struct SizeCase {
  const char* what;
  uint32_t mask;
  int orientation;
  // Lower x, y, z, then upper x, y, z in node indices. Along the normal both ends are equal, and
  // the number of cells along a tangential axis is upper minus lower.
  std::array<int32_t, 6> bounds;
  int64_t bytes;
};

TEST(PlaneTimeLayout, RecordBytes) {
  // Normal x with na = 3 (y 5..8), nb = 2 (z 3..5): E is 4x3 + 3x3 + 4x2 + 3x2.
  const std::vector<SizeCase> cases = {
      {"E, normal x", 0x1, 1, {10, 5, 3, 10, 8, 5}, 140},
      {"E by bit 1, normal x", 0x2, 1, {10, 5, 3, 10, 8, 5}, 140},
      {"H, normal x", 0xC, 1, {10, 5, 3, 10, 8, 5}, 4 * (6 + 8 + 9 + 6)},
      {"bit 12, normal x: J", 0x1000, 1, {10, 5, 3, 10, 8, 5}, 4 * (9 + 8 + 6)},
      {"bit 14, normal x: M", 0x4000, 1, {10, 5, 3, 10, 8, 5}, 4 * (8 + 9 + 6)},
      {"bit 12, normal y: nothing", 0x1000, 2, {2, 12, 3, 18, 12, 25}, 0},
      {"bit 12, normal z: nothing", 0x1000, 0, {2, 2, 5, 18, 20, 5}, 0},
      {"E and H, normal z 20 x 24", 0xF, 0, {0, 0, 7, 20, 24, 7}, 4 * (2009 + 1964)},
      // Normal y, na = 1 (z), nb = 2 (x): E 4 + 6 + 3 + 2, H 3 + 2 + 4 + 2,
      // J 4 + 3 + 2, M 3 + 4 + 2.
      {"all four, normal y", 0xFF, 2, {1, 4, 1, 3, 4, 2}, 4 * (15 + 11 + 9 + 9)},
      {"orientation outside 0..2", 0xFF, 3, {1, 1, 1, 2, 2, 2}, 0},
  };
  // The expected sizes are four bytes per value, summed over the blocks. For the first case this
  // is 12 + 9 + 8 + 6 = 35 values or 140 bytes. The group bits count the same for each
  // orientation, while bits 12 and 14 add something on a plane normal to x and nothing on the
  // other two.
  for (const SizeCase& c : cases) EXPECT_EQ(recordBytes(c.mask, c.orientation, c.bounds.data()), c.bytes) << c.what;
}

// A last step of -1 stands for the end of the run. The arguments are stored as given, so samples()
// and recordCount() have to cope with a negative first step and with an interval of 0 or less.
Schedule Window(int32_t first, int32_t last, int32_t interval) {
  Schedule s;
  s.first = first;
  s.last = last;
  s.interval = interval;
  return s;
}
// The window below the list covers each step from 0 to the end of the run, so a sampler that
// looked at the window as well would return far more steps than the list holds.
Schedule List(std::vector<int32_t> steps) {
  Schedule s = Window(0, -1, 1);
  s.steps = std::move(steps);
  return s;
}

struct ScheduleCase {
  const char* what;
  Schedule s;
  int runEnd;
  std::vector<int> sampled;  // the sampled steps of 0 .. 60
};

TEST(PlaneTimeSchedule, SampledSteps) {
  const std::vector<ScheduleCase> cases = {
      {"start 10, interval 5, to the run's end 30", Window(10, -1, 5), 30, {10, 15, 20, 25, 30}},
      {"last step beyond the run's end", Window(50, 80, 5), 55, {50, 55}},
      {"start -1 is step 0", Window(-1, 12, 6), 100, {0, 6, 12}},
      {"interval 0 counts as 1", Window(3, 6, 0), 100, {3, 4, 5, 6}},
      {"negative interval counts as 1", Window(58, -1, -4), 60, {58, 59, 60}},
      {"a step list replaces the window", List({7, 41, 3}), 100, {3, 7, 41}},
      {"start 100 records nothing before", Window(100, -1, 10), 1000, {}},
  };
  for (const ScheduleCase& c : cases) {
    std::vector<int> got;
    // Step 60 is the upper limit of the scan, not of the schedule. A window that starts at 100
    // therefore yields an empty list here, and its later records are counted separately below.
    for (int n = 0; n <= 60; ++n)
      if (samples(c.s, n, c.runEnd)) got.push_back(n);
    EXPECT_EQ(got, c.sampled) << c.what;
  }
  // The second argument is the last step to count and is itself included. From 100 in tens up to
  // 999 the last record is at 990, which makes 90; up to step 100 there is exactly one. In the
  // list, 5 and 17 are not later than 20, which makes 2 although the list is unsorted.
  EXPECT_EQ(recordCount(Window(100, -1, 10), 999, 1000), 90);
  EXPECT_EQ(recordCount(Window(100, -1, 10), 100, 1000), 1);
  EXPECT_EQ(recordCount(List({5, 50, 17}), 20, 1000), 2);
}

// ---- index ---------------------------------------------------------------------

std::string IndexOf(Field_on_Plane_Time_Connector_Node* first) {
  // Takes ownership of the whole chain that starts at first. The nodes are linked into the global
  // list just for the time of writing and deleted afterwards, so a caller must not use its
  // pointers after this call.
  Field_on_Plane_Time_Connector_List = first;
  const std::string path = probe::ScratchPath("plane_time_index_test.xml");
  {
    // The writer lives in its own block so that it is flushed and destroyed before the file is
    // opened again for reading.
    XmlWriter w(path, "1.0", "ISO-8859-1");
    OutputIndex_Field_on_Plane_Time(w);
    w.flush();
  }
  // The global head is cleared before the nodes are deleted, so that it does not point at freed
  // memory in the tests that follow.
  Field_on_Plane_Time_Connector_List = nullptr;
  while (first) {
    auto* next = first->next;
    delete first;
    first = next;
  }
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path.c_str());
  return s.str();
}

// Builds a heap node that the caller owns until it passes it on or deletes it. The number k goes
// into both the object name and the file name, which lets a test tell two planes apart in the
// index.
Field_on_Plane_Time_Connector_Node* Plane(uint32_t mask, int orientation, std::array<int32_t, 6> b, int k) {
  auto* r = new Field_on_Plane_Time_Connector_Node;
  r->name = "plane" + std::to_string(k);
  r->mask = mask;
  r->orientation = orientation;
  std::copy(b.begin(), b.end(), r->bounds);
  r->filePath = "/work/x/Output/Field_on_Plane_Time/Field_on_Plane_Time" + std::to_string(k) + ".dat";
  return r;
}

// Collects the names of the child elements of the tag that starts at from. The search begins one
// character later, so the parent itself is skipped. The children close themselves with "/>", so
// the first "</" met is the end of the parent and stops the loop.
std::vector<std::string> Elements(const std::string& xml, std::size_t from) {
  std::vector<std::string> names;
  for (std::size_t at = from; (at = xml.find('<', at + 1)) != std::string::npos;) {
    if (xml[at + 1] == '/') break;
    // A name ends at the first space or at ">", whichever comes first. The length leaves out the
    // "<" at position at.
    names.push_back(xml.substr(at + 1, xml.find_first_of(" >", at) - at - 1));
  }
  return names;
}

TEST(PlaneTimeIndex, ExampleOfANormalXPlane) {
  auto* r = Plane(0x1, 1, {10, 5, 3, 10, 20, 8}, 0);
  // Each pair is minimum, then maximum, whereas the index writes max before min. The values also
  // pin the number format: 0.00125 stays decimal, -3.5e-05 and 1e+20 get an exponent, and 2.0
  // becomes "2".
  const float ranges[4][2] = {{-0.5f, 0.00125f}, {-3.5e-05f, 2.0f}, {0.0f, 0.0f}, {0.0f, 1e+20f}};
  for (int c = 0; c < 4; ++c) {
    r->ranges[c][0] = ranges[c][0];
    r->ranges[c][1] = ranges[c][1];
  }
  const std::string xml = IndexOf(r);
  const char* golden =
      "\n<Field_on_Planes directory=\"Output/Field_on_Plane_Time\" domain=\"0\">"
      "\n\t<Field_on_Plane fileName=\"Field_on_Plane_Time0.dat\" objectname=\"plane0\">"
      "\n\t\t<Ex startX=\"10\" endX=\"10\" startY=\"5\" endY=\"20\" startZ=\"3\" endZ=\"8\" disp=\"0\" "
      "max=\"0.00125\" min=\"-0.5\" />\t\t"
      "\n\t\t<Ey startX=\"10\" endX=\"10\" startY=\"5\" endY=\"19\" startZ=\"3\" endZ=\"8\" disp=\"0\" "
      "max=\"2\" min=\"-3.5e-05\" />\t\t"
      "\n\t\t<Ez startX=\"10\" endX=\"10\" startY=\"5\" endY=\"20\" startZ=\"3\" endZ=\"7\" disp=\"0\" "
      "max=\"0\" min=\"0\" />\t\t"
      "\n\t\t<Et startX=\"10\" endX=\"10\" startY=\"5\" endY=\"19\" startZ=\"3\" endZ=\"7\" disp=\"0\" "
      "max=\"1e+20\" min=\"0\" />\t\t"
      "\n\t</Field_on_Plane>"
      "\n</Field_on_Planes>";
  // The end indices follow the block layout: an axis with edges ends one below the plane's last
  // node. Ey has edges along y, hence endY 19 instead of 20; Ez ends at 7 instead of 8 along z;
  // Et, a face value, is shortened on both axes. The text is searched for as a part because the
  // document around it is not compared.
  EXPECT_NE(xml.find(golden), std::string::npos) << xml;
}

struct ElementCase {
  const char* what;
  uint32_t mask;
  int orientation;
  std::vector<std::string> names;
};

TEST(PlaneTimeIndex, ComponentElementsFollowMaskAndOrientation) {
  const std::vector<ElementCase> cases = {
      {"normal z, 0xFF", 0xFF, 0,
       {"Ex", "Ey", "Ez", "Et", "Hx", "Hy", "Hz", "Ht", "Jx", "Jy", "Jt", "Mx", "My", "Mt"}},
      {"normal x, 0xFF", 0xFF, 1,
       {"Ex", "Ey", "Ez", "Et", "Hx", "Hy", "Hz", "Ht", "Jy", "Jz", "Jt", "My", "Mz", "Mt"}},
      {"normal y, 0xC", 0xC, 2, {"Hx", "Hy", "Hz", "Ht"}},
      {"normal x, 0x1000", 0x1000, 1, {"Jy", "Jz", "Jt"}},
      {"normal x, 0x4000", 0x4000, 1, {"My", "Mz", "Mt"}},
      {"normal y, 0x1000", 0x1000, 2, {}},
      {"normal z, 0x5000", 0x5000, 0, {}},
  };
  for (const ElementCase& c : cases) {
    // The plane lies at index 4 along its own normal axis and spans nodes 1 to 6 along the other
    // two, so lower and upper bound agree just on the normal.
    const std::array<int32_t, 6> b = c.orientation == 1   ? std::array<int32_t, 6>{4, 1, 1, 4, 6, 6}
                                     : c.orientation == 2 ? std::array<int32_t, 6>{1, 4, 1, 6, 4, 6}
                                                          : std::array<int32_t, 6>{1, 1, 4, 6, 6, 4};
    const std::string xml = IndexOf(Plane(c.mask, c.orientation, b, 0));
    const std::size_t at = xml.find("<Field_on_Plane ");
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_EQ(Elements(xml, at), c.names) << c.what << "\n" << xml;
    // A plane whose mask selects no component for its orientation still gets its element, with
    // nothing between the opening and the closing tag.
    if (c.names.empty()) {
      EXPECT_NE(xml.find("objectname=\"plane0\">\n\t</Field_on_Plane>"), std::string::npos) << xml;
    }
  }
}

TEST(PlaneTimeIndex, BeforeTheFirstRecordAndSecondFile) {
  // No ranges are set here, so the index shows what a fresh node holds: a maximum of -1e+20 and a
  // minimum of 1e+20, an inverted pair that the first real value would replace on both sides.
  auto* a = Plane(0x3, 0, {1, 1, 4, 6, 6, 4}, 0);
  a->next = Plane(0x3, 0, {1, 1, 5, 6, 6, 5}, 1);
  const std::string xml = IndexOf(a);
  std::size_t count = 0;
  for (std::size_t at = 0; (at = xml.find("max=\"-1e+20\" min=\"1e+20\"", at)) != std::string::npos; ++at) ++count;
  // Two planes with the four elements Ex, Ey, Ez and Et each give eight inverted pairs.
  EXPECT_EQ(count, 8u) << xml;
  EXPECT_NE(xml.find("fileName=\"Field_on_Plane_Time1.dat\" objectname=\"plane1\""), std::string::npos) << xml;
}

// ---- process 0's resume record and resume position ------------------------------

TEST(PlaneTimeResume, ThirtyTwoBigEndianFloatsPerMonitorRoundTrip) {
  auto* a = Plane(0xFF, 0, {1, 1, 4, 6, 6, 4}, 0);
  a->next = Plane(0x1, 1, {4, 1, 1, 4, 6, 6}, 1);
  // The counter runs on across both monitors, so each of the 32 pairs gets its own number. Minima
  // are negative and maxima above 100, which exposes a swapped pair as well as a shifted one.
  int v = 0;
  for (auto* r = a; r; r = r->next)
    for (auto& pair : r->ranges) {
      pair[0] = -float(++v);
      pair[1] = float(100 + v);
    }
  Field_on_Plane_Time_Connector_List = a;
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream out(&buffer);
    Field_on_Plane_Time_WriteResume_Connector(out);
  }
  ASSERT_EQ(bytes.size(), 2 * 32 * 4);
  // Monitor 0: E minima (x, y, z, t), E maxima, then H, J, M likewise.
  auto bigEndian = [&](int i) {
    uint32_t u = 0;
    // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
    // signed, which would overwrite the higher bytes already collected. The shifts build the
    // number independently of the byte order of the machine.
    for (int k = 0; k < 4; ++k) u = (u << 8) | uint8_t(bytes[4 * i + k]);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  };
  for (int m = 0; m < 2; ++m)
    for (int g = 0; g < 4; ++g)
      for (int k = 0; k < 4; ++k) {
        // In memory a pair holds minimum and maximum side by side; in the record four minima are
        // followed by four maxima. For m = 1, g = 2, k = 3 the pair is 11 and the base 48, so
        // float 51 must be -28 and float 55 must be 128.
        const int pair = 4 * g + k, base = 32 * m + 8 * g;
        EXPECT_EQ(bigEndian(base + k), -float(16 * m + pair + 1)) << m << " " << pair;
        EXPECT_EQ(bigEndian(base + 4 + k), float(100 + 16 * m + pair + 1)) << m << " " << pair;
      }
  // The ranges are wiped first, so that the values found after reading can only come from the
  // record and not from the filling above.
  for (auto* r = a; r; r = r->next)
    for (auto& pair : r->ranges) pair[0] = pair[1] = 0.0f;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    EXPECT_TRUE(Field_on_Plane_Time_ReadResume_Connector(in));
    // A stream that ends early is reported.
    Data_Stream again(&buffer);
    EXPECT_FALSE(Field_on_Plane_Time_ReadResume_Connector(again));
  }
  v = 0;
  for (auto* r = a; r; r = r->next)
    for (auto& pair : r->ranges) {
      ++v;
      EXPECT_EQ(pair[0], -float(v));
      EXPECT_EQ(pair[1], float(100 + v));
    }
  // The head is reset before the nodes go; they were created in this test and are deleted here by
  // hand.
  Field_on_Plane_Time_Connector_List = nullptr;
  delete a->next;
  delete a;
}

TEST(PlaneTimeResume, SeekCountsEveryEarlierRunAndTheOwnRunUpToItsSavedStep) {
  // Two groups of 100 steps; the second resumes at its saved step 45; the
  // monitor records every 10 steps: 10 records of the first group, 5 of
  // the second (0 .. 40).
  auto* r = Plane(0x1, 1, {10, 5, 3, 10, 8, 5}, 0);
  r->schedule = Window(0, -1, 10);
  // The seek multiplies by the record size kept in the node, so it has to be filled in beforehand.
  // This plane is the first case of the size table, 140 bytes.
  r->recordBytes = recordBytes(r->mask, r->orientation, r->bounds);
  const std::string path = probe::ScratchPath("plane_time_seek_test.dat");
  r->file = std::make_unique<QFile>(QString::fromStdString(path));
  ASSERT_TRUE(r->file->open(QIODevice::WriteOnly));
  r->stream = std::make_unique<Data_Stream>(r->file.get());
  int ends[2] = {100, 100}, saved[2] = {99, 45};
  // The global tables are indexed through row pointers. One row with two columns, one per group,
  // is enough for the calls below, which pass row 0.
  int* endRow = ends;
  int* savedRow = saved;
  int** endTable = &endRow;
  int** savedTable = &savedRow;
  // The globals are about to point at arrays on this function's stack. Their old values are kept
  // and put back before the function returns, otherwise they would dangle.
  int** oldEnd = Table_EndStep;
  int** oldSaved = Output_Saved_Step;
  const int oldGroups = Table_GroupCount;
  Table_EndStep = endTable;
  Output_Saved_Step = savedTable;
  Table_GroupCount = 2;
  Field_on_Plane_Time_Connector_List = r;
  Field_on_Plane_Time_Seek_Connector(0, 1);
  // Records lie back to back from byte 0: ten from the first group (steps 0 to 90) and five from
  // the second (0 to 40) put the next one at 2100. Step 100 is not counted in the first group.
  // With group 0 as the resumed one, its saved step 99 gives ten records, or byte 1400.
  EXPECT_EQ(r->stream->pos(), 15 * 140);
  Field_on_Plane_Time_Seek_Connector(0, 0);
  EXPECT_EQ(r->stream->pos(), 10 * 140);
  Table_EndStep = oldEnd;
  Output_Saved_Step = oldSaved;
  Table_GroupCount = oldGroups;
  // This monitor owns an open file and a stream on it, so it is released through the module's own
  // routine, and this happens before the file is removed.
  Field_on_Plane_Time_Free_Connector();
  QFile::remove(QString::fromStdString(path));
}

// ---- the slices of one worker on a small grid ----------------------------------

constexpr int kN = 8;  // cells per axis; local index = global + 1

// Owns the memory behind the global field, material and width pointers for one test. The pointers
// refer to the most recently built World and are cleared when any World is destroyed, so slices
// must be taken while the intended one is both alive and the latest.
struct World {
  std::vector<float> data[6];
  std::vector<float**> rows[6];
  std::vector<float*> cols[6];
  std::vector<E_Material_Record*> map;
  std::vector<E_Material_Record**> mapRows;
  std::vector<E_Material_Record***> mapPlanes;
  E_Material_Record vacuum{}, pec{}, edge{};
  std::vector<float> widths;

  World() {
    // Twelve entries per axis leave room around the eight cells, so a neighbour at index minus or
    // plus one of the test plane is still inside the arrays.
    const int n = kN + 4;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      // One contiguous block per component, with two levels of pointers above it: [i][j][k] ends
      // at i * 144 + j * 12 + k. The vectors must keep their size from here on, since a
      // reallocation would leave the row pointers behind.
      data[c].assign(std::size_t(n * n * n), 0.0f);
      cols[c].resize(std::size_t(n * n));
      rows[c].resize(std::size_t(n));
      for (int i = 0; i < n * n; ++i) cols[c][std::size_t(i)] = data[c].data() + i * n;
      for (int i = 0; i < n; ++i) rows[c][std::size_t(i)] = cols[c].data() + i * n;
      *fields[c] = rows[c].data();
    }
    pec.sigma[0] = pec.sigma[1] = pec.sigma[2] = 1e30f;
    // Exactly the limit value, to fix on which side of the comparison it falls; the other record
    // is far above it.
    edge.sigma[0] = edge.sigma[1] = edge.sigma[2] = 999900.0f;
    // Each cell starts out as the same vacuum record. A test turns a cell into a conductor by
    // redirecting its pointer, which leaves the neighbouring cells alone.
    map.assign(std::size_t(n * n * n), &vacuum);
    mapRows.resize(std::size_t(n * n));
    mapPlanes.resize(std::size_t(n));
    for (int i = 0; i < n * n; ++i) mapRows[std::size_t(i)] = map.data() + i * n;
    for (int i = 0; i < n; ++i) mapPlanes[std::size_t(i)] = mapRows.data() + i * n;
    Material_CellMap = mapPlanes.data();
    // One equal width for the three axes, so that widths cancel in a circulation divided by a
    // width and the expected currents become plain numbers.
    widths.assign(std::size_t(n), 1e-3f);
    Local_DualWidthX = Local_DualWidthY = Local_DualWidthZ = widths.data();
    Case_SubdomainTable = {SubdomainRow{0, kN, 0, kN, 0, kN}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    // A factor other than 1 makes it visible whether the slices apply it, and apply it once; the
    // destructor sets it back to 1.
    Source_WindowFactor = 0.5f;
  }
  ~World() {
    Material_CellMap = nullptr;
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Source_WindowFactor = 1.0f;
  }
  // Components 0 to 2 are Ex, Ey, Ez and 3 to 5 are Hx, Hy, Hz, so 3 + axis selects the H
  // component along that axis.
  float& field(int c, const int l[3]) { return rows[c][std::size_t(l[0])][l[1]][l[2]]; }
  E_Material_Record*& cell(const int l[3]) { return mapPlanes[std::size_t(l[0])][l[1]][l[2]]; }
};

// A node over global nodes 2..5 along P and Q at normal index 4.
Field_on_Plane_Time_Node Node(int orientation, uint32_t mask) {
  Field_on_Plane_Time_Node n;
  n.onWorker = 1;
  n.mask = mask;
  n.orientation = orientation;
  // Along P and Q the node has three cells and four nodes, local 3 to 6; along the normal it is
  // the single local layer 5. Local indices are the global ones plus one, as in the grid above.
  const int nn = normalAxis(orientation);
  for (int a = 0; a < 3; ++a) {
    n.globalLo[a] = a == nn ? 4 : 2;
    n.globalHi[a] = a == nn ? 4 : 5;
    n.localLo[a] = n.globalLo[a] + 1;
    n.localHi[a] = n.globalHi[a] + 1;
  }
  return n;
}

// Local indices of row r, column s on normal layer c of a node.
void Place(const Field_on_Plane_Time_Node& n, int r, int s, int c, int l[3]) {
  const int o = n.orientation;
  l[pAxis(o)] = n.localLo[pAxis(o)] + r;
  l[qAxis(o)] = n.localLo[qAxis(o)] + s;
  l[normalAxis(o)] = c;
}

float At(const PlaneTimeSlice& sl, int r, int s) { return sl.values[std::size_t(r * sl.cols + s)]; }

TEST(PlaneTimeSlices, TangentialHLeavesOutAPerfectConductorSide) {
  // (upper cell, lower cell) conducting: the mean, the other side, 0; a
  // conductivity of exactly 999900 still counts as not conducting.
  struct Side {
    bool upperPec, lowerPec, upperAtThreshold;
    float want;  // before the window factor, H = 2 above and 6 below
  };
  const Side sides[] = {{false, false, false, 4.0f}, {true, false, false, 6.0f},
                        {false, true, false, 2.0f},  {true, true, false, 0.0f},
                        {false, true, true, 2.0f}};
  for (int o = 0; o < 3; ++o)
    for (const Side& side : sides) {
      World w;
      Field_on_Plane_Time_Node n = Node(o, 0xC);
      const int c = n.localLo[normalAxis(o)];
      // Both tangential H components get 2 on the plane's own layer and 6 on the one below, so an
      // untouched place averages to 4, or 2 after the window factor.
      for (int a : {pAxis(o), qAxis(o)})
        for (int r = 0; r <= 3; ++r)
          for (int s = 0; s <= 3; ++s) {
            int up[3], low[3];
            Place(n, r, s, c, up);
            Place(n, r, s, c - 1, low);
            w.field(3 + a, up) = 2.0f;
            w.field(3 + a, low) = 6.0f;
          }
      int up[3], low[3];
      // The conductors are set at one place only. The check at (0, 0) then shows that a conductor
      // changes the value beside it and leaves the rest of the slice at the plain mean.
      Place(n, 1, 1, c, up);
      Place(n, 1, 1, c - 1, low);
      if (side.upperPec) w.cell(up) = &w.pec;
      if (side.upperAtThreshold) w.cell(up) = &w.edge;
      if (side.lowerPec) w.cell(low) = &w.pec;
      Field_on_Plane_Time_BuildFlags(n);
      const std::vector<PlaneTimeSlice> h = Field_on_Plane_Time_Slices(n, kH);
      ASSERT_EQ(h.size(), 4u);
      for (std::size_t k = 0; k < 3; ++k) {
        const int axis = blocks(kH, o)[k] % 4;
        // The normal component was left at zero in this grid and has no side to choose, so just
        // the two tangential slices are compared.
        if (axis == normalAxis(o)) continue;
        EXPECT_EQ(At(h[k], 1, 1), side.want * 0.5f) << "orientation " << o << " axis " << axis;
        EXPECT_EQ(At(h[k], 0, 0), 4.0f * 0.5f) << "orientation " << o << " axis " << axis;
      }
    }
}

TEST(PlaneTimeSlices, SurfaceCurrentHalvesItsWidthOnlyAtAnEndNextToAConductor) {
  // One H value of 1 on the loop around the first edge of each tangential
  // axis a gives a circulation of one dual width: J = 1, or 2 with the
  // half width; the window factor halves both.
  for (int o = 0; o < 3; ++o)
    for (int which = 0; which < 2; ++which)
      for (bool conductor : {false, true}) {
        World w;
        Field_on_Plane_Time_Node n = Node(o, 0x30);
        const int p = pAxis(o), q = qAxis(o), a = which ? q : p, b = a == p ? q : p;
        // The H component one step back in the cycle x, y, z from the edge axis. For a = p this is
        // the normal component, for a = q it is the one along p, so the two passes drive different
        // sides of the loop around the edge.
        const int a2 = (a + 2) % 3;
        int e[3];
        Place(n, 1, 1, n.localLo[normalAxis(o)], e);
        e[b] = n.localLo[b];  // at the lower end along b
        w.field(3 + a2, e) = 1.0f;
        int beside[3] = {e[0], e[1], e[2]};
        // One step below the first edge along b, just outside the plane. A conductor here is what
        // makes the end width count as half.
        beside[b] -= 1;
        if (conductor) w.cell(beside) = &w.pec;
        Field_on_Plane_Time_BuildFlags(n);
        const std::vector<PlaneTimeSlice> j = Field_on_Plane_Time_Slices(n, kJ);
        ASSERT_EQ(j.size(), 3u);
        // The J blocks come in component order, not P before Q: on a plane normal to y, Jx
        // precedes Jz while P is z. The slice is therefore chosen by its axis.
        const PlaneTimeSlice& sl = j[std::size_t(blocks(kJ, o)[0] % 4 == a ? 0 : 1)];
        const int r = e[p] - n.localLo[p], s = e[q] - n.localLo[q];
        EXPECT_EQ(At(sl, r, s), (conductor ? 2.0f : 1.0f) * 0.5f)
            << "orientation " << o << " axis " << a << (conductor ? " next to a conductor" : "");
        // A conductor beside an interior edge changes nothing.
        World w2;
        Field_on_Plane_Time_Node m = Node(o, 0x30);
        // The same set-up moved one edge inwards along b. The conductor now lies within the
        // plane's extent, so the width stays whole and the result is 0.5 with or without it. The
        // second World has replaced the global pointers by now, which is why the first slices are
        // evaluated before it is built.
        int f[3] = {e[0], e[1], e[2]};
        f[b] += 1;
        w2.field(3 + a2, f) = 1.0f;
        int beside2[3] = {f[0], f[1], f[2]};
        beside2[b] -= 1;
        if (conductor) w2.cell(beside2) = &w2.pec;
        const std::vector<PlaneTimeSlice> j2 = Field_on_Plane_Time_Slices(m, kJ);
        EXPECT_EQ(At(j2[std::size_t(blocks(kJ, o)[0] % 4 == a ? 0 : 1)], r + (b == p), s + (b == q)), 0.5f)
            << "orientation " << o << " axis " << a;
      }
}

TEST(PlaneTimeSlices, AWorkersPartEndInsideThePlaneKeepsTheWholeWidth) {
  // The plane goes on below this worker's part along b: a conductor beside
  // the part's first edge does not halve the width (the neighbouring worker
  // sends the same edge with the whole width too).
  for (int o = 0; o < 3; ++o)
    for (int which = 0; which < 2; ++which) {
      World w;
      Field_on_Plane_Time_Node n = Node(o, 0x30);
      const int p = pAxis(o), q = qAxis(o), a = which ? q : p, b = a == p ? q : p;
      // Only the global lower end moves; the local one stays at 3. The first local edge thus no
      // longer belongs to the plane's own end. With the same conductor beside it the test above
      // expects 1.0, here it is 0.5.
      n.globalLo[b] = 0;
      int e[3];
      Place(n, 1, 1, n.localLo[normalAxis(o)], e);
      e[b] = n.localLo[b];
      w.field(3 + (a + 2) % 3, e) = 1.0f;
      int beside[3] = {e[0], e[1], e[2]};
      beside[b] -= 1;
      w.cell(beside) = &w.pec;
      const std::vector<PlaneTimeSlice> j = Field_on_Plane_Time_Slices(n, kJ);
      const PlaneTimeSlice& sl = j[std::size_t(blocks(kJ, o)[0] % 4 == a ? 0 : 1)];
      EXPECT_EQ(At(sl, e[p] - n.localLo[p], e[q] - n.localLo[q]), 0.5f) << "orientation " << o << " axis " << a;
    }
}

TEST(PlaneTimeSlices, MagneticSlotsHoldTheOtherTangentialEAndTheNormalPairsStayUntouched) {
  for (int o = 0; o < 3; ++o) {
    World w;
    for (int c = 0; c < 3; ++c)
      for (std::size_t k = 0; k < w.data[c].size(); ++k) w.data[c][k] = float(int((k * 7 + 3 * c) % 23) - 11) * 0.25f;
    Field_on_Plane_Time_Node n = Node(o, 0xC3);
    Field_on_Plane_Time_BuildFlags(n);
    const std::vector<PlaneTimeSlice> e = Field_on_Plane_Time_Slices(n, kE), m = Field_on_Plane_Time_Slices(n, kM);
    const std::vector<int> eb = blocks(kE, o), mb = blocks(kM, o);
    for (std::size_t k = 0; k < 2; ++k) {
      // On a plane normal to z, slot Mx holds Ey and slot My holds Ex, with the sign unchanged.
      // The E slices are in x, y, z order, so the axis number can serve directly as an index into
      // e.
      const int slot = mb[k] % 4, held = slot == pAxis(o) ? qAxis(o) : pAxis(o);
      const PlaneTimeSlice& src = e[std::size_t(held)];
      EXPECT_EQ(m[k].values, src.values) << "orientation " << o << " slot " << slot;
      EXPECT_EQ(m[k].a0, src.a0);
      EXPECT_EQ(m[k].a1, src.a1);
      EXPECT_EQ(m[k].b0, src.b0);
      EXPECT_EQ(m[k].b1, src.b1);
      EXPECT_EQ(n.extremes[12 + slot][0], n.extremes[held][0]);
      EXPECT_EQ(n.extremes[12 + slot][1], n.extremes[held][1]);
    }
    const int normal = normalAxis(o);
    // The normal slot of M is not written, so its pair keeps the inverted starting values, and so
    // does the J pair, whose group was not requested.
    EXPECT_EQ(n.extremes[12 + normal][0], 1.0e30f);
    EXPECT_EQ(n.extremes[12 + normal][1], -1.0e30f);
    EXPECT_EQ(n.extremes[8 + normal][0], 1.0e30f);
    // Et from the finished component slices, at one face.
    const PlaneTimeSlice& en = e[std::size_t(normal)];
    const PlaneTimeSlice& ep = e[std::size_t(pAxis(o))];
    const PlaneTimeSlice& eq = e[std::size_t(qAxis(o))];
    // The face lies between rows 1 and 2 and columns 2 and 3. The normal component sits on nodes
    // and is averaged over four corners; the P component varies across columns and the Q component
    // across rows, so each needs two values. The comparison is exact, so the order of the sums
    // matters.
    const float a = 0.25f * (At(en, 1, 2) + At(en, 1, 3) + At(en, 2, 2) + At(en, 2, 3));
    const float b = 0.5f * (At(ep, 1, 2) + At(ep, 1, 3));
    const float c = 0.5f * (At(eq, 1, 2) + At(eq, 2, 2));
    EXPECT_EQ(At(e[3], 1, 2), std::sqrt(a * a + b * b + c * c)) << "orientation " << o;
  }
}

TEST(PlaneTimeSlices, ANodeOffThisWorkerSendsEmptySlicesOfOneCell) {
  World w;
  Field_on_Plane_Time_Node n = Node(1, 0xFF);
  n.onWorker = 0;
  const std::vector<PlaneTimeSlice> e = Field_on_Plane_Time_Slices(n, kE);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].rows * e[0].cols, 4);  // Ex, nodes along both axes
  EXPECT_EQ(e[3].rows * e[3].cols, 1);
  // Empty slices must not touch the extremes; a zero taken from them would otherwise enter the
  // minima and maxima of the whole plane.
  for (const auto& pair : n.extremes) {
    EXPECT_EQ(pair[0], 1.0e30f);
    EXPECT_EQ(pair[1], -1.0e30f);
  }
}

// A scattered-field run that reports total fields: an oblique incident
// wave whose table varies along its path, evaluated at step 60 while it
// crosses the whole small grid.
struct IncidentWave {
  std::vector<float> table, nodes[3], centres[3];
  IncidentWave() {
    const int n = kN + 4;
    Case_WaveformCount = 200;
    table.resize(std::size_t((Case_WaveformCount + 2) * PlaneWave_Subdivisions));
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = float(std::sin(0.013 * double(i)) + 0.1 * std::cos(0.0071 * double(i)));
    PlaneWave_IncidentTable = table.data();
    PlaneWave_Steps = 1000;
    // The direction has unit length (0.36 + 0.2304 + 0.4096 = 1), and no component of either
    // amplitude is zero, so the wave alters each of the six field components.
    const float dir[3] = {0.6f, 0.48f, 0.64f}, e0[3] = {0.3f, -0.5f, 0.8f}, h0[3] = {1e-3f, 2e-3f, -1.5e-3f};
    for (int a = 0; a < 3; ++a) {
      PlaneWave_Direction[a] = dir[a];
      PlaneWave_Origin[a] = 0.0f;
      PlaneWave_E0[a] = e0[a];
      PlaneWave_H0[a] = h0[a];
      nodes[a].resize(std::size_t(n));
      centres[a].resize(std::size_t(n));
      for (int i = 0; i < n; ++i) {
        nodes[a][std::size_t(i)] = float(i) * 1e-3f;
        centres[a][std::size_t(i)] = (float(i) + 0.5f) * 1e-3f;
      }
      // The update ranges span the whole array, 0 to 11 on each axis, so the incident field can be
      // evaluated at any index the test uses.
      Update_RangeE[2 * a] = Update_RangeH[2 * a] = 0;
      Update_RangeE[2 * a + 1] = Update_RangeH[2 * a + 1] = n - 1;
    }
    Local_NodeX = nodes[0].data();
    Local_NodeY = nodes[1].data();
    Local_NodeZ = nodes[2].data();
    Local_CellCentreX = centres[0].data();
    Local_CellCentreY = centres[1].data();
    Local_CellCentreZ = centres[2].data();
    PlaneWave_Delay = 0.0f;
    Case_TimeStepUpdateInv = 1.0f / 1.9e-12f;
    on(true);
  }
  ~IncidentWave() {
    on(false);
    PlaneWave_IncidentTable = nullptr;
    Local_NodeX = Local_NodeY = Local_NodeZ = nullptr;
    Local_CellCentreX = Local_CellCentreY = Local_CellCentreZ = nullptr;
  }
  // Switches the three flags together. The table, direction and coordinates stay in place when it
  // is off, so the incident field can still be evaluated directly while the slices no longer add
  // it.
  static void on(bool yes) {
    Case_PlaneWave = yes ? 1 : 0;
    Case_ScatteredOnly = yes ? 1 : 0;
    PlaneWave_AddIncident = yes ? 1 : 0;
  }
};

TEST(PlaneTimeSlices, TotalFieldOfAScatteredFieldRunIsGridPlusIncidentThenWindowed) {
  // Every group on every orientation, with a conductor beside the plane and
  // one at a plane end: the slices of the scattered grid with the incident
  // wave added by the monitor equal, bit for bit, those of a grid that
  // already holds the total field (incident added before any arithmetic);
  // and they differ from the scattered grid's own slices.
  constexpr int kStep = 60;
  const int n = kN + 4;
  for (int o = 0; o < 3; ++o) {
    World w;
    IncidentWave wave;
    ASSERT_TRUE(PlaneWave_IncidentOutputs());
    for (int c = 0; c < 6; ++c)
      for (std::size_t i = 0; i < w.data[c].size(); ++i)
        w.data[c][i] = float(std::sin(0.37 * double(i) + c)) * (c < 3 ? 0.2f : 2e-4f);
    Field_on_Plane_Time_Node node = Node(o, 0xFF);
    int l[3];
    // The first conductor lies on the layer below the plane and affects the choice of side for H;
    // the second lies one step outside the plane's lower end along Q and affects the width for J.
    Place(node, 1, 2, node.localLo[normalAxis(o)] - 1, l);
    w.cell(l) = &w.pec;
    Place(node, 0, 0, node.localLo[normalAxis(o)], l);
    l[qAxis(o)] -= 1;
    w.cell(l) = &w.pec;
    Field_on_Plane_Time_BuildFlags(node);
    // The copies are made after the flags are built and before any slice is taken, so the three
    // nodes share the same flags and each starts with unset extremes.
    Field_on_Plane_Time_Node scattered = node, total = node;
    std::vector<PlaneTimeSlice> withWave[4], plain[4], grid[4];
    for (int g = 0; g < 4; ++g) withWave[g] = Field_on_Plane_Time_Slices(node, g, kStep);
    // Off before the next two passes: plain must show the scattered grid alone, and grid would
    // otherwise receive the wave a second time after it has been added to the arrays below.
    IncidentWave::on(false);
    for (int g = 0; g < 4; ++g) plain[g] = Field_on_Plane_Time_Slices(scattered, g, kStep);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (int c = 0; c < 6; ++c) {
            const int at[3] = {i, j, k};
            // The wave is added at each of the 12 x 12 x 12 points, not just on the plane, because
            // the slices also read the layer below and neighbours beyond the plane's ends.
            w.field(c, at) += c < 3 ? PlaneWave_IncField_E(c, i, j, k, kStep) : PlaneWave_IncField_H(c - 3, i, j, k, kStep);
          }
    for (int g = 0; g < 4; ++g) grid[g] = Field_on_Plane_Time_Slices(total, g, kStep);
    for (int g = 0; g < 4; ++g) {
      ASSERT_EQ(withWave[g].size(), grid[g].size());
      for (std::size_t k = 0; k < grid[g].size(); ++k) {
        EXPECT_EQ(withWave[g][k].values, grid[g][k].values) << "orientation " << o << " group " << g << " slice " << k;
        // Without this check the test would also pass if the wave were zero at this step.
        EXPECT_NE(withWave[g][k].values, plain[g][k].values) << "orientation " << o << " group " << g << " slice " << k;
      }
    }
    for (int p = 0; p < 16; ++p) {
      EXPECT_EQ(node.extremes[p][0], total.extremes[p][0]) << "orientation " << o << " pair " << p;
      EXPECT_EQ(node.extremes[p][1], total.extremes[p][1]) << "orientation " << o << " pair " << p;
    }
  }
}

TEST(PlaneTimeMemory, TenBytesPerNodeOfTheWorkersPartAndNothingWithAPeriodicSource) {
  // A part of 3 x 2 cells: 10 x 4 x 3 bytes; a node off this worker counts
  // as one cell (40 bytes); the terms add to what is there.
  for (int o = 0; o < 3; ++o) {
    // Both nodes are on the heap because the free routine at the end of the loop takes over the
    // whole list.
    Field_on_Plane_Time_Node* part = new Field_on_Plane_Time_Node(Node(o, 0xFF));
    part->localHi[qAxis(o)] = part->localLo[qAxis(o)] + 2;
    Field_on_Plane_Time_Node* off = new Field_on_Plane_Time_Node(Node(o, 0x1));
    off->onWorker = 0;
    part->next = off;
    Field_on_Plane_Time_List = part;
    const double before = Memory_OutputBytes;
    // Starting from 1000 shows that the terms are added and not assigned. The two nodes have
    // different masks but the same ten bytes per node, so the number of selected groups plays no
    // part: 4 x 3 nodes give 120, and the single cell with 2 x 2 nodes gives 40.
    Memory_OutputBytes = 1000.0;
    Source_Periodic = 0;
    Field_on_Plane_Time_Memory();
    EXPECT_EQ(Memory_OutputBytes, 1000.0 + 120.0 + 40.0) << "orientation " << o;
    Source_Periodic = 1;
    Field_on_Plane_Time_Memory();
    // The counter still holds the sum of the first call, so an unchanged 1160 means that the
    // second call added nothing.
    EXPECT_EQ(Memory_OutputBytes, 1160.0) << "orientation " << o;
    Source_Periodic = 0;
    Memory_OutputBytes = before;
    Field_on_Plane_Time_Free();
    EXPECT_EQ(Field_on_Plane_Time_List, nullptr);
  }
}

}  // namespace
