// The builder's waveguide-port records read by the solver's own record
// loop: process 0 writes, through the pre-calculation thread, the case of
// a project with an analytic 20 x 10 mm port output (two modes), then,
// straight through the thread's writer, an analytic port excitation on the
// same guide, which goes in before the end record. Every process then
// reads or receives the case, and the ports must arrive as written: the
// windows with the low padding added, the mode counts, the excitation's
// group and its measurement port.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "circuit/Circuit_Output.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "mesh/CaseStream.h"
#include "object_scene.h"
#include "ports/CFDTDPort.h"
#include "ports/ExcitationPort.h"
#include "solver/base/Data_Stream.h"

#include "records_probe.h"

namespace {

constexpr int kPad = 6; // low padding cells on every axis

Modeller::Body rectangleZ(double x0, double y0, double x1, double y1, double z)
{
    Modeller::Face face;
    Modeller::Body body;
    if (!Modeller::makePlanarFace({x0, y0, z}, {x1, y0, z}, {x0, y1, z}, face) ||
        !Modeller::makeBodyFromFaces({face}, body) || !Modeller::bodyTo2d(body))
        ++g_failures;
    return body;
}

const char* const kBand = "<Frequency><Min value=\"5\" unit=\"3\"/><Max value=\"18\" unit=\"3\"/></Frequency>";

// 24 x 14 x 20 mm in 1 mm cells, CPML with 6 padding cells on every face;
// the guide's faces span x 2 .. 22, y 2 .. 12.
bool writeCase(const std::string& path)
{
    const double high[3] = {24, 14, 20};
    ObjectScene::Project p(high, kPad, 4, 100, 18);
    p.add(QStringLiteral("out"), rectangleZ(2, 2, 22, 12, 14),
          QStringLiteral("<PortOutput analytic=\"1\" positive=\"1\">%1<SelectModes><ModeIdx type=\"0\" idx=\"0\"/>"
                         "<ModeIdx type=\"0\" idx=\"1\"/></SelectModes></PortOutput>")
              .arg(QLatin1String(kBand)));
    if (!p.write(QString::fromStdString(path)))
        return false;

    auto model = std::make_unique<CFDTDSingle>(QStringLiteral("exc"));
    model->setBody(rectangleZ(2, 2, 22, 12, 6));
    CFDTDSingle* exc = model.get();
    p.models.appendOwned(std::move(model));
    CFDTDPort port;
    QDomDocument document;
    port.readXml(ObjectScene::parse(document, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1"
                                                             "<SelectModes><ModeIdx type=\"0\" idx=\"0\"/>"
                                                             "</SelectModes></PortExcitation>")
                                                  .arg(QLatin1String(kBand))));
    CFDTDPreCalThread::PortExcitationValues values;
    values.amplitude = 1.0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    p.thread.writePortExcitationRecords(exc, port, values, exc->body(), -1, 1.0, 0.0, out, false);
    if (!out.check()) {
        std::printf("waveguide_records_probe: %s\n", qPrintable(out.error()));
        return false;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = file.readAll();
    file.close();
    // Before the end record (240 FF FF).
    all.insert(all.size() - 3, buffer.data());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(all) != all.size())
        return false;
    file.close();
    return true;
}

void checkMaster()
{
    int outputs = 0;
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++outputs) {
        expectInt("port axis", r->axis, 2);
        expectInt("port positive", r->positive, 1);
        expectInt("port h count", r->hCount, 21);
        expectInt("port v count", r->vCount, 11);
        expectInt("port h start", r->hStart, 2 + kPad);
        expectInt("port v start", r->vStart, 2 + kPad);
        if (r->name == "out") {
            expectInt("output modes", r->modeCount, 2);
            expectInt("output plane", r->portPlane, 14 + kPad);
        } else if (r->name == "exc") {
            expectInt("measured excitation modes", r->modeCount, 1);
            expectInt("excitation plane", r->portPlane, 6 + kPad);
        } else {
            expectInt(("unknown port " + r->name).c_str(), 0, 1);
        }
    }
    expectInt("port outputs", outputs, 2);
    int excitations = 0;
    for (const ExcitationPort_Connector_Node* n = ExcitationPort_Connector_List; n; n = n->next, ++excitations) {
        expectInt("excitation name", n->name == "exc", 1);
        expectInt("excitation group", n->groupId, 0);
        expectInt("excitation mode kind", n->modeKind, 0);
        // The source plane one cell downstream of the written plane; the
        // solver's node coordinates count from the padded grid's first node.
        expectFloat("excitation position", n->position, 7.0 + kPad, 1e-6);
    }
    expectInt("excitations", excitations, 1);
}

} // namespace

int main(int argc, char** argv)
{
    return RecordsProbe_Main(argc, argv, "waveguide_records_probe", writeCase, checkMaster, nullptr);
}
