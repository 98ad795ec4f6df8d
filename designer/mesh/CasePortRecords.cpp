// The records of lumped ports (177) and wave ports (178), and the lookup of
// the conductor a wave port feeds. Both ports are written for the model's
// body only; each carries two sub-records 179: the ends of the body's first
// edge, then the cells around which the solver integrates the port current.
// Neither record has an end marker: the solver reads the optional records
// after them by their tags.
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Tolerance.h"
#include "Modeller_Topology.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "materials/CFDTDMaterial.h"
#include "CFDTDPreCalThread.h"
#include "CaseObjectRecords.h"
#include "CaseStream.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"

namespace CaseObjectRecords {

LumpedPortCells lumpedPortCells(const int s[3], const int e[3], bool positive, bool excited)
{
    LumpedPortCells cells;
    int m[3];
    for (int a = 0; a < 3; ++a)
        m[a] = static_cast<int>(std::trunc((s[a] + e[a]) * 0.5));
    const int axis = s[0] != e[0] ? 0 : (s[1] != e[1] ? 1 : 2);
    cells.code = 2 * axis + 1;
    // The node at the middle of an even edge, the one above it otherwise.
    cells.position = 2 * m[axis] - e[axis] == s[axis] ? m[axis] : m[axis] + 1;
    const int p = m[(axis + 1) % 3], q = m[(axis + 2) % 3];
    bool turned = s[0] >= e[0] && s[1] >= e[1] && s[2] >= e[2];
    if (!positive)
        turned = !turned;
    if (!excited)
        turned = !turned;
    if (turned) {
        cells.loop[0] = {p, q};
        cells.loop[1] = {p, q + 1};
        cells.loop[2] = {p + 1, q + 1};
        cells.loop[3] = {p + 1, q};
    } else {
        cells.loop[0] = {p, q};
        cells.loop[1] = {p + 1, q};
        cells.loop[2] = {p + 1, q + 1};
        cells.loop[3] = {p, q + 1};
    }
    return cells;
}

} // namespace CaseObjectRecords

using namespace CaseObjectRecords;

namespace {

const char* const kAxisName[3] = {"x", "y", "z"};

// Conductivity from which a material body counts as a port conductor in
// the first lookup.
constexpr double kConductorSigma = 500.0;

double inUnit(const ExpressionValue& value, const double* table, int32_t unit)
{
    return CFDTDUtility::convertUnit(value.storedValue(), table, value.unit(), unit);
}

// The edge sub-record: the two ends as grid indices, the start first when
// the port is positive.
void writeEdgeEnds(CaseStream& out, const int s[3], const int e[3], bool positive)
{
    const int* first = positive ? s : e;
    const int* second = positive ? e : s;
    out.u8(179);
    for (int a = 0; a < 3; ++a)
        out.u16(first[a], "the port's first end index");
    for (int a = 0; a < 3; ++a)
        out.u16(second[a], "the port's second end index");
    out.ff();
}

QString pointText(const Modeller::Vec3& p)
{
    return QStringLiteral("(%1, %2, %3)").arg(p.x, 0, 'g', 9).arg(p.y, 0, 'g', 9).arg(p.z, 0, 'g', 9);
}

} // namespace

CFDTDModel* CFDTDPreCalThread::findModelAt(const Modeller::Vec3& point, int& copyIndex, double tolerance,
                                           bool conductorsOnly) const
{
    if (!m_modelList)
        return nullptr;
    // The later model wins: the walk goes from the last model back.
    for (int i = m_modelList->count() - 1; i >= 0; --i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
        if (!model || (!model->isPec() && !model->material()))
            continue;
        if (model->accessory() || model->lumpedElement() || model->geometryKind() == 4)
            continue;
        if (conductorsOnly && !model->isPec()) {
            const MaterialVector sigma = model->material()->sigma();
            if (sigma.x < kConductorSigma && sigma.y < kConductorSigma && sigma.z < kConductorSigma)
                continue;
        }
        auto* single = dynamic_cast<CFDTDSingle*>(model);
        if (!single)
            continue;
        if (single->hasBody() && CFDTDUtility::pointTouchesEntity(point, single->body(), tolerance)) {
            copyIndex = -1;
            return model;
        }
        for (int k = 0; k < single->copyCount(); ++k) {
            const Modeller::Body copy = single->copy(k);
            if (!copy.isNull() && CFDTDUtility::pointTouchesEntity(point, copy, tolerance)) {
                copyIndex = k;
                return model;
            }
        }
    }
    return nullptr;
}

