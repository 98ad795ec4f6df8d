// Waveguide-port records: the port excitation (115) and the port output
// (131) with their terminator mask (125, 124), output shift (143) and
// voltage/current path (123). Each instance is placed and located before
// any of its bytes is written, so the record's head, its edge masks and its
// path all describe the same window.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "CFDTDPreCalThread.h"
#include "CaseStream.h"
#include "format/Case_Records.h"
#include "Modeller_Ops.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "ports/CFDTDPort.h"
#include "settings/domain/CFDTDDomain.h"

namespace {

// The table name of a component code of a mode kind, as the project names
// it; the tabulated components in the order the record carries them.
struct Component {
    // The code goes to the port's field getters and to componentShape. In the tables below, 0 to 2
    // stand with the E names and 3 to 5 with the H names.
    int code;
    const char* table;
};
// TE has no third E component, TM no third H component and TEM neither. The lengths, 5, 5 and 4,
// are repeated as n in placePort and writePortModeData, so a changed list needs both places
// changed. Reordering a list reorders the samples in the file.
const Component kTeComponents[] = {{3, "TEH1"}, {4, "TEH2"}, {5, "TEH3"}, {0, "TEE1"}, {1, "TEE2"}};
const Component kTmComponents[] = {{3, "TMH1"}, {4, "TMH2"}, {2, "TME3"}, {0, "TME1"}, {1, "TME2"}};
const Component kTemComponents[] = {{0, "TEME1"}, {1, "TEME2"}, {3, "TEMH1"}, {4, "TEMH2"}};

// Rows x columns of a component on a window of h x v nodes: a component
// sampled at cell centres along an axis has one sample fewer there.
void componentShape(int code, int h, int v, int& rows, int& cols)
{
    rows = h;
    cols = v;
    // For a window of 5 x 4 lines, codes 0 and 4 give 4 x 4 samples, 1 and 3 give 5 x 3, 5 gives 4
    // x 3, and 2 keeps the full 5 x 4.
    switch (code) {
    case 0:
    case 4:
        rows = h - 1;
        break;
    case 1:
    case 3:
        cols = v - 1;
        break;
    case 5:
        rows = h - 1;
        cols = v - 1;
        break;
    default:
        break;
    }
}

const char* kindName(int kind)
{
    return kind == 0 ? "TE" : kind == 1 ? "TM" : kind == 2 ? "TEM" : "unknown";
}

} // namespace

