// The conformal sections and the dispersive-material record: the grid
// planes cut through bodies, each line record read back with the solver's
// field lists and compared with the geometry.
#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Section.h"
#include "frame/CFDTDSingle.h"
#include "materials/CFDTDMaterial.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialFreq.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "mesh/CaseStream.h"
#include "operations/CFDTDOperationShelling.h"
#include "object_scene.h"
#include "solver/base/Data_Stream.h"

namespace {

// ---- reading the sections --------------------------------------------------

struct Entry {
    int kind = 0;
    int n = 0;
    float offset = 0;
    int pec = 0;
    float eps = 1, sigma = 0;
    int index = -1;
    float share = 0, density = 0;
};
struct Line {
    char letter = 0;
    int first = 0, second = 0;
    std::vector<Entry> entries;
};

struct Bytes {
    std::vector<uint8_t> b;
    std::size_t p = 0;
    bool bad = false;
    int u8()
    {
        if (p >= b.size()) {
            bad = true;
            return -1;
        }
        return b[p++];
    }
    int i16()
    {
        const int v = (u8() << 8) | u8();
        return v >= 32768 ? v - 65536 : v;
    }
    float f32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | static_cast<uint32_t>(u8() & 0xFF);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

// A section as the solver's readers take it: the opening tag and FF FF,
// lines until the closing tag where a letter belongs, FF FF.
std::vector<Line> parseSection(const std::vector<uint8_t>& bytes, bool magnetic)
{
    Bytes r{bytes};
    std::vector<Line> lines;
    EXPECT_EQ(r.u8(), magnetic ? 110 : 94);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    for (;;) {
        const int letter = r.u8();
        if (r.bad || letter == (magnetic ? 111 : 95))
            break;
        Line line;
        line.letter = static_cast<char>(letter);
        line.first = r.i16();
        line.second = r.i16();
        EXPECT_EQ(r.u8(), 0xFF);
        for (;;) {
            Entry e;
            e.kind = r.u8();
            if (r.bad)
                break;
            if (e.kind == 3) {
                EXPECT_EQ(r.u8(), 0xFF);
                EXPECT_EQ(r.u8(), 0xFF);
                EXPECT_EQ(r.u8(), 0xFF);
                break;
            }
            e.n = r.i16();
            e.offset = r.f32();
            if (e.kind == 1) {
                e.pec = r.u8();
                if (magnetic) {
                    e.eps = r.f32(); // permeability
                    e.sigma = r.f32();
                } else {
                    e.eps = r.f32();
                    e.sigma = r.f32();
                    e.index = r.i16();
                    e.share = r.f32();
                    e.density = r.f32();
                }
            }
            EXPECT_EQ(r.u8(), 0xFF);
            line.entries.push_back(e);
        }
        lines.push_back(line);
        if (r.bad)
            break;
    }
    EXPECT_FALSE(r.bad) << "the section ends early";
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.p, bytes.size());
    return lines;
}

// ---- projects ----------------------------------------------------------------

const double kCube[3] = {20, 20, 20};

struct Scene {
    ObjectScene::Project project;
    std::vector<std::unique_ptr<CFDTDMaterial>> materials;

    explicit Scene(const double* high = kCube, int distance = 0, int condition = 0)
        : project(high, distance, condition, 10, 10)
    {
    }

    CFDTDMaterial* material(double eps, double mu = 1.0)
    {
        auto m = std::make_unique<CFDTDMaterial>(QStringLiteral("m"));
        QDomDocument d;
        d.setContent(QStringLiteral("<Material><Epsilon x=\"%1\" y=\"%1\" z=\"%1\"/><Mu x=\"%2\" y=\"%2\" z=\"%2\"/>"
                                    "</Material>")
                         .arg(eps)
                         .arg(mu));
        m->readXml(d.documentElement());
        materials.push_back(std::move(m));
        return materials.back().get();
    }

    // A model of the body with the material or the PEC flag, and the extra
    // children of its element.
    CFDTDSingle* add(const Modeller::Body& body, CFDTDMaterial* material, bool pec = false,
                     const QString& children = QString())
    {
        auto m = std::make_unique<CFDTDSingle>(QStringLiteral("temp"));
        QDomDocument d;
        d.setContent(QStringLiteral("<Single name=\"b%1\" pec=\"%2\">%3</Single>")
                         .arg(project.models.count())
                         .arg(pec ? 1 : 0)
                         .arg(children));
        m->readXml(d.documentElement());
        m->setBody(body);
        m->setMaterial(material);
        CFDTDSingle* raw = m.get();
        project.models.appendOwned(std::move(m));
        return raw;
    }

