/*
 * Holds a waveguide port's project settings, moves them between memory and XML, and answers
 * queries on its mode tables. The fifteen component tables sit in one array: a name lookup finds a
 * slot for XML tags and callers, an enum names the same slots in code, and the TE, TM and TEM mode
 * objects are built on their addresses. Mode queries read one table per kind as the list for that
 * kind. Tabulated modes travel through the XML, while an analytic port leaves them out both ways.
 */
#include "CFDTDPort.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "settings/run/CFDTDFrequency.h"
#include "frame/SceneReading.h"

namespace {

// The component tables by their XML names, in the port's storage order.
const char* const kTableNames[15] = {"TEE1", "TEE2", "TEH1", "TEH2", "TEH3", "TME1", "TME2", "TME3",
                                     "TMH1", "TMH2", "TEME1", "TEME2", "TEMH1", "TEMH2", "TEMPHI"};

// Same order as kTableNames, because both index m_tables: "TMH1" is string 8 and TMH1 is 8. A
// change to one list has to be made in the other.
enum { TEE1, TEE2, TEH1, TEH2, TEH3, TME1, TME2, TME3, TMH1, TMH2, TEME1, TEME2, TEMH1, TEMH2, TEMPHI };

// Exact, case-sensitive match; -1 for an unknown name, which callers must test before indexing
// m_tables.
int tableIndex(const QString& name)
{
    for (int i = 0; i < 15; ++i)
        if (name == QLatin1String(kTableNames[i]))
            return i;
    return -1;
}

// Replaces the outputs' old contents. The indices are flattened two per mode, so entry k has m at
// 2k and n at 2k + 1: modes (1, 0) and (2, 1) give count 2 and indices 1, 0, 2, 1. A null indices
// pointer asks for the cut-offs alone.
void modeList(const PortModeTable& t, int& count, std::vector<double>& cutoffs, std::vector<int32_t>* indices)
{
    count = static_cast<int>(t.entries.size());
    cutoffs.clear();
    if (indices)
        indices->clear();
    for (const PortModeEntry& e : t.entries) {
        cutoffs.push_back(e.cutoff);
        if (indices) {
            indices->push_back(e.m);
            indices->push_back(e.n);
        }
    }
}

} // namespace

// The band object exists from here on, which frequency(), writeXml and copyFrom rely on when they
// dereference it without a test.
CFDTDPort::CFDTDPort(const QString& name)
    : CFDTDObject(name), m_frequency(std::make_unique<CFDTDFrequency>())
{
    m_frequency->setMinimum(0.0, 3);
    m_frequency->setMaximum(0.0, 3);
    PortModeTable* t = m_tables;
    // The third argument is the "3" table (TEH3, then TME3 for TM), not the next slot in storage
    // order.
    m_teMode = std::make_unique<TTEMode>(&t[TEE1], &t[TEE2], &t[TEH3], &t[TEH1], &t[TEH2]);
    m_tmMode = std::make_unique<TTMMode>(&t[TMH1], &t[TMH2], &t[TME3], &t[TME1], &t[TME2]);
    m_temMode = std::make_unique<TTEMMode>(&t[TEME1], &t[TEME2], &t[TEMH1], &t[TEMH2], &t[TEMPHI]);
}

// Defined here because the header only forward-declares CFDTDFrequency, and destroying the
// unique_ptr needs the complete type.
CFDTDPort::~CFDTDPort() = default;

