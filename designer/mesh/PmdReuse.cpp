// Mesh-data (PMD) file reuse: the match test against the project and the
// copy of the conformal sections, re-indexed for the padding cells.

#include "CFDTDPreCalThread.h"

#include <cstdio>

#include "CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "format/Case_Records.h"
#include "solver/base/Data_Stream.h"

namespace {

// Either of these bytes ends a section in copyMeshDataRecord; the two bytes behind it are stepped
// over in the file and written again as FF.
constexpr uint8_t kSectionEndE = 95;
constexpr uint8_t kSectionEndM = 111;

// The line letters: 'Q' 'R' 'S' electric, 'a' 'b' 'c' magnetic.
bool lineLetter(int L, int& axis, bool& magnetic)
{
    if (L >= 'Q' && L <= 'S') {
        axis = L - 'Q';
        magnetic = false;
        return true;
    }
    if (L >= 'a' && L <= 'c') {
        axis = L - 'a';
        magnetic = true;
        return true;
    }
    return false;
}

// Writes only when there is a stream: the same walk checks a file first.
struct Sink {
    CaseStream* out;
    void u8(uint8_t v) { if (out) out->u8(v); }
    void ff() { if (out) out->ff(); }
    void i16(int64_t v, const char* what) { if (out) out->i16(v, what); }
    void f32(double v) { if (out) out->f32(v); }
};

} // namespace

// Starts the match. m_pmd only points at the caller's stream, so pmd has to outlive every later
// step that reads through it. m_pmdMatch starts true here, and the matchMeshData steps can only
// turn it false. Each of them reads on from where the one before stopped, so they must run in the
// order of the file's records.
bool CFDTDPreCalThread::openMeshData(Data_Stream& pmd)
{
    m_pmd = nullptr;
    m_pmdMatch = false;
    if (m_pmdPath.isEmpty() || !pmd.openRead(m_pmdPath))
        return false;
    m_pmd = &pmd;
    m_pmdMatch = true;
    return true;
}

bool CFDTDPreCalThread::matchMeshDataHeader()
{
    if (!m_pmdMatch)
        return false;
    const uint8_t expected[CaseRecord::kHeaderBytes] = {
        static_cast<uint8_t>(CaseRecord::kMagicPremesh[0]), static_cast<uint8_t>(CaseRecord::kMagicPremesh[1]),
        static_cast<uint8_t>(CaseRecord::kMagicPremesh[2]), 1, 0, 1, 0xFF, 0xFF};
    // The loop reads on after a differing byte, but the flag stays false, and the later steps then
    // return at once without reading.
    for (uint8_t byte : expected)
        if (m_pmd->readU8() != byte)
            m_pmdMatch = false;
    m_pmdMatch = m_pmdMatch && m_pmd->ok();
    return m_pmdMatch;
}

bool CFDTDPreCalThread::matchMeshDataStamp()
{
    if (!m_pmdMatch)
        return false;
    QString stamp;
    const bool tag = m_pmd->readU8() == CaseRecord::kStamp;
    m_pmd->readI8();
    // The && chain stops reading at the first difference. That leaves the stream in the middle of
    // the record, which does no harm because a false m_pmdMatch keeps the later steps from
    // reading.
    const bool text = tag && m_pmd->readQString(stamp) && stamp == m_stamp;
    const bool end = text && m_pmd->readU8() == 0xFF && m_pmd->readU8() == 0xFF;
    m_pmdMatch = end && m_pmd->ok();
    return m_pmdMatch;
}

bool CFDTDPreCalThread::matchMeshDataCounts(const int64_t n[3])
{
    if (!m_pmdMatch)
        return false;
    bool same = m_pmd->readU8() == CaseRecord::kCellCounts;
    // n counts grid lines while the file stores cells, hence the minus one: 101 lines match a
    // stored 100.
    for (int axis = 0; axis < 3; ++axis)
        same = same && m_pmd->readI16() == n[axis] - 1;
    same = same && m_pmd->readU8() == 0xFF && m_pmd->readU8() == 0xFF;
    m_pmdMatch = same && m_pmd->ok();
    return m_pmdMatch;
}