    void magnetic()
    {
        QDomDocument d;
        d.setContent(QStringLiteral("<PCFSetting><TimeStep enabled=\"1\" value=\"10\"/><MagneticMaterial "
                                    "enabled=\"1\"/></PCFSetting>"));
        project.pcf->readXml(d.documentElement());
    }

    // Writes the case (which fills the dual lines), then one section.
    std::vector<uint8_t> section(bool magnetic, bool* caseWritten = nullptr)
    {
        CFDTDPreCalThreadV2& t = project.thread;
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        prepare();
        const bool ok = t.writeCase(whole);
        if (caseWritten)
            *caseWritten = ok;
        EXPECT_TRUE(ok) << qPrintable(t.failureReason());
        for (int i = 0; i < project.models.count(); ++i)
            if (auto* s = dynamic_cast<CFDTDSingle*>(project.models.at(i)))
                s->prepareCopies(project.domain.minCorner(), project.domain.maxCorner());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        if (magnetic)
            t.writeMagneticConformalGeometry(out);
        else
            t.writeConformalGeometry(out);
        EXPECT_TRUE(out.check()) << qPrintable(out.error());
        const QByteArray& data = buffer.data();
        return std::vector<uint8_t>(data.begin(), data.end());
    }

    void prepare()
    {
        ObjectScene::Project& p = project;
        p.pcf->setPcfName(QStringLiteral("conformal.pcf"));
        p.domain.setMeshLines(&p.lines[0], &p.lines[1], &p.lines[2]);
        p.domain.setKeyPointLists(&p.keys[0], &p.keys[1], &p.keys[2]);
        p.domain.setBoxes(&p.huygens, &p.wave, &p.rt, &p.pbcWave);
        for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&p.huygens, &p.wave, &p.rt, &p.pbcWave}) {
            box->setMeshLines(&p.lines[0], &p.lines[1], &p.lines[2]);
            box->setDomain(&p.domain);
        }
        p.parallel.setDomain(&p.domain);
        p.parallel.setKeyPointLists(&p.keys[0], &p.keys[1], &p.keys[2]);
        CFDTDPreCalThreadV2& t = p.thread;
        if (!prepared) {
            t.setPcfSetting(p.pcf);
            prepared = true;
        }
        t.setUnitScale(1e-3);
        t.setModelList(&p.models);
        t.setDomain(&p.domain);
        t.setFrequency(&p.frequency);
        t.setHuygensBox(&p.huygens);
        t.setPbcRtBox(&p.rt);
        t.setPlaneWave(&p.wave);
        t.setPbcPlaneWave(&p.pbcWave);
        t.setParallel(&p.parallel);
        t.setKeyPointLists(&p.keys[0], &p.keys[1], &p.keys[2]);
        t.setMeshLines(&p.lines[0], &p.lines[1], &p.lines[2]);
        p.domain.normalizePadding();
        p.domain.placeBoxes();
    }
    bool prepared = false;
};

Modeller::Body sphere(double r, double x, double y, double z)
{
    Modeller::Body b;
    EXPECT_TRUE(Modeller::makeSphere(r, b));
    EXPECT_TRUE(Modeller::transformEntity(b, Modeller::Transform::translation({x, y, z})));
    return b;
}

Modeller::Body block(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makeBlock(a, b, body));
    return body;
}

// The transverse coordinates of a line: axis 0 (y, z), 1 (z, x), 2 (x, y).
int axisOf(char letter, bool magnetic) { return letter - (magnetic ? 'a' : 'Q'); }

// ---- tests ---------------------------------------------------------------------

