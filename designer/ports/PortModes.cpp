// Analytic modes of a rectangular guide, the samplers of the component
// tables and the normalisation integral of a mode.
#include <algorithm>
#include <cmath>

#include "CFDTDPort.h"
#include "PortModeGrid.h"
#include "Modeller_Query.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "settings/run/CFDTDFrequency.h"

using namespace PortModeGrid;

namespace PortModeGrid {

double projectScale()
{
    const int u = g_projectLengthUnit;
    return u >= 0 && u < kLengthUnitCount ? g_lengthUnitScale[u] : 1.0;
}

void allocate(PortModeTable& table, uint32_t count, int rows, int cols)
{
    table.clear();
    table.modeCount = count;
    table.rows = static_cast<uint32_t>(std::max(0, rows));
    table.cols = static_cast<uint32_t>(std::max(0, cols));
    table.allocate();
}

void Sampler::fill(PortModeTable& table, std::size_t mode, const Layout& layout, double* maximum,
                   const std::function<double(double, double)>& f) const
{
    const std::vector<double>& p1 = layout.centres1 ? h.centres : h.lines;
    const std::vector<double>& p2 = layout.centres2 ? v.centres : v.lines;
    for (uint32_t i = 0; i < table.rows && i < p1.size(); ++i)
        for (uint32_t j = 0; j < table.cols && j < p2.size(); ++j) {
            const double value = f(p1[i], p2[j]);
            table.at(mode, i, j) = value;
            if (maximum && std::fabs(value) > *maximum)
                *maximum = std::fabs(value);
        }
}

void scale(PortModeTable& table, std::size_t mode, double maximum)
{
    if (!(maximum > 0.0) || mode >= table.entries.size())
        return;
    for (double& value : table.entries[mode].field)
        value /= maximum;
}

} // namespace PortModeGrid

void CFDTDPort::bandInHertz(double& fmin, double& fmax) const
{
    fmin = m_frequency->minimumIn(0);
    fmax = m_frequency->maximumIn(0);
}

std::vector<double> CFDTDPort::positions(int inPlaneAxis, bool centres) const
{
    std::vector<double> out;
    if (m_direction < 0 || m_direction > 2)
        return out;
    const int axis = inPlaneAxis == 0 ? (m_direction + 1) % 3 : (m_direction + 2) % 3;
    const std::vector<double>* L = lines(axis);
    const int start = inPlaneAxis == 0 ? m_starth : m_startv;
    const int count = inPlaneAxis == 0 ? m_hlength : m_vlength;
    if (!L || start < 0)
        return out;
    const int n = static_cast<int>(L->size());
    for (int i = 0; i < count && start + i < n; ++i) {
        if (!centres)
            out.push_back((*L)[static_cast<std::size_t>(start + i)]);
        else if (i + 1 < count && start + i + 1 < n)
            out.push_back(((*L)[static_cast<std::size_t>(start + i)] +
                           (*L)[static_cast<std::size_t>(start + i + 1)]) / 2);
    }
    return out;
}

bool CFDTDPort::axisLines(int& a1, int& a2, const std::vector<double>*& l1, const std::vector<double>*& l2) const
{
    if (m_direction < 0 || m_direction > 2)
        return false;
    a1 = (m_direction + 1) % 3;
    a2 = (m_direction + 2) % 3;
    l1 = lines(a1);
    l2 = lines(a2);
    return l1 && l2 && !l1->empty() && !l2->empty();
}

bool CFDTDPort::modelCrossSection(double& eps, double& mu)
{
    auto* single = dynamic_cast<CFDTDSingle*>(m_model);
    if (!single || !single->hasBody())
        return false;
    double area = 0.0;
    return findCrossSection(&single->body(), m_starth, m_startv, m_hlength, m_vlength, m_direction, area, eps,
                            mu);
}

