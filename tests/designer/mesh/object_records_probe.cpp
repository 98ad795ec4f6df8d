// The per-object records of the case builder read by the solver's own
// record loop: process 0 writes, through the pre-calculation thread, the
// case of a small project with one source, probe and monitor of each kind
// the builder writes (a voltage source with two soft-clone copies of
// amplitude factors 1 and 0.5 and delay offsets 0 and 1 ns, a current
// source sheet, two sheet sources (one with its edge codes and corner
// mask), a voltage and a current probe, a point monitor with SAR
// frequencies, a line monitor); every process then reads or receives the
// case, and the values must arrive as the table below predicts: grid indices
// with the low padding added, amplitude x A, delay + D, zero names on the
// copies.
#include <QCoreApplication>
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
#include "monitors/Case_Monitor.h"
#include "monitors/Field_at_Point.h"
#include "object_scene.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Source.h"
#include "sources/Planar_Excitation.h"

#include "records_probe.h"

namespace {

constexpr int kPad = 6; // low padding cells on every axis

// The sheet with corner a and edges a-b and a-c. A failed step is counted in g_failures and the
// body is returned as it stands, so the run goes on and ends with a failure count instead of
// stopping here.
Modeller::Body sheet(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    if (!Modeller::makePlanarFace(a, b, c, face) || !Modeller::makeBodyFromFaces({face}, body) ||
        !Modeller::bodyTo2d(body))
        ++g_failures;
    return body;
}

Modeller::Body wire(const std::vector<Modeller::Vec3>& points)
{
    Modeller::Body body;
    if (!Modeller::makeWire(points, body))
        ++g_failures;
    return body;
}

// An XML point in millimetres (unit code 3, as in the scene's domain faces), under the tag the
// operation expects: Position for a line's ends, RefPoint for a rectangle's corner.
QString pointXml(const char* tag, double x, double y, double z)
{
    return QStringLiteral("<%1 x=\"%2\" ux=\"3\" y=\"%3\" uy=\"3\" z=\"%4\" uz=\"3\"/>")
        .arg(QLatin1String(tag))
        .arg(x)
        .arg(y)
        .arg(z);
}

// 10 mm per axis in 1 mm cells, CPML with 6 padding cells on every face.
bool writeCase(const std::string& path)
{
    const double high[3] = {10, 10, 10};
    // 2000 steps: every source delayed here (up to 3 ns) starts within the run.
    ObjectScene::Project p(high, kPad, 4, 2000, 10);
    // The first copy has no Delay element, which has to come out as an offset of 0; the second
    // halves the amplitude and adds 1 ns. The shifts of 2 and 4 mm along x give each copy a line
    // of its own, so kSources can tell them apart by x.
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"1\"><Delta x=\"2\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"0.5\"><Delta x=\"4\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"1\" unit=\"1\"/></Clone></Clones>");
    // Moves the copy of T by 4 mm in y, halves 0.75 to 0.375 and delays 2 ns to 3 ns, the values
    // checkWorker looks for on the nameless sheet.
    const QString sheetClone = QStringLiteral(
        "<Clones><Clone amplitude=\"0.5\"><Delta x=\"0\" ux=\"3\" y=\"4\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"1\" unit=\"1\"/></Clone></Clones>");
    // V and T come from scene XML because the copies stem from SoftClone operations, which a body
    // given through add does not have. Loading them before the add calls also puts T ahead of S in
    // the model list, the order in which checkMaster expects the sheet names.
    p.load(QStringLiteral("<Single name=\"V\" id=\"0\"><VoltageExcitation positive=\"1\"><Voltage value=\"2\" unit=\"1\"/>"
                          "<TimeDelay value=\"0.5\" unit=\"1\"/></VoltageExcitation>"
                          "<Operations><Operation id=\"0\"/><Operation id=\"1\"/></Operations></Single>"
                          "<Single name=\"T\" id=\"1\"><PlaneExcitation direction=\"0\" shape=\"0\" field=\"1\" "
                          "amplitude=\"0.75\"><TimeDelay value=\"2\" unit=\"1\"/></PlaneExcitation>"
                          "<Operations><Operation id=\"2\"/><Operation id=\"3\"/></Operations></Single>"),
           QStringLiteral("<Operation name=\"CreateLine\" id=\"0\" relativeCS=\"-1\"><Sources><Source id=\"0\"/>"
                          "</Sources><Targets/><Positions>%1%2</Positions></Operation>"
                          "<Operation name=\"SoftClone\" id=\"1\" relativeCS=\"0\"><Sources><Source id=\"0\"/>"
                          "</Sources><Targets/>%3</Operation>"
                          "<Operation name=\"CreateRectangle\" id=\"2\" relativeCS=\"-1\" axis=\"0\"><Sources>"
                          "<Source id=\"1\"/></Sources><Targets/><Width value=\"3\" unit=\"3\"/>"
                          "<Height value=\"3\" unit=\"3\"/>%4</Operation>"
                          "<Operation name=\"SoftClone\" id=\"3\" relativeCS=\"0\"><Sources><Source id=\"1\"/>"
                          "</Sources><Targets/>%5</Operation>")
               .arg(pointXml("Position", 1, 2, 3), pointXml("Position", 1, 2, 5), clones,
                    pointXml("RefPoint", 8, 2, 2), sheetClone));
    // The edges run along +x and then +y, so the normal is +z, and with positive set the expected
    // direction code is 5. The current probe CP below is built the same way and expects the same
    // code.
    p.add(QStringLiteral("J"), sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
          QStringLiteral("<CurrentExcitation positive=\"1\"><Current value=\"3\" unit=\"1\"/>"
                         "<TimeDelay value=\"2\" unit=\"1\"/></CurrentExcitation>"));
    // The four edge codes all differ (1, 2, 3, 0), so two edges swapped on the way to the solver
    // show up in checkWorker.
    p.add(QStringLiteral("S"), sheet({2, 2, 7}, {4, 2, 7}, {2, 4, 7}),
          QStringLiteral("<PlaneExcitation hard=\"1\" direction=\"0\" shape=\"1\" field=\"2\" amplitude=\"0.5\">"
                         "<Boundary bc1N=\"1\" bc1P=\"2\" bc2N=\"3\" bc2P=\"0\"/>"
                         "<TimeDelay value=\"1\" unit=\"1\"/></PlaneExcitation>"));
    // Drawn from z = 1 to z = 4 but with positive off, so that the record has to hold the ends in
    // reverse order.
    p.add(QStringLiteral("VP"), wire({{6, 1, 1}, {6, 1, 4}}), QStringLiteral("<VoltageOutput positive=\"0\"/>"));
    p.add(QStringLiteral("CP"), sheet({2, 3, 5}, {6, 3, 5}, {2, 7, 5}), QStringLiteral("<CurrentOutput positive=\"1\"/>"));
    p.add(QStringLiteral("PT"), wire({{7, 8, 2}}),
          QStringLiteral("<FieldOnPointOutput><TimeDomain tdEnabled=\"5\"/><FrequencyDomain fdEnabled=\"0\" unit=\"3\">"
                         "<SAR enabled=\"1\"/><FrequencyList><Frequency value=\"1.5\"/><Frequency value=\"2.5\"/>"
                         "</FrequencyList></FrequencyDomain></FieldOnPointOutput>"));
    // Drawn downwards, from z = 9 to z = 3, while the checks expect bounds in ascending order;
    // this covers the sorting of the ends.
    p.add(QStringLiteral("LN"), wire({{2, 7, 9}, {2, 7, 3}}),
          QStringLiteral("<FieldOnLineOutput><TimeDomain tdEnabled=\"3\"><DownSampling from=\"0\" to=\"90\" "
                         "step=\"10\"/></TimeDomain><FrequencyDomain fdEnabled=\"0\" unit=\"3\"><DownSampling from=\"1\" to=\"3\" step=\"1\"/></FrequencyDomain></FieldOnLineOutput>"));
    return p.write(QString::fromStdString(path));
}

