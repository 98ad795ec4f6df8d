#include "CaseBoxRecords.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "format/Case_Records.h"
#include "frame/CFDTDUtility.h"
#include "settings/CFDTDDomain.h"
#include "settings/CFDTDHuygensBox.h"
#include "settings/CFDTDPBCPlaneWave.h"
#include "settings/CFDTDPBCRTBox.h"
#include "settings/CFDTDPlaneWave.h"
#include "solver/base/Data_Stream.h"

namespace {

using CaseRecord::kFill;

// The records of one call: every value is checked before it is written,
// and the first refusal ends the call.
class BoxWriter {
public:
    BoxWriter(Data_Stream& out, const CaseBoxRecordsInput& in, QString* error)
        : m_out(out), m_in(in), m_error(error)
    {
    }

    bool run()
    {
        if (!m_in.domain || !m_in.huygensBox || !m_in.pbcRtBox || !m_in.planeWave || !m_in.pbcPlaneWave)
            return refuse(50, QStringLiteral("the domain or one of the four boxes is missing"));
        return huygensBox() && rtBox() && planeWave() && pbcPlaneWave();
    }

private:
    bool refuse(int record, const QString& what)
    {
        if (m_error)
            *m_error = QStringLiteral("record %1: %2").arg(record).arg(what);
        return false;
    }
    bool streamOk(int record)
    {
        return m_out.ok() ? true : refuse(record, QStringLiteral("the case stream could not be written"));
    }

    void ff(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_out.writeU8(kFill);
    }
    void flag(bool value) { m_out.writeI8(value ? 1 : 0); }
    void f32(double value) { m_out.writeF32(static_cast<float>(value)); }

    // A count or index that must fit a signed field of the given bits.
    bool fits(int record, const char* what, long long value, int bits)
    {
        const long long high = (1LL << (bits - 1)) - 1;
        const long long low = -(1LL << (bits - 1));
        if (value >= low && value <= high)
            return true;
        return refuse(record, QStringLiteral("the %1 %2 does not fit its %3-bit field")
                                  .arg(QLatin1String(what))
                                  .arg(value)
                                  .arg(bits));
    }

    // A value of a unit table in the table's unit `to`; false (refused)
    // when the unit index lies outside the table.
    bool convert(int record, const char* what, double value, const double* table, int32_t unit,
                 int32_t to, double& result)
    {
        if (unit < 0 || unit >= CFDTDUtility::unitTableSize(table))
            return refuse(record, QStringLiteral("the %1 unit %2 is outside its unit table")
                                      .arg(QLatin1String(what))
                                      .arg(unit));
        result = CFDTDUtility::convertUnit(value, table, unit, to);
        return true;
    }

    // The six i16 of a box's cell range in padded-grid indices.
    bool cellRange(int record, const CFDTDGridBox& box)
    {
        int32_t index[6];
        box.cellRange(index[0], index[1], index[2], index[3], index[4], index[5]);
        const long long low[3] = {m_in.padX0, m_in.padY0, m_in.padZ0};
        const long long lines[3] = {m_in.nx, m_in.ny, m_in.nz};
        long long value[6];
        for (int a = 0; a < 3; ++a) {
            value[a] = index[a] + low[a];
            value[a + 3] = low[a] + lines[a] - 1 - index[a + 3];
        }
        static const char* const names[6] = {"cell index x start", "cell index y start", "cell index z start",
                                              "cell index x end", "cell index y end", "cell index z end"};
        for (int s = 0; s < 6; ++s) {
            if (!fits(record, names[s], value[s], 16))
                return false;
        }
        for (long long v : value)
            m_out.writeI16(static_cast<int16_t>(v));
        return true;
    }

    bool countedList(int record, const char* what, const std::vector<double>& values)
    {
        if (!fits(record, what, static_cast<long long>(values.size()), 16))
            return false;
        m_out.writeI16(static_cast<int16_t>(values.size()));
        for (double v : values)
            f32(v);
        return true;
    }

    static void firstDirection(const CFDTDBox& box, double& phi, double& theta)
    {
        phi = theta = 0.0;
        box.directionAt(phi, theta, 0);
    }