void CFDTDPort::computeModes()
{
    m_modeRefusal.clear();
    if (!m_model)
        return;
    for (int i = 10; i < 15; ++i)
        m_tables[i].clear();
    double eps = 0.0, mu = 0.0;
    if (!modelCrossSection(eps, mu))
        return;
    const auto* single = dynamic_cast<const CFDTDSingle*>(m_model);
    Modeller::Box3 box;
    int a1 = 0, a2 = 0;
    const std::vector<double>* L1 = nullptr;
    const std::vector<double>* L2 = nullptr;
    if (!Modeller::tightBox(single->body(), box) || box.empty || !axisLines(a1, a2, L1, L2))
        return;
    const auto line = [](const std::vector<double>* L, int k) {
        return k >= 0 && k < static_cast<int>(L->size()) ? (*L)[static_cast<std::size_t>(k)] : 0.0;
    };
    double origin[3];
    origin[m_direction] = box.low[m_direction];
    origin[a1] = line(L1, m_starth);
    origin[a2] = line(L2, m_startv);
    m_guideWidth1 = line(L1, m_starth + m_hlength - 1) - line(L1, m_starth);
    m_guideWidth2 = line(L2, m_startv + m_vlength - 1) - line(L2, m_startv);
    m_circleSymmetry = 0;

    // Mirror sides unfold the guide across that side.
    const auto mirrors = [](int32_t code) { return code == 2 || code == 3; };
    if (mirrors(m_bc1N)) {
        origin[a1] -= m_guideWidth1;
        m_guideWidth1 *= 2;
    }
    if (mirrors(m_bc1P))
        m_guideWidth1 *= 2;
    if (mirrors(m_bc2N)) {
        origin[a2] -= m_guideWidth2;
        m_guideWidth2 *= 2;
    }
    if (mirrors(m_bc2P))
        m_guideWidth2 *= 2;
    m_guideOrigin.x = origin[0];
    m_guideOrigin.y = origin[1];
    m_guideOrigin.z = origin[2];
    m_guideOrigin.ux = m_guideOrigin.uy = m_guideOrigin.uz = g_projectLengthUnit;

    m_shape = 1;
    computeRectTeModes(origin[a1], origin[a2], eps, mu);
    computeRectTmModes(origin[a1], origin[a2], eps, mu);
    recognizeCircle();
}

namespace {

// The five tables of an analytic kind, in their storage order from first:
// where each samples and whether the magnetic maximum scales it (else the
// electric one).
struct AnalyticKind {
    int first;
    int32_t enabledBit;
    Layout layouts[5];
    bool magnetic[5];
};

// TEE1, TEE2, TEH1, TEH2, TEH3; TEH3 takes the electric maximum.
constexpr AnalyticKind kTeKind{0, 1, {kCentreLine, kLineCentre, kLineCentre, kCentreLine, kCentreCentre},
                               {false, false, true, true, false}};
// TME1, TME2, TME3, TMH1, TMH2; TME3 takes the magnetic maximum.
constexpr AnalyticKind kTmKind{5, 2, {kCentreLine, kLineCentre, kLineLine, kLineCentre, kCentreLine},
                               {false, false, true, true, true}};

const AnalyticKind& analyticKind(int32_t kind) { return kind == kModeTM ? kTmKind : kTeKind; }

// The admitted index pairs of a rectangular guide, m-major.
std::vector<AnalyticMode> rectModes(double a, double b, double q, double fmin, double fmax, bool te)
{
    std::vector<AnalyticMode> out;
    if (!(a > 0.0) || !(b > 0.0) || !(q > 0.0) || !std::isfinite(fmax))
        return out;
    const double mLimit = std::floor(2 * a * fmax * q), nLimit = std::floor(2 * b * fmax * q);
    // A band beyond any table the grid can resolve admits nothing.
    if (!(mLimit < 1e6) || !(nLimit < 1e6))
        return out;
    const int M = static_cast<int>(mLimit), N = static_cast<int>(nLimit);
    for (int m = te ? 0 : 1; m <= M; ++m)
        for (int n = te ? 0 : 1; n <= N; ++n) {
            if (m == 0 && n == 0)
                continue;
            const double fc = (0.5 / q) * std::sqrt((m / a) * (m / a) + (n / b) * (n / b));
            if (fmin <= fc && fc <= fmax)
                out.push_back({m, n, fc, 0.0});
        }
    return out;
}

} // namespace