void CFDTDPort::readXml(const QDomElement& element)
{
    // Has to be read before the children, since it decides whether "ModeDistribution" is loaded.
    m_analytic = SceneNumbers::flag(element, "analytic");
    // An absent attribute resets the mask to 7, so a second read keeps no earlier mask; an absent
    // "vc" below instead leaves the current value.
    m_enabledMode = SceneReading::hasAttribute(element, QStringLiteral("enabledMode"))
                        ? SceneNumbers::wholeNumber(element, "enabledMode")
                        : 7;
    m_terminator = SceneNumbers::flag(element, "terminator");
    m_shape = SceneNumbers::wholeNumber(element, "shape");
    m_positive = SceneNumbers::flag(element, "positive");
    m_direction = SceneNumbers::wholeNumber(element, "direction");
    if (SceneReading::hasAttribute(element, QStringLiteral("vc")))
        m_vc = SceneNumbers::flag(element, "vc");

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Frequency")) {
            // A new object replaces the old band, so a missing "Min" or "Max" falls back to 0 in
            // unit 3 rather than to the earlier bound. References obtained from frequency() before
            // this point dangle afterwards. Without a "Frequency" child the old band stays.
            auto frequency = std::make_unique<CFDTDFrequency>();
            double minValue = 0.0, maxValue = 0.0;
            int32_t minUnit = 3, maxUnit = 3;
            for (QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (e.tagName() == QLatin1String("Min")) {
                    minValue = SceneNumbers::number(e, "value");
                    minUnit = SceneNumbers::wholeNumber(e, "unit");
                } else if (e.tagName() == QLatin1String("Max")) {
                    maxValue = SceneNumbers::number(e, "value");
                    maxUnit = SceneNumbers::wholeNumber(e, "unit");
                }
            }
            frequency->setMinimum(minValue, minUnit);
            frequency->setMaximum(maxValue, maxUnit);
            m_frequency = std::move(frequency);
        } else if (tag == QLatin1String("Boundary")) {
            m_bc1N = SceneNumbers::wholeNumber(child, "bc1N");
            m_bc1P = SceneNumbers::wholeNumber(child, "bc1P");
            m_bc2N = SceneNumbers::wholeNumber(child, "bc2N");
            m_bc2P = SceneNumbers::wholeNumber(child, "bc2P");
        } else if (tag == QLatin1String("ModeDistribution")) {
            // For an analytic port the stored tables and placement are passed over, and whatever
            // the members held before remains.
            if (m_analytic)
                continue;
            m_crossIdx = SceneNumbers::wholeNumber(child, "crossIdx");
            m_starth = SceneNumbers::wholeNumber(child, "starth_pos");
            m_startv = SceneNumbers::wholeNumber(child, "startv_pos");
            m_hlength = SceneNumbers::wholeNumber(child, "hlength");
            m_vlength = SceneNumbers::wholeNumber(child, "vlength");
            for (QDomElement t = child.firstChildElement(); !t.isNull(); t = t.nextSiblingElement()) {
                const int i = tableIndex(t.tagName());
                // Unknown tags are skipped, and a table with no element here keeps its contents.
                if (i >= 0)
                    m_tables[i].readXml(t);
            }
        } else if (tag == QLatin1String("SelectModes")) {
            // The new list replaces the old one in file order, and an empty element leaves no
            // selection. The indices are not checked against the tables here.
            m_selection.clear();
            for (QDomElement m = child.firstChildElement(QStringLiteral("ModeIdx")); !m.isNull();
                 m = m.nextSiblingElement(QStringLiteral("ModeIdx"))) {
                SelectedMode s;
                s.kind = SceneNumbers::wholeNumber(m, "type");
                s.index = SceneNumbers::wholeNumber(m, "idx");
                m_selection.push_back(s);
            }
        }
    }
}

