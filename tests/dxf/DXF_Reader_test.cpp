// The DXF reader on hand-written drawings: read status and result, line
// pairing (blank, damaged and very long lines, CR LF), entity selection,
// attributes, header variables and number parsing.
#include "dxf/DXF_Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dxf_test_support.h"

namespace {

using dxftest::LoggingStore;
using dxftest::pairs;
using dxftest::readText;
using dxftest::TempFile;

// The reader accepts release AC1018. A header value is handed over only when the next group 9 or 0
// arrives, so $INSUNITS delivers the release and ENDSEC delivers the unit.
const std::string kHeader2004 = pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1018"},
                                       {"9", "$INSUNITS"}, {"70", "4"}, {"0", "ENDSEC"}});
// Left unfinished on its own: the line reaches the store only when a code 0 follows, as kEnd or
// another entity supplies.
const std::string kLine = pairs({{"0", "LINE"}, {"8", "Top"}, {"10", "1.5"}, {"20", "2.5"}, {"11", "3"}, {"21", "4"}});
const std::string kEnd = pairs({{"0", "ENDSEC"}, {"0", "EOF"}});

// `body` has to consist of complete lines with their line ends; a partial one would run into kEnd
// and shift its pairs.
std::string entities(const std::string& body) {
  return kHeader2004 + pairs({{"0", "SECTION"}, {"2", "ENTITIES"}}) + body + kEnd;
}

// Compares whole entries, so header entries, which carry their values in the text, are not counted
// under a bare name.
int countOf(const std::vector<std::string>& log, const std::string& what) {
  int n = 0;
  for (const auto& s : log) n += (s == what);
  return n;
}

// Result and status are checked together: true goes with 0, false with 2 for a refused release or
// 3 for a damaged group code. Status 2 ends the reading before the line, whereas after status 3
// reading goes on and both lines are delivered. An empty file and one without a release variable
// count as success.
TEST(DxfReader, ReadStatusAndResult) {
  struct Case {
    const char* name;
    std::string text;
    bool result;
    int status;
    int lines;
  };
  const Case cases[] = {
      {"empty file", "", true, 0, 0},
      {"release AC1018", entities(kLine), true, 0, 1},
      {"no release variable", pairs({{"0", "SECTION"}}) + kLine + kEnd, true, 0, 1},
      {"release AC1015",
       pairs({{"9", "$ACADVER"}, {"1", "AC1015"}, {"9", "$INSUNITS"}, {"70", "4"}, {"0", "ENDSEC"}}) + kLine + kEnd,
       false, 2, 0},
      {"damaged group code", entities(kLine + "1x\n7\n8\n" + kLine), false, 3, 2},
  };
  for (const Case& c : cases) {
    // A new store for each case keeps status and log from adding up.
    LoggingStore store;
    EXPECT_EQ(readText(c.text, store), c.result) << c.name;
    EXPECT_EQ(store.readStatus(), c.status) << c.name;
    EXPECT_EQ(countOf(store.log, "line"), c.lines) << c.name;
  }
}

TEST(DxfReader, AFileThatCannotBeOpenedIsAFailure) {
  LoggingStore store;
  DXF_Reader reader;
  ASSERT_TRUE(reader.allocateValues());
  EXPECT_FALSE(reader.readFile("/nonexistent/folder/drawing.dxf", store));
  // Status 1 is set apart from a refused release (2) and a damaged code (3), and no callback is
  // made.
  EXPECT_EQ(store.readStatus(), 1);
  EXPECT_TRUE(store.log.empty());
}

TEST(DxfReader, RefusedReleaseStopsAfterTheNextVariableBegins) {
  LoggingStore store;
  std::string text = pairs({{"9", "$ACADVER"}, {"1", "AC1015"}, {"9", "$INSUNITS"}, {"70", "4"}, {"9", "$X"},
                            {"70", "1"}}) + kLine + kEnd;
  EXPECT_FALSE(readText(text, store));
  ASSERT_EQ(store.log.size(), 1u);
  // The release is delivered, and refused, when group 9 of $INSUNITS arrives. The unit would be
  // delivered at "$X", which is no longer reached, so this stays the only entry and the unit name
  // below remains the default.
  EXPECT_EQ(store.log[0], "string $ACADVER AC1015 1");
  EXPECT_EQ(store.releaseName(), "ACAD2000");
  EXPECT_EQ(store.unitName(), "Unitless");
}

