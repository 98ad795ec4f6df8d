// Circular guides: a port face that is a disc, a half disc or a quarter
// disc, and the TE and TM modes of the circular guide it stands for.
#include <cmath>

#include "CFDTDPort.h"
#include "PortModeGrid.h"
#include "Modeller_Query.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "settings/run/CFDTDFrequency.h"

using namespace PortModeGrid;

namespace {

// The first five zeros of J'm (of J1 for m = 0), m = 0 .. 11; the sixth
// column is not used.
const double g_besselDerivativeZeros[12][6] = {
    {3.8318, 7.0156, 10.1735, 13.3237, 16.4706, -1},  {1.8412, 5.3315, 8.5363, 11.706, 14.8636, -1},
    {3.0542, 6.7062, 9.9695, 13.1704, 16.3475, -1},   {4.2012, 8.0153, 11.3459, 14.5859, 17.7888, -1},
    {5.3175, 9.2824, 12.6819, 15.9641, 19.196, -1},   {6.4155, 10.5199, 13.9872, 17.3129, 20.5755, -1},
    {7.5013, 11.7349, 15.2682, 18.6375, 21.9317, -1}, {8.5777, 12.9324, 16.5294, 19.9419, 23.2681, -1},
    {9.6474, 14.1155, 17.774, 21.2291, 24.5872, -1},  {10.7114, 15.2867, 19.0046, 22.5014, 25.8913, -1},
    {11.7708, 16.4479, 20.223, 23.7607, 27.182, -1},  {12.8264, 17.6003, 21.4309, 25.0085, 28.4609, -1}};

// The first five zeros of Jm, m = 0 .. 11.
const double g_besselZeros[12][6] = {
    {2.4049, 5.5201, 8.6537, 11.7915, 14.9309, 0},    {3.8318, 7.0156, 10.1735, 13.3237, 16.4706, 0},
    {5.1357, 8.4173, 11.6199, 14.796, 17.9598, 0},    {6.3802, 9.761, 13.0152, 16.2235, 19.4094, 0},
    {7.5884, 11.0647, 14.3726, 17.616, 20.8269, 0},   {8.7715, 12.3386, 15.7002, 18.9801, 22.2178, 0},
    {9.9361, 13.5893, 17.0038, 20.3208, 23.5801, 0},  {11.0864, 14.8213, 18.2876, 21.6415, 24.9349, 0},
    {12.2251, 16.0378, 19.5545, 22.9452, 26.2668, 0}, {13.3543, 17.2412, 20.8071, 24.2339, 27.5838, 0},
    {14.4755, 18.4335, 22.047, 25.5095, 28.8874, 0},  {15.5898, 19.616, 23.2759, 26.7733, 30.1791, 0}};

std::vector<AnalyticMode> circModes(const double zeros[12][6], double R, double q, int symmetry, double fmin,
                                    double fmax)
{
    std::vector<AnalyticMode> out;
    // Written as a negated comparison so that a NaN is turned away as well as zero and negative
    // values; both numbers are divisors below.
    if (!(R > 0.0) || !(q > 0.0))
        return out;
    // A negative symmetry code means that two sides fold the guide. It keeps m = 1, 3, .. 11; the
    // other codes go through m = 0 .. 11.
    const bool odd = symmetry == -1 || symmetry == -2;
    for (int m = odd ? 1 : 0; m < 12; m += odd ? 2 : 1)
        for (int k = 0; k < 5; ++k) {
            const double z = zeros[m][k];
            const double fc = z / (q * R * Designer_TwoPi);
            // The second number of a mode counts zeros from 1, hence k + 1. The last entry, z / R,
            // is the cutoff wave number that the field formulas use as kc.
            if (fmin <= fc && fc <= fmax)
                out.push_back({m, k + 1, fc, z / R});
        }
    return out;
}

// The weights (c, s) of cos(m phi) and sin(m phi) of the longitudinal
// component.
void teWeights(int symmetry, double& c, double& s)
{
    // The longitudinal component of a TE mode is magnetic and has no slope across a conducting
    // wall. Code 1 can stand for a wall along phi = 0, where the cosine fits; codes 2 and -2 take
    // the sine.
    const bool sine = symmetry == 2 || symmetry == -2;
    c = sine ? 0.0 : 1.0;
    s = sine ? 1.0 : 0.0;
}

void tmWeights(int symmetry, double& c, double& s)
{
    // The codes are the other way round than for TE, because here the longitudinal component is
    // electric and must vanish on a wall. For code 1 with a wall along phi = 0 that asks for sin(m
    // phi).
    const bool sine = symmetry == 1 || symmetry == -1;
    c = sine ? 0.0 : 1.0;
    s = sine ? 1.0 : 0.0;
}

// The polar quantities of one sample.
struct Polar {
    // Stays false for a sample on or beyond the rim; the field functions then return 0 without
    // using the other members.
    bool inside = false;
    // J and dJ are the Bessel function and its derivative at kc * rho. P is the angular factor of
    // the longitudinal component and Q is its derivative by phi divided by m, which is why the
    // field formulas multiply Q by m.
    double rho = 0.0, phi = 0.0, J = 0.0, dJ = 0.0, P = 0.0, Q = 0.0;
};

// x and y are offsets from the centre in the same unit as R. The rim itself counts as outside, so
// a sample exactly at rho = R gets no field.
Polar polar(double x, double y, double R, int m, double kc, double c, double s)
{
    Polar p;
    p.rho = std::sqrt(x * x + y * y);
    p.phi = std::atan2(y, x);
    if (p.rho >= R)
        return p;
    p.inside = true;
    const float t = static_cast<float>(kc * p.rho);
    p.J = CFDTDUtility::besselJn(m, t);
    p.dJ = CFDTDUtility::besselJnDerivative(m, t);
    p.P = s * std::sin(m * p.phi) + c * std::cos(m * p.phi);
    p.Q = s * std::cos(m * p.phi) - c * std::sin(m * p.phi);
    return p;
}

} // namespace