// Prepares the port for one instance and fills placed, without writing a byte. It leaves the port
// set to this body, and the writers called afterwards still read side codes, guide geometry and
// mode data from the port, so they must run before it is placed again. On false the reason is
// stored in out and placed may be only partly filled.
bool CFDTDPreCalThread::placePort(CFDTDModel* model, CFDTDPort& port, const Modeller::Body& body, int copy,
                                  const std::vector<SelectedMode>& modes, PortInstance& placed, CaseStream& out)
{
    const QString& name = model->name();
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(name, why));
        return false;
    };
    port.setGeometry(&body, m_modelList, m_domain, lines(0), lines(1), lines(2));
    if (port.isAnalytic()) {
        // The modes and the guide are taken on the carrying body. A copy
        // lies elsewhere (and may be turned): its guide is the copy's own,
        // taken on a stand-in model that carries the copy.
        std::unique_ptr<CFDTDSingle> standIn;
        Modeller::Body copyOfInstance;
        // A negative copy means the body itself. If the copy cannot be made, standIn stays null
        // and the modes are computed on the model.
        if (copy >= 0 && Modeller::copyBody(body, copyOfInstance)) {
            standIn = std::make_unique<CFDTDSingle>(model->name());
            standIn->setBody(copyOfInstance);
        }
        port.setModel(standIn ? standIn.get() : model);
        port.computeModes();
        // The port must be given its own model back before this block ends, because standIn is
        // destroyed there and the port would keep a pointer to it.
        port.setModel(model);
        if (!port.modeRefusal().isEmpty())
            return refuse(port.modeRefusal());
        // The mode computation searches the model list.
        if (m_modelList)
            m_modelList->indexOf(model);
    }
    // The direction is used later as an axis number and as an array index (base[N] in
    // writePortPath), so anything outside 0 to 2 has to stop here.
    if (port.direction() < 0 || port.direction() > 2)
        return refuse(QStringLiteral("the port's face is not perpendicular to the x, y or z axis"));

    placed.tabulatedMask = !port.isAnalytic() && port.hasTerminator();
    // Only a first condition: the path is dropped again further down if its loop is empty or its
    // start and end coincide.
    placed.path = port.distributionCount() == 1 && port.isVc();
    // A tabulated port's components are sized by its located window.
    if (!port.isAnalytic())
        port.locateTabulatedCells();
    if (placed.tabulatedMask) {
        const std::vector<int32_t>* hEdge = nullptr;
        const std::vector<int32_t>* vEdge = nullptr;
        port.edgeTables(hEdge, vEdge);
        // The edge flags are copied before locateCells runs below, so record 124 holds the flags
        // that belong to the window read next.
        placed.hEdge = *hEdge;
        placed.vEdge = *vEdge;
    }
    int32_t w[5];
    // The order is plane index, first h, first v, h line count, v line count. The same five values
    // are read again after locateCells to prove that the window stayed where it was.
    port.crossSectionIndices(w[0], w[1], w[2], w[3], w[4]);
    if (placed.path) {
        port.locateCells();
        int32_t again[5];
        port.crossSectionIndices(again[0], again[1], again[2], again[3], again[4]);
        for (int k = 0; k < 5; ++k)
            if (again[k] != w[k])
                return refuse(QStringLiteral("the port's window moved between locating its mask and its conductors"));
        int s[3], e[3];
        port.vcWindow(s[0], s[1], s[2], e[0], e[1], e[2]);
        std::vector<std::array<int32_t, 3>> loop;
        port.vcPathCells(loop);
        // A path without extent or without a loop is not an error: record 123 is left out and the
        // port is still written.
        placed.path = !loop.empty() && (s[0] != e[0] || s[1] != e[1] || s[2] != e[2]);
        for (int a = 0; a < 3; ++a) {
            placed.pathStart[a] = s[a];
            placed.pathEnd[a] = e[a];
        }
        placed.loop = std::move(loop);
    }
    placed.direction = port.direction();
    placed.positive = port.instancePositive();
    placed.crossIdx = w[0];
    placed.starth = w[1];
    placed.startv = w[2];
    placed.hlength = w[3];
    placed.vlength = w[4];
    if (placed.hlength < 1 || placed.vlength < 1)
        return refuse(QStringLiteral("the port covers %1 x %2 mesh lines, no cross-section")
                          .arg(placed.hlength)
                          .arg(placed.vlength));

    int te = 0, tm = 0;
    std::vector<double> cutoffs;
    std::vector<int32_t> indices;
    // Only the two counts matter here; both calls fill the same cutoffs vector and its values are
    // not read.
    port.teCutoffs(te, cutoffs);
    port.tmCutoffs(tm, cutoffs);
    const int tem = port.distributionCount();
    for (const SelectedMode& mode : modes) {
        // An unknown kind gets the count 0 just to complete the expression; the next test refuses
        // it by kind before the count is used.
        const int count = mode.kind == 0 ? te : mode.kind == 1 ? tm : mode.kind == 2 ? tem : 0;
        if (mode.kind < 0 || mode.kind > 2)
            return refuse(QStringLiteral("the selected mode kind %1 is none of TE (0), TM (1) and TEM (2)")
                              .arg(mode.kind));
        // Mode indices start at 0: with 3 TE modes, 0 to 2 pass and 3 is refused.
        if (mode.index < 0 || mode.index >= count) {
            // A TE or TM mode is the port's when its cut-off lies in the
            // port's band: the band is named.
            QString band;
            if (mode.kind == 0 || mode.kind == 1) {
                double fmin = 0.0, fmax = 0.0;
                port.bandInHertz(fmin, fmax);
                band = QStringLiteral(" (a port has the modes whose cut-off lies in its band, %1 to %2 GHz: the "
                                      "Min and Max of its Frequency element); widen the band to hold the mode's "
                                      "cut-off")
                           .arg(fmin / 1e9)
                           .arg(fmax / 1e9);
            }
            return refuse(QStringLiteral("the selected %1 mode %2 is beyond the port's %3 %1 mode%4%5")
                              .arg(QLatin1String(kindName(mode.kind)))
                              .arg(mode.index)
                              .arg(count)
                              .arg(count == 1 ? QString() : QStringLiteral("s"), band));
        }
        // An analytic port writes no samples, so it has no tables to compare with the window.
        if (port.isAnalytic())
            continue;
        const Component* list = mode.kind == 0 ? kTeComponents : mode.kind == 1 ? kTmComponents : kTemComponents;
        const int n = mode.kind == 2 ? 4 : 5;
        for (int c = 0; c < n; ++c) {
            const PortModeTable* table = port.table(QLatin1String(list[c].table));
            int rows = 0, cols = 0;
            componentShape(list[c].code, placed.hlength, placed.vlength, rows, cols);
            // The record carries no sample counts of its own, so the tables must match the
            // window's line counts exactly. On 5 x 4 lines, TEH1 must hold 5 x 3 samples and TEH3
            // 4 x 3. A missing table is reported as 0 x 0. Testing this here stops a bad table
            // before the record is begun.
            if (!table || int64_t(table->rows) != rows || int64_t(table->cols) != cols)
                return refuse(QStringLiteral("the table %1 holds %2 x %3 samples, the port's window of %4 x %5 lines "
                                             "needs %6 x %7")
                                  .arg(QLatin1String(list[c].table))
                                  .arg(table ? table->rows : 0u)
                                  .arg(table ? table->cols : 0u)
                                  .arg(placed.hlength)
                                  .arg(placed.vlength)
                                  .arg(rows)
                                  .arg(cols));
        }
    }
    return true;
}