struct Source {
    const char* name;
    int x;
    double volts, delay;
};
// The original and its two copies in record order, x without padding. The last row is worked out
// as x = 1 + 4, 2 V x 0.5 = 1 V and 0.5 ns + 1 ns = 1.5 ns. Copies carry an empty name.
const Source kSources[3] = {{"V", 1, 2.0, 0.5e-9}, {"", 3, 2.0, 0.5e-9}, {"", 5, 1.0, 1.5e-9}};

// Checks the connector lists, whose indices refer to the whole padded grid and do not depend on
// how it is divided among the workers. A missing record is reported as a failed 0-against-1 check,
// so the remaining kinds are still examined.
void checkMaster()
{
    expectInt("voltage sources", long(ExcitationVoltage_Connector_List.size()), 3);
    // The second bound keeps k inside kSources when more records arrive than expected; the count
    // check above has already reported that.
    for (std::size_t k = 0; k < ExcitationVoltage_Connector_List.size() && k < 3; ++k) {
        const VoltageExcitationNode& n = ExcitationVoltage_Connector_List[k];
        // The box holds a low and high pair per axis, unlike the probe and line records below,
        // which hold one end and then the other. For V this gives 7, 7, 8, 8, 9, 11.
        const int want[6] = {kSources[k].x + kPad, kSources[k].x + kPad, 2 + kPad, 2 + kPad, 3 + kPad, 5 + kPad};
        for (int i = 0; i < 6; ++i)
            expectInt("voltage source box", n.box[i], want[i]);
        expectName("voltage source name", n.name, kSources[k].name);
    }
    expectInt("current sources", long(ExcitationCurrent_Connector_List.size()), 1);
    if (!ExcitationCurrent_Connector_List.empty()) {
        const CurrentExcitationNode& n = ExcitationCurrent_Connector_List[0];
        expectInt("current source plane", n.plane, 5 + kPad);
        expectInt("current source kind", n.kind, 5);
        expectName("current source name", n.name, "J");
    }
    {
        std::vector<std::string> names;
        // The names are gathered first because the list is linked: the order can then be compared
        // by index, and only when the count is right.
        for (const PlanarExcitationNode* n = ExcitationPlanar_Connector_List; n; n = n->next)
            names.push_back(n->name);
        // T with its copy (no name), then S.
        expectInt("sheet sources", long(names.size()), 3);
        if (names.size() == 3) {
            expectName("first sheet name", names[0], "T");
            expectName("copy sheet name", names[1], "");
            expectName("last sheet name", names[2], "S");
        }
    }
    if (const VoltageOutputRecord* v = OutputVoltage_Connector_List) {
        // Positive off: the edge's end first.
        const int got[6] = {v->x0, v->y0, v->z0, v->x1, v->y1, v->z1};
        // The wire's z = 4 end comes first, as the probe is not positive: 12, 7, 10 and then 12,
        // 7, 7.
        const int want[6] = {6 + kPad, 1 + kPad, 4 + kPad, 6 + kPad, 1 + kPad, 1 + kPad};
        for (int i = 0; i < 6; ++i)
            expectInt("voltage probe end", got[i], want[i]);
        expectName("voltage probe name", v->name, "VP");
        expectInt("one voltage probe", v->next == nullptr, 1);
    } else {
        expectInt("voltage probe record", 0, 1);
    }
    if (const OutputCurrentRecord* c = OutputCurrent_Connector_List) {
        expectInt("current probe direction", c->direction, 5);
        expectInt("current probe plane", c->planeIndex, 5 + kPad);
        // The loop runs one cell wider than the 4 mm sheet, from 2 to 7 in x and from 3 to 8 in y.
        // A square of 5 cells a side has 4 x 5 = 20 points on its edge, stored as u, v pairs
        // starting at the low corner.
        expectInt("current probe points", c->pointCount, 20);
        if (c->points.size() >= 2) {
            expectInt("current probe first u", c->points[0], 2 + kPad);
            expectInt("current probe first v", c->points[1], 3 + kPad);
        }
        expectName("current probe name", c->name, "CP");
    } else {
        expectInt("current probe record", 0, 1);
    }
    if (const Field_at_Point_Connector_Node* f = Field_at_Point_Connector_List) {
        expectInt("point x", f->x, 7 + kPad);
        expectInt("point y", f->y, 8 + kPad);
        expectInt("point z", f->z, 2 + kPad);
        expectInt("point components", f->components, 5);
        expectName("point name", f->name, "PT");
    } else {
        expectInt("point record", 0, 1);
    }
    if (const Field_on_Line_Time_Connector_Node* l = Field_on_Line_Time_Connector_List) {
        // Low end first, although the wire was drawn from z = 9 down to z = 3.
        const int want[6] = {2 + kPad, 7 + kPad, 3 + kPad, 2 + kPad, 7 + kPad, 9 + kPad};
        for (int i = 0; i < 6; ++i)
            expectInt("line bounds", l->bounds[i], want[i]);
        expectInt("line components", l->components, 3);
        expectInt("line last step", l->lastStep, 90);
        expectInt("line interval", l->interval, 10);
        expectName("line name", l->name, "LN");
    } else {
        expectInt("line record", 0, 1);
    }
}

