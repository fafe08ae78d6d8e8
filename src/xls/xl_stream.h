#pragma once
// The record stream of a workbook: every record is an id, a length and at most 8224 bytes
// of data; longer contents go on in CONTINUE records. The reader joins a record with its
// CONTINUE records and remembers where each one began (shared strings need that, and a
// record we keep unread is written back with the same framing); the writer splits again.

#include "xls/xl_bytes.h"

#include <cstdint>
#include <vector>

namespace kadrela::xls {

constexpr uint16_t RecContinue = 0x003C;
constexpr size_t MaxRecordData = 8224;

struct Record {
    uint16_t id = 0;
    Bytes data;                       // the record's data with its CONTINUE data appended
    std::vector<size_t> pieceStarts;  // offsets in data where a CONTINUE record began
};

class RecordReader {
public:
    RecordReader(const Bytes &stream, size_t start) : m_stream(stream), m_pos(start) {}
    bool atEnd() const { return m_pos + 4 > m_stream.size(); }
    size_t position() const { return m_pos; }
    // Reads the next record with its CONTINUE records; throws XlsError on a cut record.
    Record next();

private:
    const Bytes &m_stream;
    size_t m_pos;
};

class RecordWriter {
public:
    explicit RecordWriter(Bytes &out) : m_out(out) {}
    size_t position() const { return m_out.size(); }
    // Writes a record, splitting it into CONTINUE records at pieceStarts (or, when there
    // are none, wherever the data passes the record size limit).
    void write(const Record &record);
    void write(uint16_t id, const Bytes &data);

private:
    void writePiece(uint16_t id, const uint8_t *p, size_t n);
    Bytes &m_out;
};

} // namespace kadrela::xls
