/*
 * Writes the box records of the case file, 50 to 53, from the grid boxes and the domain. One
 * short-lived writer runs the four record methods in file order, and the first that returns false
 * stops the rest. Fields go straight to the shared case stream, which holds the error state, so a
 * method writes its fields without testing each one and asks the stream once before it returns.
 * Values that need a unit conversion are converted before their record is begun, so a refused unit
 * leaves no half-written record behind.
 */
#include "CaseBoxRecords.h"

#include <QString>
#include <cstdint>
#include <vector>

#include "format/Case_Records.h"
#include "frame/CFDTDUtility.h"
#include "CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"

namespace {

// The records of one call, through the case stream's checked fields: the
// first refusal is the stream's error, and the call ends with it. The
// extensions and sub-records (tags 141 and 126) are named after the record
// they extend.
class BoxWriter {
public:
    BoxWriter(CaseStream& out, const CaseBoxRecordsInput& in) : m_out(out), m_in(in) {}

    bool run()
    {
        // All five pointers are tested here because the record methods dereference them without a
        // check. One message serves for whichever is missing, under the number of the first
        // record.
        if (!m_in.domain || !m_in.huygensBox || !m_in.pbcRtBox || !m_in.planeWave || !m_in.pbcPlaneWave) {
            m_out.fail(QStringLiteral("record %1: the domain or one of the four boxes is missing")
                           .arg(CaseRecord::kHuygensBox));
            return false;
        }
        // The order of the calls is the order of the records in the file, and the short-circuit
        // keeps later records from being written after a refusal.
        return huygensBox() && rtBox() && planeWave() && pbcPlaneWave();
    }

private:
    void f32s(double a, double b, double c)
    {
        m_out.f32(a);
        m_out.f32(b);
        m_out.f32(c);
    }

    // A value of a unit table in the table's unit `to`; false (refused)
    // when the unit index lies outside the table.
    bool convert(int record, const char* what, double value, const double* table, int32_t unit,
                 int32_t to, double& result)
    {
        // The test must come before the conversion, since the unit is an index into the table. On
        // refusal the caller's result keeps its earlier value.
        if (unit < 0 || unit >= CFDTDUtility::unitTableSize(table)) {
            m_out.fail(QStringLiteral("record %1: the %2 unit %3 is outside its unit table")
                           .arg(record)
                           .arg(QLatin1String(what))
                           .arg(unit));
            return false;
        }
        result = CFDTDUtility::convertUnit(value, table, unit, to);
        return true;
    }

    // The six i16 of a box's cell range in padded-grid indices.
    void cellRange(const CFDTDGridBox& box)
    {
        // Entries 0 to 2 are the minimum indices of x, y and z, entries 3 to 5 the maximum ones,
        // hence index[a + 3] below.
        int32_t index[6];
        box.cellRange(index[0], index[1], index[2], index[3], index[4], index[5]);
        // The 64-bit copies make the sums below 64-bit too, so they cannot wrap before the stream
        // checks them against the 16-bit field. With padX0 = 8, nx = 101 and a box from 10 to 85,
        // the start is 10 + 8 = 18 and the end is 8 + 101 - 1 - 85 = 23: the end is counted back
        // from the upper side, so it grows as the box shrinks.
        const int64_t low[3] = {m_in.padX0, m_in.padY0, m_in.padZ0};
        const int64_t lines[3] = {m_in.nx, m_in.ny, m_in.nz};
        static const char* const start[3] = {"the cell index x start", "the cell index y start",
                                             "the cell index z start"};
        static const char* const end[3] = {"the cell index x end", "the cell index y end", "the cell index z end"};
        for (int a = 0; a < 3; ++a)
            m_out.i16(index[a] + low[a], start[a]);
        for (int a = 0; a < 3; ++a)
            m_out.i16(low[a] + lines[a] - 1 - index[a + 3], end[a]);
    }

    void countedList(const char* what, const std::vector<double>& values)
    {
        // The count goes first and tells how many values follow; an empty list is written as a
        // lone zero count.
        m_out.i16(static_cast<int64_t>(values.size()), what);
        for (double v : values)
            m_out.f32(v);
    }

