#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class Data_Stream;

// The case builder's writing side of a case file: framing, checked narrow
// integers, texts and the fixed name field, on top of the shared stream.
//
// Every count, index and flag that the solver sizes arrays from or indexes
// with is written through a checked field: a value that does not fit its
// field is not cut to its low bytes but refused. The first refusal (or the
// first failed write of the stream) is kept as the stream's error, naming
// the record and the value; every write after it is dropped, so a writer
// may go on to the end of its record and check ok() once.
class CaseStream {
public:
    // Bytes of the fixed name field.
    static constexpr int kNameFieldBytes = 256;

    explicit CaseStream(Data_Stream& out);

    // The tag byte; the record named in later refusals.
    void begin(int tag);
    // Names the record of later refusals without writing its tag: a writer
    // that continues an open record in a buffer of its own.
    void continueRecord(int tag) { m_record = tag; }
    // Bytes written as they are (a buffer of records made elsewhere).
    void bytes(const QByteArray& data);
    // The end marker FF FF; checks the stream.
    void end();
    // One FF separator.
    void ff();
    // A plain byte (tags, sub-tags).
    void u8(uint8_t value);
    // A flag as the byte 1 or 0.
    void flag(bool value);

    // Checked fields: what names the value in a refusal ("the x cell count").
    void i8(int64_t value, const char* what);
    void i16(int64_t value, const char* what);
    void u16(int64_t value, const char* what);
    void i32(int64_t value, const char* what);
    // The low 8 bits of value, for the one field that keeps them (the stamp
    // length: the text after it carries its own length).
    void i8LowBits(int64_t value);
    // Rounded to single precision.
    void f32(double value);
    // u32 byte count and UTF-16 big-endian code units; the null text is the
    // count 0xFFFFFFFF alone.
    void text(const QString& value);
    // u32 256, then the name in Latin-1 ("?" for other characters), zero
    // filled, without terminator at 256 characters or more.
    void nameField(const QString& name);

    // Refuses the case with a reason of its own (kept when it is the first).
    void fail(const QString& reason);
    // Checks the stream's write status; false once anything failed.
    bool check();
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    int record() const { return m_record; }
    // The stream underneath, for writers that take it directly.
    Data_Stream& stream() { return m_out; }

private:
    bool fits(int64_t value, int64_t low, int64_t high, const char* what, const char* field);

    Data_Stream& m_out;
    int m_record = -1;
    QString m_error;
};
