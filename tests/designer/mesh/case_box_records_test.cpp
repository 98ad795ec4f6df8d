// The box records of the case file, byte for byte against the test case
// writer (an encoder of its own), and their refusals.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"
#include "case_support.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "mesh/CaseBoxRecords.h"
#include "mesh/CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "solver/base/Data_Stream.h"

namespace {

void readElement(CFDTDObject& object, const QString& text)
{
    QDomDocument document;
    // The ASSERT leaves this helper, not the test that called it, which then goes on with an
    // object that was not read. The text is cut to 200 characters because one test builds an
    // element with 32768 children.
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString().substr(0, 200);
    object.readXml(document.documentElement());
}

// The condition array runs through the lower faces of x, y and z and then the upper ones. The same
// distance is written on each face, whatever its condition.
QString domainElement(const std::array<int, 6>& condition, int padding)
{
    static const char* const tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    QString text = QStringLiteral("<Domain autoaddspace=\"0\">");
    for (int f = 0; f < 6; ++f)
        text += QStringLiteral("<%1 distance=\"%2\" condition=\"%3\"/>")
                    .arg(QLatin1String(tags[f]))
                    .arg(padding)
                    .arg(condition[static_cast<size_t>(f)]);
    return text + QStringLiteral("</Domain>");
}

// A project of one domain and its four boxes on a cube of unit lines.
struct Project {
    explicit Project(int lines, const std::array<int, 6>& condition = {4, 4, 4, 4, 4, 4}, int padding = 6)
    {
        for (int i = 0; i < lines; ++i)
            x.push_back(i);
        y = z = x;
        domain.setMeshLines(&x, &y, &z);
        domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
        for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
            box->setMeshLines(&x, &y, &z);
            box->setDomain(&domain);
        }
        // The expected boxes show what becomes of the padding: with {0, 0, 4, 0, 0, 0} and 6
        // cells, the mesh starts at cell 6 in z but at 0 in x and y, so a face without PML ends up
        // with none.
        readElement(domain, domainElement(condition, padding));
        domain.normalizePadding();
    }

    // Copies the padding and the line counts but points at the boxes: a later change to a box
    // reaches the writer, a later change to the padding does not. The Project must outlive the
    // result. With 11 lines and 6 padding cells the last index is 6 + 11 - 1 = 16.
    CaseBoxRecordsInput input() const
    {
        CaseBoxRecordsInput in;
        in.domain = &domain;
        in.huygensBox = &huygens;
        in.pbcRtBox = &rt;
        in.planeWave = &wave;
        in.pbcPlaneWave = &pbcWave;
        in.padX0 = domain.distanceX0();
        in.padX1 = domain.distanceX1();
        in.padY0 = domain.distanceY0();
        in.padY1 = domain.distanceY1();
        in.padZ0 = domain.distanceZ0();
        in.padZ1 = domain.distanceZ1();
        in.nx = static_cast<int>(x.size());
        in.ny = static_cast<int>(y.size());
        in.nz = static_cast<int>(z.size());
        return in;
    }

    std::vector<double> x, y, z;
    // The domain holds on to the addresses of the boxes, which placeBoxes moves, so a Project has
    // to stay where it was constructed.
    CFDTDDomain domain;
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
};

// The outcome of one run of the writer. bytes is filled after a refusal too, so it has to be read
// together with ok.
struct Written {
    bool ok = false;
    QString error;
    std::vector<uint8_t> bytes;
};

Written write(const CaseBoxRecordsInput& in)
{
    // The streams are layered over an in-memory buffer. The result of writeBoxRecords says whether
    // it worked; the reason for a refusal has to be fetched from the CaseStream.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    Written w;
    w.ok = writeBoxRecords(out, in);
    w.error = out.error();
    buffer.close();
    w.bytes.assign(data.begin(), data.end());
    return w;
}

