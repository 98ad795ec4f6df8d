#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class CaseStream;
struct PortFreqSettings;

// The records near the head and at the end of a case file that depend on
// the project's global settings only, each written from plain values (the
// pre-calculation thread gathers them from the project objects).
namespace CaseGlobalRecords {

// "PCL", version 1 0 1, FF FF.
void writeHeader(CaseStream& out);
// Record 3: the length field carries the text's code units (low 16 bits:
// the solver reads the text by its own length), then the text (the null
// text when there is no message).
void writeReportText(CaseStream& out, const QString& report);
// Record 2: the length byte keeps the low 8 bits of the code-unit count.
void writeStamp(CaseStream& out, const QString& stamp);

struct RunControl {
    bool magnetic = false;
    bool reservedFlag = true;
    bool fineMesh = false;
    bool stepCountGiven = false;
    int64_t stepCount = -1;
    bool convergence = false;
    int64_t checkInterval = 0;
    double accuracyDb = -30.0; // the threshold is 10^(accuracy / 20)
    std::vector<double> frequenciesHz;
    bool windowFunction = false;
    int64_t maxPeriod = 250;
    bool powerCheck = false;
    bool majorCheck = false;
};
// Record 6 and its extensions 7/255 (unless the window function is on and
// the maximum period is 50), 7/254 and 7/253.
void writeRunControl(CaseStream& out, const RunControl& run);

// Record 4.
void writeLengthUnit(CaseStream& out, double metresPerUnit);
// Record 16: the cell counts of x, y and z.
void writeCellCounts(CaseStream& out, const std::array<int64_t, 3>& cells);

struct Boundaries {
    std::array<int32_t, 6> conditions{}; // X0, X1, Y0, Y1, Z0, Z1
    int32_t pmlLayers = 0;
    double kappa = 1.0;
    double alpha = 0.0;
    double kValue = 0.0;
};
// Record 48 (the PML variant byte is 1, the convolutional PML).
void writeBoundaries(CaseStream& out, const Boundaries& b);

// Record 32: each area as x1, x2, y1, y2, z1, z2 (cell indices of the
// padded grid).
void writeDivision(CaseStream& out, const std::vector<std::array<int32_t, 6>>& areas);

// The time step, seconds, from the smallest interior widths (-1 for a
// collapsed axis), the factor, the unit scale and the domain's k value:
// the squares of the widths in single precision, the rest in double.
double timeStep(float wx, float wy, float wz, double factor, double unitScale, double kValue);

// Record 5, then 126/255 when the window function is on.
void writeSampledWaveform(CaseStream& out, double dt, double bandMaximumHz, double highestHz,
                          const std::vector<double>& samples, bool windowFunction);
// Record 81 (periodic kinds 4 and 5 with endless cycles), then 126/255.
struct PeriodicWave {
    int32_t kind = 4;
    double periodSeconds = 0.0;
    double raise = 0.0, hold = 0.0, fall = 0.0; // as stored
    int64_t cycles = -1;
};
void writeAnalyticWaveform(CaseStream& out, double dt, double bandMaximumHz, double highestHz,
                           const PeriodicWave& wave, bool windowFunction);

// The empty dispersive-material list (80 00 00 FF FF) and the empty
// electric section (94 FF FF 95 FF FF), with the empty magnetic section
// (110 FF FF 111 FF FF) when magnetic is set.
void writeEmptyMaterials(CaseStream& out, bool magnetic);

// Record 112: the number of excitation groups.
void writeExcitationGroups(CaseStream& out, int64_t groups);
// Record 186 and, when the settings ask for it, record 187. A range of one
// frequency (or none) has the step 0.
void writePortFrequencies(CaseStream& out, const PortFreqSettings& settings);
// Record 240.
void writeEnd(CaseStream& out);

} // namespace CaseGlobalRecords