    bool huygensBox()
    {
        const CFDTDHuygensBox& h = *m_in.huygensBox;
        constexpr int r = CaseRecord::kHuygensBox;

        // Check what needs a check before the first byte.
        const ExpressionPoint& p = h.refPoint();
        double ref[3];
        if (!convert(r, "reference-point x", p.x, g_lengthUnitScale, p.ux, 7, ref[0])
            || !convert(r, "reference-point y", p.y, g_lengthUnitScale, p.uy, 7, ref[1])
            || !convert(r, "reference-point z", p.z, g_lengthUnitScale, p.uz, 7, ref[2]))
            return false;
        std::vector<double> hertz;
        for (double f : h.frequencies()) {
            double v = 0.0;
            if (!convert(r, "frequency", f, g_frequencyUnitScale, h.frequencyUnit(), 0, v))
                return false;
            hertz.push_back(v);
        }
        if (!fits(r, "time-domain angle count", static_cast<long long>(h.timeDomainAngles().size()), 16))
            return false;

        m_out.writeU8(static_cast<uint8_t>(r));
        for (bool v : {h.isEnabled(), h.isMcOnly(), h.isFarFieldPattern(), h.isMonostaticRcs(),
                       h.isBistaticRcs(), h.isPolarization(), h.isAxialRatio(), h.isDirectivity(),
                       h.isTiltAngle(), h.isTimeDomain()})
            flag(v);
        m_out.writeU8(static_cast<uint8_t>(h.apertureFieldValue() & 0xFF));
        flag(h.isApertureField());
        ff();
        if (!cellRange(r, h))
            return false;
        ff();
        for (double v : ref)
            f32(v);

        double from = 0, to = 0, step = 0;
        flag(h.isThreeD());
        h.threeDPhiRange(from, to, step);
        f32(from), f32(to), f32(step);
        h.threeDThetaRange(from, to, step);
        f32(from), f32(to), f32(step);
        ff();

        flag(h.isPhiPlane());
        if (!countedList(r, "phi-cut count", h.phiPlaneValues()))
            return false;
        h.phiPlaneThetaRange(from, to, step);
        f32(from), f32(to), f32(step);
        ff();

        flag(h.isThetaPlane());
        if (!countedList(r, "theta-cut count", h.thetaPlaneValues()))
            return false;
        h.thetaPlanePhiRange(from, to, step);
        f32(from), f32(to), f32(step);
        ff();

        m_out.writeI16(static_cast<int16_t>(h.timeDomainAngles().size()));
        for (const CFDTDHuygensBox::Angle& a : h.timeDomainAngles())
            f32(a.first), f32(a.second);
        ff();

        int32_t ssr[3];
        if (h.isAutoSpaceDownSampling())
            h.sampledRates(ssr[0], ssr[1], ssr[2]);
        else
            h.spaceDownSampling(ssr[0], ssr[1], ssr[2]);
        flag(h.isSpaceDownSampling());
        for (int32_t s : ssr)
            f32(1.0 / (s < 1 ? 1 : s));
        ff();

        if (!countedList(r, "frequency count", hertz))
            return false;
        ff(2);

        if (h.isCrossPolarization()) {
            m_out.writeU8(CaseRecord::kFarFieldExtensionTag);
            m_out.writeU8(CaseRecord::kFarFieldExtensionKind);
            m_out.writeI8(1);
            ff(3);
        }
        if (h.isOutputEachExcitation()) {
            m_out.writeU8(CaseRecord::kFarFieldExtensionTag);
            m_out.writeU8(CaseRecord::kFarFieldExtensionKind);
            m_out.writeU8(CaseRecord::kFarFieldEachExcitation);
            m_out.writeI8(1);
            ff(3);
        }
        return streamOk(r);
    }