// Tells a full, half or quarter disc apart by how many corners of the face's bounding box touch
// the body: none, two or three. From that come the centre, the full guide widths and the symmetry
// code, and then the TE and TM tables are computed. The early returns all come before m_shape is
// set, so a face that does not fit keeps its earlier shape.
void CFDTDPort::recognizeCircle()
{
    auto* single = dynamic_cast<CFDTDSingle*>(m_model);
    if (!single || !single->hasBody())
        return;
    double eps = 0.0, mu = 0.0;
    if (!modelCrossSection(eps, mu))
        return;
    int a1 = 0, a2 = 0;
    const std::vector<double>* L1 = nullptr;
    const std::vector<double>* L2 = nullptr;
    Modeller::Box3 box;
    // The box has to fit the body closely: with a loose one the corners would miss the body, and a
    // half or quarter disc would be taken for a full one.
    if (!axisLines(a1, a2, L1, L2) || !Modeller::tightBox(single->body(), box) || box.empty)
        return;
    // Corners low-low, high-low, high-high, low-high.
    Modeller::Vec3 corner[4] = {box.low, box.low, box.high, box.high};
    corner[1][a1] = box.high[a1];
    corner[3][a1] = box.low[a1];
    bool touch[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        touch[k] = CFDTDUtility::pointTouchesEntity(corner[k], single->body(), -1.0);
        count += touch[k] ? 1 : 0;
    }
    Modeller::Vec3 centre;
    if (count == 0) {
        centre = (box.low + box.high) * 0.5;
    } else if (count == 2) {
        int first = -1, second = -1;
        for (int k = 0; k < 4; ++k)
            if (touch[k])
                (first < 0 ? first : second) = k;
        // A half disc reaches the box's corners at the two ends of its straight edge, and the
        // centre is the middle of that edge.
        centre = (corner[first] + corner[second]) * 0.5;
    } else if (count == 3) {
        int missing = 0;
        for (int k = 0; k < 4; ++k)
            if (!touch[k])
                missing = k;
        // A quarter disc misses just the corner facing its arc, and the centre is the corner
        // diagonally opposite. The corners run round the box, so that is two places on: missing
        // corner 2 (high-high) gives corner 0 (low-low).
        centre = corner[(missing + 2) % 4];
    } else {
        return;
    }
    const auto line = [](const std::vector<double>* L, int k) {
        return k >= 0 && k < static_cast<int>(L->size()) ? (*L)[static_cast<std::size_t>(k)] : 0.0;
    };
    m_guideWidth1 = line(L1, m_starth + m_hlength - 1) - line(L1, m_starth);
    m_guideWidth2 = line(L2, m_startv + m_vlength - 1) - line(L2, m_startv);
    m_circleSymmetry = 0;
    // The first folding side sets the code and a second one flips its sign. Two sides with value 1
    // therefore give 1 and then -1.
    const auto update = [&](int v) { m_circleSymmetry = m_circleSymmetry == 0 ? v : -m_circleSymmetry; };
    // Each side: its code, its two corners and the values for mirror codes
    // (2, 3) and for conductor codes (0, 1) whose side the body fills.
    struct Side {
        int32_t code;
        int c1, c2;
        int mirrorValue, wallValue;
        double* width;
    };
    const Side sides[4] = {{m_bc1N, 0, 3, 1, 2, &m_guideWidth1},
                           {m_bc1P, 1, 2, 1, 2, &m_guideWidth1},
                           {m_bc2N, 0, 1, 2, 1, &m_guideWidth2},
                           {m_bc2P, 2, 3, 2, 1, &m_guideWidth2}};
    for (const Side& side : sides) {
        int v = 0;
        // A mirror side folds the guide wherever it stands. A conductor side does so just when the
        // body touches both of its corners, that is, when the disc's straight edge lies on it;
        // otherwise it is merely a wall beside the disc.
        if (side.code == 2 || side.code == 3)
            v = side.mirrorValue;
        else if ((side.code == 0 || side.code == 1) && touch[side.c1] && touch[side.c2])
            v = side.wallValue;
        // Past this test the window shows half of the guide across this side, so the width is
        // doubled. A window 5 wide with a mirror on its low side gives a guide 10 wide, from whose
        // half the radius is taken later.
        if (v == 0)
            continue;
        *side.width *= 2;
        update(v);
    }
    m_guideOrigin.x = centre.x;
    m_guideOrigin.y = centre.y;
    m_guideOrigin.z = centre.z;
    m_guideOrigin.ux = m_guideOrigin.uy = m_guideOrigin.uz = g_projectLengthUnit;
    m_shape = 2;
    computeCircTeModes(centre[a1], centre[a2], eps, mu);
    computeCircTmModes(centre[a1], centre[a2], eps, mu);
}

