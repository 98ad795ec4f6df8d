/*
 * Each writer turns one global part of a case into bytes on the CaseStream it is given. Apart from
 * the header, which is written bare, data goes out as records: begin() with a tag, the fields,
 * then end(). The order of the calls inside a record is its layout, so moving a line changes the
 * output. The functions share no state beyond the stream, so the caller decides the sequence of
 * records. timeStep() stands apart: it writes nothing and just computes a value.
 */
#include "CaseGlobalRecords.h"

#include <cmath>

#include "format/Case_Records.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "CaseStream.h"
#include "ports/PortFreqSettings.h"

using namespace CaseRecord;

namespace CaseGlobalRecords {

void writeHeader(CaseStream& out)
{
    for (char c : kMagic)
        out.u8(static_cast<uint8_t>(c));
    out.u8(kVersionMajor);
    out.u8(kVersionMinor);
    out.u8(kVersionRelease);
    out.u8(kFill);
    out.u8(kFill);
    out.check();
}

void writeReportText(CaseStream& out, const QString& report)
{
    out.begin(kWarnings);
    // The length counts UTF-16 units, not characters or bytes, and goes out high byte first: 300
    // units become 0x01, 0x2C.
    const int64_t units = report.size();
    out.u8(static_cast<uint8_t>((units >> 8) & 0xFF));
    out.u8(static_cast<uint8_t>(units & 0xFF));
    out.text(report);
    out.end();
}

void writeStamp(CaseStream& out, const QString& stamp)
{
    out.begin(kStamp);
    out.i8LowBits(stamp.size());
    out.text(stamp);
    out.end();
}

void writeRunControl(CaseStream& out, const RunControl& run)
{
    out.begin(kRunSettings);
    out.flag(run.magnetic);
    out.flag(run.reservedFlag);
    out.flag(run.fineMesh);
    out.ff();
    out.flag(run.stepCountGiven);
    out.i32(run.stepCount, "the time-step count");
    out.ff();
    out.flag(run.convergence);
    out.i32(run.checkInterval, "the convergence check interval");
    // Converts decibels to an amplitude ratio, 20 dB per factor of ten: -60 becomes 0.001.
    out.f32(std::pow(10.0, run.accuracyDb / 20.0));
    out.i16(static_cast<int64_t>(run.frequenciesHz.size()), "the frequency count");
    for (double f : run.frequenciesHz)
        out.f32(f);
    out.ff();
    out.end();

    // The pair is left out only when the window is on and the period is exactly 50. Window on with
    // 40, or window off with 50, still writes the record.
    if (!(run.windowFunction && run.maxPeriod == 50)) {
        out.begin(kRunSubRecord);
        out.u8(kRunTagWindow);
        out.flag(run.windowFunction);
        out.i16(run.maxPeriod, "the maximum period count");
        out.end();
    }
    // This check and the next are expressed by presence: when the flag is off, no sub-record
    // appears at all.
    if (run.powerCheck) {
        out.begin(kRunSubRecord);
        out.u8(kRunTagPower);
        out.u8(1);
        out.end();
    }
    if (run.majorCheck) {
        out.begin(kRunSubRecord);
        out.u8(kRunTagMajor);
        out.u8(1);
        out.end();
    }
}

void writeLengthUnit(CaseStream& out, double metresPerUnit)
{
    out.begin(kLengthUnit);
    out.f32(metresPerUnit);
    out.end();
}

void writeCellCounts(CaseStream& out, const std::array<int64_t, 3>& cells)
{
    static const char* const what[3] = {"the x cell count", "the y cell count", "the z cell count"};
    out.begin(kCellCounts);
    for (int axis = 0; axis < 3; ++axis)
        out.i16(cells[static_cast<std::size_t>(axis)], what[axis]);
    out.end();
}

// Conditions are indexed X0, X1, Y0, Y1, Z0, Z1. The PML values follow whatever the six conditions
// are.
void writeBoundaries(CaseStream& out, const Boundaries& b)
{
    static const char* const what[6] = {"the condition of face X0", "the condition of face X1",
                                        "the condition of face Y0", "the condition of face Y1",
                                        "the condition of face Z0", "the condition of face Z1"};
    out.begin(kBoundaryFaces);
    for (int face = 0; face < 6; ++face)
        out.i8(b.conditions[static_cast<std::size_t>(face)], what[face]);
    out.u8(1);
    out.i8(b.pmlLayers, "the PML layer count");
    out.f32(b.kappa);
    out.f32(b.alpha);
    out.f32(b.kValue);
    out.end();
}

void writeDivision(CaseStream& out, const std::vector<std::array<int32_t, 6>>& areas)
{
    out.begin(kParallelDivision);
    out.i16(static_cast<int64_t>(areas.size()), "the area count");
    for (const auto& area : areas)
        for (int32_t index : area)
            out.i16(index, "an area bound");
    out.end();
}

// Courant-type limit: factor / (c * sqrt(sum of 1/width²)), with unitScale converting the width
// unit. Three widths of 1 give a sum of 3, hence about 0.577 * factor * unitScale / c.
double timeStep(float wx, float wy, float wz, double factor, double unitScale, double kValue)
{
    const double c = Designer_LightSpeed;
    // The squares are rounded in single precision before widening; casting the operands first
    // would alter the low digits of the step.
    const double x2 = static_cast<double>(wx * wx);
    const double y2 = static_cast<double>(wy * wy);
    const double z2 = static_cast<double>(wz * wz);
    const double k2 = kValue * kValue / 4.0;
    double sum;
    // A width that is not above zero drops its axis, and (kValue / 2)² takes its place. With wx =
    // 0, wy = wz = 2 and kValue = 2 the sum is 0.25 + 0.25 + 1 = 1.5. At most one width may be
    // zero, since a second one makes the sum infinite and the step 0.
    if (wx > 0.0f && wy > 0.0f && wz > 0.0f)
        sum = 1.0 / x2 + 1.0 / y2 + 1.0 / z2;
    else if (!(wx > 0.0f))
        sum = 1.0 / z2 + 1.0 / y2 + k2;
    else if (!(wy > 0.0f))
        sum = 1.0 / z2 + 1.0 / x2 + k2;
    else
        sum = 1.0 / y2 + 1.0 / x2 + k2;
    return factor / std::sqrt(sum) / c * unitScale;
}

namespace {

// Leaves the record open: the caller must append its own fields and then call end().
void waveformHead(CaseStream& out, int tag, double dt, double bandMaximumHz, double highestHz)
{
    out.begin(tag);
    out.f32(dt);
    out.ff();
    out.f32(bandMaximumHz);
    out.f32(highestHz);
}

// Forms a record of its own, so it must come after the waveform's end().
void windowExtension(CaseStream& out, bool windowFunction)
{
    if (!windowFunction)
        return;
    out.begin(kWindowTag);
    out.u8(0xFF);
    out.u8(kWindowKind);
    out.u8(1);
    out.ff();
    out.end();
}

} // namespace

void writeSampledWaveform(CaseStream& out, double dt, double bandMaximumHz, double highestHz,
                          const std::vector<double>& samples, bool windowFunction)
{
    waveformHead(out, kSampledWaveform, dt, bandMaximumHz, highestHz);
    out.i32(static_cast<int64_t>(samples.size()), "the waveform sample count");
    out.ff();
    for (double s : samples)
        out.f32(s);
    out.end();
    windowExtension(out, windowFunction);
}

void writeAnalyticWaveform(CaseStream& out, double dt, double bandMaximumHz, double highestHz,
                           const PeriodicWave& wave, bool windowFunction)
{
    waveformHead(out, kAnalyticWaveform, dt, bandMaximumHz, highestHz);
    out.i8(wave.kind, "the waveform kind");
    out.ff();
    out.f32(wave.periodSeconds);
    out.f32(wave.raise);
    out.f32(wave.hold);
    out.f32(wave.fall);
    out.i16(wave.cycles, "the cycle count");
    out.end();
    windowExtension(out, windowFunction);
}

// The records are written without content, so their tags still appear in the stream. The magnetic
// pair depends on the flag.
void writeEmptyMaterials(CaseStream& out, bool magnetic)
{
    out.begin(kDispersiveEMaterials);
    out.i16(0, "the dispersive material count");
    out.end();
    out.begin(kEMaterials);
    out.end();
    out.begin(kEMaterials + 1);
    out.end();
    if (magnetic) {
        out.begin(kMMaterials);
        out.end();
        out.begin(kMMaterials + 1);
        out.end();
    }
}

void writeExcitationGroups(CaseStream& out, int64_t groups)
{
    out.begin(kPortScan);
    out.ff();
    out.ff();
    out.i32(groups, "the excitation group count");
    out.end();
}

void writePortFrequencies(CaseStream& out, const PortFreqSettings& settings)
{
    // The unit is checked before it indexes the scale table; NaN marks an unknown one.
    const double fu = CFDTDUtility::isFrequencyUnit(settings.unit)
        ? g_frequencyUnitScale[settings.unit] : std::nan("");
    // Failing before begin() leaves no half-written record, and the return also skips the TDR
    // request.
    if (std::isnan(fu)) {
        out.fail(QStringLiteral("record 186: the port frequency unit %1 is unknown").arg(settings.unit));
        return;
    }
    out.begin(kResultFrequencies);
    out.f32(settings.from * fu);
    out.f32(settings.to * fu);
    // The third value has three meanings: the negated unit scale in automatic mode, 0 for a single
    // point, otherwise the spacing. From 1 to 3 with num 5 and a scale of 1e9 gives 5e8. The num
    // test also keeps the divisor from being zero.
    if (settings.autoMode)
        out.f32(-fu);
    else if (settings.num <= 1)
        out.f32(0.0);
    else
        out.f32((settings.to - settings.from) / (settings.num - 1) * fu);
    out.ff();
    // Automatic mode ignores any entries in the list. Otherwise the count comes from the list
    // itself, not from num.
    if (settings.autoMode) {
        out.i16(0, "the port frequency count");
    } else {
        out.i16(static_cast<int64_t>(settings.list.size()), "the port frequency count");
        for (double f : settings.list)
            out.f32(f * fu);
    }
    out.ff();
    out.end();
    if (settings.tdr) {
        out.begin(kTdrRequest);
        out.ff();
        out.u8(1);
        out.ff();
        out.end();
    }
}

void writeEnd(CaseStream& out)
{
    out.begin(kEndOfCase);
    out.end();
}

} // namespace CaseGlobalRecords