bool CFDTDPreCalThread::writeLumpedPort(const CFDTDModel& model, const CFDTDLumpedPort& port,
                                        const Modeller::Body& body, CaseStream& out, bool groupsOn)
{
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model.name(), why));
        return false;
    };
    LumpedPortPlacement p;
    if (!placeLumpedPort(port, body, p))
        return refuse(QStringLiteral("the lumped port's body has no edge"));
    for (double v : {p.ohms, p.volts, p.diffVolts, p.delay, p.diffDelay})
        if (!std::isfinite(v))
            return refuse(QStringLiteral("a resistance, voltage or delay of the lumped port has a unit outside its table"));
    const int* S = p.S;
    const int* E = p.E;
    const bool excited = port.excitedMode() != 0;
    const LumpedPortCells cells = lumpedPortCells(S, E, port.isPositive(), excited);

    out.begin(177);
    out.nameField(model.name());
    out.flag(port.isHard());
    writeEdgeEnds(out, S, E, port.isPositive());
    out.u8(179);
    out.i8(cells.code, "the current loop's direction code");
    out.i16(cells.position, "the current loop's plane index");
    out.u16(4, "the current loop's point count");
    for (const LoopPoint& p : cells.loop) {
        out.i16(p.first, "a current loop row index");
        out.i16(p.second, "a current loop column index");
    }
    out.ff();
    out.f32(p.ohms);
    out.i8(port.excitedMode(), "the excitation mode");
    out.f32(p.volts);
    out.f32(p.diffVolts);
    out.f32(p.delay);
    out.f32(p.diffDelay);
    if (groupsOn && excited) {
        out.begin(127);
        out.i32(port.group(), "the excitation group");
        out.end();
    }
    return out.ok();
}