// Fills tables 0 to 4 with the TE modes: two transverse electric, two transverse magnetic and the
// longitudinal magnetic component. (c1, c2) is the disc's centre in the port plane.
void CFDTDPort::computeCircTeModes(double c1, double c2, double eps, double mu)
{
    double R = 0.0, sigma = 0.0;
    std::vector<AnalyticMode> modes;
    Sampler s;
    // Besides returning the modes this sets R, which the field functions below capture. R starts
    // at 0, and with that value polar would call every sample outside, so the list must have been
    // made before any sampling.
    const auto list = [&](double scale, double fmin, double fmax) {
        R = m_guideWidth1 * 0.5 * scale;
        return circModes(g_besselDerivativeZeros, R, std::sqrt(eps * mu), m_circleSymmetry, fmin, fmax);
    };
    if (!setUpAnalyticTables(kModeTE, list, modes, s, sigma))
        return;
    PortModeTable& e1 = m_tables[0];
    PortModeTable& e2 = m_tables[1];
    PortModeTable& h1 = m_tables[2];
    PortModeTable& h2 = m_tables[3];
    PortModeTable& h3 = m_tables[4];
    double cw = 0.0, sw = 0.0;
    teWeights(m_circleSymmetry, cw, sw);
    std::vector<double> eMax(modes.size(), 0.0), hMax(modes.size(), 0.0);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const AnalyticMode& md = modes[k];
        const int m = md.m;
        const double kc = md.kc, fc = md.fc;
        // The transverse electric field in polar form at a sample.
        const auto field = [&](double p1, double p2, Polar& p, double& er, double& ef) {
            p = polar((p1 - c1) * sigma, (p2 - c2) * sigma, R, m, kc, cw, sw);
            if (!p.inside)
                return false;
            // J / rho cannot be evaluated at the centre. Its limit there is kc * J'(0), which the
            // first form uses; for m = 0 the factor m makes the term zero either way.
            er = p.rho < 1e-40 ? -(m * kc / eps) * p.dJ * p.Q : -(m / (eps * p.rho)) * p.J * p.Q;
            ef = (kc / eps) * p.dJ * p.P;
            return true;
        };
        // Turns the radial and angular parts into the component along the first axis. The
        // components are sampled at different places of the grid: this one between lines along one
        // axis and on lines along the other.
        s.fill(e1, k, kCentreLine, &eMax[k], [&](double p1, double p2) {
            Polar p;
            double er = 0, ef = 0;
            return field(p1, p2, p, er, ef) ? er * std::cos(p.phi) - ef * std::sin(p.phi) : 0.0;
        });
        s.fill(e2, k, kLineCentre, &eMax[k], [&](double p1, double p2) {
            Polar p;
            double er = 0, ef = 0;
            return field(p1, p2, p, er, ef) ? er * std::sin(p.phi) + ef * std::cos(p.phi) : 0.0;
        });
        // The transverse magnetic field is the electric one turned by a quarter turn and divided
        // by mu: h1 = -e2 / mu and h2 = e1 / mu. Hence h1 uses the sample places of e2, and h2
        // those of e1.
        s.fill(h1, k, kLineCentre, &hMax[k], [&](double p1, double p2) {
            Polar p;
            double er = 0, ef = 0;
            return field(p1, p2, p, er, ef) ? -(er * std::sin(p.phi) + ef * std::cos(p.phi)) / mu : 0.0;
        });
        s.fill(h2, k, kCentreLine, &hMax[k], [&](double p1, double p2) {
            Polar p;
            double er = 0, ef = 0;
            return field(p1, p2, p, er, ef) ? (er * std::cos(p.phi) - ef * std::sin(p.phi)) / mu : 0.0;
        });
        // Because kc = 2 pi fc sqrt(mu eps), the factor before J * P comes to -2 pi fc. No peak is
        // passed, so this component does not count towards hMax.
        s.fill(h3, k, kCentreCentre, nullptr, [&](double p1, double p2) {
            const Polar p = polar((p1 - c1) * sigma, (p2 - c2) * sigma, R, m, kc, cw, sw);
            return p.inside ? -(kc * kc / (Designer_TwoPi * fc * mu * eps)) * p.J * p.P : 0.0;
        });
    }
    scaleAnalyticTables(kModeTE, eMax, hMax);
}

