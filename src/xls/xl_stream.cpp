/*
 * Reads a BIFF record stream into Records and writes Records back out. The reader joins each
 * record with the CONTINUE records that follow it and notes the offset in the joined data where
 * each CONTINUE piece began. The writer cuts the data again at those offsets, and at MaxRecordData
 * wherever a piece is still longer. A record read and then written unchanged therefore keeps its
 * original framing.
 */
#include "xls/xl_stream.h"

namespace kadrela::xls {

Record RecordReader::next()
{
    Record r;
    auto header = [&](uint16_t &id, uint16_t &len) {
        if (m_pos + 4 > m_stream.size())
            throw XlsError("The workbook file is damaged or truncated: a record is cut short");
        id = getU16(m_stream.data() + m_pos);
        len = getU16(m_stream.data() + m_pos + 2);
        if (m_pos + 4 + len > m_stream.size())
            throw XlsError("The workbook file is damaged or truncated: a record is cut short");
    };
    uint16_t id, len;
    header(id, len);
    r.id = id;
    r.data.assign(m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4),
                  m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4 + len));
    m_pos += 4 + len;
    // Only the id of the next record is checked, so a record that is not a CONTINUE is left for
    // the next call.
    while (m_pos + 4 <= m_stream.size() && getU16(m_stream.data() + m_pos) == RecContinue) {
        header(id, len);
        r.pieceStarts.push_back(r.data.size());
        r.data.insert(r.data.end(), m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4),
                      m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4 + len));
        m_pos += 4 + len;
    }
    return r;
}

void RecordWriter::writePiece(uint16_t id, const uint8_t *p, size_t n)
{
    ByteWriter w(m_out);
    w.u16(id);
    w.u16(static_cast<uint16_t>(n));
    w.bytes(p, n);
}

void RecordWriter::write(const Record &record)
{
    const Bytes &d = record.data;
    // With no pieceStarts, cuts holds only the end. A 20000-byte record then goes out as 8224,
    // 8224 and 3552 bytes, and the last two pieces are CONTINUE records.
    std::vector<size_t> cuts = record.pieceStarts;
    cuts.push_back(d.size());
    size_t from = 0;
    uint16_t id = record.id;
    for (const size_t to : cuts) {
        // A piece that is still too long is split further at the limit.
        while (to - from > MaxRecordData) {
            writePiece(id, d.data() + from, MaxRecordData);
            from += MaxRecordData;
            id = RecContinue;
        }
        writePiece(id, d.data() + from, to - from);
        from = to;
        id = RecContinue;
    }
}

void RecordWriter::write(uint16_t id, const Bytes &data)
{
    write(Record{id, data, {}});
}

} // namespace kadrela::xls