// The length unit is a global of the test program, so it is set to 3, millimetres, for the test
// and put back afterwards. Number errors collected by the element reads are taken out in TearDown
// so that they do not turn up in another test.
struct Saved : ::testing::Test {
    void SetUp() override
    {
        savedUnit = g_projectLengthUnit;
        g_projectLengthUnit = 3;
    }
    void TearDown() override
    {
        g_projectLengthUnit = savedUnit;
        SceneNumbers::takeErrors();
    }
    int32_t savedUnit = 3;
};

using CaseBoxRecords = Saved;

} // namespace

TEST_F(CaseBoxRecords, BoxesAsReadWithoutPlacement)
{
    // Without placeBoxes the boxes stay on the mesh itself, cells 6 to 16.
    Project p(11);
    // A disabled plane wave writes no sub-record, whatever its flags.
    readElement(p.wave, QStringLiteral("<PlaneWave scatteringFields=\"1\"><Angles><Angle theta=\"10\" phi=\"20\"/>"
                                       "<Angle theta=\"30\" phi=\"40\"/></Angles></PlaneWave>"));
    p.pbcWave.setEnabled(true); // not periodic: written disabled
    p.pbcWave.directions().clear(); // no direction: phi = theta = 0

    // The bytes are compared as one run, so the expected records must be added in the order of
    // their numbers, 50 to 53: huygensBox, pbcRtBox, planeWave, pbcPlaneWave.
    Case_Writer expected;
    const std::array<int, 6> full{6, 6, 6, 16, 16, 16};
    expected.huygensBox(CaseTest::resetHuygensRecord(full));
    expected.pbcRtBox(0, full, 0, 0, 1, 0, 0);
    // The first direction is written even though the source is disabled; the second one would
    // belong to the sub-record and leaves no trace.
    Case_Writer::PlaneWave w;
    w.box = full;
    w.phi = 20;
    w.theta = 10;
    expected.planeWave(w);
    Case_Writer::PlaneWave q;
    q.box = full;
    expected.pbcPlaneWave(q);

    const Written got = write(p.input());
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.bytes, expected.bytes());
}