// Every crossing of a dielectric sphere, read back as line plus offset,
// lies on the sphere; the segment lengths add up to the chords.
TEST(ConformalSections, SphereCrossingsLieOnTheSphere)
{
    const double R = 7.3, C[3] = {10.37, 10.21, 9.83};
    for (bool magnetic : {false, true}) {
        SCOPED_TRACE(magnetic ? "magnetic" : "electric");
        Scene s;
        if (magnetic)
            s.magnetic();
        s.add(sphere(R, C[0], C[1], C[2]), s.material(2.0, 3.0));
        const std::vector<Line> lines = parseSection(s.section(magnetic), magnetic);
        const CFDTDPreCalThread& t = s.project.thread;
        std::vector<double> P[3];
        for (int a = 0; a < 3; ++a)
            P[a] = magnetic ? t.cellCentres(a) : s.project.lines[a];
        const int shift = magnetic ? 1 : 0;

        // The lines that should have records, by family.
        std::set<std::tuple<int, int, int>> expected, seen;
        double chordSum[3] = {0, 0, 0}, segmentSum[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) {
            const int t1 = (a + 1) % 3, t2 = (a + 2) % 3;
            for (std::size_t i = 0; i < P[t1].size(); ++i)
                for (std::size_t j = 0; j < P[t2].size(); ++j) {
                    if (P[t1][i] < 0 || P[t1][i] > 20 || P[t2][j] < 0 || P[t2][j] > 20)
                        continue;
                    const double d2 = R * R - std::pow(P[t1][i] - C[t1], 2) - std::pow(P[t2][j] - C[t2], 2);
                    if (d2 > 0) {
                        expected.insert({a, int(i), int(j)});
                        chordSum[a] += 2 * std::sqrt(d2);
                    }
                }
        }
        int crossings = 0;
        for (const Line& line : lines) {
            const int a = axisOf(line.letter, magnetic);
            ASSERT_TRUE(a >= 0 && a < 3) << line.letter;
            const int t1 = (a + 1) % 3, t2 = (a + 2) % 3;
            const int i = line.first + shift, j = line.second + shift;
            seen.insert({a, i, j});
            const double c1 = P[t1][std::size_t(i)], c2 = P[t2][std::size_t(j)];
            const double h = std::sqrt(R * R - std::pow(c1 - C[t1], 2) - std::pow(c2 - C[t2], 2));
            ASSERT_EQ(line.entries.size(), 2u) << line.letter << " " << i << " " << j;
            const double at[2] = {P[a][std::size_t(line.entries[0].n)] + line.entries[0].offset,
                                  P[a][std::size_t(line.entries[1].n)] + line.entries[1].offset};
            EXPECT_NEAR(at[0], C[a] - h, 1e-6);
            EXPECT_NEAR(at[1], C[a] + h, 1e-6);
            EXPECT_EQ(line.entries[0].kind, 1);
            EXPECT_FLOAT_EQ(line.entries[0].eps, magnetic ? 3.0f : 2.0f);
            EXPECT_FLOAT_EQ(line.entries[1].eps, 1.0f);
            segmentSum[a] += at[1] - at[0];
            crossings += 2;
        }
        EXPECT_EQ(seen, expected);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(segmentSum[a], chordSum[a], 1e-6 * chordSum[a]) << "family " << a;
        EXPECT_GT(crossings, 1000);
    }
}

// A brick of permittivity 4 on mesh lines: 4 inside, the mean of four
// cells on its faces (2.5) and edges (1.75).
TEST(ConformalSections, BrickFacesAndEdgesAverageFourCells)
{
    Scene s;
    s.add(block({5, 5, 5}, {10, 12, 14}), s.material(4.0));
    const std::vector<Line> lines = parseSection(s.section(false), false);
    std::map<std::tuple<int, int, int>, const Line*> byLine;
    for (const Line& l : lines)
        byLine[{axisOf(l.letter, false), l.first, l.second}] = &l;
    struct Row {
        int axis, first, second;
        float eps;
        int entries;
    };
    // x lines: (y, z); y lines: (z, x); z lines: (x, y).
    const Row rows[] = {
        {0, 7, 9, 4.0f, 2},   {0, 5, 9, 2.5f, 2},  {0, 12, 9, 2.5f, 2}, {0, 5, 5, 1.75f, 2},
        {0, 12, 14, 1.75f, 2}, {1, 7, 7, 4.0f, 2}, {1, 14, 7, 2.5f, 2}, {2, 10, 12, 1.75f, 2},
        {2, 6, 6, 4.0f, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.axis << " " << r.first << " " << r.second);
        const auto it = byLine.find({r.axis, r.first, r.second});
        ASSERT_NE(it, byLine.end());
        const Line& l = *it->second;
        ASSERT_EQ(int(l.entries.size()), r.entries);
        EXPECT_FLOAT_EQ(l.entries[0].eps, r.eps);
        EXPECT_FLOAT_EQ(l.entries[1].eps, 1.0f);
        EXPECT_NEAR(l.entries[0].offset, 0.0f, 1e-6);
        EXPECT_EQ(l.entries[0].index, -1);
    }
    // Lines that pass the brick by carry nothing.
    EXPECT_EQ(byLine.count({0, 4, 9}), 0u);
    EXPECT_EQ(byLine.count({0, 13, 9}), 0u);
}