TEST(DxfReader, BlankAndFractionalCodeLinesAreGroupZero) {
  // Each of these has the integer part 0 or no digits at all. Read as group 0, the line finishes
  // kLine and begins a circle; if a blank code line were skipped instead, "CIRCLE" would be taken
  // for a code and the pairing would shift by one line.
  for (const char* code : {"", ".5", "  0", "0.", "\t0 "}) {
    LoggingStore store;
    std::string text = entities(kLine + std::string(code) + "\nCIRCLE\n40\n2\n");
    EXPECT_TRUE(readText(text, store)) << '"' << code << '"';
    EXPECT_EQ(countOf(store.log, "line"), 1) << '"' << code << '"';
    EXPECT_EQ(countOf(store.log, "circle"), 1) << '"' << code << '"';
  }
  // 10.5 is group 10.
  LoggingStore store;
  EXPECT_TRUE(readText(entities(pairs({{"0", "LINE"}, {"10.5", "7.25"}})), store));
  auto* line = dynamic_cast<const DXF_LineData*>(store.entities().front().get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start().x, 7.25);
}

TEST(DxfReader, DamagedCodeLineDropsItsPairAndTheNextLine) {
  // "1O" and its value are dropped, and so is the line after them (a lone
  // "20"); the pairing goes on with "11".
  LoggingStore store;
  // The third line, "1O", ends in the letter O. Dropping "1O", "1.5" and the lone "20" leaves "11"
  // as the next code line, so the end point (9, 8) and the circle are still read, though the
  // result is a failure with status 3.
  std::string text = entities(pairs({{"0", "LINE"}, {"1O", "1.5"}}) + "20\n" + pairs({{"11", "9"}, {"21", "8"}}) +
                              pairs({{"0", "CIRCLE"}, {"40", "3"}}));
  EXPECT_FALSE(readText(text, store));
  EXPECT_EQ(store.readStatus(), 3);
  ASSERT_EQ(store.entities().size(), 2u);
  auto* line = dynamic_cast<const DXF_LineData*>(store.entities().front().get());
  ASSERT_NE(line, nullptr);
  // The value 1.5 went with its damaged code, so the start keeps its default.
  EXPECT_EQ(line->start().x, 0.0);
  EXPECT_EQ(line->end().x, 9.0);
  EXPECT_EQ(line->end().y, 8.0);
}

TEST(DxfReader, LongLinesKeepThePairingOfTheLinesAfterThem) {
  // The lengths lie on both sides of 1024 and go well beyond it; the layer name is one character
  // longer than each.
  for (size_t length : {1022u, 1023u, 1024u, 1500u, 5000u}) {
    std::string comment(length, 'c');
    std::string layer = "L" + std::string(length, 'n');
    LoggingStore store;
    std::string text = entities(pairs({{"999", comment.c_str()}, {"0", "LINE"}, {"8", layer.c_str()}, {"10", "1"},
                                       {"11", "2"}}) + kLine);
    EXPECT_TRUE(readText(text, store)) << length;
    ASSERT_EQ(store.entities().size(), 2u) << length;
    // The full name must come back, neither cut nor split. A long line read as two would also
    // shift the pairs of kLine, which the checks on the second line would reveal.
    EXPECT_EQ(store.entities().front()->layer(), layer) << length;
    auto* second = dynamic_cast<const DXF_LineData*>(store.entities().back().get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->start().x, 1.5) << length;
    EXPECT_EQ(second->end().y, 4.0) << length;
  }
}

TEST(DxfReader, CrLfFilesReadLikeLfFiles) {
  std::string body = pairs({{"0", "LINE"}, {"8", "Copper Top"}, {"10", "1.5"}, {"20", "-2.5"}, {"0", "EOF"}});
  // The same pairs as the LF text, joined with CR LF. A CR left on a value would turn the release
  // into an unknown one and show up at the end of the layer name.
  std::string crlf = pairs({{"9", "$ACADVER"}, {"1", "AC1018"}, {"0", "LINE"}, {"8", "Copper Top"}, {"10", "1.5"},
                            {"20", "-2.5"}, {"0", "EOF"}},
                           "\r\n");
  LoggingStore a, b;
  EXPECT_TRUE(readText(pairs({{"9", "$ACADVER"}, {"1", "AC1018"}}) + body, a));
  EXPECT_TRUE(readText(crlf, b));
  EXPECT_EQ(dxftest::dump(a), dxftest::dump(b));
  EXPECT_TRUE(b.isVersion2004());
  EXPECT_EQ(b.entities().front()->layer(), "Copper Top");
}

TEST(DxfReader, KeywordsAreCaseSensitiveAndLinesAreTrimmed) {
  LoggingStore store;
  // The lower-case "line" begins no entity, so its group 10 with 5 has no effect. Blanks and tabs
  // around codes and values are removed, while the two spaces inside "Copper  Top" stay.
  EXPECT_TRUE(readText(entities(pairs({{"0", "line"}, {"10", "5"}, {"  0 ", " LINE\t"}, {"8", " \tCopper  Top \t"},
                                       {" 10", " 2.5 "}})),
                       store));
  ASSERT_EQ(store.entities().size(), 1u);
  EXPECT_EQ(store.entities().front()->layer(), "Copper  Top");
  EXPECT_EQ(dynamic_cast<const DXF_LineData*>(store.entities().front().get())->start().x, 2.5);
}

