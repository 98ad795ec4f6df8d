// object_case PATH KIND INFO: writes, through the pre-calculation thread, the
// case file of a small project with sources and monitors, and its
// description for the spectrum tool (examples/point_signal) into INFO.
//   cavity  a PEC box of 20 x 24 x 28 mm in 1 mm cells, a voltage source on
//           the line (3, 3, 3)-(3, 3, 6) mm driven by a Gaussian pulse of
//           0 .. 20 GHz, an E point monitor at (7, 9, 11) mm, 8000 steps. The
//           description lists the grid's TM110 and TM111 resonances:
//           sin(pi f dt) = c' dt sqrt(sum (sin(m pi / 2N) / d)^2), with c' of
//           the solver's vacuum constants and dt the case's single-precision
//           time step.
// Exit status 1, with the reason, when the thread refuses the case.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modeller_Make.h"
#include "object_scene.h"

namespace {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;
constexpr double kPi = 3.14159265358979323846;

// The resonance (m, n, p) of a box of N cells of width d (m) per axis on the
// Yee grid with the time step dt.
double gridResonance(const int mode[3], const int cells[3], double d, double dt)
{
    const double c = 1.0 / std::sqrt(kEps0 * kMu0);
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double s = std::sin(mode[a] * kPi / (2.0 * cells[a])) / d;
        sum += s * s;
    }
    return std::asin(c * dt * std::sqrt(sum)) / (kPi * dt);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool sheet = argc >= 4 && std::strncmp(argv[2], "sheet", 5) == 0;
    if (argc < 4 || (std::strcmp(argv[2], "cavity") != 0 && !sheet)) {
        std::fprintf(stderr, "usage: object_case PATH cavity|sheet[-hard][-negative] INFO\n");
        return 2;
    }
    if (sheet) {
        // A 16 mm PEC box (its lowest resonance lies near 13 GHz), a 2 x 2 mm current-source sheet
        // normal to +z at z = 8 mm, a current-probe sheet one cell larger
        // on every side around it in the same plane; the probe's positive
        // flag cleared when KIND names "negative", the source hard when it
        // names "hard".
        const double size[3] = {16, 16, 16};
        const int count = 300;
        ObjectScene::Project p(size, 0, 0, count, 10);
        const auto plate = [](double lo, double hi) {
            Modeller::Face face;
            Modeller::Body b;
            (void)Modeller::makePlanarFace({lo, lo, 8}, {hi, lo, 8}, {lo, hi, 8}, face);
            (void)Modeller::makeBodyFromFaces({face}, b);
            (void)Modeller::bodyTo2d(b);
            return b;
        };
        p.add(QStringLiteral("source"), plate(7, 9),
              QStringLiteral("<CurrentExcitation positive=\"1\" hard=\"%1\"><Current value=\"1\" unit=\"2\"/></CurrentExcitation>")
                  .arg(std::strstr(argv[2], "hard") ? 1 : 0));
        p.add(QStringLiteral("probe"), plate(6, 10),
              QStringLiteral("<CurrentOutput positive=\"%1\"/>").arg(std::strstr(argv[2], "negative") ? 0 : 1));
        if (!p.write(QString::fromLocal8Bit(argv[1])))
            return 1;
        std::FILE* out = std::fopen(argv[3], "w");
        if (!out)
            return 1;
        std::fprintf(out, "time_step %.9g\nsteps %d\n", double(float(p.thread.timeStep())), count);
        std::fclose(out);
        return 0;
    }
    const int cells[3] = {20, 24, 28};
    const double high[3] = {20, 24, 28};
    const int steps = 8000;
    ObjectScene::Project p(high, 0, 0, steps, 20);
    p.add(QStringLiteral("feed"), [] {
        Modeller::Body b;
        (void)Modeller::makeWire({{3, 3, 3}, {3, 3, 6}}, b);
        return b;
    }(), QStringLiteral("<VoltageExcitation positive=\"1\"><Voltage value=\"1\" unit=\"1\"/></VoltageExcitation>"));
    p.add(QStringLiteral("probe"), [] {
        Modeller::Body b;
        (void)Modeller::makeWire({{7, 9, 11}}, b);
        return b;
    }(), QStringLiteral("<FieldOnPointOutput><TimeDomain tdEnabled=\"3\"/></FieldOnPointOutput>"));
    if (!p.write(QString::fromLocal8Bit(argv[1])))
        return 1;

    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::fprintf(stderr, "object_case: cannot write %s\n", argv[3]);
        return 1;
    }
    const double dt = double(float(p.thread.timeStep()));
    std::fprintf(out, "case %s\n", argv[1]);
    std::fprintf(out, "time_step %.9g\n", dt);
    std::fprintf(out, "steps %d\n", steps);
    // Peaks are looked for above a quarter of this frequency.
    std::fprintf(out, "pulse_peak %.9g\n", 4e9);
    std::fprintf(out, "record_floats 3\n");
    const int modes[2][3] = {{1, 1, 0}, {1, 1, 1}};
    for (const auto& m : modes)
        std::fprintf(out, "resonance %d %d %d %.9g\n", m[0], m[1], m[2], gridResonance(m, cells, 1e-3, dt));
    std::fclose(out);
    return 0;
}