// Shared by both port records; the excitation puts its hard flag in front of this head, the output
// record does not.
void CFDTDPreCalThread::writePortHead(const PortInstance& placed, CaseStream& out)
{
    out.i8(placed.direction, "the port's normal axis");
    out.flag(placed.positive);
    out.ff();
}

// Writes the side codes, the analytic flag, a guide block for analytic ports only, and then the
// window in domain indices. The flag tells a reader whether the guide block follows.
void CFDTDPreCalThread::writePortWindow(const CFDTDPort& port, const PortInstance& placed, CaseStream& out)
{
    int32_t bc[4];
    port.boundaries(bc[0], bc[1], bc[2], bc[3]);
    for (int32_t code : bc)
        out.i8(code, "a port side code");
    out.flag(port.isAnalytic());
    if (port.isAnalytic()) {
        float origin[3];
        double w1 = 0.0, w2 = 0.0;
        int32_t symmetry = 0;
        port.guideGeometry(origin, w1, w2, symmetry);
        const int32_t shape = port.shape();
        out.i8(shape, "the guide shape");
        out.ff();
        for (float c : origin)
            out.f32(c);
        // The fields depend on the shape: 1 takes both widths, 2 takes half of w1 (0.02 is written
        // as 0.01) and the sector code. Another shape adds nothing after the origin, but the
        // closing separator still follows.
        if (shape == 1) {
            out.f32(w1);
            out.f32(w2);
        } else if (shape == 2) {
            out.f32(w1 * 0.5);
            out.i8(symmetry, "the circle's sector code");
        }
        out.ff();
    }
    // The cross-section axes follow the normal in cyclic order: for N = 1 (y), H is 2 (z) and V is
    // 0 (x). writePortPath uses the same rule, and the two must agree.
    const int N = placed.direction, H = (N + 1) % 3, V = (N + 2) % 3;
    // Start indices are shifted by the domain's distance along their own axis; line counts are
    // not. Widening to 64 bits before the sum lets the range check see the true value: 32760 + 10
    // is refused, not wrapped.
    out.i16(int64_t(placed.crossIdx) + m_domain->distance(N), "the port's plane index");
    out.i16(placed.hlength, "the port's h line count");
    out.i16(placed.vlength, "the port's v line count");
    out.i16(int64_t(placed.starth) + m_domain->distance(H), "the port's first h index");
    out.i16(int64_t(placed.startv) + m_domain->distance(V), "the port's first v index");
    out.ff();
}