// A slab face where 0.4 mm cells meet 1 mm cells, normal to each axis in
// turn: an edge in the face takes permittivity, conductivity and density
// over its dual face (each cell by the product of its widths across the
// edge), and so does the Debye share; edges between cells equal up to the
// rounding of the lines keep the plain mean of the four cells.
TEST(ConformalSections, GradedFaceWeighsCellsByTheirPartOfTheDualFace)
{
    const double cube[3] = {10, 10, 10};
    const double slab = 0.4, air = 1.0; // the cell widths below and above the face
    // The value over the dual face when the slab holds `parts` of the two
    // cells below the face (the two above are air).
    auto weighted = [&](double inside, double outside, double parts) {
        return static_cast<float>((parts * slab * inside + ((2.0 - parts) * slab + 2.0 * air) * outside) /
                                  (2.0 * slab + 2.0 * air));
    };
    for (int normal = 0; normal < 3; ++normal) {
        for (bool debye : {false, true}) {
            SCOPED_TRACE(testing::Message() << "face normal " << normal << (debye ? ", Debye" : ", lossy"));
            Scene s(cube);
            // Along the normal: 0, 0.4, ..., 4 (0.4 k, so the slab's cells
            // are equal only up to rounding), then 5, 6, ..., 10.
            std::vector<double>& L = s.project.lines[normal];
            L.clear();
            for (int k = 0; k <= 10; ++k)
                L.push_back(slab * k);
            for (int k = 5; k <= 10; ++k)
                L.push_back(k);
            CFDTDMaterial* plain = s.material(3.0);
            plain->setSigma(0.2, 0.2, 0.2);
            plain->setDensity(1000.0);
            auto pole = std::make_unique<CFDTDMaterialDebye>(QStringLiteral("d"));
            QDomDocument d;
            ASSERT_TRUE(bool(d.setContent(QStringLiteral(
                "<MaterialDebye name=\"Glass\" id=\"4\"><X unit=\"0\"><RelativePermittivityInfFreq value=\"3\"/>"
                "<Poles><Pole rpAtZeroFreq=\"5\" prTime=\"10\"/></Poles></X><Y unit=\"0\">"
                "<RelativePermittivityInfFreq value=\"3\"/><Poles><Pole rpAtZeroFreq=\"5\" prTime=\"10\"/></Poles>"
                "</Y><Z unit=\"0\"><RelativePermittivityInfFreq value=\"3\"/><Poles><Pole rpAtZeroFreq=\"5\" "
                "prTime=\"10\"/></Poles></Z></MaterialDebye>"))));
            pole->readXml(d.documentElement());
            CFDTDMaterial* material = debye ? static_cast<CFDTDMaterial*>(pole.get()) : plain;
            Modeller::Vec3 low(2, 2, 2), high(8, 8, 8);
            low[normal] = 1.2;
            high[normal] = 4.0;
            s.add(block(low, high), material);
            const std::vector<Line> lines = parseSection(s.section(false), false);
            std::map<std::tuple<int, int, int>, const Line*> byLine;
            for (const Line& l : lines)
                byLine[{axisOf(l.letter, false), l.first, l.second}] = &l;

            const ElectricCellValues v = material->electricCellValues(0);
            // Lines in the face's plane (normal index 10) and in the plane
            // inside the slab at 2.0 (normal index 5), along either in-plane
            // axis, in the slab's middle (5) or on its side face (2).
            struct Row {
                int normalIndex, sideIndex;
                float eps, sigma, density, share;
            };
            const double mid = 2.0, corner = 1.0; // the cells of the four the slab holds
            const float face = weighted(v.epsilon, 1.0, mid), edge = weighted(v.epsilon, 1.0, corner);
            const Row rows[] = {
                {10, 5, face, weighted(v.sigma, 0.0, mid), weighted(v.density, 0.0, mid), debye ? weighted(1, 0, mid) : 0},
                {10, 2, edge, weighted(v.sigma, 0.0, corner), weighted(v.density, 0.0, corner),
                 debye ? weighted(1, 0, corner) : 0},
                {5, 5, v.epsilon, v.sigma, v.density, debye ? 1.0f : 0.0f},
                {5, 2, (v.epsilon + v.epsilon + 1.0f + 1.0f) / 4.0f, (v.sigma + v.sigma) / 4.0f,
                 (v.density + v.density) / 4.0f, debye ? 0.5f : 0.0f},
            };
            for (int along : {(normal + 1) % 3, (normal + 2) % 3}) {
                const int other = 3 - normal - along;
                for (const Row& r : rows) {
                    int index[3] = {0, 0, 0};
                    index[normal] = r.normalIndex;
                    index[other] = r.sideIndex;
                    const int first = index[(along + 1) % 3], second = index[(along + 2) % 3];
                    SCOPED_TRACE(testing::Message() << "line along " << along << " at " << first << ", " << second);
                    const auto it = byLine.find({along, first, second});
                    ASSERT_NE(it, byLine.end());
                    const Line& l = *it->second;
                    ASSERT_EQ(l.entries.size(), 2u);
                    const Entry& e = l.entries[0];
                    EXPECT_FLOAT_EQ(e.eps, r.eps);
                    EXPECT_FLOAT_EQ(e.sigma, r.sigma);
                    EXPECT_FLOAT_EQ(e.density, r.density);
                    EXPECT_FLOAT_EQ(e.share, r.share);
                    EXPECT_EQ(e.index, debye ? 0 : -1);
                    if (r.normalIndex == 5 && r.sideIndex == 2) { // the plain mean to the bit
                        EXPECT_EQ(e.eps, r.eps);
                    }
                    EXPECT_FLOAT_EQ(l.entries[1].eps, 1.0f);
                }
            }
        }
    }
}