bool CFDTDPreCalThread::wavePortCells(const CFDTDWavePort& port, const float s[3], const float e[3],
                                      QString& reason, Footprint& fp)
{
    const int32_t c = port.currentDirection();
    if (c < 0 || c > 5) {
        reason = QStringLiteral("its CurrentDirection %1 is none of 0 to 5").arg(c);
        return false;
    }
    // The width of the cell above (or below) a line, the other one at the
    // first and the last line; -1 on an axis without cells.
    const auto width = [&](int axis, int index, bool below) {
        const std::vector<double>& L = *lines(axis);
        const int n = static_cast<int>(L.size());
        if (n < 2 || index < 0 || index >= n)
            return -1.0;
        if (below && index == 0)
            below = false;
        else if (!below && index == n - 1)
            below = true;
        const auto at = [&](int k) { return L[static_cast<std::size_t>(k)]; };
        return below ? at(index) - at(index - 1) : at(index + 1) - at(index);
    };
    const bool positive = port.isPositive();
    const float* R = positive ? e : s;

    // The touch tolerance: a hundredth of the edge's cell next to the
    // reference end.
    double w = -1.0;
    for (int a = 0; a < 3; ++a) {
        if (s[a] == e[a])
            continue;
        w = positive ? width(a, nearestLineIndex(a, e[a]), true) : width(a, nearestLineIndex(a, s[a]), false);
        break;
    }
    const double tolerance = 0.01 * w;

    // The probe point: a hundredth of a cell beyond the reference end, on
    // the side the current leaves it (the other side for a port that only
    // measures).
    const int axis = c % 3;
    const bool forward = (port.excitedMode() != 0) != (c >= 3);
    const int r = nearestLineIndex(axis, R[axis]);
    Modeller::Vec3 P(R[0], R[1], R[2]);
    P[axis] += forward ? 0.01 * width(axis, r, false) : -0.01 * width(axis, r, true);

    int copyIndex = -1;
    CFDTDModel* conductor = findModelAt(P, copyIndex, tolerance, true);
    if (!conductor)
        conductor = findModelAt(P, copyIndex, tolerance, false);
    auto* single = dynamic_cast<CFDTDSingle*>(conductor);
    if (!single) {
        reason = QStringLiteral("no conductor touches the point %1 beyond its end").arg(pointText(P));
        return false;
    }
    const Modeller::Body instance = copyIndex < 0 ? single->body() : single->copy(copyIndex);
    const QString conductorName = single->name();
    if (instance.isNull()) {
        reason = QStringLiteral("its conductor \"%1\" has no body").arg(conductorName);
        return false;
    }

    // The conductor's section by the grid plane through the probe point,
    // spanning the domain.
    const Modeller::Vec3& lo = m_domain->minCorner();
    const Modeller::Vec3& hi = m_domain->maxCorner();
    Modeller::Vec3 a = lo;
    a[axis] = P[axis];
    Modeller::Vec3 b = a, d = a;
    b[(axis + 1) % 3] = hi[(axis + 1) % 3];
    d[(axis + 2) % 3] = hi[(axis + 2) % 3];
    Modeller::Face face;
    Modeller::Body sheet, section;
    const QString plane = QStringLiteral("%1 = %2").arg(QLatin1String(kAxisName[axis])).arg(P[axis], 0, 'g', 9);
    if (!Modeller::makePlanarFace(a, b, d, face) || !Modeller::makeBodyFromFaces({face}, sheet) ||
        !Modeller::bodyTo2d(sheet) || !Modeller::copyBody(instance, section) ||
        !Modeller::intersect(sheet, section) || !section.hasLump()) {
        reason = QStringLiteral("its conductor \"%1\" cannot be cut in the plane %2").arg(conductorName, plane);
        return false;
    }
    // The first connected piece of the section that touches the probe
    // point carries the current.
    std::vector<Modeller::Body> pieces;
    if (!Modeller::separateBody(section, pieces) || pieces.empty())
        pieces = {section};
    for (const Modeller::Body& piece : pieces) {
        if (!CFDTDUtility::pointTouchesEntity(P, piece, tolerance))
            continue;
        QString why;
        if (!footprint(piece, true, c, fp, why)) {
            reason = QStringLiteral("the section of its conductor \"%1\" in the plane %2 has no place on the grid: %3")
                         .arg(conductorName, plane, why);
            return false;
        }
        return true;
    }
    reason = QStringLiteral("no piece of its conductor \"%1\" in the plane %2 touches the point %3")
                 .arg(conductorName, plane, pointText(P));
    return false;
}