    bool huygensBox()
    {
        const CFDTDHuygensBox& h = *m_in.huygensBox;
        constexpr int r = CaseRecord::kHuygensBox;

        const ExpressionPoint& p = h.refPoint();
        double ref[3];
        if (!convert(r, "reference-point x", p.x, g_lengthUnitScale, p.ux, 7, ref[0])
            || !convert(r, "reference-point y", p.y, g_lengthUnitScale, p.uy, 7, ref[1])
            || !convert(r, "reference-point z", p.z, g_lengthUnitScale, p.uz, 7, ref[2]))
            return false;
        // The frequencies are the last field of the record but are converted here, ahead of begin,
        // so that a bad unit is found before anything is written.
        std::vector<double> hertz;
        for (double f : h.frequencies()) {
            double v = 0.0;
            if (!convert(r, "frequency", f, g_frequencyUnitScale, h.frequencyUnit(), 0, v))
                return false;
            hertz.push_back(v);
        }

        m_out.begin(r);
        // The position in this list is the position in the record, so reordering the flags changes
        // the file's meaning.
        for (bool v : {h.isEnabled(), h.isMcOnly(), h.isFarFieldPattern(), h.isMonostaticRcs(),
                       h.isBistaticRcs(), h.isPolarization(), h.isAxialRatio(), h.isDirectivity(),
                       h.isTiltAngle(), h.isTimeDomain()})
            m_out.flag(v);
        // Only the low eight bits are kept, without a range check: 257 would be written as 1.
        m_out.u8(static_cast<uint8_t>(h.apertureFieldValue() & 0xFF));
        m_out.flag(h.isApertureField());
        m_out.ff();
        cellRange(h);
        m_out.ff();
        f32s(ref[0], ref[1], ref[2]);

        // These three are refilled by each range call and must be written before the next one.
        double from = 0, to = 0, step = 0;
        m_out.flag(h.isThreeD());
        h.threeDPhiRange(from, to, step);
        f32s(from, to, step);
        h.threeDThetaRange(from, to, step);
        f32s(from, to, step);
        m_out.ff();

        // A phi cut holds phi fixed and sweeps theta, so the list of phi values is followed by a
        // theta range; the theta cuts below are the mirror case.
        m_out.flag(h.isPhiPlane());
        countedList("the phi-cut count", h.phiPlaneValues());
        h.phiPlaneThetaRange(from, to, step);
        f32s(from, to, step);
        m_out.ff();

        m_out.flag(h.isThetaPlane());
        countedList("the theta-cut count", h.thetaPlaneValues());
        h.thetaPlanePhiRange(from, to, step);
        f32s(from, to, step);
        m_out.ff();

        // The count is of angle pairs, so 3 is followed by six values.
        m_out.i16(static_cast<int64_t>(h.timeDomainAngles().size()), "the time-domain angle count");
        for (const CFDTDHuygensBox::Angle& a : h.timeDomainAngles()) {
            m_out.f32(a.first);
            m_out.f32(a.second);
        }
        m_out.ff();

        int32_t ssr[3];
        if (h.isAutoSpaceDownSampling())
            h.sampledRates(ssr[0], ssr[1], ssr[2]);
        else
            h.spaceDownSampling(ssr[0], ssr[1], ssr[2]);
        m_out.flag(h.isSpaceDownSampling());
        // The rates are written as reciprocals, whether or not the flag above is set: 4 becomes
        // 0.25, and 0 is raised to 1 and becomes 1.0, which also avoids a division by zero.
        for (int32_t s : ssr)
            m_out.f32(1.0 / (s < 1 ? 1 : s));
        m_out.ff();

        countedList("the frequency count", hertz);
        m_out.end();

        // An extension follows the closed main record and starts with its own tag and kind bytes
        // instead of begin. Both extensions can appear, the second told apart by an extra byte
        // before its flag.
        if (h.isCrossPolarization()) {
            m_out.u8(CaseRecord::kFarFieldExtensionTag);
            m_out.u8(CaseRecord::kFarFieldExtensionKind);
            m_out.flag(true);
            m_out.ff();
            m_out.end();
        }
        if (h.isOutputEachExcitation()) {
            m_out.u8(CaseRecord::kFarFieldExtensionTag);
            m_out.u8(CaseRecord::kFarFieldExtensionKind);
            m_out.u8(CaseRecord::kFarFieldEachExcitation);
            m_out.flag(true);
            m_out.ff();
            m_out.end();
        }
        return m_out.ok();
    }

    bool rtBox()
    {
        const CFDTDPBCRTBox& b = *m_in.pbcRtBox;
        int32_t mx = 0, my = 0;
        b.floquetModes(mx, my);
        bool reflection = false, transmission = false;
        b.sides(reflection, transmission);

        m_out.begin(CaseRecord::kPbcRtBox);
        m_out.flag(b.isEnabled());
        cellRange(b);
        m_out.ff();
        m_out.i8(mx, "the Floquet mode count x");
        m_out.i8(my, "the Floquet mode count y");
        m_out.i8(b.planeOrder(), "the plane order");
        m_out.flag(reflection);
        m_out.flag(transmission);
        m_out.end();
        return m_out.ok();
    }