TEST(DxfReader, AttributesOfEachEntity) {
  LoggingStore store;
  EXPECT_TRUE(readText(entities(pairs({{"0", "LINE"}, {"0", "CIRCLE"}, {"8", "A"}, {"62", "3"}, {"6", "DASHED"},
                                       {"39", "2.5"}, {"0", "ARC"}, {"39", "7"}, {"370", "25"}})),
                       store));
  ASSERT_EQ(store.attributesSeen.size(), 3u);
  // The first line has no attribute groups and shows the defaults: an empty layer, colour 256,
  // line type BYLAYER and width -1.
  const DXF_Attributes& none = store.attributesSeen[0];
  EXPECT_EQ(none.layer(), "");
  EXPECT_EQ(none.color(), 256);
  EXPECT_EQ(none.lineType(), "BYLAYER");
  EXPECT_EQ(none.width(), -1);
  const DXF_Attributes& circle = store.attributesSeen[1];
  EXPECT_EQ(circle.layer(), "A");
  EXPECT_EQ(circle.color(), 3);
  EXPECT_EQ(circle.lineType(), "DASHED");
  // Group 39 sets the width as a whole number, so 2.5 becomes 2.
  EXPECT_EQ(circle.width(), 2);
  // The arc has group 39 with 7 and then group 370 with 25; the width ends up as 25.
  EXPECT_EQ(store.attributesSeen[2].width(), 25);
}

TEST(DxfReader, GroupsOfOneEntity) {
  LoggingStore store;
  // The second group 10 of the line wins; the circle's groups run to the
  // end of the file without a following code 0 and it is never finished.
  std::string text = kHeader2004 + pairs({{"0", "LINE"}, {"10", "1"}, {"10", "2"}, {"11", ""}, {"0", "CIRCLE"},
                                          {"40", "1"}});
  // Ending in the middle of an entity is no failure: the result is true although the circle is
  // lost.
  EXPECT_TRUE(readText(text, store));
  ASSERT_EQ(store.entities().size(), 1u);
  auto* line = dynamic_cast<const DXF_LineData*>(store.entities().front().get());
  EXPECT_EQ(line->start().x, 2.0);
  // Group 11 has an empty value, which leaves the coordinate at 0.
  EXPECT_EQ(line->end().x, 0.0);
  EXPECT_EQ(line->extrusion().direction().z, 1.0);
}

TEST(DxfReader, LastPairWithoutLineEndIsDispatchedAndALoneCodeLineDropped) {
  LoggingStore a;
  // The final "EOF" has no line end but still counts as a value, so its code 0 finishes the line.
  EXPECT_TRUE(readText(pairs({{"0", "LINE"}, {"10", "4"}}) + "0\nEOF", a));
  EXPECT_EQ(a.entities().size(), 1u);
  LoggingStore b;
  // Here the code 0 has no value line after it. The pair is never dispatched, so the line before
  // it stays unfinished and the store empty.
  EXPECT_TRUE(readText(pairs({{"0", "LINE"}, {"10", "4"}}) + "0\n", b));
  EXPECT_EQ(b.entities().size(), 0u);
}

TEST(DxfReader, VertexRunsAndSequenceEnds) {
  LoggingStore store;
  EXPECT_TRUE(readText(entities(pairs({{"0", "POLYLINE"}, {"0", "VERTEX"}, {"10", "1"}, {"0", "VERTEX"},
                                       {"0", "SEQEND"}, {"0", "POINT"}, {"0", "LINE"}})),
                       store));
  // The whole vertex run yields one entityEnd and one sequenceEnd, with no entry for a single
  // vertex. POINT leaves no entry either.
  std::vector<std::string> expected = {"string $ACADVER AC1018 1", "int $INSUNITS 4 70", "entityEnd", "sequenceEnd",
                                       "line"};
  EXPECT_EQ(store.log, expected);
}