TEST_F(CaseBoxRecords, SixtyMillimetreCubeWithPlaneWaveAndHuygensBox)
{
    // 61 lines of 1 mm behind 8 padding cells put the mesh on cells 8 to 68.
    Project p(61, {4, 4, 4, 4, 4, 4}, 8);
    readElement(p.huygens,
                QStringLiteral("<HuygensBox enabled=\"1\" mconly=\"1\" outputeachexcitation=\"1\">"
                               "<RefPoint x=\"10\" ux=\"3\" y=\"2\" uy=\"4\" z=\"1\" uz=\"7\"/>"
                               "<ThreeD enabled=\"1\"><Phi from=\"0\" to=\"90\" step=\"45\"/>"
                               "<Theta from=\"10\" to=\"20\" step=\"5\"/></ThreeD>"
                               "<TwoD><PhiPlane enabled=\"1\"><Phi value=\"15\"/><Theta from=\"0\" to=\"90\" step=\"3\"/>"
                               "</PhiPlane><ThetaPlane enabled=\"0\"/></TwoD>"
                               "<SpaceDownSampling enabled=\"1\" ssrx=\"2\" ssry=\"2\" ssrz=\"2\"/>"
                               "<FrequencyList unit=\"3\"><Frequency value=\"1\"/><Frequency value=\"2\"/></FrequencyList>"
                               "<BistaticRCS enabled=\"0\"/><TimeDomain enabled=\"1\"><Angles>"
                               "<Angle phi=\"0\" theta=\"90\"/><Angle phi=\"45\" theta=\"30\"/></Angles></TimeDomain>"
                               "<ApertureField value=\"3\" outEnabled=\"1\"/></HuygensBox>"));
    readElement(p.wave, QStringLiteral("<PlaneWave enabled=\"1\" scatteringFields=\"1\">"
                                       "<Angles><Angle theta=\"90\" phi=\"0\"/><Angle theta=\"45\" phi=\"90\"/>"
                                       "<Angle theta=\"180\" phi=\"30\"/></Angles>"
                                       "<EValue phi=\"0.5\" theta=\"2\"/><TimeDelay unit=\"0\" value=\"500\"/>"
                                       "<GaussianBeam enabled=\"1\"><Radius value=\"5\" unit=\"3\"/></GaussianBeam>"
                                       "</PlaneWave>"));
    p.domain.placeBoxes();

    // The Huygens box reaches 70 mm along each axis, shorter than the
    // wavelength of 2 GHz (149.9 mm): int(20 x 149.9 / 70) = 42.
    Case_Writer::HuygensBox h = CaseTest::resetHuygensRecord({3, 3, 3, 73, 73, 73});
    h.enabled = 1;
    h.mcOnly = 1;
    h.bistaticRcs = 0;
    h.timeDomain = 1;
    h.faceMask = 63; // the placement's faces replace the aperture value
    h.aperture = 1;
    // 10 mm, 2 cm and 1 m: the units 3, 4 and 7 show that each coordinate is converted by its own
    // unit.
    h.refPoint = {0.01f, 0.02f, 1.0f};
    h.threeD = 1;
    h.phiRange = {0, 90, 45};
    h.thetaRange = {10, 20, 5};
    // The cut at phi = 15 brings its own theta range, 0 to 90 in steps of 3, separate from that of
    // the three-dimensional pattern. The theta plane is disabled in the element, so its list is
    // empty.
    h.phiCutList = {15};
    h.phiCutThetaRange = {0, 90, 3};
    h.thetaCut = 0;
    h.thetaCutList = {};
    // Phi comes first in these pairs, as in the plane-wave directions below, although the
    // plane-wave elements name theta first.
    h.timeDirections = {{0, 90}, {45, 30}};
    h.downSamplingRates = {float(1.0 / 42), float(1.0 / 42), float(1.0 / 42)};
    h.frequencies = {1e9f, 2e9f};
    h.crossPolarization = 0;
    // The writer reads the derived counts; the box keeps its own.
    int32_t sx = 0, sy = 0, sz = 0;
    p.huygens.spaceDownSampling(sx, sy, sz);
    EXPECT_EQ(sx, 2);

    Case_Writer expected;
    expected.huygensBox(h);
    expected.pbcRtBox(0, {8, 8, 8, 68, 68, 68}, 0, 0, 1, 0, 0);
    Case_Writer::PlaneWave w;
    w.enabled = 1;
    // One cell outside the mesh on each side, while the disabled periodic boxes stay on cells 8 to
    // 68.
    w.box = {7, 7, 7, 69, 69, 69};
    w.phi = 0;
    w.theta = 90;
    w.ePhi = 0.5f;
    w.eTheta = 2;
    // 500 with unit 0, picoseconds.
    w.delay = float(5e-10);
    w.scattered = true; // no beam: the box is not a plane
    w.directions = {{0, 90}, {90, 45}, {30, 180}};
    expected.planeWave(w);
    Case_Writer::PlaneWave q;
    q.box = {8, 8, 8, 68, 68, 68};
    expected.pbcPlaneWave(q);

    const Written got = write(p.input());
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.bytes, expected.bytes());
}