bool CFDTDPreCalThread::placeWavePort(const CFDTDWavePort& port, const Modeller::Body& body, WavePortPlacement& w,
                                      QString& why)
{
    float s[3], e[3];
    if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2])) {
        why = QStringLiteral("the wave port's body has no edge");
        return false;
    }
    w.ohms = inUnit(port.resistance(), g_resistanceUnitScale, 0);
    w.volts = inUnit(port.voltage(), g_voltageUnitScale, 1);
    w.diffVolts = inUnit(port.diffVoltage(), g_voltageUnitScale, 1);
    w.amperes = inUnit(port.current(), g_currentUnitScale, 2);
    w.diffAmperes = inUnit(port.diffCurrent(), g_currentUnitScale, 2);
    w.delay = inUnit(port.timeDelay(), g_timeUnitScale, 4);
    w.diffDelay = inUnit(port.diffTimeDelay(), g_timeUnitScale, 4);
    for (double v : {w.ohms, w.volts, w.diffVolts, w.amperes, w.diffAmperes, w.delay, w.diffDelay})
        if (!std::isfinite(v)) {
            why = QStringLiteral("a resistance, voltage, current or delay of the wave port has a unit outside its table");
            return false;
        }
    // The solver reads these as single floats and refuses one that is not
    // finite there.
    const struct {
        const char* what;
        double value;
    } values[] = {{"resistance", w.ohms},      {"voltage", w.volts},         {"differential voltage", w.diffVolts},
                  {"current", w.amperes},      {"differential current", w.diffAmperes},
                  {"time delay", w.delay},     {"differential time delay", w.diffDelay}};
    for (const auto& v : values)
        if (std::fabs(v.value) > std::numeric_limits<float>::max()) {
            why = QStringLiteral("the wave port's %1 %2 is beyond the range of the case file's single floats")
                      .arg(QLatin1String(v.what))
                      .arg(v.value, 0, 'g', 9);
            return false;
        }
    if (w.ohms < 0.0) {
        why = QStringLiteral("the wave port's resistance %1 ohm is negative").arg(w.ohms, 0, 'g', 9);
        return false;
    }
    const int32_t mode = port.excitedMode();
    if (mode < 0 || mode > 2) {
        why = QStringLiteral("the wave port's excitation mode %1 is none of 0 (passive), 1 (voltage) and 2 (current)")
                  .arg(mode);
        return false;
    }
    w.s11 = port.s11Mode();
    if (w.s11 < 0 || w.s11 > 255) {
        why = QStringLiteral("the wave port's S11 mode %1 is none of 0 to 255").arg(w.s11);
        return false;
    }
    port.outShift(w.shiftMode, w.shiftCells, w.shiftLength);
    w.shift = !(w.shiftMode == 0 && w.shiftCells == 4) &&
        !(w.shiftMode == 1 && std::fabs(w.shiftLength.storedValue()) < 1e-5);
    w.shiftInUnit = w.shift ? inUnit(w.shiftLength, g_lengthUnitScale, g_projectLengthUnit) : 0.0;
    if (!std::isfinite(w.shiftInUnit)) {
        why = QStringLiteral("the wave port's OutShift length has a unit outside its table");
        return false;
    }

    QString cells;
    if (!wavePortCells(port, s, e, cells, w.fp)) {
        why = QStringLiteral("the wave port's current cells cannot be found: %1").arg(cells);
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        w.S[a] = gridIndex(a, s[a]);
        w.E[a] = gridIndex(a, e[a]);
    }

    // What the solver checks before it takes the port: every index on the
    // nodes 0 .. cells of its axis (the padded grid), a loop of at most as
    // many points as the record holds, and a voltage path of some length.
    int64_t last[3];
    lastNodes(last);
    const auto outside = [&](const char* what, int axis, int64_t index) {
        if (index >= 0 && index <= last[axis])
            return false;
        why = QStringLiteral("the wave port's %1 along %2 is %3, outside the grid's nodes 0 to %4")
                  .arg(QLatin1String(what), QLatin1String(kAxisName[axis]))
                  .arg(index)
                  .arg(last[axis]);
        return true;
    };
    for (int a = 0; a < 3; ++a)
        if (outside("start node", a, w.S[a]) || outside("end node", a, w.E[a]))
            return false;
    const int normal = (w.fp.code - 1) / 2;
    if (w.fp.code < 1 || w.fp.code > 6) {
        why = QStringLiteral("the wave port's current loop has the direction code %1, none of 1 to 6").arg(w.fp.code);
        return false;
    }
    if (outside("current loop plane", normal, w.fp.plane))
        return false;
    for (const std::pair<int, int>& p : w.fp.loop) {
        if (outside("current loop point", (normal + 1) % 3, p.first) ||
            outside("current loop point", (normal + 2) % 3, p.second)) {
            why += QStringLiteral(": its conductor reaches the edge of the grid there");
            return false;
        }
    }
    if (w.fp.loop.size() > 32767) {
        why = QStringLiteral("the wave port's current loop has %1 points, more than a record holds (32767)")
                  .arg(w.fp.loop.size());
        return false;
    }
    for (int f = 0; f < 6; ++f)
        if (m_domain->condition(f) == CFDTDDomain::Periodic) {
            why = QStringLiteral("the domain has periodic faces, and a periodic case runs no wave port");
            return false;
        }
    // A driven port's voltage source runs between its ends moved one cell
    // along the loop's normal (into the line for the odd direction codes,
    // out of it for the even ones, kept within the nodes 1 .. cells - 1):
    // it needs some length. A plane wave makes every port passive.
    if (mode == 1 && !(m_planeWave && m_planeWave->isEnabled())) {
        int P[3] = {w.S[0], w.S[1], w.S[2]}, Q[3] = {w.E[0], w.E[1], w.E[2]};
        const int64_t N = last[normal];
        for (int* x : {&P[normal], &Q[normal]})
            *x = w.fp.code % 2 == 1 ? static_cast<int>(std::min<int64_t>(*x + 1, N - 1))
                                    : static_cast<int>(std::max<int64_t>(*x - 1, 1));
        if (P[0] == Q[0] && P[1] == Q[1] && P[2] == Q[2]) {
            why = QStringLiteral("both ends of the wave port's voltage source come to the grid node (%1, %2, %3): "
                                 "it has no length")
                      .arg(P[0])
                      .arg(P[1])
                      .arg(P[2]);
            return false;
        }
    }
    return true;
}

