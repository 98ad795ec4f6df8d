// The voxel section 174, 161 ..., 175: one record per body and copy of each
// voxel model with a material, read back byte by byte.

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "frame/GenerateCase.h"
#include "materials/CFDTDMaterial.h"
#include "mesh/CFDTDPreCalThread.h"
#include "mesh/CaseStream.h"
#include "solver/base/Data_Stream.h"
#include "support/model_test_support.h"

namespace {

// Reads big-endian values from its own copy of the bytes. Past the end u8() returns -1 and p stays
// put, so a section that is cut short fails at the next check for a tag or a 0xFF byte (-1 is not
// 255), not by a crash.
struct Bytes {
    std::vector<uint8_t> b;
    std::size_t p = 0;
    int u8() { return p < b.size() ? b[p++] : -1; }
    int i16()
    {
        const int v = (u8() << 8) | u8();
        // Sign-extends by hand, because u8() returns plain ints: FF FF gives 65535, which becomes
        // -1.
        return v >= 32768 ? v - 65536 : v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        // The most significant byte comes first. The mask keeps the -1 of an exhausted buffer from
        // setting the higher bits.
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | static_cast<uint32_t>(u8() & 0xFF);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32()
    {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::string name()
    {
        // The length in front is the fixed field size, not the length of the name. The zero
        // padding stays in the result so that a test can check it too.
        EXPECT_EQ(u32(), 256u);
        std::string s;
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(u8()));
        return s;
    }
};

struct Record161 {
    std::string name;
    int n[3];
    float delta[3], ref[3];
    int id;
    float eps[3], sigma[3], density[3], mu[3], sigmaM[3];
    int32_t index[3];
};

// Consumes one record in stream order. The electric values are interleaved per axis (epsilon,
// sigma, index, density), and the magnetic pairs follow for the three axes. The checks here don't
// stop the read, so one wrong field size shows up as a series of failures after it.
Record161 read161(Bytes& r)
{
    Record161 rec{};
    EXPECT_EQ(r.u8(), 161);
    rec.name = r.name();
    for (int& v : rec.n)
        v = r.i16();
    for (float& v : rec.delta)
        v = r.f32();
    for (float& v : rec.ref)
        v = r.f32();
    rec.id = r.u8();
    for (int a = 0; a < 3; ++a) {
        rec.eps[a] = r.f32();
        rec.sigma[a] = r.f32();
        rec.index[a] = r.i32();
        rec.density[a] = r.f32();
    }
    for (int a = 0; a < 3; ++a) {
        rec.mu[a] = r.f32();
        rec.sigmaM[a] = r.f32();
    }
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    return rec;
}

// Builds the XML of one voxel operation. The lengths come in mixed units on purpose: z = 0.3 with
// unit 4 must read back as 3, and a z step of 100 with unit 1 as 0.1. The label ends up as the id
// of the record.
QString voxelOperation(int id, int model, const QString& file, int label)
{
    return ModelTest::operation(
        QStringLiteral("CreateBiology"), id, {model}, {}, QString(),
        QStringLiteral("<File name=\"%1\" id=\"%2\"/><RefPoint x=\"1\" ux=\"3\" y=\"2\" uy=\"3\" z=\"0.3\" uz=\"4\"/>"
                       "<Dimension x=\"2\" y=\"3\" z=\"4\"/>"
                       "<Delta x=\"0.5\" ux=\"3\" y=\"1\" uy=\"3\" z=\"100\" uz=\"1\"/>"
                       "<Downsampling x=\"1\" y=\"1\" z=\"1\"/>")
            .arg(file)
            .arg(label));
}

// Points the global project folder at a temporary one for the length of a test, because the
// operations name their voxel file relative to it.
class VoxelRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_savedFolder = g_projectFolder;
        g_projectFolder = m_folder.path();
    }
    void TearDown() override { g_projectFolder = m_savedFolder; }