TEST_F(CaseBoxRecords, GaussianBeamOfAPlanarSourceHasNoSeparatorAfterTheRadius)
{
    // PML on Z0 only: the plane wave is the single plane below the mesh.
    Project p(11, {0, 0, 4, 0, 0, 0}, 6);
    readElement(p.huygens, QStringLiteral("<HuygensBox enabled=\"1\" crosspolarization=\"1\"/>"));
    readElement(p.wave, QStringLiteral("<PlaneWave enabled=\"1\" tightBox=\"0\"><Angle theta=\"0\" phi=\"0\"/>"
                                       "<GaussianBeam enabled=\"1\"><RefPoint x=\"1\" ux=\"3\" y=\"2\" uy=\"3\" z=\"-3\" uz=\"3\"/>"
                                       "<Radius value=\"4\" unit=\"4\"/></GaussianBeam></PlaneWave>"));
    p.domain.placeBoxes();
    // The beam is written for a planar source, not for a box with depth, as the previous test
    // shows. If the placement gave such a box, the byte comparison would fail for another reason
    // than the one tested, so the test stops here.
    ASSERT_TRUE(p.wave.isPlanar());

    // The mesh takes cells 0 to 10 in x and y and 6 to 16 in z. Only the lower z face has padding
    // to move into, and goes to cell 2.
    Case_Writer::HuygensBox h = CaseTest::resetHuygensRecord({0, 0, 2, 10, 10, 16});
    h.enabled = 1;
    // Bit 2, the lower z face in the order X0, Y0, Z0; with six faces in use the mask is 63.
    h.faceMask = 4;
    h.eachExcitation = 0;
    Case_Writer expected;
    expected.huygensBox(h);
    expected.pbcRtBox(0, {0, 0, 6, 10, 10, 16}, 0, 0, 1, 0, 0);
    Case_Writer::PlaneWave w;
    w.enabled = 1;
    // Both z bounds are cell 4, two below the first mesh line at 6, which makes the box a plane.
    w.box = {0, 0, 4, 10, 10, 4};
    w.beam = true;
    w.beamPoint = {0.001f, 0.002f, -0.003f};
    // Radius 4 in unit 4, centimetres.
    w.beamRadius = 0.04f;
    expected.planeWave(w);
    Case_Writer::PlaneWave q;
    q.box = {0, 0, 6, 10, 10, 16};
    expected.pbcPlaneWave(q);

    const Written got = write(p.input());
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.bytes, expected.bytes());
}

TEST_F(CaseBoxRecords, PeriodicPlaneWaveAndItsPlanes)
{
    // Condition 6 on the x and y faces makes the set-up periodic; the two z faces have PML.
    Project p(11, {6, 6, 4, 6, 6, 4}, 6);
    readElement(p.pbcWave, QStringLiteral("<PBCPlaneWave enabled=\"1\"><Angle theta=\"30\" phi=\"45\"/>"
                                          "<EValue phi=\"1\" theta=\"0\"/><TimeDelay unit=\"1\" value=\"0.25\"/>"
                                          "</PBCPlaneWave>"));
    // Both positions are 3, and the expected planes lie at cells 9 and 13: three above the first
    // mesh line at 6 and three below the last one at 16.
    readElement(p.rt, QStringLiteral("<PBCRTBox enabled=\"1\"><FloquentMode x=\"2\" y=\"3\"/>"
                                     "<Reflection enabled=\"1\" isTop=\"1\" pos=\"3\"/>"
                                     "<Transmission enabled=\"1\" pos=\"3\"/></PBCRTBox>"));
    p.huygens.setEnabled(true); // a periodic set-up takes no Huygens box
    p.pbcWave.fitToDomain();
    p.rt.fitToDomain();
    p.domain.placeBoxes();

    // Enabling the Huygens box leaves no mark: the record equals that of an untouched box on the
    // mesh cells.
    Case_Writer::HuygensBox h = CaseTest::resetHuygensRecord({0, 0, 6, 10, 10, 16});
    Case_Writer expected;
    expected.huygensBox(h);
    // The planes keep the cells of their own positions; the placement puts
    // the reflection plane on the source's (upper) side.
    expected.pbcRtBox(1, {0, 0, 9, 10, 10, 13}, 2, 3, 2, 1, 1);
    Case_Writer::PlaneWave w;
    w.box = {0, 0, 6, 10, 10, 16};
    expected.planeWave(w);
    Case_Writer::PlaneWave q;
    q.enabled = 1;
    q.box = {0, 0, 17, 10, 10, 17}; // one cell above the last line
    q.phi = 45;
    q.theta = 30;
    q.ePhi = 1;
    q.eTheta = 0;
    q.delay = float(0.25e-9);
    expected.pbcPlaneWave(q);

    const Written got = write(p.input());
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.bytes, expected.bytes());
}

