/*
 * Every write first looks at the stored error, so once one is set nothing more reaches the shared
 * stream. Checked integers pass through fits(), which stores the refusal itself. A failed write of
 * the stream below is noticed only in check(), which end() calls, so it surfaces at a record's end
 * marker rather than at the field that failed.
 */
#include "CaseStream.h"

#include <QByteArray>

#include "solver/base/Data_Stream.h"

CaseStream::CaseStream(Data_Stream& out) : m_out(out) {}

void CaseStream::begin(int tag)
{
    m_record = tag;
    u8(static_cast<uint8_t>(tag));
}

void CaseStream::end()
{
    u8(0xFF);
    u8(0xFF);
    check();
}

void CaseStream::ff() { u8(0xFF); }

void CaseStream::bytes(const QByteArray& data)
{
    if (ok() && !data.isEmpty())
        m_out.writeBytes(data.constData(), static_cast<std::size_t>(data.size()));
}

void CaseStream::u8(uint8_t value)
{
    if (ok())
        m_out.writeU8(value);
}

void CaseStream::flag(bool value) { u8(value ? 1 : 0); }

bool CaseStream::fits(int64_t value, int64_t low, int64_t high, const char* what, const char* field)
{
    if (!ok())
        return false;
    if (value >= low && value <= high)
        return true;
    // In record 115, i8(200, "the mode kind") stores "record 115: the mode kind 200 does not fit
    // its 8-bit field".
    fail(QStringLiteral("record %1: %2 %3 does not fit its %4 field")
             .arg(m_record)
             .arg(QLatin1String(what))
             .arg(value)
             .arg(QLatin1String(field)));
    return false;
}

void CaseStream::i8(int64_t value, const char* what)
{
    if (fits(value, INT8_MIN, INT8_MAX, what, "8-bit"))
        m_out.writeI8(static_cast<int8_t>(value));
}

void CaseStream::i16(int64_t value, const char* what)
{
    if (fits(value, INT16_MIN, INT16_MAX, what, "16-bit"))
        m_out.writeI16(static_cast<int16_t>(value));
}

void CaseStream::u16(int64_t value, const char* what)
{
    if (fits(value, 0, UINT16_MAX, what, "unsigned 16-bit"))
        m_out.writeU16(static_cast<uint16_t>(value));
}

void CaseStream::i32(int64_t value, const char* what)
{
    if (fits(value, INT32_MIN, INT32_MAX, what, "32-bit"))
        m_out.writeI32(static_cast<int32_t>(value));
}

// 300 goes out as 44 and -1 as 255, without a refusal.
void CaseStream::i8LowBits(int64_t value) { u8(static_cast<uint8_t>(value & 0xFF)); }

void CaseStream::f32(double value)
{
    if (ok())
        m_out.writeF32(static_cast<float>(value));
}

void CaseStream::text(const QString& value)
{
    if (!ok())
        return;
    if (value.isNull()) {
        m_out.writeU32(0xFFFFFFFFu);
        return;
    }
    const int64_t bytes = int64_t(value.size()) * 2;
    // The largest uint32 value is kept free because it marks the null text. An empty text that is
    // not null writes the count 0, and "ab" writes 4 and then two code units.
    if (bytes > int64_t(UINT32_MAX) - 1) {
        fail(QStringLiteral("record %1: a text of %2 characters does not fit its length field")
                 .arg(m_record)
                 .arg(value.size()));
        return;
    }
    m_out.writeU32(static_cast<uint32_t>(bytes));
    for (QChar c : value)
        m_out.writeU16(c.unicode());
}

void CaseStream::nameField(const QString& name)
{
    if (!ok())
        return;
    // Cutting first keeps the padding length from going negative: a 5-character name gets 251 zero
    // bytes, a 300-character one gets none.
    QByteArray field = name.toLatin1().left(kNameFieldBytes);
    field.append(QByteArray(kNameFieldBytes - field.size(), '\0'));
    m_out.writeU32(kNameFieldBytes);
    m_out.writeBytes(field.constData(), static_cast<std::size_t>(field.size()));
}

void CaseStream::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
}

bool CaseStream::check()
{
    if (ok() && !m_out.ok())
        fail(QStringLiteral("the write of record %1 failed").arg(m_record));
    return ok();
}