// The TM counterpart of computeCircTeModes, filling tables 5 to 9. It takes the zeros of Jm
// itself, since the longitudinal electric field has to vanish on the rim; list again sets R as a
// side effect.
void CFDTDPort::computeCircTmModes(double c1, double c2, double eps, double mu)
{
    double R = 0.0, sigma = 0.0;
    std::vector<AnalyticMode> modes;
    Sampler s;
    const auto list = [&](double scale, double fmin, double fmax) {
        R = m_guideWidth1 * 0.5 * scale;
        return circModes(g_besselZeros, R, std::sqrt(eps * mu), m_circleSymmetry, fmin, fmax);
    };
    if (!setUpAnalyticTables(kModeTM, list, modes, s, sigma))
        return;
    PortModeTable& e1 = m_tables[5];
    PortModeTable& e2 = m_tables[6];
    PortModeTable& e3 = m_tables[7];
    PortModeTable& h1 = m_tables[8];
    PortModeTable& h2 = m_tables[9];
    double cw = 0.0, sw = 0.0;
    tmWeights(m_circleSymmetry, cw, sw);
    std::vector<double> eMax(modes.size(), 0.0), hMax(modes.size(), 0.0);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const AnalyticMode& md = modes[k];
        const int m = md.m;
        const double kc = md.kc, fc = md.fc;
        const auto at = [&](double p1, double p2) {
            return polar((p1 - c1) * sigma, (p2 - c2) * sigma, R, m, kc, cw, sw);
        };
        const auto electric = [&](const Polar& p, double& er, double& ef) {
            er = -(kc / (eps * mu)) * p.dJ * p.P;
            // The same centre limit as for TE, with kc * J' in place of J / rho.
            ef = p.rho < 1e-40 ? -(m * kc / (eps * mu)) * p.dJ * p.Q : -(m / (eps * mu * p.rho)) * p.J * p.Q;
        };
        // This is the electric field turned by a quarter turn and multiplied by eps: hr = -eps *
        // ef and hf = eps * er. A change to one of the two functions has to be made in the other
        // too.
        const auto magnetic = [&](const Polar& p, double& hr, double& hf) {
            hr = p.rho < 1e-40 ? (m * kc / mu) * p.dJ * p.Q : (m / (mu * p.rho)) * p.J * p.Q;
            hf = -(kc / mu) * p.dJ * p.P;
        };
        s.fill(e1, k, kCentreLine, &eMax[k], [&](double p1, double p2) {
            const Polar p = at(p1, p2);
            double er = 0, ef = 0;
            if (!p.inside)
                return 0.0;
            electric(p, er, ef);
            return er * std::cos(p.phi) - ef * std::sin(p.phi);
        });
        s.fill(e2, k, kLineCentre, &eMax[k], [&](double p1, double p2) {
            const Polar p = at(p1, p2);
            double er = 0, ef = 0;
            if (!p.inside)
                return 0.0;
            electric(p, er, ef);
            return er * std::sin(p.phi) + ef * std::cos(p.phi);
        });
        // Sampled where the lines cross. Nodes on or beyond the rim get 0, which agrees with the
        // field vanishing on the guide's wall.
        s.fill(e3, k, kLineLine, nullptr, [&](double p1, double p2) {
            const Polar p = at(p1, p2);
            return p.inside ? -(kc * kc / (Designer_TwoPi * fc * mu * eps)) * p.J * p.P : 0.0;
        });
        s.fill(h1, k, kLineCentre, &hMax[k], [&](double p1, double p2) {
            const Polar p = at(p1, p2);
            double hr = 0, hf = 0;
            if (!p.inside)
                return 0.0;
            magnetic(p, hr, hf);
            return hr * std::cos(p.phi) - hf * std::sin(p.phi);
        });
        s.fill(h2, k, kCentreLine, &hMax[k], [&](double p1, double p2) {
            const Polar p = at(p1, p2);
            double hr = 0, hf = 0;
            if (!p.inside)
                return 0.0;
            magnetic(p, hr, hf);
            return hr * std::sin(p.phi) + hf * std::cos(p.phi);
        });
    }
    scaleAnalyticTables(kModeTM, eMax, hMax);
}
