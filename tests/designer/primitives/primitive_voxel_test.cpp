// Voxel bodies: the diagonal of the selected voxels, the surface voxels,
// sampling, and the bad models and files that give no body.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "support/primitive_test_support.h"
#include "frame/GenerateCase.h"
#include "operations/CFDTDRelativeCS.h"
#include "primitives/CFDTDCreateBiology.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

class VoxelPrimitive : public PrimitiveFixture {
protected:
    void SetUp() override
    {
        PrimitiveFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_savedFolder = g_projectFolder;
        g_projectFolder = m_folder.path();
    }
    void TearDown() override
    {
        g_projectFolder = m_savedFolder;
        PrimitiveFixture::TearDown();
    }

    void writeFile(const QString& name, const std::vector<unsigned char>& bytes)
    {
        QFile f(m_folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    QTemporaryDir m_folder;
    QString m_savedFolder;
};

struct Voxels {
    QString file = QStringLiteral("model.raw");
    int id = 1;
    int n[3] = {3, 3, 3};
    bool dimension = true;
    double delta = 1;
    int deltaUnit = 3; // -1: no unit attributes
    int steps[3] = {1, 1, 1};
    Vec3 ref;

    QString xml() const
    {
        QString children = QStringLiteral("<File name=\"%1\" id=\"%2\"/>").arg(file).arg(id);
        children += QStringLiteral("<RefPoint x=\"%1\" ux=\"3\" y=\"%2\" uy=\"3\" z=\"%3\" uz=\"3\"/>")
                        .arg(num(ref.x), num(ref.y), num(ref.z));
        if (dimension)
            children += QStringLiteral("<Dimension x=\"%1\" y=\"%2\" z=\"%3\"/>").arg(n[0]).arg(n[1]).arg(n[2]);
        if (deltaUnit >= 0)
            children += QStringLiteral("<Delta x=\"%1\" ux=\"%2\" y=\"%1\" uy=\"%2\" z=\"%1\" uz=\"%2\"/>")
                            .arg(num(delta))
                            .arg(deltaUnit);
        else
            children += QStringLiteral("<Delta x=\"%1\" y=\"%1\" z=\"%1\"/>").arg(num(delta));
        children += QStringLiteral("<Downsampling x=\"%1\" y=\"%2\" z=\"%3\"/>").arg(steps[0]).arg(steps[1]).arg(steps[2]);
        return operation(QStringLiteral("CreateBiology"), QString(), children);
    }
};

std::unique_ptr<CFDTDCreateBiology> voxelPrimitive(const Voxels& v)
{
    auto p = readPrimitive(v.xml());
    return std::unique_ptr<CFDTDCreateBiology>(dynamic_cast<CFDTDCreateBiology*>(p.release()));
}

void expectDiagonal(const Body& body, const Vec3& low, const Vec3& high)
{
    ASSERT_FALSE(body.isNull());
    std::vector<Modeller::Edge> edges;
    ASSERT_TRUE(Modeller::getEdges(body, edges).ok());
    ASSERT_EQ(edges.size(), 1u);
    Vec3 s, e;
    ASSERT_TRUE(Modeller::edgeEnds(edges[0], s, e).ok());
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(s[a], low[a], 1e-12);
        EXPECT_NEAR(e[a], high[a], 1e-12);
    }
}

TEST_F(VoxelPrimitive, DiagonalAndSurfaceVoxels)
{
    std::vector<unsigned char> all(27, 1), centre(27, 0);
    centre[1 + 3 * (1 + 3 * 1)] = 1;
    writeFile(QStringLiteral("all.raw"), all);
    writeFile(QStringLiteral("centre.raw"), centre);
    struct Row {
        QString file;
        Vec3 ref;
        Vec3 low, high;
        std::vector<Vec3> positions;
    } rows[] = {
        {QStringLiteral("all.raw"), {0, 0, 0}, {0, 0, 0}, {3, 3, 3}, {}},
        {QStringLiteral("centre.raw"), {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {{1, 1, 1}}},
        {QStringLiteral("centre.raw"), {10, 0, 0}, {11, 1, 1}, {12, 2, 2}, {{11, 1, 1}}},
        {QStringLiteral("all.raw"), {10, 0, 0}, {10, 0, 0}, {13, 3, 3}, {}},
    };
    for (const Row& r : rows) {
        Voxels v;
        v.file = r.file;
        v.ref = r.ref;
        auto p = voxelPrimitive(v);
        ASSERT_NE(p, nullptr);
        // A coordinate system moves neither the wire nor the positions.
        CFDTDRelativeCS cs(QStringLiteral("moved"));
        ExpressionPoint origin;
        origin.x = 100;
        origin.ux = origin.uy = origin.uz = 3;
        cs.setOrigin(origin);
        p->setRelativeCS(&cs);
        expectDiagonal(p->apply(nullptr), r.low, r.high);
        const std::vector<Vec3> got = p->takePositions();
        ASSERT_EQ(got.size(), r.positions.size()) << r.file.toStdString();
        for (size_t i = 0; i < got.size(); ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(got[i][a], r.positions[i][a], 1e-12);
        EXPECT_TRUE(p->takePositions().empty()); // handed over once
        p->setRelativeCS(nullptr);
    }
}

TEST_F(VoxelPrimitive, SamplingTakesTheFirstVoxelOfEachBlock)
{
    // 5 x 1 x 1 voxels of 0.5 mm labelled 1 0 1 0 1, sampled every second
    // voxel: the samples are voxels 0, 2 and 4, all labelled 1, so no sample
    // has a differing neighbour and no position is collected. With voxel 2
    // labelled 2, the samples of voxels 0 and 4 lie beside it: positions at
    // x = 0 and 4 dx.
    writeFile(QStringLiteral("row.raw"), {1, 0, 1, 0, 1});
    writeFile(QStringLiteral("row2.raw"), {1, 0, 2, 0, 1});
    Voxels v;
    v.n[0] = 5;
    v.n[1] = v.n[2] = 1;
    v.delta = 0.5;
    v.steps[0] = 2;
    v.file = QStringLiteral("row.raw");
    auto same = voxelPrimitive(v);
    expectDiagonal(same->apply(nullptr), {0, 0, 0}, {2.5, 0.5, 0.5});
    EXPECT_TRUE(same->takePositions().empty());
    v.file = QStringLiteral("row2.raw");
    auto mixed = voxelPrimitive(v);
    expectDiagonal(mixed->apply(nullptr), {0, 0, 0}, {2.5, 0.5, 0.5});
    const std::vector<Vec3> got = mixed->takePositions();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].x, 0.0);
    EXPECT_DOUBLE_EQ(got[1].x, 4 * 0.5);
}

TEST_F(VoxelPrimitive, BadModelsAndFilesGiveNoBody)
{
    writeFile(QStringLiteral("model.raw"), std::vector<unsigned char>(27, 1));
    writeFile(QStringLiteral("short.raw"), std::vector<unsigned char>(26, 1));
    QDir(m_folder.path()).mkdir(QStringLiteral("sub"));
    writeFile(QStringLiteral("sub/model.raw"), std::vector<unsigned char>(27, 1));
    struct Row {
        const char* what;
        Voxels v;
        bool body;
        std::string line; // what the printed line holds; empty: nothing printed
    };
    const std::string shortFile = m_folder.filePath(QStringLiteral("short.raw")).toStdString();
    std::vector<Row> rows;
    rows.push_back({"plain", Voxels(), true, ""});
    Voxels v;
    v.file = QStringLiteral("sub/model.raw");
    rows.push_back({"subfolder", v, true, ""});
    v = Voxels();
    v.deltaUnit = -1; // nanometres: 1e-6 mm
    rows.push_back({"delta without unit", v, false, "is below 1e-5"});
    v = Voxels();
    v.dimension = false;
    rows.push_back({"no dimension", v, false, "the voxel model has no Dimension"});
    v = Voxels();
    v.steps[1] = 0;
    rows.push_back({"step 0", v, false, "the downsampling steps 1, 0, 1 are not all at least 1"});
    v = Voxels();
    v.n[0] = v.n[1] = v.n[2] = 2000; // 8e9 bytes: over the limit
    rows.push_back({"too large", v, false, "2000 x 2000 x 2000 voxels is larger than 2147483648 bytes"});
    v = Voxels();
    v.n[0] = v.n[1] = v.n[2] = 2147483647; // the product leaves 64 bits
    rows.push_back({"far too large", v, false, "is larger than 2147483648 bytes"});
    v = Voxels();
    v.n[2] = -3;
    rows.push_back({"negative count", v, false, "the voxel counts 3 x 3 x -3 are not all at least 1"});
    v = Voxels();
    v.file = QStringLiteral("short.raw");
    rows.push_back({"short file", v, false, "the voxel file " + shortFile + " holds 26 bytes, fewer than the 27"});
    v = Voxels();
    v.id = 7;
    rows.push_back({"no voxel of the label", v, false, "Warning: no voxel of the file"});
    v = Voxels();
    v.id = 257;
    rows.push_back({"label above 255", v, false, "carries the label 257"});
    v = Voxels();
    v.file = QStringLiteral("../model.raw");
    rows.push_back({"leaves the folder", v, false, "is absolute or leaves the project folder"});
    v = Voxels();
    v.file = m_folder.filePath(QStringLiteral("model.raw"));
    rows.push_back({"absolute", v, false, "is absolute or leaves the project folder"});
    v = Voxels();
    v.file = QStringLiteral("missing.raw");
    rows.push_back({"missing file", v, false, "missing.raw does not exist"});
    // Entries that are not files are never opened (a FIFO would wait for a
    // writer, a device never ends).
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folder.filePath(QStringLiteral("fifo.raw"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_folder.filePath(QStringLiteral("device.raw"))));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.raw")));
    for (const char* kind : {"fifo|is a FIFO, not a regular file", "device|is a link to a device, not a regular file",
                             "folder|is a folder, not a regular file"}) {
        const QStringList parts = QString::fromLatin1(kind).split(QLatin1Char('|'));
        v = Voxels();
        v.file = parts[0] + QStringLiteral(".raw");
        rows.push_back({kind, v, false, (parts[0] + QStringLiteral(".raw ") + parts[1]).toStdString()});
    }
    for (const Row& r : rows) {
        auto p = voxelPrimitive(r.v);
        ASSERT_NE(p, nullptr);
        testing::internal::CaptureStdout();
        const bool body = !p->apply(nullptr).isNull();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(body, r.body) << r.what;
        if (r.line.empty())
            EXPECT_TRUE(printed.empty()) << r.what << ": " << printed;
        else
            EXPECT_NE(printed.find(r.line), std::string::npos) << r.what << ": " << printed;
        // One line, and a refusal says the model has no body.
        if (!r.body) {
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << r.what << ": " << printed;
            EXPECT_NE(printed.find("has no body."), std::string::npos) << r.what << ": " << printed;
        }
        // A refusal is kept for the driver, which refuses the project; a
        // label that no voxel carries is only a warning.
        const bool warning = printed.rfind("Warning:", 0) == 0;
        EXPECT_EQ(p->buildError().isEmpty(), r.body || warning) << r.what << ": " << p->buildError().toStdString();
    }
}

TEST_F(VoxelPrimitive, AccessorsForTheCaseWriter)
{
    Voxels v;
    v.n[0] = 20;
    v.delta = 0.01;
    v.ref = Vec3(1, 2, 3);
    auto p = voxelPrimitive(v);
    int32_t nx = 0, ny = 0, nz = 0;
    p->dimension(nx, ny, nz);
    EXPECT_EQ(nx, 20);
    EXPECT_EQ(nz, 3);
    EXPECT_EQ(p->fileId(), 1);
    EXPECT_EQ(p->fileName(), QStringLiteral("model.raw"));
    EXPECT_DOUBLE_EQ(p->scaledDelta().y, 0.01);
    EXPECT_DOUBLE_EQ(p->scaledRefPoint().z, 3.0);
    EXPECT_TRUE(p->referencedParameters().isEmpty());
}

} // namespace