bool CFDTDPort::setUpAnalyticTables(int32_t kind, const AnalyticModeList& modesFor,
                                    std::vector<AnalyticMode>& modes, Sampler& sampler, double& sigma)
{
    const AnalyticKind& k = analyticKind(kind);
    PortModeTable* tables = &m_tables[k.first];
    for (int t = 0; t < 5; ++t)
        tables[t].clear();
    modes.clear();
    int a1 = 0, a2 = 0;
    const std::vector<double>* L1 = nullptr;
    const std::vector<double>* L2 = nullptr;
    if (!(m_enabledMode & k.enabledBit) || !axisLines(a1, a2, L1, L2))
        return false;
    sigma = projectScale();
    double fmin = 0.0, fmax = 0.0;
    bandInHertz(fmin, fmax);
    modes = modesFor(sigma, fmin, fmax);
    // The band sizes the tables: one that admits more modes or samples than
    // a table holds is refused before anything is allocated.
    const uint64_t samples = uint64_t(std::max(m_hlength, 0)) * uint64_t(std::max(m_vlength, 0));
    if (modes.size() > PortModeTable::kMaxModes || uint64_t(modes.size()) * samples > PortModeTable::kMaxValues) {
        // The first kind refused is named.
        if (m_modeRefusal.isEmpty())
            m_modeRefusal = QStringLiteral("the band %1 to %2 Hz admits %3 %4 modes of %5 x %6 samples, more than the "
                                       "%7 modes and %8 samples a mode table holds")
                            .arg(fmin)
                            .arg(fmax)
                            .arg(modes.size())
                            .arg(kind == kModeTM ? QStringLiteral("TM") : QStringLiteral("TE"))
                            .arg(m_hlength)
                            .arg(m_vlength)
                            .arg(PortModeTable::kMaxModes)
                            .arg(PortModeTable::kMaxValues);
        modes.clear();
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(modes.size());
    // A table sampled at cell centres along an axis has one sample fewer
    // there than one sampled on the lines.
    for (int t = 0; t < 5; ++t)
        allocate(tables[t], count, m_hlength - (k.layouts[t].centres1 ? 1 : 0),
                 m_vlength - (k.layouts[t].centres2 ? 1 : 0));
    for (std::size_t i = 0; i < modes.size(); ++i)
        for (int t = 0; t < 5; ++t) {
            tables[t].entries[i].cutoff = modes[i].fc;
            tables[t].entries[i].m = modes[i].m;
            tables[t].entries[i].n = modes[i].n;
        }
    sampler = Sampler{{positions(0, false), positions(0, true)}, {positions(1, false), positions(1, true)}};
    return true;
}

void CFDTDPort::scaleAnalyticTables(int32_t kind, const std::vector<double>& eMax, const std::vector<double>& hMax)
{
    const AnalyticKind& k = analyticKind(kind);
    PortModeTable* tables = &m_tables[k.first];
    for (std::size_t i = 0; i < eMax.size() && i < hMax.size(); ++i)
        for (int t = 0; t < 5; ++t)
            scale(tables[t], i, k.magnetic[t] ? hMax[i] : eMax[i]);
    sortModesByCutoff(tables[0], tables[1], tables[2], &tables[3], &tables[4]);
}

void CFDTDPort::computeRectTeModes(double o1, double o2, double eps, double mu)
{
    double a = 0.0, b = 0.0, sigma = 0.0;
    std::vector<AnalyticMode> modes;
    Sampler s;
    const auto list = [&](double scale, double fmin, double fmax) {
        a = m_guideWidth1 * scale;
        b = m_guideWidth2 * scale;
        return rectModes(a, b, std::sqrt(eps * mu), fmin, fmax, true);
    };
    if (!setUpAnalyticTables(kModeTE, list, modes, s, sigma))
        return;
    PortModeTable& e1 = m_tables[0];
    PortModeTable& e2 = m_tables[1];
    PortModeTable& h1 = m_tables[2];
    PortModeTable& h2 = m_tables[3];
    PortModeTable& h3 = m_tables[4];
    std::vector<double> eMax(modes.size(), 0.0), hMax(modes.size(), 0.0);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const AnalyticMode& md = modes[k];
        const double km = md.m * Designer_Pi / a, kn = md.n * Designer_Pi / b, fc = md.fc;
        const auto X = [&](double p1) { return (p1 - o1) * sigma; };
        const auto Y = [&](double p2) { return (p2 - o2) * sigma; };
        s.fill(e1, k, kCentreLine, &eMax[k], [&](double p1, double p2) {
            return (kn / eps) * std::cos(km * X(p1)) * std::sin(kn * Y(p2));
        });
        s.fill(e2, k, kLineCentre, &eMax[k], [&](double p1, double p2) {
            return -(km / eps) * std::sin(km * X(p1)) * std::cos(kn * Y(p2));
        });
        s.fill(h1, k, kLineCentre, &hMax[k], [&](double p1, double p2) {
            return (km / (eps * mu)) * std::sin(km * X(p1)) * std::cos(kn * Y(p2));
        });
        s.fill(h2, k, kCentreLine, &hMax[k], [&](double p1, double p2) {
            return (kn / (eps * mu)) * std::cos(km * X(p1)) * std::sin(kn * Y(p2));
        });
        s.fill(h3, k, kCentreCentre, nullptr, [&](double p1, double p2) {
            return -Designer_TwoPi * fc * std::cos(km * X(p1)) * std::cos(kn * Y(p2));
        });
    }
    scaleAnalyticTables(kModeTE, eMax, hMax);
}