    // Fields 1 to 8 of records 52 and 53 and their end marker.
    bool planeWaveFields(int r, const CFDTDPlaneWave& w, bool enabled)
    {
        double delay = 0.0;
        // Converted even when the wave is disabled, so a bad delay unit refuses the record in that
        // case too.
        if (!convert(r, "time-delay", w.timeDelay().storedValue(), g_timeUnitScale, w.timeDelay().unit(), 4, delay))
            return false;
        m_out.begin(r);
        m_out.flag(enabled);
        cellRange(w);
        m_out.ff();
        double phi = 0.0, theta = 0.0;
        // Only the first direction has a place in this record; planeWave adds the full list when
        // there are several.
        w.directionAt(phi, theta, 0);
        m_out.f32(phi);
        m_out.f32(theta);
        m_out.ff();
        double ePhi = 0, eTheta = 0;
        w.eValue(ePhi, eTheta);
        m_out.f32(ePhi);
        m_out.f32(eTheta);
        m_out.ff();
        m_out.f32(delay);
        m_out.end();
        return m_out.ok();
    }

    bool planeWave()
    {
        const CFDTDPlaneWave& w = *m_in.planeWave;
        constexpr int r = CaseRecord::kPlaneWave;
        // The beam settings count only when all three conditions hold. Otherwise their units are
        // not examined, and a bad unit in an unused beam does not refuse the file.
        const bool beam = w.isEnabled() && w.isPlanar() && w.isGaussianBeam();
        double point[3] = {0, 0, 0}, radius = 0;
        // Converted ahead of planeWaveFields, because by the time the beam sub-record is reached
        // the main record is already in the stream.
        if (beam) {
            const ExpressionPoint& p = w.beamRefPoint();
            if (!convert(r, "beam reference-point x", p.x, g_lengthUnitScale, p.ux, 7, point[0])
                || !convert(r, "beam reference-point y", p.y, g_lengthUnitScale, p.uy, 7, point[1])
                || !convert(r, "beam reference-point z", p.z, g_lengthUnitScale, p.uz, 7, point[2])
                || !convert(r, "beam radius", w.beamRadius().storedValue(), g_lengthUnitScale,
                            w.beamRadius().unit(), 7, radius))
                return false;
        }
        if (!planeWaveFields(r, w, w.isEnabled()))
            return false;
        // A disabled wave still has its main record, with the flag off, but no sub-records.
        if (!w.isEnabled())
            return true;
        if (beam) {
            m_out.u8(CaseRecord::kPlaneWaveSubRecord);
            m_out.u8(CaseRecord::kPlaneWaveTagBeam);
            f32s(point[0], point[1], point[2]);
            m_out.ff();
            m_out.f32(radius);
            m_out.end();
        }
        if (w.isScatteringFields()) {
            m_out.u8(CaseRecord::kPlaneWaveSubRecord);
            m_out.u8(CaseRecord::kPlaneWaveTagScattered);
            m_out.flag(true);
            m_out.end();
        }
        const std::vector<BoxDirection>& directions = w.directions();
        // A single direction is already in the main record. With three, the list holds all three,
        // the first one included, as a count of 3 and six values.
        if (directions.size() > 1) {
            m_out.u8(CaseRecord::kPlaneWaveSubRecord);
            m_out.u8(CaseRecord::kPlaneWaveTagDirections);
            m_out.i32(static_cast<int64_t>(directions.size()), "the direction count");
            for (const BoxDirection& d : directions) {
                // The pair stores theta first, while the file takes phi first, as in the main
                // record.
                m_out.f32(d.second); // phi
                m_out.f32(d.first);  // theta
            }
            m_out.end();
        }
        return m_out.ok();
    }

    bool pbcPlaneWave()
    {
        // Without periodicity in x and y the record is still written with all its fields, and only
        // its enabled flag is forced off.
        return planeWaveFields(CaseRecord::kPbcPlaneWave, *m_in.pbcPlaneWave,
                               m_in.pbcPlaneWave->isEnabled() && m_in.domain->isPeriodicXY());
    }

    // Both members refer to the caller's objects, so the writer must not outlive the call that
    // made it.
    CaseStream& m_out;
    const CaseBoxRecordsInput& m_in;
};

} // namespace

bool writeBoxRecords(CaseStream& out, const CaseBoxRecordsInput& in)
{
    return BoxWriter(out, in).run() && out.ok();
}
