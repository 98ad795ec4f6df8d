#pragma once
// Conformal sections read back from a case's bytes at a given place, and a
// project whose models are built from operations and parameters, for the
// tests of the variant, region and mesh-data sections.

#include <QDomDocument>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "case_support.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDUtility.h"
#include "frame/ParameterTable.h"
#include "materials/CFDTDMaterialList.h"
#include "operations/CFDTDOperationList.h"
#include "operations/CFDTDRelativeCS.h"

namespace SectionTest {

struct Entry {
    int kind = 0;
    int n = 0;
    float offset = 0;
    int pec = 0;
    float eps = 1, sigma = 0;
    int index = -1;
    float share = 0, density = 0;
    int last = 0xFF;
};
struct Line {
    int letter = 0;
    int first = 0, second = 0;
    std::vector<Entry> entries;
};

// A section from its opening tag at p to its closing FF FF; p is left after
// it. bad is set when the bytes end early or break the framing.
inline std::vector<Line> readSection(const std::vector<uint8_t>& b, std::size_t& p, bool magnetic, bool& bad)
{
    CaseTest::ByteReader r{b, p};
    std::vector<Line> lines;
    bad = r.u8() != (magnetic ? 110 : 94) || r.u8() != 0xFF || r.u8() != 0xFF;
    while (!bad) {
        const int letter = r.u8();
        if (letter < 0) {
            bad = true;
            break;
        }
        if (letter == (magnetic ? 111 : 95)) {
            bad = r.u8() != 0xFF || r.u8() != 0xFF;
            break;
        }
        Line line;
        line.letter = letter;
        line.first = r.i16();
        line.second = r.i16();
        bad = r.u8() != 0xFF;
        while (!bad) {
            Entry e;
            e.kind = r.u8();
            if (e.kind == 3) {
                bad = r.u8() != 0xFF || r.u8() != 0xFF || r.u8() != 0xFF;
                break;
            }
            if (e.kind != 1 && e.kind != 2 && e.kind != 4) {
                bad = true;
                break;
            }
            e.n = r.i16();
            e.offset = r.f32();
            if (e.kind == 1) {
                e.pec = r.u8();
                e.eps = r.f32();
                e.sigma = r.f32();
                if (!magnetic) {
                    e.index = r.i16();
                    e.share = r.f32();
                    e.density = r.f32();
                }
            }
            e.last = r.u8();
            bad = e.last < 0;
            line.entries.push_back(e);
        }
        lines.push_back(line);
    }
    p = r.p;
    return lines;
}

// Materials, models and operations read and linked as the driver does,
// with a parameter table, in a case-writer project.
struct BuiltProject {
    BuiltProject()
    {
        saved = g_parameterValues;
        auto system = std::make_unique<CFDTDRelativeCS>(QStringLiteral("cs"));
        ExpressionPoint origin;
        origin.ux = origin.uy = origin.uz = 3;
        system->setOrigin(origin);
        system->setId(0);
        systems.appendOwned(std::move(system));
    }
    ~BuiltProject()
    {
        p.models.clear(true);
        systems.clear(true);
        g_parameterValues = saved;
    }
    void load(const QString& arguments, const QString& materialsXml, const QString& modelsXml,
              const QString& operationsXml)
    {
        QDomDocument a, m, d, o;
        ASSERT_TRUE(bool(a.setContent(arguments)));
        table.readXml(a.documentElement());
        table.evaluateAll(g_parameterValues);
        p.models.setParameterTable(&table);
        p.thread.setParameterTable(&table);
        ASSERT_TRUE(bool(m.setContent(QStringLiteral("<Materials>") + materialsXml + QStringLiteral("</Materials>"))));
        materials.readXml(m.documentElement(), true);
        p.models.setMaterialList(&materials);
        p.models.setMaterialIdPairs(materials.duplicateIds());
        models = std::make_unique<QDomDocument>();
        ASSERT_TRUE(bool(models->setContent(QStringLiteral("<Models>") + modelsXml + QStringLiteral("</Models>"))));
        ASSERT_TRUE(bool(o.setContent(QStringLiteral("<Operations>") + operationsXml + QStringLiteral("</Operations>"))));
        p.models.readXml(models->documentElement());
        operations.readXml(o.documentElement());
        operations.resolveLinks(o.documentElement(), &systems, &p.models);
        p.models.readModelLinks(models->documentElement(), &operations);
        for (int i = 0; i < p.models.count(); ++i)
            dynamic_cast<CFDTDModel*>(p.models.at(i))->build();
    }

    CaseTest::Project p;
    CFDTDMaterialList materials;
    CFDTDOperationList operations;
    CFDTDObjectList systems;
    ParameterTable table;
    std::unique_ptr<QDomDocument> models;
    QMap<QString, double> saved;
};

inline QString material(int id, double epsilon)
{
    return QStringLiteral("<Material name=\"m%1\" id=\"%1\"><Epsilon x=\"%2\" y=\"%2\" z=\"%2\"/>"
                          "<Mu x=\"1\" y=\"1\" z=\"1\"/></Material>")
        .arg(id)
        .arg(epsilon);
}

inline QString single(int id, const QString& name, int operation, const QString& material,
                      const QString& children = QString())
{
    const QString m = material.isEmpty() ? QString() : QStringLiteral(" material=\"%1\"").arg(material);
    return QStringLiteral("<Single name=\"%1\" id=\"%2\"%3>%4<Operations><Operation id=\"%5\"/></Operations></Single>")
        .arg(name)
        .arg(id)
        .arg(m, children)
        .arg(operation);
}

// A cuboid of the model id: its corner (x given as text, so a parameter
// may move it), its size (w given as text).
inline QString cuboid(int id, int model, const QString& x, double y, double z, const QString& w, double d, double h)
{
    auto valueOf = [](const QString& text, const char* value, const char* svalue) {
        bool number = false;
        text.toDouble(&number);
        return number ? QStringLiteral("%1=\"%2\"").arg(QLatin1String(value), text)
                      : QStringLiteral("%1=\"0\" %2=\"%3\"").arg(QLatin1String(value), QLatin1String(svalue), text);
    };
    return QStringLiteral("<Operation name=\"CreateCuboid\" id=\"%1\" relativeCS=\"-1\"><Sources><Source id=\"%2\"/>"
                          "</Sources><Targets/><Width %3 unit=\"3\"/><Depth value=\"%4\" unit=\"3\"/>"
                          "<Height value=\"%5\" unit=\"3\"/><RefPoint %6 ux=\"3\" y=\"%7\" uy=\"3\" z=\"%8\" uz=\"3\"/>"
                          "</Operation>")
        .arg(id)
        .arg(model)
        .arg(valueOf(w, "value", "svalue"))
        .arg(d)
        .arg(h)
        .arg(valueOf(x, "x", "sx"))
        .arg(y)
        .arg(z);
}

} // namespace SectionTest