void CFDTDPort::computeRectTmModes(double o1, double o2, double eps, double mu)
{
    double a = 0.0, b = 0.0, sigma = 0.0;
    std::vector<AnalyticMode> modes;
    Sampler s;
    const auto list = [&](double scale, double fmin, double fmax) {
        a = m_guideWidth1 * scale;
        b = m_guideWidth2 * scale;
        return rectModes(a, b, std::sqrt(eps * mu), fmin, fmax, false);
    };
    if (!setUpAnalyticTables(kModeTM, list, modes, s, sigma))
        return;
    PortModeTable& e1 = m_tables[5];
    PortModeTable& e2 = m_tables[6];
    PortModeTable& e3 = m_tables[7];
    PortModeTable& h1 = m_tables[8];
    PortModeTable& h2 = m_tables[9];
    std::vector<double> eMax(modes.size(), 0.0), hMax(modes.size(), 0.0);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const AnalyticMode& md = modes[k];
        const double km = md.m * Designer_Pi / a, kn = md.n * Designer_Pi / b, fc = md.fc;
        const auto X = [&](double p1) { return (p1 - o1) * sigma; };
        const auto Y = [&](double p2) { return (p2 - o2) * sigma; };
        s.fill(e1, k, kCentreLine, &eMax[k], [&](double p1, double p2) {
            return -(km / mu) * std::cos(km * X(p1)) * std::sin(kn * Y(p2));
        });
        s.fill(e2, k, kLineCentre, &eMax[k], [&](double p1, double p2) {
            return -(kn / mu) * std::sin(km * X(p1)) * std::cos(kn * Y(p2));
        });
        s.fill(e3, k, kLineLine, nullptr, [&](double p1, double p2) {
            return -Designer_TwoPi * fc * std::sin(km * X(p1)) * std::sin(kn * Y(p2));
        });
        s.fill(h1, k, kLineCentre, &hMax[k], [&](double p1, double p2) {
            return (kn / mu) * std::sin(km * X(p1)) * std::cos(kn * Y(p2));
        });
        s.fill(h2, k, kCentreLine, &hMax[k], [&](double p1, double p2) {
            return -(km / mu) * std::cos(km * X(p1)) * std::sin(kn * Y(p2));
        });
    }
    scaleAnalyticTables(kModeTM, eMax, hMax);
}