// A dielectric box hollowed by Shelling (every face closed, walls on mesh
// lines) writes the same section as the brick with an air brick inside it
// as a later model.
TEST(ConformalSections, HollowedBoxMatchesABrickWithAnAirBrickInside)
{
    Scene hollow;
    CFDTDSingle* box = hollow.add(block({5, 5, 5}, {15, 15, 15}), hollow.material(4.0));
    CFDTDOperationShelling shelling;
    QDomDocument d;
    ASSERT_TRUE(d.setContent(QStringLiteral("<Operation name=\"Shelling\" id=\"1\"><Thickness value=\"2\" "
                                            "unit=\"3\"/></Operation>")));
    shelling.readXml(d.documentElement());
    shelling.sources().append(box);
    shelling.apply(box);
    double v = 0;
    ASSERT_TRUE(Modeller::volumeOf(box->body(), v).ok());
    EXPECT_NEAR(v, 1000.0 - 216.0, 1e-6);

    Scene nested;
    nested.add(block({5, 5, 5}, {15, 15, 15}), nested.material(4.0));
    nested.add(block({7, 7, 7}, {13, 13, 13}), nested.material(1.0));
    const std::vector<uint8_t> a = hollow.section(false), b = nested.section(false);
    EXPECT_GT(a.size(), 100u);
    EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
    shelling.sources().clear(false);
}

// A PEC sheet across x lines writes the thin mark 2; covered by a later
// dielectric model, the mark 4.
TEST(ConformalSections, ThinPecSheetMarks)
{
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "bare");
        Scene s;
        Modeller::Face face;
        ASSERT_TRUE(Modeller::makePlanarFace({12.5, 2, 2}, {12.5, 18, 2}, {12.5, 2, 18}, face));
        Modeller::Body sheet;
        ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, sheet));
        s.add(sheet, nullptr, true);
        if (covered)
            s.add(block({11, 1, 1}, {14, 19, 19}), s.material(3.0));
        const std::vector<Line> lines = parseSection(s.section(false), false);
        const Line* found = nullptr;
        for (const Line& l : lines)
            if (l.letter == 'Q' && l.first == 10 && l.second == 10)
                found = &l;
        ASSERT_NE(found, nullptr);
        int marks = 0;
        for (const Entry& e : found->entries)
            if (e.kind == 2 || e.kind == 4) {
                ++marks;
                EXPECT_EQ(e.kind, covered ? 4 : 2);
                EXPECT_EQ(e.n, 12);
                EXPECT_FLOAT_EQ(e.offset, 0.5f);
            }
        EXPECT_EQ(marks, 1);
        // The sheet gives no magnetic pieces and a PEC model without
        // material no magnetic lines.
        if (!covered) {
            Scene m;
            m.magnetic();
            Modeller::Body again;
            ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, again));
            m.add(again, nullptr, true);
            EXPECT_TRUE(parseSection(m.section(true), true).empty());
        }
    }
}

