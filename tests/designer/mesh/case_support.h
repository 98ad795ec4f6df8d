#pragma once
// A bare project (domain and its four grid boxes, mesh lines, key-point
// lists, PCF setting, waveform, division) for the case-file writer tests,
// and its case written into memory.

#include <QBuffer>
#include <QDomDocument>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDUtility.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/CFDTDPreCalThread.h"
#include "mesh/MeshOptions.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/run/CFDTDFrequency.h"
#include "settings/run/CFDTDPCFSetting.h"

namespace CaseTest {

inline QDomElement element(QDomDocument& document, const QString& text)
{
    const auto parsed = document.setContent(text);
    EXPECT_TRUE(bool(parsed)) << text.toStdString();
    return document.documentElement();
}

// Lines from, from + step, ... (count lines).
inline std::vector<double> uniformLines(double from, double step, int count)
{
    std::vector<double> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(from + step * i);
    return lines;
}

// A Gaussian pulse of 0 .. 10 GHz.
inline QString gaussianPulse()
{
    return QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"20\"/></Pulse>"
                          "<Min value=\"0\" unit=\"3\"/><Max value=\"10\" unit=\"3\"/></Frequency>");
}

// The six face children of a "Domain" element, all with one padding count
// and condition; the box from 0 to high (mm).
inline QString faces(int distance, int condition, double high = 10.0)
{
    QString text;
    const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    for (int f = 0; f < 6; ++f)
        text += QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"%3\" condition=\"%4\"/>")
                    .arg(QLatin1String(tags[f]))
                    .arg(f < 3 ? 0.0 : high)
                    .arg(distance)
                    .arg(condition);
    return text;
}

// The test case writer's record 50 of a Huygens box in its reset state, on
// the cells box (x0, y0, z0, x1, y1, z1).
inline Case_Writer::HuygensBox resetHuygensRecord(const std::array<int, 6>& box)
{
    Case_Writer::HuygensBox h;
    h.pattern = h.monostaticRcs = h.bistaticRcs = h.polarization = h.axialRatio = h.directivity = 1;
    h.tiltAngle = 1;
    h.faceMask = 63;
    h.box = box;
    h.phiRange = {0, 360, 10};
    h.thetaRange = {0, 180, 10};
    h.phiCut = 1;
    h.phiCutList = {0, 90, 180, 270};
    h.phiCutThetaRange = {0, 180, 1};
    h.thetaCut = 1;
    h.thetaCutList = {90};
    h.thetaCutPhiRange = {0, 360, 1};
    h.downSampling = 1;
    h.downSamplingRates = {0.1f, 0.1f, 0.1f};
    h.crossPolarization = 1;
    h.eachExcitation = 1;
    return h;
}

struct Project {
    CFDTDKeyPointList keys[3];
    std::vector<double> lines[3];
    CFDTDDomain domain;
    // The four boxes every project has, disabled until a test enables one.
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
    CFDTDPCFSetting* pcf = new CFDTDPCFSetting; // handed to the thread
    CFDTDFrequency frequency;
    CFDTDParallel parallel;
    CFDTDModelList models;
    CFDTDPreCalThreadV2 thread;
    QString report, stamp = QStringLiteral("s1");

    Project()
    {
        g_projectLengthUnit = 3;
        resetMeshOptions();
        for (int axis = 0; axis < 3; ++axis)
            lines[axis] = uniformLines(0.0, 1.0, 11);
        thread.setPcfSetting(pcf);
        readFrequency(gaussianPulse());
        // Six PEC faces without padding.
        readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" pmlAlpha=\"0\">%1</Domain>")
                       .arg(faces(0, 0)));
    }

    void readDomain(const QString& text)
    {
        QDomDocument document;
        domain.readXml(element(document, text));
    }
    void readPcf(const QString& body)
    {
        QDomDocument document;
        pcf->readXml(element(document, QStringLiteral("<PCFSetting>%1</PCFSetting>").arg(body)));
    }
    void readFrequency(const QString& text)
    {
        QDomDocument document;
        frequency.readXml(element(document, text));
    }
    void readKeys(int axis, const QString& attributes)
    {
        QDomDocument document;
        keys[axis].readXml(element(document, QStringLiteral("<KeyPoints %1/>").arg(attributes)));
    }

    void connect()
    {
        domain.setMeshLines(&lines[0], &lines[1], &lines[2]);
        domain.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
        domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
        for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
            box->setMeshLines(&lines[0], &lines[1], &lines[2]);
            box->setDomain(&domain);
        }
        parallel.setDomain(&domain);
        parallel.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
        thread.setReportText(report);
        thread.setStamp(stamp);
        thread.setUnitScale(1e-3);
        thread.setModelList(&models);
        thread.setDomain(&domain);
        thread.setFrequency(&frequency);
        thread.setHuygensBox(&huygens);
        thread.setPbcRtBox(&rt);
        thread.setPlaneWave(&wave);
        thread.setPbcPlaneWave(&pbcWave);
        thread.setParallel(&parallel);
        thread.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
        thread.setMeshLines(&lines[0], &lines[1], &lines[2]);
    }

    // The case as bytes (empty, with the reason in the thread, on failure),
    // after the domain's padding and box placement as a run does them.
    std::vector<uint8_t> write()
    {
        connect();
        domain.normalizePadding();
        domain.placeBoxes();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!thread.writeCase(buffer))
            return {};
        const QByteArray& data = buffer.data();
        return std::vector<uint8_t>(data.begin(), data.end());
    }
};

// Where two byte strings first differ, for the failure message.
inline std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return "identical";
    char text[160];
    std::snprintf(text, sizeof text, "sizes %zu and %zu, first difference at byte %zu (%d against %d)",
                  a.size(), b.size(), i, i < a.size() ? a[i] : -1, i < b.size() ? b[i] : -1);
    return text;
}

// Reads a case's bytes as the solver's readers do (big-endian).
struct ByteReader {
    const std::vector<uint8_t>& b;
    std::size_t p = 0;
    bool more() const { return p < b.size(); }
    int u8() { return p < b.size() ? b[p++] : -1; }
    int i16()
    {
        const int v = (u8() << 8) | u8();
        return v >= 32768 ? v - 65536 : v;
    }
    int64_t i32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | static_cast<uint32_t>(u8());
        return static_cast<int32_t>(v);
    }
    float f32()
    {
        const uint32_t v = static_cast<uint32_t>(i32());
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The fixed name field; terminated when it ends early.
    std::string name()
    {
        EXPECT_EQ(i32(), 256);
        std::string s;
        for (int k = 0; k < 256; ++k)
            s.push_back(static_cast<char>(u8()));
        return s;
    }
    void end()
    {
        EXPECT_EQ(u8(), 0xFF) << "at " << p;
        EXPECT_EQ(u8(), 0xFF) << "at " << p;
    }
};

} // namespace CaseTest