bool CFDTDPreCalThread::matchMeshDataLines(int axis, int64_t n)
{
    if (!m_pmdMatch)
        return false;
    // Only the record's tag is compared; n four-byte values and two more bytes are stepped over.
    // For n = 101 that is 4 * 101 + 2 = 406 bytes.
    m_pmdMatch = m_pmd->readU8() == CaseRecord::kGridAxisX + axis && m_pmd->skip(4 * n + 2) && m_pmd->ok();
    return m_pmdMatch;
}

bool CFDTDPreCalThread::copyMaterialSection(Data_Stream& in, CaseStream*)
{
    // The coefficients depend on the time step, which the match does not
    // compare: the run writes its own record 80 and steps over the file's.
    if (!in.probe(CaseRecord::kDispersiveEMaterials))
        return false;
    const int count = in.readI16();
    if (count < 0 || !in.ok())
        return false;
    // Each material has three blocks, one per axis: a count k, then k entries of 24 bytes and one
    // closing byte. With k = 2 the skip is 49 bytes. A negative k is refused before it can turn
    // into a backward skip, and the product is formed in 64 bits so that a large k cannot
    // overflow.
    for (int m = 0; m < count; ++m)
        for (int axis = 0; axis < 3; ++axis) {
            const int k = in.readI16();
            if (k < 0 || !in.ok() || !in.skip(int64_t(k) * 24 + 1))
                return false;
        }
    return in.skip(2) && in.ok();
}