// The planes are cut and their line records written on several threads: the
// sections, electric and magnetic, are the same bytes on one thread and on
// three, four and eight, for bodies of every kind of piece
// (a sphere, a block, a thin PEC sheet inside it).
TEST(ConformalSections, ThreadsWriteTheSameBytes)
{
    std::vector<uint8_t> reference[2];
    for (int threads : {1, 3, 4, 8}) {
        SCOPED_TRACE(threads);
        Scene s;
        s.magnetic();
        s.add(sphere(2.3, 6.2, 9.1, 8.7), s.material(2.5, 1.5));
        s.add(block({11.3, 1.2, 1.7}, {14.6, 19.4, 18.2}), s.material(3.0));
        Modeller::Face face;
        ASSERT_TRUE(Modeller::makePlanarFace({12.5, 2.3, 2.2}, {12.5, 17.7, 2.2}, {12.5, 2.3, 17.1}, face));
        Modeller::Body sheet;
        ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, sheet));
        s.add(sheet, nullptr, true);
        s.project.thread.setCuttingThreads(threads);
        for (bool magnetic : {false, true}) {
            const std::vector<uint8_t> bytes = s.section(magnetic);
            EXPECT_GT(bytes.size(), 1000u);
            if (threads == 1)
                reference[magnetic] = bytes;
            else
                EXPECT_TRUE(bytes == reference[magnetic]) << (magnetic ? "magnetic" : "electric");
        }
    }
}

// The empty flag and a model with a mesh accessory give bare sections.
TEST(ConformalSections, EmptySectionsAndMeshAccessories)
{
    const std::vector<uint8_t> electric{94, 0xFF, 0xFF, 95, 0xFF, 0xFF};
    const std::vector<uint8_t> magnetic{110, 0xFF, 0xFF, 111, 0xFF, 0xFF};
    {
        Scene s;
        s.magnetic();
        s.add(block({5, 5, 5}, {10, 10, 10}), s.material(4.0));
        s.project.thread.setEmpty(true);
        EXPECT_EQ(s.section(false), electric);
        EXPECT_EQ(s.section(true), magnetic);
    }
    {
        Scene s;
        s.magnetic();
        CFDTDSingle* m = s.add(block({5, 5, 5}, {10, 10, 10}), s.material(4.0), false,
                               QStringLiteral("<MeshKeyPoint lockMode=\"3\"/>"));
        const auto* key = dynamic_cast<const CFDTDMeshKeyPoint*>(m->meshAccessory());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->lockMode(), 3);
        EXPECT_EQ(s.section(false), electric);
        EXPECT_EQ(s.section(true), magnetic);
    }
}

// A body larger than the domain crosses every line at the domain's sides.
TEST(ConformalSections, OverhangingBodyCrossesAtTheDomainSides)
{
    Scene s;
    s.add(block({-3, -3, 4.5}, {25, 25, 8.5}), s.material(2.0));
    const std::vector<Line> lines = parseSection(s.section(false), false);
    int xLinesInSlab = 0;
    for (const Line& l : lines) {
        if (l.letter != 'Q')
            continue;
        if (l.second >= 5 && l.second <= 8) {
            ++xLinesInSlab;
            ASSERT_GE(l.entries.size(), 1u);
            EXPECT_EQ(l.entries[0].n, 0);
            EXPECT_NEAR(l.entries[0].offset, 0.0f, 1e-6);
            EXPECT_FLOAT_EQ(l.entries[0].eps, 2.0f);
        }
    }
    EXPECT_EQ(xLinesInSlab, 21 * 4);
}