    bool rtBox()
    {
        const CFDTDPBCRTBox& b = *m_in.pbcRtBox;
        constexpr int r = CaseRecord::kPbcRtBox;
        int32_t mx = 0, my = 0;
        b.floquetModes(mx, my);
        if (!fits(r, "Floquet mode count x", mx, 8) || !fits(r, "Floquet mode count y", my, 8))
            return false;
        bool reflection = false, transmission = false;
        b.sides(reflection, transmission);

        m_out.writeU8(static_cast<uint8_t>(r));
        flag(b.isEnabled());
        if (!cellRange(r, b))
            return false;
        ff();
        m_out.writeI8(static_cast<int8_t>(mx));
        m_out.writeI8(static_cast<int8_t>(my));
        m_out.writeI8(static_cast<int8_t>(b.planeOrder()));
        flag(reflection);
        flag(transmission);
        ff(2);
        return streamOk(r);
    }

    // Fields 1 to 8 of records 52 and 53 and their end marker.
    bool planeWaveFields(int r, const CFDTDPlaneWave& w, bool enabled)
    {
        double delay = 0.0;
        if (!convert(r, "time-delay", w.timeDelay().storedValue(), g_timeUnitScale, w.timeDelay().unit(), 4, delay))
            return false;
        m_out.writeU8(static_cast<uint8_t>(r));
        flag(enabled);
        if (!cellRange(r, w))
            return false;
        ff();
        double phi = 0, theta = 0;
        firstDirection(w, phi, theta);
        f32(phi), f32(theta);
        ff();
        double ePhi = 0, eTheta = 0;
        w.eValue(ePhi, eTheta);
        f32(ePhi), f32(eTheta);
        ff();
        f32(delay);
        ff(2);
        return true;
    }

    bool planeWave()
    {
        const CFDTDPlaneWave& w = *m_in.planeWave;
        constexpr int r = CaseRecord::kPlaneWave;
        const bool beam = w.isEnabled() && w.isPlanar() && w.isGaussianBeam();
        double point[3] = {0, 0, 0}, radius = 0;
        if (beam) {
            const ExpressionPoint& p = w.beamRefPoint();
            if (!convert(r, "beam reference-point x", p.x, g_lengthUnitScale, p.ux, 7, point[0])
                || !convert(r, "beam reference-point y", p.y, g_lengthUnitScale, p.uy, 7, point[1])
                || !convert(r, "beam reference-point z", p.z, g_lengthUnitScale, p.uz, 7, point[2])
                || !convert(r, "beam radius", w.beamRadius().storedValue(), g_lengthUnitScale,
                            w.beamRadius().unit(), 7, radius))
                return false;
        }
        const std::vector<BoxDirection>& directions = w.directions();
        if (w.isEnabled() && directions.size() > 1
            && !fits(r, "direction count", static_cast<long long>(directions.size()), 32))
            return false;

        if (!planeWaveFields(r, w, w.isEnabled()))
            return false;
        if (w.isEnabled()) {
            if (beam) {
                m_out.writeU8(CaseRecord::kPlaneWaveSubRecord);
                m_out.writeU8(CaseRecord::kPlaneWaveTagBeam);
                for (double v : point)
                    f32(v);
                ff();
                f32(radius);
                ff(2);
            }
            if (w.isScatteringFields()) {
                m_out.writeU8(CaseRecord::kPlaneWaveSubRecord);
                m_out.writeU8(CaseRecord::kPlaneWaveTagScattered);
                m_out.writeI8(1);
                ff(2);
            }
            if (directions.size() > 1) {
                m_out.writeU8(CaseRecord::kPlaneWaveSubRecord);
                m_out.writeU8(CaseRecord::kPlaneWaveTagDirections);
                m_out.writeI32(static_cast<int32_t>(directions.size()));
                for (const BoxDirection& d : directions)
                    f32(d.second), f32(d.first); // phi, theta
                ff(2);
            }
        }
        return streamOk(r);
    }

    bool pbcPlaneWave()
    {
        const CFDTDPBCPlaneWave& w = *m_in.pbcPlaneWave;
        constexpr int r = CaseRecord::kPbcPlaneWave;
        if (!planeWaveFields(r, w, w.isEnabled() && m_in.domain->isPeriodicXY()))
            return false;
        return streamOk(r);
    }

    Data_Stream& m_out;
    const CaseBoxRecordsInput& m_in;
    QString* m_error;
};

} // namespace

bool writeBoxRecords(Data_Stream& out, const CaseBoxRecordsInput& in, QString* error)
{
    return BoxWriter(out, in, error).run();
}