// Writes the part of a record that belongs to one mode. An analytic port gets two mode indices,
// cut-off and normalisation; a tabulated one gets the cut-off (TE and TM only), normalisation and
// the samples of each component. False means that data could not be read, and the callers turn it
// into a refusal. A value that does not fit its field shows only in out.
bool CFDTDPreCalThread::writePortModeData(const CFDTDPort& port, const SelectedMode& mode, CaseStream& out)
{
    const int j = mode.index;
    bool ok = true;
    // A failed normalisation is remembered in ok and reported by the later return, after the
    // mode's fields have been written.
    const double normalisation = port.modeNormalization(mode.kind, j, &ok);
    if (port.isAnalytic()) {
        // An analytic port has no fields to write for a TEM mode, so this counts as success.
        if (mode.kind != 0 && mode.kind != 1)
            return true;
        int count = 0;
        std::vector<double> cutoffs;
        std::vector<int32_t> indices;
        if (mode.kind == 0)
            port.teModes(count, cutoffs, indices);
        else
            port.tmModes(count, cutoffs, indices);
        // The indices lie in pairs: mode 2 uses entries 4 and 5, so the vector must hold at least
        // 6.
        if (j >= count || std::size_t(2 * j + 1) >= indices.size() || std::size_t(j) >= cutoffs.size())
            return false;
        out.i16(indices[std::size_t(2 * j)], "the mode's first index");
        out.i16(indices[std::size_t(2 * j + 1)], "the mode's second index");
        out.f32(cutoffs[std::size_t(j)]);
        out.f32(normalisation);
        out.ff();
        return ok;
    }
    const Component* list = nullptr;
    int n = 0;
    if (mode.kind == 0 || mode.kind == 1) {
        int count = 0;
        std::vector<double> cutoffs;
        if (mode.kind == 0)
            port.teCutoffs(count, cutoffs);
        else
            port.tmCutoffs(count, cutoffs);
        if (std::size_t(j) >= cutoffs.size())
            return false;
        out.f32(cutoffs[std::size_t(j)]);
        list = mode.kind == 0 ? kTeComponents : kTmComponents;
        n = 5;
    } else if (mode.kind == 2) {
        list = kTemComponents;
        n = 4;
    } else {
        return true;
    }
    out.f32(normalisation);
    out.ff();
    for (int c = 0; c < n; ++c) {
        int rows = 0, cols = 0;
        std::vector<double> c1, c2;
        std::vector<float> values;
        const bool got = mode.kind == 0 ? port.teModeField(j, list[c].code, rows, cols, c1, c2, values)
            : mode.kind == 1            ? port.tmModeField(j, list[c].code, rows, cols, c1, c2, values)
                                        : port.temModeField(j, list[c].code, rows, cols, c1, c2, values);
        // The sample count must agree with the shape the getter reports, since neither is written.
        // Together with the table check in placePort this keeps the samples in step with the
        // window's line counts.
        if (!got || values.size() != std::size_t(rows) * std::size_t(cols))
            return false;
        for (float v : values)
            out.f32(v);
        out.ff();
    }
    return ok;
}

// Record 125 marks a port with a terminator, whether analytic or tabulated, and is just the bytes
// 7D 01 FF FF. Record 124 with the edge flags follows only for a tabulated port.
void CFDTDPreCalThread::writePortMask(const CFDTDPort& port, const PortInstance& placed, CaseStream& out)
{
    if (!port.hasTerminator())
        return;
    out.begin(125);
    out.flag(true);
    out.end();
    if (!placed.tabulatedMask)
        return;
    out.begin(124);
    for (int32_t f : placed.hEdge)
        out.i8(f, "an edge flag of the port");
    out.ff();
    for (int32_t f : placed.vEdge)
        out.i8(f, "an edge flag of the port");
    out.ff();
    out.end();
}