TEST_F(CaseBoxRecords, ValuesThatDoNotFitAreRefused)
{
    struct Row {
        const char* what;
        void (*change)(Project&, CaseBoxRecordsInput&);
        const char* error;
    };
    // With padX0 at 40000 the end index, 40010, would not fit either, yet the message names the
    // start: the first value that fails is the one reported.
    const Row rows[] = {
        {"padding beyond 16 bits", [](Project&, CaseBoxRecordsInput& in) { in.padX0 = 40000; },
         "record 50: the cell index x start 40000 does not fit its 16-bit field"},
        {"an axis of 40000 lines", [](Project&, CaseBoxRecordsInput& in) { in.nx = 40000; in.padX0 = 0; },
         "record 50: the cell index x end 39999 does not fit its 16-bit field"},
        {"32768 phi cuts",
         [](Project& p, CaseBoxRecordsInput&) {
             // One more than the 32767 a signed 16-bit count can hold.
             QString cuts;
             for (int i = 0; i < 32768; ++i)
                 cuts += QStringLiteral("<Phi value=\"1\"/>");
             readElement(p.huygens, QStringLiteral("<HuygensBox><TwoD><PhiPlane enabled=\"1\">%1</PhiPlane></TwoD>"
                                                   "</HuygensBox>")
                                        .arg(cuts));
         },
         "record 50: the phi-cut count 32768 does not fit its 16-bit field"},
        {"a frequency unit outside its table",
         [](Project& p, CaseBoxRecordsInput&) {
             // The box is not enabled by this element, yet its unit is still checked; the same
             // goes for the plane-wave row below.
             readElement(p.huygens, QStringLiteral("<HuygensBox><FrequencyList unit=\"6\"><Frequency value=\"1\"/>"
                                                   "</FrequencyList></HuygensBox>"));
         },
         "record 50: the frequency unit 6 is outside its unit table"},
        {"a Floquet count beyond 8 bits",
         [](Project& p, CaseBoxRecordsInput&) {
             // 200 exceeds the signed 8-bit limit of 127, while 1 fits, so the message names y.
             readElement(p.rt, QStringLiteral("<PBCRTBox><FloquentMode x=\"1\" y=\"200\"/></PBCRTBox>"));
         },
         "record 51: the Floquet mode count y 200 does not fit its 8-bit field"},
        {"a time unit outside its table",
         [](Project& p, CaseBoxRecordsInput&) {
             readElement(p.wave, QStringLiteral("<PlaneWave><TimeDelay unit=\"9\" value=\"1\"/></PlaneWave>"));
         },
         "record 52: the time-delay unit 9 is outside its unit table"},
        {"a periodic plane wave below the padded grid",
         [](Project& p, CaseBoxRecordsInput&) {
             // -40000 plus the 6 padding cells is -39994, below the signed 16-bit limit of -32768.
             readElement(p.pbcWave, QStringLiteral("<PBCPlaneWave><Geometry minz=\"-40000\"/></PBCPlaneWave>"));
         },
         "record 53: the cell index z start -39994 does not fit its 16-bit field"},
        {"a missing box", [](Project&, CaseBoxRecordsInput& in) { in.pbcRtBox = nullptr; },
         "record 50: the domain or one of the four boxes is missing"},
    };
    // In the last row the null box belongs to record 51, but the message names record 50: the
    // pointers are checked before the records are written one after the other.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Project p(11);
        // The input is taken before the change so that a row can overwrite its padding, counts or
        // pointers, while changes to the boxes of p are still seen through those pointers. A new
        // Project per row keeps the faults apart.
        CaseBoxRecordsInput in = p.input();
        row.change(p, in);
        const Written got = write(in);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error.toStdString(), row.error);
    }

    // A device that refuses the bytes.
    Project p(11);
    QByteArray data;
    QBuffer buffer(&data);
    // A buffer opened read-only rejects writes, so valid values fail in the device instead, and
    // the error names the record but no field.
    buffer.open(QIODevice::ReadOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    EXPECT_FALSE(writeBoxRecords(out, p.input()));
    EXPECT_EQ(out.error().toStdString(), "the write of record 50 failed");
}
