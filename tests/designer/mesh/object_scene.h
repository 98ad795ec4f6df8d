/*
 * Builds a small project in memory and turns it into a case file by running the pre-calculation
 * thread to its end. The constructor sets up mesh lines, domain, run settings and pulse; load and
 * add then append models, and write hands pointers to all of these to the thread, starts it and
 * waits. XML or model errors found on the way do not stop anything at once: they set a shared flag
 * that makes write refuse. Models therefore have to be in place before write, and the project has
 * to stay where it is while the thread runs.
 */
#pragma once
// A project with models for the programs that write a case through the
// pre-calculation thread without the driver: the domain with its four
// boxes, uniform mesh lines, the waveform, and models read from scene XML
// (operations and their clones) or given a body directly.

#include <QDomDocument>
#include <QString>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "frame/CFDTDModelList.h"
#include "frame/CFDTDObjectList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/CFDTDPreCalThread.h"
#include "mesh/MeshOptions.h"
#include "operations/CFDTDOperationList.h"
#include "operations/CFDTDRelativeCS.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/outputs/CFDTDOutput.h"
#include "settings/run/CFDTDFrequency.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "settings/sources/CFDTDExcitationVoltage.h"

namespace ObjectScene {

// One flag for the whole program, not one per Project, and nothing here clears it: after a single
// bad scene, write returns false for every project made later.
inline bool g_bad = false;

// The document belongs to the caller, who keeps it alive while using the returned element. Text
// that does not parse gives a null element and sets g_bad, so callers can read on without a check
// of their own.
inline QDomElement parse(QDomDocument& document, const QString& text)
{
    if (!document.setContent(text)) {
        std::fprintf(stderr, "object scene: bad XML %s\n", qPrintable(text));
        g_bad = true;
    }
    return document.documentElement();
}

// The six faces of the domain box [0, high] (mm) with one padding count and
// condition.
inline QString faces(const double high[3], int distance, int condition)
{
    QString text;
    // The three low faces come first, so f below 3 lies at 0 and f - 3 is the axis of a high face:
    // f = 4 is Y1, at high[1].
    const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    for (int f = 0; f < 6; ++f)
        text += QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"%3\" condition=\"%4\"/>")
                    .arg(QLatin1String(tags[f]))
                    .arg(f < 3 ? 0.0 : high[f - 3])
                    .arg(distance)
                    .arg(condition);
    return text;
}

// Picks the class by the root tag; a tag not listed here is taken as an output. If no object comes
// of it, g_bad is set and null is returned.
inline std::unique_ptr<CFDTDObject> accessory(const QString& xml)
{
    QDomDocument document;
    const QDomElement e = parse(document, xml);
    std::unique_ptr<CFDTDObject> a;
    if (e.tagName() == QLatin1String("VoltageExcitation"))
        a = std::make_unique<CFDTDExcitationVoltage>();
    else if (e.tagName() == QLatin1String("CurrentExcitation"))
        a = std::make_unique<CFDTDExcitationCurrent>();
    else if (e.tagName() == QLatin1String("LumpedPort"))
        a = std::make_unique<CFDTDLumpedPort>();
    else if (e.tagName() == QLatin1String("WavePort"))
        a = std::make_unique<CFDTDWavePort>();
    else if (e.tagName() == QLatin1String("PlaneExcitation"))
        a = std::make_unique<CFDTDExcitationPlane>();
    else
        a = CFDTDOutput::create(e.tagName());
    if (a)
        a->readXml(e);
    else
        g_bad = true;
    return a;
}

struct Project {
    CFDTDKeyPointList keys[3];
    std::vector<double> lines[3];
    CFDTDDomain domain;
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
    CFDTDPCFSetting* pcf = new CFDTDPCFSetting; // handed to the thread
    CFDTDFrequency frequency;
    CFDTDParallel parallel;
    CFDTDModelList models;
    CFDTDObjectList systems;
    CFDTDOperationList operations;
    // Declared after the settings and lists it is given pointers to. Members are destroyed in
    // reverse order, so the thread goes before them.
    CFDTDPreCalThreadV2 thread;
    QDomDocument modelsXml, operationsXml;