void CFDTDPreCalThread::lastNodes(int64_t last[3]) const
{
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>* L = lines(a);
        const int64_t n = L ? static_cast<int64_t>(L->size()) : 0;
        last[a] = n == 1 ? 0 : int64_t(m_domain->distance(a)) + m_domain->distance(a + 3) + n - 1;
    }
}

bool CFDTDPreCalThread::placeLumpedPort(const CFDTDLumpedPort& port, const Modeller::Body& body,
                                        LumpedPortPlacement& p) const
{
    float s[3], e[3];
    if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2]))
        return false;
    for (int a = 0; a < 3; ++a) {
        p.S[a] = gridIndex(a, s[a]);
        p.E[a] = gridIndex(a, e[a]);
    }
    // The metal shorts the edges of the port that lie in it: the port is
    // built from the edges outside, unless none lies outside (the
    // validation warns then).
    LumpedPortMetal metal;
    if (lumpedPortMetal(body, metal) && !metal.allInside && (metal.startEdges > 0 || metal.endEdges > 0)) {
        const int a = metal.axis;
        p.S[a] += metal.trimmedFrom[a] - metal.from[a];
        p.E[a] += metal.trimmedTo[a] - metal.to[a];
    }
    p.ohms = inUnit(port.resistance(), g_resistanceUnitScale, 0);
    p.volts = inUnit(port.voltage(), g_voltageUnitScale, 1);
    p.diffVolts = inUnit(port.diffVoltage(), g_voltageUnitScale, 1);
    p.delay = inUnit(port.timeDelay(), g_timeUnitScale, 4);
    p.diffDelay = inUnit(port.diffTimeDelay(), g_timeUnitScale, 4);
    return true;
}