TEST(DxfReader, EntitiesInsideBlocksAreReported) {
  LoggingStore store;
  EXPECT_TRUE(readText(kHeader2004 + pairs({{"0", "SECTION"}, {"2", "BLOCKS"}, {"0", "BLOCK"}, {"2", "B1"}}) + kLine +
                           pairs({{"0", "ENDBLK"}, {"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "ENTITIES"},
                                  {"0", "INSERT"}, {"2", "B1"}}) +
                           kEnd,
                       store));
  // The line inside the block is stored as an ordinary entity, and the INSERT that refers to the
  // block adds no second copy.
  EXPECT_EQ(store.entities().size(), 1u);
}

TEST(DxfReader, HeaderVariablesByTheirFirstGroup) {
  LoggingStore store;
  EXPECT_TRUE(readText(pairs({{"0", "SECTION"}, {"9", "$EXTMIN"}, {"10", "1.5"}, {"20", "-2"}, {"30", "0.25"},
                              {"9", "$LTSCALE"}, {"40", "2.5"}, {"9", "$INSUNITS"}, {"70", "6"}, {"9", "$HANDSEED"},
                              {"5", "FF"}, {"9", "$PSTYLE"}, {"390", "A"}, {"9", "$UCSORG"}, {"11", "1"},
                              {"9", "$EMPTY"}, {"9", "$ACADVER"}, {"1", "AC1018"}, {"0", "ENDSEC"}}),
                       store));
  // The group code after the variable name decides the kind of callback, and it is logged as the
  // last number. $PSTYLE with 390, $UCSORG with 11 and $EMPTY with no group produce no entry.
  std::vector<std::string> expected = {"vector $EXTMIN 1.5 -2 0.25 10", "double $LTSCALE 2.5 40",
                                       "int $INSUNITS 6 70", "string $HANDSEED FF 5", "string $ACADVER AC1018 1"};
  EXPECT_EQ(store.log, expected);
  EXPECT_EQ(store.unitName(), "Meters");
  EXPECT_EQ(store.unitCode(), 6);
}

TEST(DxfReader, VersionSeenOnlyAfterTheReleaseVariable) {
  DXF_Reader reader;
  ASSERT_TRUE(reader.allocateValues());
  LoggingStore store;
  reader.dispatchGroup(store, 9, "$ACADVER");
  reader.dispatchGroup(store, 1, "AC1018");
  // The value has been read but is still pending; the code 0 below delivers it, and only then is
  // the version known.
  EXPECT_FALSE(reader.versionSeen());
  reader.dispatchGroup(store, 0, "ENDSEC");
  EXPECT_TRUE(reader.versionSeen());
  EXPECT_TRUE(store.isVersion2004());
}

TEST(DxfReader, ParseDoubleTable) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.5", 1.5}, {"1,5", 1.0}, {"-2.5e3", -2500.0}, {"abc", 0.0}, {".25", 0.25}, {"+3", 3.0},
               {"7x", 7.0}};
  // Parsing stops at the first character that does not fit, so "1,5" gives 1 and "7x" gives 7.
  // Text without a number gives 0 and not the fallback 99.
  for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text, 99.0), c.value) << c.text;
  // The fallback is returned for empty text and for a null pointer.
  EXPECT_EQ(parseDouble("", 99.0), 99.0);
  EXPECT_EQ(parseDouble(nullptr, -1.0), -1.0);
}

// A problem names the entity by its kind, its line and its layer, the layer
// as the drawing's other texts are quoted: a control character (here an
// escape, which would drive the terminal) as \xNN.
TEST(DxfReader, ProblemsQuoteTheLayerName) {
  std::string text = kHeader2004 + pairs({{"0", "SECTION"}, {"2", "ENTITIES"}});
  // Counts the lines so far; the next one, holding the code 0, is where the polyline begins.
  const int begun = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  text += "0\nLWPOLYLINE\n8\nT\x1b[31mP\n90\n5001\n";
  // 5001 vertices are one more than the limit of 5000. Each takes four lines.
  for (int k = 0; k < 5001; ++k) text += "10\n" + std::to_string(k) + "\n20\n0\n";
  text += "0\nLINE\n8\nA\"B\n10\nnan\n20\n0\n11\n1\n21\n0\n" + kEnd;
  LoggingStore store;
  readText(text, store);
  ASSERT_EQ(store.problems().size(), 2u);
  // The escape character appears as \x1B, with upper-case hex digits, and the printable "[31m"
  // after it stays as it is.
  EXPECT_EQ(store.problems()[0], "LWPOLYLINE begun at line " + std::to_string(begun) +
                                     " on layer \"T\\x1B[31mP\": it has 5001 vertices; at most 5000 are converted");
  // The polyline takes 6 lines up to its count and 4 * 5001 = 20004 for its vertices, so the line
  // begins 20010 lines further on. The quote inside the layer name is written as \x22, which keeps
  // it apart from the quotes around the name.
  EXPECT_NE(store.problems()[1].find("LINE begun at line " + std::to_string(begun + 6 + 4 * 5001) +
                                     " on layer \"A\\x22B\": the value \"nan\" of group 10 is not a finite number"),
            std::string::npos)
      << store.problems()[1];
}

}  // namespace
