// bare_case PATH [pec|collapsed|pml] [steps]: writes the case file of a bare
// project through the pre-calculation thread, as the case builder would:
// a 10 mm box of 1 mm cells without body, driven by an endless sine of 1 ns
// with the window function on (maximum period 250), the convergence check
// off (interval 100, -30 dB) and a fixed step count.
//   pec        PEC on every face, no padding;
//   pml        CPML of 4 layers on every face with 6 padding cells, x graded
//              by the ratio 1.2 up to 2 mm, y and z by 1.05 (up to 1 mm);
//   collapsed  pec with one z line at 5 mm and the k value 1.
// Exit status 1, with the reason, when the thread refuses it.
#include <QCoreApplication>
#include <QDomDocument>
#include <cstdio>
#include <cstring>
#include <initializer_list>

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

namespace {

QDomElement parse(QDomDocument& document, const QString& text)
{
    if (!document.setContent(text))
        std::fprintf(stderr, "bare_case: bad XML %s\n", qPrintable(text));
    return document.documentElement();
}

QString faces(int distance, int condition)
{
    QString text;
    const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    for (int f = 0; f < 6; ++f)
        text += QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"%3\" condition=\"%4\"/>")
                    .arg(QLatin1String(tags[f]))
                    .arg(f < 3 ? 0 : 10)
                    .arg(distance)
                    .arg(condition);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_case PATH [pec|collapsed|pml] [steps]\n");
        return 2;
    }
    const char* kind = argc > 2 ? argv[2] : "pec";
    const int steps = argc > 3 ? std::atoi(argv[3]) : 200;
    g_projectLengthUnit = 3;
    resetMeshOptions();

    CFDTDKeyPointList keys[3];
    std::vector<double> lines[3];
    for (auto& l : lines)
        for (int i = 0; i <= 10; ++i)
            l.push_back(i);
    if (std::strcmp(kind, "collapsed") == 0)
        lines[2] = {5.0};
    const bool pml = std::strcmp(kind, "pml") == 0;

    CFDTDDomain domain;
    QDomDocument d1;
    // The solver takes the k value of a two-dimensional case as its slab
    // thickness, which must be positive.
    const bool collapsed = lines[2].size() == 1;
    domain.readXml(parse(d1, QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"4\" pmlK=\"1\" "
                                            "pmlAlpha=\"0\" kvalue=\"%2\">%1</Domain>")
                                 .arg(pml ? faces(6, 4) : faces(0, 0))
                                 .arg(collapsed ? 1 : 0)));
    if (pml) {
        QDomDocument dk;
        keys[0].readXml(parse(dk, QStringLiteral("<KeyPoints direction=\"X\" maximum=\"2\" maxUnit=\"3\" ratiotype=\"1\"/>")));
    }
    auto* pcf = new CFDTDPCFSetting;
    QDomDocument d2;
    pcf->readXml(parse(d2, QStringLiteral("<PCFSetting><PCFName value=\"%1\"/><TimeStep enabled=\"1\" value=\"%2\"/>"
                                          "<Convergence enabled=\"0\" checkInterval=\"100\" checkAccuracy=\"-30\"/>"
                                          "<TimeStepExtension wfunEnabled=\"1\"/></PCFSetting>")
                               .arg(QString::fromLocal8Bit(argv[1]))
                               .arg(steps)));
    CFDTDFrequency frequency;
    QDomDocument d3;
    frequency.readXml(parse(d3, QStringLiteral("<Frequency><Pulse kind=\"5\"><Special_Sine cycle=\"1\" cycleforever=\"1\">"
                                               "<Period value=\"1\" unit=\"1\"/><Raise value=\"0.1\"/><Fall value=\"0.1\"/>"
                                               "<Hold value=\"0.4\"/></Special_Sine></Pulse>"
                                               "<Min value=\"0\" unit=\"3\"/><Max value=\"1\" unit=\"3\"/></Frequency>")));
    CFDTDParallel parallel;
    CFDTDModelList models;
    domain.setMeshLines(&lines[0], &lines[1], &lines[2]);
    domain.setKeyPointLists(&keys[0], &keys[1], &keys[2]);
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
    domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
    for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
        box->setMeshLines(&lines[0], &lines[1], &lines[2]);
        box->setDomain(&domain);
    }
    parallel.setDomain(&domain);
    parallel.setKeyPointLists(&keys[0], &keys[1], &keys[2]);

    CFDTDPreCalThreadV2 thread;
    thread.setStamp(QStringLiteral("bare"));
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
    thread.wait();
    if (!thread.succeeded()) {
        std::printf("%s\n", qPrintable(thread.failureReason()));
        return 1;
    }
    return 0;
}