void CFDTDPreCalThread::writePortPath(const PortInstance& placed, CaseStream& out)
{
    if (!placed.path)
        return;
    // Path and loop cells are relative to the window's corner. base is filled by role (normal, h,
    // v) but read by axis, so the indices go out in x, y, z order. With a plane index of 10, a
    // distance of 3 and a path offset of 2 along the normal, 15 is written.
    const int N = placed.direction, H = (N + 1) % 3, V = (N + 2) % 3;
    int64_t base[3];
    base[N] = int64_t(placed.crossIdx) + m_domain->distance(N);
    base[H] = int64_t(placed.starth) + m_domain->distance(H);
    base[V] = int64_t(placed.startv) + m_domain->distance(V);
    out.begin(123);
    out.ff();
    for (int a = 0; a < 3; ++a)
        out.i16(base[a] + placed.pathStart[a], "the voltage path's start index");
    for (int a = 0; a < 3; ++a)
        out.i16(base[a] + placed.pathEnd[a], "the voltage path's end index");
    out.ff();
    // The 16-bit count limits the loop to 32767 points. A longer one is refused here, and the
    // point indices after it are then dropped.
    out.i16(static_cast<int64_t>(placed.loop.size()), "the current loop's point count");
    for (const auto& point : placed.loop)
        for (int a = 0; a < 3; ++a)
            out.i16(base[a] + point[a], "a current loop index");
    out.end();
}

// Writes one excitation instance: record 115, then 126, 127, the terminator mask, 143 and 123 as
// far as they apply. A port without selected modes, or a copy of a tabulated one, writes nothing
// and returns true. False on a null model comes without a stored reason. The excitation's values
// are tested before record 115 is begun.
bool CFDTDPreCalThread::writePortExcitationRecords(CFDTDModel* model, CFDTDPort& port,
                                                   const PortExcitationValues& values, const Modeller::Body& body,
                                                   int copy, double A, double D, CaseStream& out, bool groupsOn)
{
    if (!model || !out.ok())
        return false;
    const std::vector<SelectedMode> selection = port.selectedModes();
    if (selection.empty())
        return true;
    // Copies of a tabulated port would carry the body's tables.
    if (copy >= 0 && !port.isAnalytic())
        return true;
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model->name(), why));
        return false;
    };
    for (double v : {values.amplitude, values.diffAmplitude, values.delay, values.diffDelay})
        if (!std::isfinite(v))
            return refuse(QStringLiteral("an amplitude or delay of the port excitation is not a finite number"));
    // The shift is off in two cases: mode 0 with exactly 4 cells, and mode 1 with a stored length
    // under 1e-5, tested before unit conversion. So mode 0 with 5 cells is on, and mode 1 with
    // length 0 is off whatever its cell count.
    const bool shift = !(values.shiftMode == 0 && values.shiftCells == 4) &&
        !(values.shiftMode == 1 && std::fabs(values.shiftLength.storedValue()) < 1e-5);
    const double shiftInUnit = shift ? CFDTDUtility::convertUnit(values.shiftLength.storedValue(), g_lengthUnitScale,
                                                                 values.shiftLength.unit(), g_projectLengthUnit)
                                     : 0.0;
    // Without a shift the length is a plain 0.0 and passes. A non-finite result is therefore taken
    // as a unit the conversion does not know.
    if (!std::isfinite(shiftInUnit))
        return refuse(QStringLiteral("the port excitation's OutShift length has a unit outside its table"));
    // The solver measures the port that many cells from its source.
    if (shift && values.shiftCells < CaseRecord::kOutShiftMinCells)
        return refuse(QStringLiteral("the port excitation's OutShift of %1 cell(s) puts its measuring plane within "
                                     "reach of its source (it needs %2 cells or more)")
                          .arg(values.shiftCells)
                          .arg(CaseRecord::kOutShiftMinCells));
    if (shift && port.hasTerminator() && values.shiftCells > CaseRecord::kOutShiftMaxTerminatedCells)
        return refuse(QStringLiteral("the port excitation's OutShift of %1 cells reaches past its terminator box "
                                     "(it measures inside the box, which leaves room for %2 at most)")
                          .arg(values.shiftCells)
                          .arg(CaseRecord::kOutShiftMaxTerminatedCells));

    PortInstance placed;
    // An excitation drives one mode, the first selected; further selected modes are neither
    // checked nor written here.
    const SelectedMode first = selection.front();
    if (!placePort(model, port, body, copy, {first}, placed, out))
        return false;

    out.begin(115);
    // A copy gets a null name, which nameField writes as 256 zero bytes, so only the body's own
    // record carries the model name.
    out.nameField(copy < 0 ? model->name() : QString());
    out.flag(values.hard);
    writePortHead(placed, out);
    // A scales the amplitude and D is added to the delay: amplitude 2 with A = 0.5 writes 1.0, and
    // delay 3 with D = 1 writes 4.0. Record 126 applies the same pair to the differential values.
    out.f32(values.amplitude * A);
    out.ff();
    writePortWindow(port, placed, out);
    out.i8(first.kind, "the mode kind");
    out.i16(first.index, "the mode index");
    out.ff();
    // Part of record 115 has already been passed to the stream at this point, so the stored error
    // is what marks the case as refused.
    if (!writePortModeData(port, first, out))
        return refuse(QStringLiteral("the samples of %1 mode %2 cannot be read")
                          .arg(QLatin1String(kindName(first.kind)))
                          .arg(first.index));
    out.f32(values.delay + D);
    out.end();

    // At 1e-5 or below the whole record is left out, and diffDelay with it, even if that delay is
    // not zero.
    if (std::fabs(values.diffAmplitude) > 1e-5) {
        out.begin(126);
        out.f32(values.diffAmplitude * A);
        out.f32(values.diffDelay + D);
        out.end();
    }
    if (groupsOn) {
        out.begin(127);
        out.i32(values.group, "the excitation group");
        out.end();
    }
    writePortMask(port, placed, out);
    if (shift) {
        out.begin(143);
        out.i8(values.shiftMode, "the output shift mode");
        out.u16(values.shiftCells, "the output shift cell count");
        out.f32(shiftInUnit);
        out.end();
    }
    writePortPath(placed, out);
    // The end markers have already checked the stream, so this result covers failed writes as well
    // as values refused by a checked field.
    return out.ok();
}