void CFDTDPort::sortModesByCutoff(PortModeTable& key, PortModeTable& t2, PortModeTable& t3, PortModeTable* t4,
                                  PortModeTable* t5)
{
    const std::size_t n = key.entries.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k) {
            if (!(key.entries[i].cutoff > key.entries[k].cutoff))
                continue;
            for (PortModeTable* t : {&key, &t2, &t3, t4, t5})
                if (t && i < t->entries.size() && k < t->entries.size())
                    std::swap(t->entries[i], t->entries[k]);
        }
}

bool CFDTDPort::modeField(const PortModeTable* tables[7], const bool centres[7][2], int modeIndex, int code,
                          int& rows, int& cols, std::vector<double>& c1, std::vector<double>& c2,
                          std::vector<float>& values) const
{
    c1.clear();
    c2.clear();
    values.clear();
    if (code < 0 || code > 6 || !tables[code])
        return false;
    const PortModeTable& t = *tables[code];
    rows = static_cast<int>(t.rows);
    cols = static_cast<int>(t.cols);
    int a1 = 0, a2 = 0;
    const std::vector<double>* L1 = nullptr;
    const std::vector<double>* L2 = nullptr;
    if (!axisLines(a1, a2, L1, L2))
        return false;
    if (modeIndex < 0 || static_cast<std::size_t>(modeIndex) >= t.entries.size())
        return false;
    // The positions from the start lines on, as many as the table has.
    const auto take = [&](const std::vector<double>& L, int start, int count, bool centre,
                          std::vector<double>& out) {
        for (int i = 0; i < count; ++i) {
            const long k = static_cast<long>(start) + i;
            if (k < 0 || k + (centre ? 1 : 0) >= static_cast<long>(L.size()))
                return false;
            out.push_back(centre ? (L[static_cast<std::size_t>(k)] + L[static_cast<std::size_t>(k + 1)]) / 2
                                 : L[static_cast<std::size_t>(k)]);
        }
        return true;
    };
    if (!take(*L1, m_starth, rows, centres[code][0], c1) || !take(*L2, m_startv, cols, centres[code][1], c2)) {
        c1.clear();
        c2.clear();
        return false;
    }
    const PortModeEntry& e = t.entries[static_cast<std::size_t>(modeIndex)];
    values.reserve(e.field.size());
    for (double value : e.field)
        values.push_back(static_cast<float>(value));
    return true;
}

bool CFDTDPort::teModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                            std::vector<double>& c2, std::vector<float>& values) const
{
    const PortModeTable* tables[7] = {&m_tables[0], &m_tables[1], nullptr, &m_tables[2],
                                      &m_tables[3], &m_tables[4], nullptr};
    static const bool centres[7][2] = {{true, false}, {false, true}, {false, false}, {false, true},
                                       {true, false}, {true, true},  {false, false}};
    return modeField(tables, centres, modeIndex, code, rows, cols, c1, c2, values);
}

bool CFDTDPort::tmModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                            std::vector<double>& c2, std::vector<float>& values) const
{
    const PortModeTable* tables[7] = {&m_tables[5], &m_tables[6], &m_tables[7], &m_tables[8],
                                      &m_tables[9], nullptr,      nullptr};
    static const bool centres[7][2] = {{true, false}, {false, true}, {false, false}, {false, true},
                                       {true, false}, {false, false}, {false, false}};
    return modeField(tables, centres, modeIndex, code, rows, cols, c1, c2, values);
}