// Record 80 lists each dispersive material of the material bodies once, in
// order of first use, with its coefficients for the time step; the line
// records refer to it by that index.
TEST(ConformalSections, DispersiveRecordAndIndices)
{
    Scene s;
    auto debye = std::make_unique<CFDTDMaterialDebye>(QStringLiteral("d"));
    QDomDocument d;
    ASSERT_TRUE(bool(d.setContent(QStringLiteral(
        "<MaterialDebye name=\"Glass\" id=\"4\"><X unit=\"0\"><RelativePermittivityInfFreq value=\"2\"/><Poles>"
        "<Pole rpAtZeroFreq=\"4\" prTime=\"10\"/></Poles></X><Y unit=\"0\"><RelativePermittivityInfFreq value=\"2\"/>"
        "<Poles><Pole rpAtZeroFreq=\"4\" prTime=\"10\"/><Pole rpAtZeroFreq=\"3\" prTime=\"5\"/></Poles></Y>"
        "<Z unit=\"0\"><RelativePermittivityInfFreq value=\"2\"/><Poles/></Z></MaterialDebye>"))));
    debye->readXml(d.documentElement());
    CFDTDMaterialDebye* m = debye.get();
    // A PEC model of the material does not list it; two bodies share it.
    s.add(block({1, 1, 1}, {3, 3, 3}), m, true);
    s.add(block({5, 5, 5}, {8, 8, 8}), s.material(3.0));
    s.add(block({10, 10, 10}, {14, 14, 14}), m);
    s.add(block({15, 15, 15}, {18, 18, 18}), m);
    const std::vector<Line> lines = parseSection(s.section(false), false);
    const CFDTDPreCalThread& t = s.project.thread;
    ASSERT_EQ(t.dispersiveMaterials().size(), 1u);
    EXPECT_EQ(m->dispersiveIndex(), 0);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    s.project.thread.writeDispersiveMaterials(t.timeStep(), out, true);
    ASSERT_TRUE(out.check());
    const QByteArray& data = buffer.data();
    Bytes r{std::vector<uint8_t>(data.begin(), data.end())};
    EXPECT_EQ(r.u8(), 80);
    EXPECT_EQ(r.i16(), 1);
    const int counts[3] = {1, 2, 0};
    for (int axis = 0; axis < 3; ++axis) {
        const DispersivePoleRecord& rec = m->poleRecord(axis);
        ASSERT_EQ(r.i16(), counts[axis]);
        for (int p = 0; p < counts[axis]; ++p) {
            const auto q = std::size_t(p);
            const double want[6] = {rec.chiCoefficients[q].real(), rec.chiCoefficients[q].imag(),
                                    rec.xiCoefficients[q].real(),  rec.xiCoefficients[q].imag(),
                                    rec.recursionFactors[q].real(), rec.recursionFactors[q].imag()};
            for (double w : want)
                EXPECT_EQ(r.f32(), static_cast<float>(w));
        }
        EXPECT_EQ(r.u8(), 0xFF);
    }
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.p, r.b.size());

    // Lines through the two Debye bodies carry index 0 and share 1 inside;
    // the plain dielectric's lines index -1.
    int debyeLines = 0, plainLines = 0;
    for (const Line& l : lines) {
        if (l.letter != 'S' || l.entries.empty())
            continue;
        const Entry& e = l.entries[0];
        if ((l.first == 12 && l.second == 12) || (l.first == 16 && l.second == 16)) {
            ++debyeLines;
            EXPECT_EQ(e.index, 0);
            EXPECT_FLOAT_EQ(e.share, 1.0f);
            EXPECT_FLOAT_EQ(e.eps, static_cast<float>(m->electricCellValues(2).epsilon));
        }
        if (l.first == 6 && l.second == 6) {
            ++plainLines;
            EXPECT_EQ(e.index, -1);
            EXPECT_EQ(e.share, 0.0f);
        }
    }
    EXPECT_EQ(debyeLines, 2);
    EXPECT_EQ(plainLines, 1);
}