bool CFDTDPreCalThread::lumpedPortMetal(const Modeller::Body& body, LumpedPortMetal& m) const
{
    m = LumpedPortMetal();
    float s[3], e[3];
    if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2]))
        return false;
    int axis = -1, along = 0;
    for (int a = 0; a < 3; ++a) {
        m.from[a] = m.trimmedFrom[a] = nearestLineIndex(a, s[a]);
        m.to[a] = m.trimmedTo[a] = nearestLineIndex(a, e[a]);
        if (m.from[a] < 0 || m.to[a] < 0)
            return false;
        if (m.from[a] != m.to[a]) {
            axis = a;
            ++along;
        }
    }
    if (along != 1)
        return false;
    m.axis = axis;
    const int step = m.to[axis] > m.from[axis] ? 1 : -1;
    m.edges = std::abs(m.to[axis] - m.from[axis]);
    if (!m_modelList)
        return true;

    // The model at a point: the last one of the list that takes part in the
    // electric cells and holds the point in its body or a copy.
    struct Held {
        bool made = false, faces = false;
        std::vector<Modeller::PointClassifier> classifiers;
    };
    const int count = m_modelList->count();
    std::vector<Held> held(static_cast<std::size_t>(count));
    const auto holder = [&](const Modeller::Vec3& point, bool& faces) -> CFDTDSingle* {
        for (int j = count - 1; j >= 0; --j) {
            auto* model = dynamic_cast<CFDTDSingle*>(m_modelList->at(j));
            if (!model || !model->hasBody() || !takesPart(model, false))
                continue;
            Held& h = held[static_cast<std::size_t>(j)];
            if (!h.made) {
                h.made = true;
                std::vector<Modeller::Face> list;
                h.faces = Modeller::getFaces(model->body(), list).ok() && !list.empty();
                h.classifiers.emplace_back(model->body());
                for (int k = 0; k < model->copyCount(); ++k) {
                    const Modeller::Body copy = model->copy(k);
                    if (!copy.isNull())
                        h.classifiers.emplace_back(copy);
                }
            }
            for (const Modeller::PointClassifier& c : h.classifiers)
                if (c.contains(point)) {
                    faces = h.faces;
                    return model;
                }
        }
        return nullptr;
    };

    // Each edge from the start: 0 outside every conductor, 1 in a PEC body
    // with faces, 2 on a PEC conductor without faces.
    const std::vector<double>& L = *lines(axis);
    std::vector<int> kind(static_cast<std::size_t>(m.edges), 0);
    std::vector<QString> model(static_cast<std::size_t>(m.edges));
    std::vector<double> width(static_cast<std::size_t>(m.edges), 0.0);
    for (int n = 0; n < m.edges; ++n) {
        const int lo = std::min(m.from[axis] + n * step, m.from[axis] + (n + 1) * step);
        Modeller::Vec3 middle;
        for (int a = 0; a < 3; ++a)
            middle[a] = a == axis ? 0.5 * (L[std::size_t(lo)] + L[std::size_t(lo) + 1])
                                  : (*lines(a))[std::size_t(m.from[a])];
        width[std::size_t(n)] = L[std::size_t(lo) + 1] - L[std::size_t(lo)];
        bool faces = false;
        const CFDTDSingle* h = holder(middle, faces);
        if (h && h->isPec()) {
            kind[std::size_t(n)] = faces ? 1 : 2;
            model[std::size_t(n)] = h->name();
        }
    }
    m.allInside = std::find(kind.begin(), kind.end(), 0) == kind.end();
    if (m.allInside) {
        m.onlyWires = std::find(kind.begin(), kind.end(), 1) == kind.end();
        for (const QString& name : model)
            if (!m.insideModels.contains(name))
                m.insideModels.append(name);
        return true;
    }
    while (m.startEdges < m.edges && kind[std::size_t(m.startEdges)] == 1) {
        m.startLength += width[std::size_t(m.startEdges)];
        ++m.startEdges;
    }
    while (m.endEdges < m.edges && kind[std::size_t(m.edges - 1 - m.endEdges)] == 1) {
        m.endLength += width[std::size_t(m.edges - 1 - m.endEdges)];
        ++m.endEdges;
    }
    if (m.startEdges > 0)
        m.startModel = model.front();
    if (m.endEdges > 0)
        m.endModel = model.back();
    m.trimmedFrom[axis] = m.from[axis] + step * m.startEdges;
    m.trimmedTo[axis] = m.to[axis] - step * m.endEdges;
    return true;
}