// Copies one line record, or the end of a section, from in to out. The tag byte is consumed before
// it is classified, so after NotLine the stream already stands behind it. The file's indices count
// from the edge of the grid without padding, so the low-side padding of the matching axis is added
// to each: with 8 padding cells, index 4 becomes 12.
CFDTDPreCalThread::PmdStep CFDTDPreCalThread::copyMeshDataRecord(Data_Stream& in, CaseStream* out)
{
    Sink w{out};
    if (in.atEnd())
        return PmdStep::Broken;
    const int L = in.readU8();
    if (!in.ok())
        return PmdStep::Broken;
    if (L == kSectionEndE || L == kSectionEndM) {
        if (!in.skip(2))
            return PmdStep::Broken;
        w.u8(static_cast<uint8_t>(L));
        w.ff();
        w.ff();
        return PmdStep::SectionEnd;
    }
    int A = 0;
    bool magnetic = false;
    if (!lineLetter(L, A, magnetic))
        return PmdStep::NotLine;
    // The transverse axes follow A in cyclic order, and the record's two indices are stored in
    // that order: for A = 1 the first belongs to axis 2 and the second to axis 0.
    const int T1 = (A + 1) % 3, T2 = (A + 2) % 3;
    const int64_t lowA = m_domain->distance(A), highA = m_domain->distance(A + 3);
    const int64_t lowT1 = m_domain->distance(T1), highT1 = m_domain->distance(T1 + 3);
    const int64_t lowT2 = m_domain->distance(T2), highT2 = m_domain->distance(T2 + 3);
    const int64_t nT1 = static_cast<int64_t>(m_meshLines[T1]->size());
    const int64_t nT2 = static_cast<int64_t>(m_meshLines[T2]->size());

    const int e = in.readI16();
    const int f = in.readI16();
    in.readU8();
    if (!in.ok())
        return PmdStep::Broken;
    w.u8(static_cast<uint8_t>(L));
    w.i16(e + lowT1, "a line's first transverse index");
    w.i16(f + lowT2, "a line's second transverse index");
    w.ff();

    // A line on the edge of the padding-free grid averaged over the cells
    // inside only; beyond it the padding cells count as vacuum.
    double g = 1.0;
    // Each padded side the line lies on halves g, so a line on an edge of the grid where both
    // sides are padded gets 0.25. A side without padding leaves g alone, and so do magnetic lines.
    if (!magnetic) {
        if (lowT1 > 0 && e == 0)
            g *= 0.5;
        if (highT1 > 0 && e == nT1 - 1)
            g *= 0.5;
        if (lowT2 > 0 && f == 0)
            g *= 0.5;
        if (highT2 > 0 && f == nT2 - 1)
            g *= 0.5;
    }

    // Segments follow until the mark 3. Any mark other than 1, 2 or 4 makes the record Broken,
    // because the length of what follows would be unknown.
    for (;;) {
        const int s = in.readU8();
        if (!in.ok())
            return PmdStep::Broken;
        if (s == 3)
            break;
        if (s != 1 && s != 2 && s != 4)
            return PmdStep::Broken;
        w.u8(static_cast<uint8_t>(s));
        const int i = in.readI16();
        const float offset = in.readF32();
        // Marks 2 and 4 carry no material values, just the cell index, an offset and a closing
        // byte.
        if (s == 2 || s == 4) {
            in.readU8();
            if (!in.ok())
                return PmdStep::Broken;
            w.i16(i + lowA, "a line's cell index");
            w.f32(offset);
            w.ff();
        } else if (magnetic) {
            const int flag = in.readU8();
            const float mu = in.readF32();
            const float sigma = in.readF32();
            const int last = in.readU8();
            if (!in.ok())
                return PmdStep::Broken;
            w.i16(i + lowA, "a line's cell index");
            w.f32(offset);
            w.u8(static_cast<uint8_t>(flag));
            w.f32(mu);
            w.f32(sigma);
            w.u8(static_cast<uint8_t>(last));
        } else {
            const int pec = in.readU8();
            const float eps = in.readF32();
            const float sigma = in.readF32();
            const int index = in.readI16();
            const float share = in.readF32();
            const float density = in.readF32();
            const int last = in.readU8();
            if (!in.ok())
                return PmdStep::Broken;
            w.i16(i + lowA, "a line's cell index");
            w.f32(offset);
            w.u8(static_cast<uint8_t>(pec));
            // Vacuum has a relative permittivity of 1, so the part 1 - g is added here: eps = 4
            // with g = 0.5 gives 4 * 0.5 + 0.5 = 2.5. The conductivity, share and density below
            // have no vacuum part and are only scaled by g.
            w.f32(double(eps) * g + (1.0 - g));
            w.f32(double(sigma) * g);
            w.i16(index, "a dispersive index");
            w.f32(double(share) * g);
            w.f32(double(density) * g);
            w.u8(static_cast<uint8_t>(last));
        }
    }
    // The bytes behind the mark 3 are taken from the file now but written at the very end, since
    // the padding segment below has to come before the closing mark.
    if (!in.skip(3))
        return PmdStep::Broken;

    // With padding on the high side, one more segment with vacuum values (1.0 and 0.0) is added,
    // so that the file's last material does not run on into the padding. Its index is that of the
    // last position: lowA = 8 and 101 positions give 108.
    if (highA > 0) {
        const std::vector<double>& P = positions(A, magnetic);
        const int64_t n = static_cast<int64_t>(P.size());
        w.u8(1);
        w.i16(lowA + n - 1, "a line's cell index");
        if (magnetic) {
            // The offset is half the last-but-one interval plus 1e-5: an interval of 0.2 gives
            // 0.10001. Fewer than three positions have no such interval, and 1e-5 alone is used.
            w.f32(n >= 3 ? (P[std::size_t(n - 2)] - P[std::size_t(n - 3)]) * 0.5 + 1e-5 : 1e-5);
            w.u8(0);
            w.f32(1.0);
            w.f32(0.0);
        } else {
            w.f32(0.0);
            w.u8(0);
            w.f32(1.0);
            w.f32(0.0);
            w.i16(-1, "a dispersive index");
            w.f32(0.0);
            w.f32(0.0);
        }
        w.ff();
    }
    w.u8(3);
    w.ff();
    w.ff();
    w.ff();
    return PmdStep::Line;
}

// Walks the electric section and then, if the setting asks for magnetic materials, the magnetic
// one. A section that is absent counts as success, but once one is open it must reach its end
// mark: a tag that is no line fails the whole copy. With a null out the same walk only checks the
// file.
bool CFDTDPreCalThread::copyMeshDataSections(Data_Stream& in, CaseStream* out)
{
    Sink w{out};
    auto section = [&](uint8_t open) {
        if (in.atEnd() || !in.probe(open))
            return true; // the file holds no such section
        if (!in.skip(2))
            return false;
        w.u8(open);
        w.ff();
        w.ff();
        for (;;) {
            const PmdStep step = copyMeshDataRecord(in, out);
            if (step == PmdStep::SectionEnd)
                return true;
            if (step != PmdStep::Line)
                return false;
            // Stops at the first failed write instead of walking through the rest of the file.
            if (out && !out->ok())
                return false;
        }
    };
    if (!section(CaseRecord::kEMaterials))
        return false;
    if (m_pcfSetting && m_pcfSetting->isMagneticMaterial() && !section(CaseRecord::kMMaterials))
        return false;
    return true;
}