// Checks the lists a worker holds. Records are expected on every worker, but the grid values of a
// source are compared only where onWorker is set, so the checks hold for any division of the grid.
void checkWorker()
{
    expectInt("voltage sources", long(ExcitationVoltage_List.size()), 3);
    for (std::size_t k = 0; k < ExcitationVoltage_List.size() && k < 3; ++k) {
        const ExcitationVoltageRecord& r = ExcitationVoltage_List[k];
        expectName("voltage source name", r.name, kSources[k].name);
        if (!r.onWorker)
            continue;
        expectInt("voltage source i0", r.i0, kSources[k].x + kPad);
        expectInt("voltage source k0", r.k0, 3 + kPad);
        expectInt("voltage source k1", r.k1, 5 + kPad);
        // Amplitude per metre over the 2 mm path.
        expectFloat("voltage source amplitude", r.ampA * 2e-3, kSources[k].volts, 1e-6);
        // The table's double is narrowed to float before the comparison: 1.5e-9 has no exact
        // binary form, and its double and float values differ.
        expectFloat("voltage source delay", r.delayC, float(kSources[k].delay), 0.0);
    }
    int currents = 0;
    for (const ExcitationCurrentRecord& r : ExcitationCurrent_List) {
        ++currents;
        expectName("current source name", r.name, "J");
        if (r.onWorker) {
            expectInt("current source type", r.type, 5);
            expectInt("current source plane", r.plane, 5 + kPad);
            expectFloat("current source delay", r.delayC, 2e-9f, 0.0);
        }
    }
    expectInt("current sources", currents, 1);
    // One entry per plain sheet on every worker (empty where the sheet is
    // not), with the codes of its record.
    expectInt("sheet entries", long(WorkerList_PlanarSource.size()), 3);
    for (const Planar_Excitation& e : WorkerList_PlanarSource) {
        // Entries are told apart by name, so this loop does not depend on their order. An empty
        // name means the copy of T.
        const bool first = e.name == "S";
        const bool copy = e.name.empty();
        expectInt("sheet named S, T or nothing", first || copy || e.name == "T", 1);
        expectInt("sheet hard flag", e.hardSource, first ? 1 : 0);
        // S expects the codes of its Boundary element. T and its copy have no such element, and
        // for them 9 on every edge and -1 as the corner mask are expected.
        expectInt("sheet bc1N", e.bc1N, first ? 1 : 9);
        expectInt("sheet bc1P", e.bc1P, first ? 2 : 9);
        expectInt("sheet bc2N", e.bc2N, first ? 3 : 9);
        expectInt("sheet bc2P", e.bc2P, first ? 0 : 9);
        expectInt("sheet corner mask", e.cornerMask, first ? 15 : -1);
        // Has to come before the loops below: a worker the sheet does not reach has an empty entry
        // with no points to index.
        if (first || !e.onWorker)
            continue;
        // T: the x-normal sheet of amplitude 0.75 and delay 2 ns at every
        // point; its copy has half the amplitude and 1 ns more delay.
        expectInt("sheet T plane", e.i0 == e.i1, 1);
        // Both bounds are inclusive, hence the + 1. The arrays are indexed from 0 at the sheet's
        // low corner on this worker, not by grid line.
        const int n[3] = {e.i1 - e.i0 + 1, e.j1 - e.j0 + 1, e.k1 - e.k0 + 1};
        for (int i = 0; i < n[0]; ++i)
            for (int j = 0; j < n[1]; ++j)
                for (int k = 0; k < n[2]; ++k) {
                    // 0.75 and its half 0.375 are exact in binary, so they can be compared without
                    // a tolerance.
                    expectFloat("sheet T amplitude", e.amplitude[i][j][k], copy ? 0.375 : 0.75, 0.0);
                    expectFloat("sheet T delay", e.delay[i][j][k], copy ? 3e-9f : 2e-9f, 0.0);
                }
    }
    int points = 0;
    for (const Field_at_Point_Node* f = Field_at_Point_List; f; f = f->next) {
        ++points;
        expectInt("point cell x", f->cell[0], 7 + kPad);
        expectInt("point cell y", f->cell[1], 8 + kPad);
        expectInt("point cell z", f->cell[2], 2 + kPad);
    }
    expectInt("point monitors", points, 1);
    int lines = 0;
    for (const Field_on_Line_Time_Node* l = Field_on_Line_Time_List; l; l = l->next) {
        ++lines;
        // The global bounds are the whole line on every worker, even one that holds just a part of
        // it.
        const int want[6] = {2 + kPad, 7 + kPad, 3 + kPad, 2 + kPad, 7 + kPad, 9 + kPad};
        for (int i = 0; i < 6; ++i)
            expectInt("line bounds", l->global[i], want[i]);
    }
    expectInt("line monitors", lines, 1);
}

} // namespace

int main(int argc, char** argv)
{
    return RecordsProbe_Main(argc, argv, "object_records_probe", writeCase, checkMaster, checkWorker);
}