bool CFDTDPort::temModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                             std::vector<double>& c2, std::vector<float>& values) const
{
    const PortModeTable* tables[7] = {&m_tables[10], &m_tables[11], nullptr,       &m_tables[12],
                                      &m_tables[13], nullptr,       &m_tables[14]};
    static const bool centres[7][2] = {{true, false}, {false, true}, {false, false}, {false, true},
                                       {true, false}, {false, false}, {false, false}};
    return modeField(tables, centres, modeIndex, code, rows, cols, c1, c2, values);
}

namespace {

// Weights of the sample coordinates of one axis; a single sample weighs the
// one cell the window spans there (cell is 0 when it spans none).
std::vector<double> weights(const std::vector<double>& c, double cell)
{
    const std::size_t n = c.size();
    std::vector<double> w(n, 0.0);
    if (n == 1) {
        w[0] = cell;
        return w;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            w[i] = c[1] - c[0];
        else if (i == n - 1)
            w[i] = c[n - 1] - c[n - 2];
        else
            w[i] = (c[i + 1] - c[i - 1]) / 2;
    }
    return w;
}

} // namespace

double CFDTDPort::modeNormalization(int kind, int modeIndex, bool* ok) const
{
    if (ok)
        *ok = false;
    if (kind < 0 || kind > 2) {
        if (ok)
            *ok = true;
        return 0.0;
    }
    int a1 = 0, a2 = 0;
    const std::vector<double>* L1 = nullptr;
    const std::vector<double>* L2 = nullptr;
    if (!axisLines(a1, a2, L1, L2))
        return 0.0;
    const auto cellOf = [](const std::vector<double>* L, int start, int count) {
        if (count < 2 || start < 0 || start + 1 >= static_cast<int>(L->size()))
            return 0.0;
        return (*L)[static_cast<std::size_t>(start + 1)] - (*L)[static_cast<std::size_t>(start)];
    };
    const double cell1 = cellOf(L1, m_starth, m_hlength), cell2 = cellOf(L2, m_startv, m_vlength);
    // Sum of a(i, j) b(i, j) w over the positions of the first table.
    double S = 0.0;
    const auto add = [&](auto sampler, int codeA, int codeB) {
        int ra = 0, ca = 0, rb = 0, cb = 0;
        std::vector<double> c1, c2, d1, d2;
        std::vector<float> va, vb;
        if (!(this->*sampler)(modeIndex, codeA, ra, ca, c1, c2, va) ||
            !(this->*sampler)(modeIndex, codeB, rb, cb, d1, d2, vb) || ra != rb || ca != cb)
            return false;
        const std::vector<double> w1 = weights(c1, cell1), w2 = weights(c2, cell2);
        for (int i = 0; i < ra; ++i)
            for (int j = 0; j < ca; ++j) {
                const std::size_t k = static_cast<std::size_t>(i) * ca + j;
                const float product = va[k] * vb[k];
                S += static_cast<double>(product) * w1[static_cast<std::size_t>(i)] *
                     w2[static_cast<std::size_t>(j)];
            }
        return true;
    };
    bool done = false;
    if (kind == kModeTE)
        done = add(&CFDTDPort::teModeField, 3, 3) && add(&CFDTDPort::teModeField, 4, 4);
    else if (kind == kModeTM)
        done = add(&CFDTDPort::tmModeField, 0, 0) && add(&CFDTDPort::tmModeField, 1, 1);
    else
        done = add(&CFDTDPort::temModeField, 0, 4) && add(&CFDTDPort::temModeField, 3, 1);
    if (!done)
        return 0.0;
    if (ok)
        *ok = true;
    const double sigma = projectScale();
    return S * sigma * sigma;
}