// Writes the output record of the body itself (copy is passed as -1) with all selected modes,
// where the excitation takes only the first. Each of them is checked in placePort before record
// 131 is begun. With no mode selected it writes nothing and returns true.
bool CFDTDPreCalThread::writePortOutputRecords(CFDTDModel* model, CFDTDPort& port, const Modeller::Body& body,
                                               CaseStream& out)
{
    if (!model || !out.ok())
        return false;
    const std::vector<SelectedMode> selection = port.selectedModes();
    if (selection.empty())
        return true;
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model->name(), why));
        return false;
    };
    PortInstance placed;
    if (!placePort(model, port, body, -1, selection, placed, out))
        return false;
    out.begin(131);
    out.nameField(model->name());
    writePortHead(placed, out);
    writePortWindow(port, placed, out);
    // Head and window stand once, ahead of this count; the modes that follow share them.
    out.i16(static_cast<int64_t>(selection.size()), "the port's mode count");
    for (const SelectedMode& mode : selection) {
        out.i8(mode.kind, "the mode kind");
        out.i16(mode.index, "the mode index");
        out.ff();
        if (!writePortModeData(port, mode, out))
            return refuse(QStringLiteral("the samples of %1 mode %2 cannot be read")
                              .arg(QLatin1String(kindName(mode.kind)))
                              .arg(mode.index));
        // The end marker closes each mode, not the record as a whole: with two modes FF FF is
        // written twice, and none follows the loop.
        out.end();
    }
    writePortMask(port, placed, out);
    writePortPath(placed, out);
    return out.ok();
}
