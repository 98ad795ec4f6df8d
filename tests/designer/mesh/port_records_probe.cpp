// The builder's port, lumped-element and surface-current records read by
// the solver's own record loop: process 0 writes, through the
// pre-calculation thread, the case of a project with a lumped port and a
// resistor, a capacitor and an inductor; then, straight through the
// thread's writers (the whole case does not take conductor bodies yet), the
// record of a wave port fed from a ground plate onto a PEC wire and the
// surface mesh of a sphere, which go in before the end record. Every
// process then reads or receives the case, and the values must arrive as
// predicted: grid indices with the low padding added, SI values, the
// lumped port's four cells, the wave port's plane moved into the wire by
// the solver, the elements on the workers whose rows their boxes reach.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "mesh/CaseStream.h"
#include "object_scene.h"
#include "ports/Lumped_elements.h"
#include "power/CurrentOnSurface.h"
#include "power/Output_Current.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/run/FieldFreqSettings.h"
#include "solver/base/Data_Stream.h"

#include "records_probe.h"

namespace {

constexpr int kPad = 6; // low padding cells on every axis

Modeller::Body wire(const std::vector<Modeller::Vec3>& points)
{
    Modeller::Body body;
    if (!Modeller::makeWire(points, body))
        ++g_failures;
    return body;
}

Modeller::Body block(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Body body;
    if (!Modeller::makeBlock(a, b, body))
        ++g_failures;
    return body;
}

// The elements: name, box (grid indices without padding), axis.
struct Element {
    const char* name;
    int box[6];
    int axis;
};
const Element kElements[3] = {
    {"R", {8, 2, 1, 8, 2, 3}, 2}, {"C", {9, 9, 9, 11, 10, 10}, 0}, {"L", {2, 10, 5, 3, 12, 6}, 1}};

CFDTDSingle* addElement(ObjectScene::Project& p, const QString& name, const Modeller::Body& body,
                        std::unique_ptr<CFDTDLambdaElement> element, const QString& xml)
{
    auto m = std::make_unique<CFDTDSingle>(name);
    m->setBody(body);
    QDomDocument document;
    element->readXml(ObjectScene::parse(document, xml));
    m->setLumpedElement(std::move(element));
    CFDTDSingle* raw = m.get();
    p.models.appendOwned(std::move(m));
    return raw;
}

CFDTDSingle* addPec(ObjectScene::Project& p, const QString& name, const Modeller::Body& body)
{
    auto m = std::make_unique<CFDTDSingle>(name);
    QDomDocument document;
    m->readXml(ObjectScene::parse(document, QStringLiteral("<Single name=\"%1\" pec=\"1\"/>").arg(name)));
    m->setBody(body);
    CFDTDSingle* raw = m.get();
    p.models.appendOwned(std::move(m));
    return raw;
}

int g_ballVertices = 0, g_ballTriangles = 0;

// 15 mm per axis in 1 mm cells, CPML with 6 padding cells on every face;
// the port's pulse starts within the 100 steps.
bool writeCase(const std::string& path)
{
    const double high[3] = {15, 15, 15};
    ObjectScene::Project p(high, kPad, 4, 100, 10);
    p.add(QStringLiteral("lp"), wire({{2, 3, 1}, {2, 3, 3}}),
          QStringLiteral("<LumpedPort positive=\"1\" excitedMode=\"1\"><Resistance value=\"75\" unit=\"0\"/>"
                         "<Voltage value=\"2\" unit=\"1\"/><TimeDelay value=\"0.1\" unit=\"1\"/></LumpedPort>"));
    addElement(p, QStringLiteral("R"), wire({{8, 2, 1}, {8, 2, 3}}), std::make_unique<CFDTDResistor>(),
               QStringLiteral("<Resistor direction=\"2\"><Resistance value=\"0.1\" unit=\"1\"/></Resistor>"));
    addElement(p, QStringLiteral("C"), block({9, 9, 9}, {11, 10, 10}), std::make_unique<CFDTDCapacitor>(),
               QStringLiteral("<Capacitor direction=\"0\"><Capacitance value=\"47\" unit=\"0\"/></Capacitor>"));
    addElement(p, QStringLiteral("L"), block({2, 10, 5}, {3, 12, 6}), std::make_unique<CFDTDInductor>(),
               QStringLiteral("<Inductor direction=\"1\"><Inductance value=\"12\" unit=\"0\"/>"
                              "<Resistance value=\"0.5\" unit=\"0\"/></Inductor>"));
    if (!p.write(QString::fromStdString(path)))
        return false;

    // The wave port and the sphere, written by the thread's own writers.
    addPec(p, QStringLiteral("plate"), block({0, 0, 0}, {15, 15, 1}));
    addPec(p, QStringLiteral("wire"), block({4, 4, 3}, {6, 6, 12}));
    CFDTDSingle* port = p.add(QStringLiteral("wp"), wire({{5, 5, 1}, {5, 5, 3}}),
                              QStringLiteral("<WavePort positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" unit=\"0\"/>"
                                             "<Voltage value=\"1\" unit=\"1\"/><CurrentDirection value=\"2\"/></WavePort>"));
    Modeller::Body ball;
    if (!Modeller::makeSphere(4, ball) ||
        !Modeller::transformEntity(ball, Modeller::Transform::translation(Modeller::Vec3(10, 10, 9))))
        return false;
    auto sphere = std::make_unique<CFDTDSingle>(QStringLiteral("ball"));
    sphere->setBody(ball);
    sphere->surfaceCurrentSetting().enabled = true;
    sphere->surfaceCurrentSetting().maxLength.setUnit(3);
    sphere->surfaceCurrentSetting().maxLength.setStoredValue(2.0);
    CFDTDSingle* model = sphere.get();
    p.models.appendOwned(std::move(sphere));
    fieldFreqSettings.list = {1.0, 2.0};
    fieldFreqSettings.unit = 3;
    CFDTDSingle::Facets facets;
    if (!model->facetForSurfaceCurrent(-1, facets))
        return false;
    g_ballVertices = static_cast<int>(facets.vertices.size() / 3);
    g_ballTriangles = static_cast<int>(facets.faces.size() / 4);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    p.thread.writeObjectRecords(port, out, false);
    p.thread.writeSurfaceCurrent(model, out);
    if (!out.check()) {
        std::printf("port_records_probe: %s\n", qPrintable(out.error()));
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
    int ports = 0;
    for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next, ++ports) {
        if (r->name == "lp") {
            expectInt("lumped port kind", r->isWavePort, 0);
            expectInt("lumped port excited", long(r->excited), 1);
            expectFloat("lumped port resistance", r->resistance, 75.0);
            expectFloat("lumped port voltage", r->sourceAmplitude, 2.0);
            const int got[6] = {r->xStart, r->yStart, r->zStart, r->xEnd, r->yEnd, r->zEnd};
            const int want[6] = {2 + kPad, 3 + kPad, 1 + kPad, 2 + kPad, 3 + kPad, 3 + kPad};
            for (int i = 0; i < 6; ++i)
                expectInt("lumped port end", got[i], want[i]);
            if (const OutputCurrentRecord* c = r->currentOutput) {
                expectInt("lumped port loop direction", c->direction, 5);
                expectInt("lumped port loop plane", c->planeIndex, 2 + kPad);
                const std::vector<int32_t> loop{2 + kPad, 3 + kPad, 3 + kPad, 3 + kPad,
                                                3 + kPad, 4 + kPad, 2 + kPad, 4 + kPad};
                expectInt("lumped port loop points", c->pointCount, 4);
                expectInt("lumped port loop as written", c->points == loop, 1);
            } else {
                expectInt("lumped port current output", 0, 1);
            }
        } else if (r->name == "wp") {
            expectInt("wave port kind", r->isWavePort, 1);
            expectInt("wave port direction", r->direction, 5);
            // An excited port moves one cell into its line; the current is
            // measured the output shift (4 cells) further in.
            expectInt("wave port plane", r->planeIndex, 3 + kPad + 1);
            expectInt("wave port z start", r->zStart, 1 + kPad + 1);
            expectInt("wave port z end", r->zEnd, 3 + kPad + 1);
            expectFloat("wave port resistance", r->resistance, 50.0);
            if (const OutputCurrentRecord* c = r->currentOutput) {
                expectInt("wave port loop points", c->pointCount, 12);
                expectInt("wave port loop plane", c->planeIndex, 3 + kPad + 1 + 4);
                if (c->points.size() == 24) {
                    // Cells 4 .. 7 around the wire's section on lines 4 .. 6.
                    for (std::size_t k = 0; k < 24; ++k) {
                        const int v = c->points[k] - kPad;
                        expectInt("wave port loop point in 4 .. 7", v >= 4 && v <= 7, 1);
                    }
                }
            } else {
                expectInt("wave port current output", 0, 1);
            }
        } else {
            expectInt(("unknown port " + r->name).c_str(), 0, 1);
        }
    }
    expectInt("ports", ports, 2);
    expectInt("surface meshes", long(CurrentOnSurface_Connector_Vector.size()), 1);
    if (!CurrentOnSurface_Connector_Vector.empty()) {
        const CCurrentOnSurface_Output* s = CurrentOnSurface_Connector_Vector[0];
        expectInt("surface mesh name", s->name == "ball", 1);
        expectInt("surface mesh vertices", s->caseNodeCount, g_ballVertices);
        expectInt("surface mesh triangles", s->caseTriangleCount, g_ballTriangles);
        expectInt("surface frequencies", s->frequencyCount, 2);
        if (s->frequencies.size() == 2) {
            expectFloat("first frequency", s->frequencies[0], 1e9);
            expectFloat("second frequency", s->frequencies[1], 2e9);
        }
    }
}

void checkWorker()
{
    // Each element lies on the workers whose row, widened by one node
    // below, its box reaches.
    const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
    const int s0[3] = {row.x0, row.y0, row.z0}, s1[3] = {row.x1, row.y1, row.z1};
    int elements = 0, expected = 0;
    for (const Element& e : kElements) {
        bool here = true;
        for (int a = 0; a < 3; ++a)
            if (std::max(s0[a] - 1, e.box[a] + kPad) > std::min(s1[a], e.box[3 + a] + kPad))
                here = false;
        expected += here ? 1 : 0;
        const LumpedElementNode* found = nullptr;
        for (const LumpedElementNode* n = LumpedElement_List; n; n = n->next)
            if (n->name == e.name)
                found = n;
        expectInt((std::string("element ") + e.name + " here").c_str(), found != nullptr, here);
        if (!found)
            continue;
        ++elements;
        expectInt("element axis", found->axis, e.axis);
        int g0[3], g1[3];
        Grid_LocalToGlobal(found->i0, found->j0, found->k0, g0[0], g0[1], g0[2]);
        Grid_LocalToGlobal(found->i1, found->j1, found->k1, g1[0], g1[1], g1[2]);
        for (int a = 0; a < 3; ++a) {
            expectInt("element box low", g0[a], std::max(s0[a] - 1, e.box[a] + kPad));
            expectInt("element box high", g1[a], std::min(s1[a], e.box[3 + a] + kPad));
        }
    }
    expectInt("elements", elements, expected);
    for (const InductorRecord* r = Inductor_List; r; r = r->next) {
        expectInt("inductor name", r->name == "L", 1);
        expectFloat("inductance", r->inductance, 12e-6, 1e-6);
        expectFloat("series resistance", r->resistance, 0.5);
    }
    int ports = 0;
    for (const LumpedPortRecord* r = LumpedPort_List; r; r = r->next, ++ports)
        expectInt("port names", r->name == "lp" || r->name == "wp", 1);
    expectInt("ports", ports, 2);
    expectInt("surface meshes", long(CurrentOnSurface_Vector.size()), 1);
    if (!CurrentOnSurface_Vector.empty()) {
        const CurrentOnSurface& s = *CurrentOnSurface_Vector[0];
        expectInt("surface name", s.name == "ball", 1);
        expectInt("surface frequencies", s.F, 2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RecordsProbe_Main(argc, argv, "port_records_probe", writeCase, checkMaster, checkWorker);
}