bool CFDTDPreCalThread::checkLumpedPort(const CFDTDLumpedPort& port, const Modeller::Body& body, QString& why) const
{
    LumpedPortPlacement p;
    if (!placeLumpedPort(port, body, p)) {
        why = QStringLiteral("the lumped port's body has no edge");
        return false;
    }
    // The solver's bounds of a case value: amplitudes up to 1e9, other
    // values up to 1e20; no negative resistance.
    const struct {
        const char* what;
        double value, bound;
    } values[] = {{"resistance", p.ohms, 1e20},
                  {"voltage", p.volts, 1e9},
                  {"differential voltage", p.diffVolts, 1e9},
                  {"time delay", p.delay, 1e20},
                  {"differential time delay", p.diffDelay, 1e20}};
    for (const auto& v : values)
        if (!std::isfinite(v.value) || std::fabs(v.value) > v.bound) {
            why = QStringLiteral("the lumped port's %1 %2 is not a finite number of at most %3 in size")
                      .arg(QLatin1String(v.what))
                      .arg(v.value, 0, 'g', 9)
                      .arg(v.bound, 0, 'g', 3);
            return false;
        }
    if (values[0].value < 0.0) {
        why = QStringLiteral("the lumped port's resistance %1 ohm is negative").arg(values[0].value, 0, 'g', 9);
        return false;
    }
    const int* S = p.S;
    const int* E = p.E;
    if (S[0] == E[0] && S[1] == E[1] && S[2] == E[2]) {
        why = QStringLiteral("the lumped port's two ends come to the grid node (%1, %2, %3)").arg(S[0]).arg(S[1]).arg(S[2]);
        return false;
    }
    int64_t last[3];
    lastNodes(last);
    const auto outside = [&](const char* what, int axis, int64_t index, int64_t highest) {
        if (index >= 0 && index <= highest)
            return false;
        why = QStringLiteral("the lumped port's %1 along %2 is %3, outside the grid's nodes 0 to %4")
                  .arg(QLatin1String(what), QLatin1String(kAxisName[axis]))
                  .arg(index)
                  .arg(highest);
        return true;
    };
    for (int a = 0; a < 3; ++a)
        if (outside("start node", a, S[a], last[a]) || outside("end node", a, E[a], last[a]))
            return false;
    // A port whose edges lie in a conducting face of the domain is shorted
    // by it: the face holds no tangential electric field, so the port would
    // send in and measure nothing. A port that only ends on such a face (as
    // a port fed from a ground wall does) keeps its edges inside.
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>* L = lines(a);
        if (S[a] != E[a] || last[a] == 0 || !L || L->empty())
            continue;
        for (int high = 0; high < 2; ++high) {
            const int face = high ? a + 3 : a;
            const int kind = m_domain->condition(face);
            if (S[a] != (high ? last[a] : 0) || (kind != CFDTDDomain::Pec && kind != CFDTDDomain::PecMirror))
                continue;
            why = QStringLiteral("the lumped port lies in the domain face %1 (%2 = %3), a %4 boundary, which shorts "
                                 "its edges: it would send in and measure nothing; move it off the face (a port "
                                 "may end on it)")
                      .arg(QLatin1String(CFDTDDomain::faceTag(face)), QLatin1String(kAxisName[a]),
                           CFDTDUtility::lengthText(high ? L->back() : L->front(), g_projectLengthUnit),
                           kind == CFDTDDomain::Pec ? QStringLiteral("PEC") : QStringLiteral("PEC mirror"));
            return false;
        }
    }
    const LumpedPortCells cells = lumpedPortCells(S, E, port.isPositive(), port.excitedMode() != 0);
    const int normal = (cells.code - 1) / 2;
    if (outside("current loop plane", normal, cells.position, last[normal]))
        return false;
    // On the last node of an axis the loop's far side lies one node beyond
    // it, as the solver takes it.
    for (const LoopPoint& p : cells.loop)
        for (int t = 0; t < 2; ++t) {
            const int axis = (normal + 1 + t) % 3;
            const int64_t highest = S[axis] == last[axis] && E[axis] == last[axis] ? last[axis] + 1 : last[axis];
            if (outside("current loop point", axis, t == 0 ? p.first : p.second, highest))
                return false;
        }
    return true;
}