    // Lines 0, 1, ... high[a] mm on each axis; the faces' padding and
    // condition; steps time steps; a Gaussian pulse of 0 .. fmax GHz.
    Project(const double high[3], int distance, int condition, int steps, double fmaxGHz)
    {
        // Global state, set before any XML is read: code 3 stands for millimetres here and matches
        // the 1e-3 scale that write gives the thread.
        g_projectLengthUnit = 3;
        resetMeshOptions();
        for (int a = 0; a < 3; ++a)
            for (int i = 0; i <= static_cast<int>(high[a] + 0.5); ++i)
                lines[a].push_back(i);
        QDomDocument d1, d2, d3;
        domain.readXml(parse(d1, QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"4\" pmlK=\"1\" "
                                                "pmlAlpha=\"0\">%1</Domain>")
                                     .arg(faces(high, distance, condition))));
        pcf->readXml(parse(d2, QStringLiteral("<PCFSetting><TimeStep enabled=\"1\" value=\"%1\"/>"
                                              "<Convergence enabled=\"0\" checkInterval=\"100\" "
                                              "checkAccuracy=\"-30\"/></PCFSetting>")
                                   .arg(steps)));
        // Unit codes depend on the quantity: 3 is GHz in this element but mm in the domain above.
        frequency.readXml(parse(d3, QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"20\"/></Pulse>"
                                                   "<Min value=\"0\" unit=\"3\"/><Max value=\"%1\" unit=\"3\"/>"
                                                   "</Frequency>")
                                        .arg(fmaxGHz)));
        // The system with id 0, at the origin, that scene operations refer to as relativeCS 0.
        // load passes the list to resolveLinks, so it has to be filled by then.
        auto system = std::make_unique<CFDTDRelativeCS>(QStringLiteral("cs"));
        ExpressionPoint origin;
        origin.ux = origin.uy = origin.uz = 3;
        system->setOrigin(origin);
        system->setId(0);
        systems.appendOwned(std::move(system));
    }
    // This body runs before any member is destroyed, so the settings, the operations and the
    // thread still exist while the models and systems are cleared.
    ~Project()
    {
        models.clear(true);
        systems.clear(true);
    }

    // Models ("Single" elements) and their operations from scene XML, linked
    // and built as the driver does.
    void load(const QString& singles, const QString& ops)
    {
        // The added root element lets the text hold several Single elements, as an XML document
        // may have just one root.
        parse(modelsXml, QStringLiteral("<Models>") + singles + QStringLiteral("</Models>"));
        parse(operationsXml, QStringLiteral("<Operations>") + ops + QStringLiteral("</Operations>"));
        std::vector<CFDTDModel*> loaded;
        for (QDomElement e = modelsXml.documentElement().firstChildElement(QStringLiteral("Single")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Single"))) {
            auto m = std::make_unique<CFDTDSingle>(QStringLiteral("temp"));
            m->readXml(e);
            loaded.push_back(m.get());
            models.appendOwned(std::move(m));
        }
        operations.readXml(operationsXml.documentElement());
        // The order matters: the models must be in the list before the operations' links to them
        // are resolved, and the operations must be read before the models can look up theirs.
        operations.resolveLinks(operationsXml.documentElement(), &systems, &models);
        // Second pass over the same elements in the same order, so i pairs each element with the
        // model made from it.
        std::size_t i = 0;
        for (QDomElement e = modelsXml.documentElement().firstChildElement(QStringLiteral("Single")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Single")), ++i)
            loaded[i]->readOperationLinks(e, operations);
        // Building waits until all links are set, because an operation can take other models as
        // its sources.
        for (CFDTDModel* m : loaded) {
            m->build();
            if (!dynamic_cast<CFDTDSingle*>(m)->hasBody()) {
                std::fprintf(stderr, "object scene: model %s has no body\n", qPrintable(m->name()));
                g_bad = true;
            }
        }
    }

    // A model with the body given and the accessory of the XML text.
    CFDTDSingle* add(const QString& name, const Modeller::Body& body, const QString& xml)
    {
        // The body is taken as given, with no operations and no build call. The returned pointer
        // does not own the model; it is good until the project is destroyed. It is taken before
        // the move, which leaves m empty.
        auto m = std::make_unique<CFDTDSingle>(name);
        m->setBody(body);
        m->setAccessory(accessory(xml));
        CFDTDSingle* raw = m.get();
        models.appendOwned(std::move(m));
        return raw;
    }

    // Runs the thread for the case file at path; false with the reason on
    // the standard output.
    bool write(const QString& path)
    {
        // Refuses before the thread is touched, so a scene that was read badly does not produce a
        // case.
        if (g_bad)
            return false;
        pcf->setPcfName(path);
        domain.setMeshLines(&lines[0], &lines[1], &lines[2]);
        domain.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
        domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
        for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
            box->setMeshLines(&lines[0], &lines[1], &lines[2]);
            box->setDomain(&domain);
        }
        parallel.setDomain(&domain);
        parallel.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
        thread.setStamp(QStringLiteral("objects"));
        thread.setPcfSetting(pcf);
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
        thread.start();
        // Waiting straight after the start makes the call synchronous: the result, the reason and,
        // for callers, the time step are read only once the thread has finished.
        thread.wait();
        if (!thread.succeeded()) {
            std::printf("%s\n", qPrintable(thread.failureReason()));
            return false;
        }
        return true;
    }
};

} // namespace ObjectScene