    void writeVoxels(const QString& name)
    {
        QFile f(m_folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 24 bytes are one for each of the 2 x 3 x 4 voxels that voxelOperation declares.
        f.write(QByteArray(24, char(1)));
    }

    // Uses a new thread, buffer and stream per call, so two calls on the same models can be
    // compared. The bytes are copied out before the buffer goes out of scope.
    std::vector<uint8_t> section(CFDTDModelList& models)
    {
        CFDTDPreCalThreadV2 thread;
        thread.setModelList(&models);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        thread.writeBiologyModels(out);
        // EXPECT rather than ASSERT: a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_TRUE(out.check()) << out.error().toStdString();
        const QByteArray& d = buffer.data();
        return std::vector<uint8_t>(d.begin(), d.end());
    }

    QTemporaryDir m_folder;
    QString m_savedFolder;
};

TEST_F(VoxelRecords, BodyAndCopiesGiveOneRecordEach)
{
    writeVoxels(QStringLiteral("tissue.raw"));
    ModelTest::Project project;
    project.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"1\"><Delta x=\"5\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"1\"><Delta x=\"0\" ux=\"3\" y=\"7\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"1\"><Delta x=\"900\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "</Clones>");
    project.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("Tissue"), {0, 1}) +
                     ModelTest::model(QStringLiteral("Single"), 1, QStringLiteral("Bare"), {2}),
                 voxelOperation(0, 0, QStringLiteral("tissue.raw"), 1) +
                     ModelTest::operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0) +
                     voxelOperation(2, 1, QStringLiteral("tissue.raw"), 1));
    CFDTDSingle* tissue = project.single(0);
    ASSERT_TRUE(tissue->hasBody());
    EXPECT_EQ(tissue->geometryKind(), 4);
    CFDTDMaterial material(QStringLiteral("m"));
    // Different values per axis let the comparison below notice swapped axes.
    material.setEpsilon(4, 5, 6);
    material.setMu(2, 2, 3);
    material.setDensity(1000);
    tissue->setMaterial(&material);
    // The model without material writes nothing; the copy at x + 900 lies
    // outside the domain.
    tissue->prepareCopies(Modeller::Vec3(0, 0, 0), Modeller::Vec3(100, 100, 100));
    ASSERT_EQ(tissue->copyCount(), 2);

    Bytes r{section(project.models)};
    EXPECT_EQ(r.u8(), 174);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    // The body's reference point, then the two copies that are left: 1 + 5 = 6 in x and 2 + 7 = 9
    // in y.
    const float refs[3][3] = {{1, 2, 3}, {6, 2, 3}, {1, 9, 3}};
    for (const auto& ref : refs) {
        const Record161 rec = read161(r);
        // 10 characters and 246 zeros fill the 256-byte field.
        EXPECT_EQ(rec.name, std::string("tissue.raw") + std::string(246, '\0'));
        EXPECT_EQ(rec.n[0], 2);
        EXPECT_EQ(rec.n[1], 3);
        EXPECT_EQ(rec.n[2], 4);
        EXPECT_EQ(rec.delta[0], 0.5f);
        EXPECT_EQ(rec.delta[1], 1.0f);
        EXPECT_EQ(rec.delta[2], 0.1f); // 100 um
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(rec.ref[a], ref[a]);
        EXPECT_EQ(rec.id, 1);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(rec.eps[a], material.electricCellValues(a).epsilon);
            EXPECT_EQ(rec.sigma[a], material.electricCellValues(a).sigma);
            EXPECT_EQ(rec.index[a], -1);
            EXPECT_EQ(rec.density[a], material.electricCellValues(a).density);
            EXPECT_EQ(rec.mu[a], material.magneticCellValues(a).mu);
            EXPECT_EQ(rec.sigmaM[a], material.magneticCellValues(a).sigma);
        }
    }
    EXPECT_EQ(r.u8(), 175);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    // Nothing may follow the closing 175 and its two separators.
    EXPECT_EQ(r.p, r.b.size());
    tissue->clearCopies();
    // The material is declared after the project and so is destroyed before it. Detaching it keeps
    // the model from holding a pointer to a dead object.
    tissue->setMaterial(nullptr);
}

TEST_F(VoxelRecords, LongNamesFillTheFieldAndNoModelWritesNothing)
{
    // 256 characters in a subfolder (a file name alone may not be that long).
    const QString longName = QString(200, QLatin1Char('d')) + QLatin1Char('/') + QString(55, QLatin1Char('v'));
    // Opening a file for writing doesn't create its folder, so the folder has to exist first.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QString(200, QLatin1Char('d'))));
    writeVoxels(longName);
    ModelTest::Project project;
    project.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("Tissue"), {0}),
                 voxelOperation(0, 0, longName, 1));
    CFDTDSingle* tissue = project.single(0);
    ASSERT_TRUE(tissue->hasBody());
    EXPECT_TRUE(section(project.models).empty()); // no material: no section
    CFDTDMaterial material(QStringLiteral("m"));
    tissue->setMaterial(&material);
    Bytes r{section(project.models)};
    // Skips the section opener, 174 and two 0xFF bytes, which the test above checks.
    r.p = 3;
    const Record161 rec = read161(r);
    // 200 + 1 + 55 = 256 characters leave no room for a terminating zero, so the name must come
    // back whole.
    EXPECT_EQ(rec.name, longName.toStdString());
    // One record was read, and just the three closing bytes remain.
    EXPECT_EQ(r.p + 3, r.b.size());
    tissue->setMaterial(nullptr);
}

} // namespace