void CFDTDPort::writeXml(QDomDocument& document, QDomElement& element) const
{
    element.setAttribute(QStringLiteral("analytic"), m_analytic ? 1 : 0);
    element.setAttribute(QStringLiteral("enabledMode"), m_enabledMode);
    element.setAttribute(QStringLiteral("terminator"), m_terminator ? 1 : 0);
    element.setAttribute(QStringLiteral("shape"), m_shape);
    element.setAttribute(QStringLiteral("direction"), m_direction);
    element.setAttribute(QStringLiteral("vc"), m_vc ? 1 : 0);

    QDomElement frequency = document.createElement(QStringLiteral("Frequency"));
    const auto bound = [&](const char* tag, double value, int32_t unit) {
        QDomElement e = document.createElement(QLatin1String(tag));
        e.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(value));
        e.setAttribute(QStringLiteral("unit"), unit);
        frequency.appendChild(e);
    };
    // Each bound is asked for in its own unit, so value and unit stay a matching pair: a minimum
    // held as 2 in unit 3 is written as 2 with unit 3, even if the maximum uses another unit.
    bound("Min", m_frequency->minimumIn(m_frequency->minimumUnit()), m_frequency->minimumUnit());
    bound("Max", m_frequency->maximumIn(m_frequency->maximumUnit()), m_frequency->maximumUnit());
    element.appendChild(frequency);

    QDomElement boundary = document.createElement(QStringLiteral("Boundary"));
    boundary.setAttribute(QStringLiteral("bc1N"), m_bc1N);
    boundary.setAttribute(QStringLiteral("bc1P"), m_bc1P);
    boundary.setAttribute(QStringLiteral("bc2N"), m_bc2N);
    boundary.setAttribute(QStringLiteral("bc2P"), m_bc2P);
    element.appendChild(boundary);

    // Mirrors readXml, which ignores this element for an analytic port.
    if (!m_analytic) {
        QDomElement distribution = document.createElement(QStringLiteral("ModeDistribution"));
        distribution.setAttribute(QStringLiteral("crossIdx"), m_crossIdx);
        distribution.setAttribute(QStringLiteral("starth_pos"), m_starth);
        distribution.setAttribute(QStringLiteral("startv_pos"), m_startv);
        distribution.setAttribute(QStringLiteral("hlength"), m_hlength);
        distribution.setAttribute(QStringLiteral("vlength"), m_vlength);
        // All fifteen tables are written, empty ones too with "num" 0.
        for (int i = 0; i < 15; ++i) {
            const PortModeTable& t = m_tables[i];
            QDomElement table = document.createElement(QLatin1String(kTableNames[i]));
            table.setAttribute(QStringLiteral("num"), static_cast<qulonglong>(t.entries.size()));
            table.setAttribute(QStringLiteral("rows"), t.rows);
            table.setAttribute(QStringLiteral("cols"), t.cols);
            for (const PortModeEntry& e : t.entries) {
                QDomElement mode = document.createElement(QStringLiteral("Mode"));
                mode.setAttribute(QStringLiteral("frequency"), SceneNumbers::numberText(e.cutoff));
                // Column by column.
                for (uint32_t col = 0; col < t.cols; ++col)
                    for (uint32_t row = 0; row < t.rows; ++row) {
                        // The file order is the transpose of the row-major storage: with 2 rows
                        // and 3 cols the samples go out as 0, 3, 1, 4, 2, 5. The field must hold
                        // at least rows * cols values. The cast makes the product use size_t
                        // instead of 32-bit arithmetic.
                        QDomElement field = document.createElement(QStringLiteral("Field"));
                        field.setAttribute(QStringLiteral("value"),
                                           SceneNumbers::numberText(e.field[static_cast<std::size_t>(row) * t.cols + col]));
                        mode.appendChild(field);
                    }
                table.appendChild(mode);
            }
            distribution.appendChild(table);
        }
        element.appendChild(distribution);
    }

    // Written even when empty, so that reading it back clears an earlier selection.
    QDomElement select = document.createElement(QStringLiteral("SelectModes"));
    for (const SelectedMode& s : m_selection) {
        QDomElement idx = document.createElement(QStringLiteral("ModeIdx"));
        idx.setAttribute(QStringLiteral("type"), s.kind);
        idx.setAttribute(QStringLiteral("idx"), s.index);
        select.appendChild(idx);
    }
    element.appendChild(select);
    // setAttribute replaces an attribute of the same name, so a value the owner wrote earlier
    // gives way to this one.
    element.setAttribute(QStringLiteral("positive"), m_positive ? 1 : 0);
}