QString CFDTDPreCalThread::wavePortProblem(const CFDTDModel& model)
{
    const auto* port = dynamic_cast<const CFDTDWavePort*>(model.accessory());
    const auto* lumped = dynamic_cast<const CFDTDLumpedPort*>(model.accessory());
    const auto* single = dynamic_cast<const CFDTDSingle*>(&model);
    if ((!port && !lumped) || !single || !m_domain)
        return QString();
    // The writer's choice: the body only, when it lies in the domain.
    const Modeller::Body body = single->body();
    Modeller::Box3 box;
    if (body.isNull() || !body.hasLump() || !Modeller::tightBox(body, box) || box.empty)
        return QString();
    const Modeller::Vec3& lo = m_domain->minCorner();
    const Modeller::Vec3& hi = m_domain->maxCorner();
    for (int a = 0; a < 3; ++a)
        if (lo[a] - Modeller::kBoxTolerance > box.low[a] || box.high[a] > hi[a] + Modeller::kBoxTolerance)
            return QString();
    // A collapsed axis has no padding in the case, as the writer sets it.
    int32_t saved[6];
    for (int f = 0; f < 6; ++f)
        saved[f] = m_domain->distance(f);
    for (int a = 0; a < 3; ++a)
        if (lines(a) && lines(a)->size() == 1) {
            m_domain->setDistance(a, 0);
            m_domain->setDistance(a + 3, 0);
        }
    WavePortPlacement w;
    QString why;
    const bool placed = port ? placeWavePort(*port, body, w, why) : checkLumpedPort(*lumped, body, why);
    for (int f = 0; f < 6; ++f)
        m_domain->setDistance(f, saved[f]);
    return placed ? QString() : why;
}

bool CFDTDPreCalThread::writeWavePort(const CFDTDModel& model, const CFDTDWavePort& port, const Modeller::Body& body,
                                      CaseStream& out, bool groupsOn)
{
    // A port whose current loop is lost would corrupt the S-parameters, and
    // one the solver refuses would stop the job: either stops the case.
    WavePortPlacement w;
    QString why;
    if (!placeWavePort(port, body, w, why)) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model.name(), why));
        return false;
    }
    const bool excited = port.excitedMode() != 0;
    out.begin(178);
    out.nameField(model.name());
    out.flag(port.isHard());
    writeEdgeEnds(out, w.S, w.E, port.isPositive());
    out.u8(179);
    writeFootprint(w.fp, out);
    out.ff();
    out.f32(w.ohms);
    out.i8(port.excitedMode(), "the excitation mode");
    out.flag(port.isPositive());
    out.f32(w.volts);
    out.f32(w.diffVolts);
    out.f32(w.amperes);
    out.f32(w.diffAmperes);
    out.f32(w.delay);
    out.f32(w.diffDelay);
    if (w.s11 != 0) {
        out.begin(141);
        out.ff();
        out.u8(static_cast<uint8_t>(w.s11));
        out.ff();
        out.end();
    }
    if (groupsOn && excited) {
        out.begin(127);
        out.i32(port.group(), "the excitation group");
        out.end();
    }
    if (w.shift) {
        out.begin(143);
        out.i8(w.shiftMode, "the output shift mode");
        out.u16(w.shiftCells, "the output shift cell count");
        out.f32(w.shiftInUnit);
        out.end();
    }
    return out.ok();
}