// A loss-tangent body enters record 80 and the electric line records through
// its Debye equivalent; its magnetic values stay its own.
TEST(ConformalSections, LossTangentBodyUsesItsDebyeEquivalent)
{
    Scene s;
    CFDTDMaterialFreq board(QStringLiteral("board"));
    board.setEpsilon(4.0, 4.0, 4.0);
    board.setElectricLossTangent(0.01, 0.01, 0.01);
    ASSERT_TRUE(board.convertToDebye(1e9, 3e9));
    const CFDTDMaterialDebye* debye = board.debyeMaterial();
    ASSERT_NE(debye, nullptr);
    s.add(block({5, 5, 5}, {14, 14, 14}), &board);
    const std::vector<Line> lines = parseSection(s.section(false), false);
    const CFDTDPreCalThread& t = s.project.thread;
    ASSERT_EQ(t.dispersiveMaterials().size(), 1u);
    EXPECT_EQ(t.dispersiveMaterials()[0], debye);
    int inside = 0;
    for (const Line& l : lines) {
        if (l.letter != 'S' || l.entries.empty() || l.first != 10 || l.second != 10)
            continue;
        ++inside;
        EXPECT_EQ(l.entries[0].index, 0);
        EXPECT_FLOAT_EQ(l.entries[0].share, 1.0f);
        EXPECT_FLOAT_EQ(l.entries[0].eps, static_cast<float>(debye->electricCellValues(2).epsilon));
        EXPECT_NE(l.entries[0].eps, 4.0f);
    }
    EXPECT_EQ(inside, 1);
}

// A two-dimensional project (one y line) cuts the domain's diagonal with
// each body instead of a plane face; the probes lie on the line across y.
TEST(ConformalSections, CollapsedProjectCutsTheDiagonal)
{
    const double flat[3] = {20, 0, 20};
    Scene s(flat);
    s.add(block({5, -1, 5}, {10, 1, 10}), s.material(4.0));
    const std::vector<Line> lines = parseSection(s.section(false), false);
    int found = 0;
    for (const Line& l : lines) {
        if (l.letter == 'Q' && l.first == 0 && l.second == 7) {
            // The body overhangs the collapsed y extent: the domain's low-y
            // side is a piece too, which the x line overlaps from 0 on.
            ++found;
            ASSERT_EQ(l.entries.size(), 3u);
            EXPECT_EQ(l.entries[0].n, 0);
            EXPECT_FLOAT_EQ(l.entries[0].eps, 1.0f);
            EXPECT_EQ(l.entries[1].n, 5);
            EXPECT_FLOAT_EQ(l.entries[1].eps, 4.0f);
            EXPECT_EQ(l.entries[2].n, 10);
            EXPECT_FLOAT_EQ(l.entries[2].eps, 1.0f);
        }
        if (l.letter == 'S' && l.first == 7 && l.second == 0) {
            ++found;
            ASSERT_EQ(l.entries.size(), 3u);
            EXPECT_EQ(l.entries[0].n, 0);
            EXPECT_EQ(l.entries[1].n, 5);
            EXPECT_FLOAT_EQ(l.entries[1].eps, 4.0f);
            EXPECT_EQ(l.entries[2].n, 10);
        }
    }
    EXPECT_EQ(found, 2);
}

TEST(ConformalSections, FineMeshReader)
{
    QDomDocument d;
    ASSERT_TRUE(bool(d.setContent(QStringLiteral("<FineMesh enabled=\"2\"><Division x=\"5\" y=\"7\"/>"
                                                 "<OverlapLayer xMin=\"1\" zMax=\"4\"/><Processor value=\"p1\"/>"
                                                 "<Other/></FineMesh>"))));
    CFDTDFineMesh f;
    f.readXml(d.documentElement());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.division(), (std::array<int32_t, 3>{5, 7, 0}));
    EXPECT_EQ(f.overlapLayers(), (std::array<int32_t, 6>{1, 0, 0, 0, 0, 4}));
    EXPECT_EQ(f.processor(), QStringLiteral("p1"));
    CFDTDFineMesh g;
    d.setContent(QStringLiteral("<FineMesh/>"));
    g.readXml(d.documentElement());
    EXPECT_FALSE(g.isEnabled());
    EXPECT_EQ(g.division(), (std::array<int32_t, 3>{3, 3, 3}));
    EXPECT_EQ(g.overlapLayers(), (std::array<int32_t, 6>{2, 2, 2, 2, 2, 2}));
    EXPECT_TRUE(g.processor().isEmpty());
}

} // namespace