// The guide, the model pointer and the grid placement are left as they are, so a newly built copy
// reports guide widths of 0 until its own guide is set.
void CFDTDPort::copyFrom(const CFDTDPort& other)
{
    m_analytic = other.m_analytic;
    m_enabledMode = other.m_enabledMode;
    m_terminator = other.m_terminator;
    m_shape = other.m_shape;
    m_positive = other.m_positive;
    m_direction = other.m_direction;
    m_vc = other.m_vc;
    m_bc1N = other.m_bc1N;
    m_bc1P = other.m_bc1P;
    m_bc2N = other.m_bc2N;
    m_bc2P = other.m_bc2P;
    // A deep copy: later changes to one port's band must not reach the other.
    m_frequency = std::make_unique<CFDTDFrequency>(*other.m_frequency);
    m_crossIdx = other.m_crossIdx;
    m_starth = other.m_starth;
    m_startv = other.m_startv;
    m_hlength = other.m_hlength;
    m_vlength = other.m_vlength;
    // Tables are assigned into the existing slots, so their addresses do not change. The three
    // mode objects are not copied, because each port has built its own on its own slots.
    for (int i = 0; i < 15; ++i)
        m_tables[i] = other.m_tables[i];
    m_selection = other.m_selection;
}

void CFDTDPort::boundaries(int32_t& bc1N, int32_t& bc1P, int32_t& bc2N, int32_t& bc2P) const
{
    bc1N = m_bc1N;
    bc1P = m_bc1P;
    bc2N = m_bc2N;
    bc2P = m_bc2P;
}

// Only stores the codes. The conductor map is not rebuilt here; they reach it when locateCells
// next applies them.
void CFDTDPort::setBoundaries(int32_t bc1N, int32_t bc1P, int32_t bc2N, int32_t bc2P)
{
    m_bc1N = bc1N;
    m_bc1P = bc1P;
    m_bc2N = bc2N;
    m_bc2P = bc2P;
}

void CFDTDPort::crossSectionIndices(int32_t& crossIdx, int32_t& starth, int32_t& startv, int32_t& hlength,
                                    int32_t& vlength) const
{
    crossIdx = m_crossIdx;
    starth = m_starth;
    startv = m_startv;
    hlength = m_hlength;
    vlength = m_vlength;
}

// The origin is narrowed to float, so large coordinates lose digits (16777217 becomes 16777216),
// while the widths stay double. The caller provides room for three floats.
void CFDTDPort::guideGeometry(float origin[3], double& width1, double& width2, int32_t& symmetry) const
{
    origin[0] = static_cast<float>(m_guideOrigin.x);
    origin[1] = static_cast<float>(m_guideOrigin.y);
    origin[2] = static_cast<float>(m_guideOrigin.z);
    width1 = m_guideWidth1;
    width2 = m_guideWidth2;
    symmetry = m_circleSymmetry;
}

// TEE1 stands for all five TE tables, which works only while they list the same modes in the same
// order.
void CFDTDPort::teCutoffs(int& count, std::vector<double>& cutoffs) const
{
    modeList(m_tables[TEE1], count, cutoffs, nullptr);
}

void CFDTDPort::teModes(int& count, std::vector<double>& cutoffs, std::vector<int32_t>& indices) const
{
    modeList(m_tables[TEE1], count, cutoffs, &indices);
}

// The TM list comes from TMH1, a magnetic table, where the TE list comes from an electric one.
void CFDTDPort::tmCutoffs(int& count, std::vector<double>& cutoffs) const
{
    modeList(m_tables[TMH1], count, cutoffs, nullptr);
}

void CFDTDPort::tmModes(int& count, std::vector<double>& cutoffs, std::vector<int32_t>& indices) const
{
    modeList(m_tables[TMH1], count, cutoffs, &indices);
}

// The count may be taken from the result, the pointer or both; null is allowed.
int CFDTDPort::distributionCount(int* count) const
{
    const int n = static_cast<int>(m_tables[TEME1].entries.size());
    if (count)
        *count = n;
    return n;
}

// The pointer leads into the port's own array and lasts as long as the port, but readXml and
// copyFrom can replace the contents behind it.
PortModeTable* CFDTDPort::table(const QString& name)
{
    const int i = tableIndex(name);
    return i >= 0 ? &m_tables[i] : nullptr;
}

const PortModeTable* CFDTDPort::table(const QString& name) const
{
    const int i = tableIndex(name);
    return i >= 0 ? &m_tables[i] : nullptr;
}
