// Writing a workbook: the worksheets' cell tables, the shared strings split over CONTINUE
// records with their EXTSST index, the sheet offsets in BOUNDSHEET, and the compound file.

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_workbook.h"

#include <cmath>
#include <fstream>

namespace kadrela::xls {
namespace {

// A number as an RK value when that loses nothing.
std::optional<uint32_t> toRk(double v)
{
    // First RK form: a whole number within the signed 30-bit range is stored shifted left by two
    // with bit 1 set, so 7 becomes 7*4|2 = 30. rkValue in the reader undoes it with a shift right
    // by two.
    if (v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0)
        return static_cast<uint32_t>(static_cast<int32_t>(v) * 4) | 2u;
    // Second RK form: hundredths. It is taken only when v*100 is whole and dividing it back by 100
    // gives exactly v. Bits 0 and 1 are both set, so 1.25 becomes 125*4|3 = 503.
    const double h = v * 100;
    if (h == std::floor(h) && h >= -536870912.0 && h <= 536870911.0 && static_cast<double>(static_cast<int32_t>(h)) / 100 == v)
        return static_cast<uint32_t>(static_cast<int32_t>(h) * 4) | 3u;
    // Third RK form: the double itself. It fits when its low 32 bits are zero and the low two bits
    // of its high word are free for the flags. 0.5 has the bit pattern 0x3FE00000 00000000, so the
    // RK value is 0x3FE00000.
    uint8_t b[8];
    setF64(b, v);
    if (getU32(b) == 0 && (getU32(b + 4) & 3) == 0)
        return getU32(b + 4);
    // No exact RK form exists, so writeCell writes a NUMBER record with all eight bytes.
    return std::nullopt;
}

// Every cell record starts with the same six bytes: row, column and format index. Row and column
// are cut to 16 bits, as put() in the reader bounds them.
void writeCell(RecordWriter &w, int row, int col, const Cell &c)
{
    Bytes d;
    ByteWriter bw(d);
    bw.u16(static_cast<uint16_t>(row));
    bw.u16(static_cast<uint16_t>(col));
    bw.u16(c.xf);
    switch (c.kind) {
    case CellKind::Blank:
        w.write(rec::Blank, d);
        return;
    case CellKind::Number:
        // An RK record holds the value in four bytes; NUMBER is the fallback with the full double.
        if (const auto rk = toRk(c.number)) {
            bw.u32(*rk);
            w.write(rec::Rk, d);
        } else {
            bw.f64(c.number);
            w.write(rec::Number, d);
        }
        return;
    case CellKind::Text:
        // The cell holds an index into the shared strings, so it must be valid for the table
        // writeSst emits in the same workbook.
        bw.u32(c.sst);
        w.write(rec::LabelSst, d);
        return;
    case CellKind::Boolean: case CellKind::Error:
        // The value byte comes first, then 1 for an error or 0 for a boolean; onBoolErr reads the
        // two bytes back in the same order.
        bw.u8(c.code);
        bw.u8(c.kind == CellKind::Error ? 1 : 0);
        w.write(rec::BoolErr, d);
        return;
    case CellKind::Formula: {
        // A Formula cell is expected to carry its formula; the pointer is dereferenced without a
        // check.
        const Formula &f = *c.formula;
        // The layout mirrors onFormula: the 8 result bytes, flags, four bytes written as zero, the
        // token count, the tokens, then any trailing bytes kept from reading.
        bw.bytes(f.result);
        bw.u16(f.flags);
        bw.u32(0);
        bw.u16(static_cast<uint16_t>(f.tokens.size()));
        bw.bytes(f.tokens);
        bw.bytes(f.extra);
        w.write(rec::Formula, d);
        // An ARRAY or TABLEOP record read after this formula is written straight after it again.
        if (f.attached)
            w.write(*f.attached);
        // A result with 0 in byte 0 and 0xFFFF in its last two bytes marks a string result, so its
        // text follows in a STRING record. The text is cut to its first 4000 characters.
        if (f.result[6] == 0xFF && f.result[7] == 0xFF && f.result[0] == 0) {
            Bytes s;
            rec::putUnicodeString(s, f.stringResult.substr(0, 4000));
            w.write(rec::String, s);
        }
        return;
    }
    }
}

// SST and EXTSST. A string's fixed fields never straddle a record; characters that do
// continue after a flags byte; formatting runs are never cut.
void writeSst(RecordWriter &w, const std::vector<SharedString> &strings, uint32_t references)
{
    // pieceStarts collects the offsets in d at which each CONTINUE piece begins, which is how
    // parseSst finds the boundaries again.
    Record sst{rec::Sst, {}, {}};
    Bytes &d = sst.data;
    ByteWriter bw(d);
    // The header holds the number of text cells referring to the table, then the number of
    // strings.
    bw.u32(references);
    bw.u32(static_cast<uint32_t>(strings.size()));
    size_t pieceStart = 0;
    // The stream position where the SST record's own 4-byte header will go, used for the absolute
    // EXTSST offsets.
    const size_t sstStart = w.position();
    // Strings per EXTSST entry, at least 8. For 2000 strings it is 2000/128+1 = 16; for 500
    // strings it is 4, raised to 8.
    const uint16_t bucket = static_cast<uint16_t>(std::max<size_t>(8, strings.size() / 128 + 1));
    Bytes ext;
    ByteWriter ew(ext);
    ew.u16(bucket);
    // Bytes still free in the current piece. In the first piece this count includes the 8-byte
    // header.
    auto room = [&]() { return MaxRecordData - (d.size() - pieceStart); };
    auto newPiece = [&]() {
        sst.pieceStarts.push_back(d.size());
        pieceStart = d.size();
    };
    for (size_t i = 0; i < strings.size(); ++i) {
        const SharedString &s = strings[i];
        bool wide = false;
        for (const char16_t ch : s.text)
            if (ch > 0xFF)
                wide = true;
        const size_t width = wide ? 2 : 1;
        const size_t runs = s.runs.size() / 4;
        const size_t fixed = 3 + (runs ? 2 : 0);
        // The length, flags and optional run count, plus the first character, must share one
        // record. If they do not fit, a new piece starts with no flags byte, since the string
        // itself starts there.
        if (room() < fixed + (s.text.empty() ? 0 : width))
            newPiece();
        if (i % bucket == 0) {
            // Position of the string: in the stream, and inside its record (with the header).
            const size_t pieces = sst.pieceStarts.size();
            // The first string, with no pieces yet, has d.size() 8. Its in-record offset is 8+4 =
            // 12 and its absolute offset is sstStart+12: one 4-byte header for SST plus one per
            // CONTINUE piece so far.
            const size_t inRecord = d.size() - pieceStart + 4;
            const size_t absolute = sstStart + d.size() + 4 * (pieces + 1);
            ew.u32(static_cast<uint32_t>(absolute));
            ew.u16(static_cast<uint16_t>(inRecord));
            ew.u16(0);
        }
        bw.u16(static_cast<uint16_t>(s.text.size()));
        // One width for the whole string: a single character above 0xFF makes every character two
        // bytes. Bit 0 marks 16-bit characters and bit 3 marks formatting runs.
        bw.u8(static_cast<uint8_t>((wide ? 1 : 0) | (runs ? 0x08 : 0)));
        if (runs)
            bw.u16(static_cast<uint16_t>(runs));
        size_t k = 0;
        while (k < s.text.size()) {
            // When not even one character fits, a new piece begins with a flags byte that repeats
            // the width, as parseSst expects at a boundary.
            size_t fit = room() / width;
            if (fit == 0) {
                newPiece();
                bw.u8(wide ? 1 : 0);
                continue;
            }
            fit = std::min(fit, s.text.size() - k);
            for (size_t j = 0; j < fit; ++j, ++k) {
                if (wide)
                    bw.u16(s.text[k]);
                else
                    bw.u8(static_cast<uint8_t>(s.text[k]));
            }
        }
        // Each 4-byte formatting run moves whole to a new piece when fewer than four bytes are
        // left; no flags byte precedes it.
        for (size_t r = 0; r < runs; ++r) {
            if (room() < 4)
                newPiece();
            bw.bytes(s.runs.data() + 4 * r, 4);
        }
    }
    w.write(sst);
    w.write(rec::ExtSst, ext);
}

} // namespace

// DIMENSIONS is rebuilt from the current cells and the other leading records are copied. The cell
// table follows, then the trailing records, with the merged ranges written into them.
Bytes Sheet::serialize() const
{
    Bytes out;
    RecordWriter w(out);
    const int lastR = lastRow();
    const int lastC = lastColumn();
    // firstR is the first row holding cells; firstC is the lowest first column over those rows, as
    // each row's cells are ordered by column. With no cells, both are written as 0.
    int firstR = -1;
    int firstC = MaxColumns;
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r].cells.empty()) {
            if (firstR < 0)
                firstR = static_cast<int>(r);
            firstC = std::min(firstC, m_rows[r].cells.begin()->first);
        }
    for (const Record &r : m_before) {
        if (r.id == rec::Dimensions) {
            Bytes d;
            ByteWriter bw(d);
            bw.u32(firstR < 0 ? 0 : static_cast<uint32_t>(firstR));
            // The end fields are one past lastRow() and lastColumn(), so cells in A1:C5 give rows
            // 0 to 5 and columns 0 to 3.
            bw.u32(static_cast<uint32_t>(lastR + 1));
            bw.u16(static_cast<uint16_t>(firstR < 0 ? 0 : firstC));
            bw.u16(static_cast<uint16_t>(lastC + 1));
            bw.u16(0);
            w.write(rec::Dimensions, d);
        } else {
            w.write(r);
        }
    }
    // The cell table in blocks of 32 rows: the blocks' ROW records, then their cells.
    for (size_t block = 0; block < m_rows.size(); block += 32) {
        const size_t end = std::min(m_rows.size(), block + 32);
        for (size_t r = block; r < end; ++r) {
            const Row &row = m_rows[r];
            // A row with neither cells nor a stored format gets no ROW record; a row with cells
            // but no format gets a default RowFormat.
            if (!row.format && row.cells.empty())
                continue;
            const RowFormat f = row.format.value_or(RowFormat{});
            Bytes d;
            ByteWriter bw(d);
            bw.u16(static_cast<uint16_t>(r));
            // First used column, and one past the last used column, taken from the ordered cell
            // map.
            bw.u16(static_cast<uint16_t>(row.cells.empty() ? 0 : row.cells.begin()->first));
            bw.u16(static_cast<uint16_t>(row.cells.empty() ? 0 : row.cells.rbegin()->first + 1));
            bw.u16(f.height);
            bw.u16(0);
            bw.u16(0);
            // Bit 0x100 is set on top of whatever flags the row holds.
            bw.u32(f.flags | 0x100);
            w.write(rec::Row, d);
        }
        // After a block's ROW records come its cells, row by row and column by column. No DBCELL
        // or INDEX records are written, matching the reader, which drops them.
        for (size_t r = block; r < end; ++r)
            for (const auto &[col, c] : m_rows[r].cells)
                writeCell(w, static_cast<int>(r), col, c);
    }
    auto writeMerged = [&]() {
        // At most 1027 ranges go in each record: 2 bytes of count plus 1027*8 = 8218 bytes.
        for (size_t i = 0; i < m_merged.size(); i += 1027) {
            const size_t n = std::min<size_t>(1027, m_merged.size() - i);
            Bytes d;
            ByteWriter bw(d);
            bw.u16(static_cast<uint16_t>(n));
            for (size_t k = i; k < i + n; ++k) {
                const Range &g = m_merged[k];
                bw.u16(static_cast<uint16_t>(g.firstRow));
                bw.u16(static_cast<uint16_t>(g.lastRow));
                bw.u16(static_cast<uint16_t>(g.firstCol));
                bw.u16(static_cast<uint16_t>(g.lastCol));
            }
            w.write(rec::MergedCells, d);
        }
    };
    // The reader leaves one emptied MERGEDCELLS record where the first stood; if present, it marks
    // the place for all the ranges.
    const bool hasPlace = std::any_of(m_after.begin(), m_after.end(), [](const Record &r) { return r.id == rec::MergedCells; });
    // Without a place kept for them, merged ranges follow the window settings.
    size_t fallback = m_after.size() - (m_after.empty() ? 0 : 1);
    for (size_t i = 0; i < m_after.size(); ++i)
        if (m_after[i].id == rec::Window2 || m_after[i].id == rec::Scl || m_after[i].id == rec::Pane ||
            m_after[i].id == rec::Selection)
            fallback = i + 1;
    for (size_t i = 0; i < m_after.size(); ++i) {
        // Because the reader keeps one placeholder at most, the ranges are written once, either at
        // the fallback index or in place of the placeholder.
        if (!hasPlace && i == fallback)
            writeMerged();
        if (m_after[i].id == rec::MergedCells)
            writeMerged();
        else
            w.write(m_after[i]);
    }
    // This is reached when the trailing list is empty or ends with one of the window records, so
    // the fallback lies past the loop.
    if (!hasPlace && fallback >= m_after.size())
        writeMerged();
    return out;
}

// Sheets are serialized first so their sizes are known. Text cells are counted as the table's
// reference total. Slots kept raw (not worksheets) are copied record by record.
Bytes Workbook::serialize()
{
    uint32_t references = 0;
    std::vector<Bytes> sheetBytes;
    for (auto &slot : m_sheets) {
        if (slot.sheet) {
            slot.sheet->recalculate();
            for (const auto &row : slot.sheet->rows())
                for (const auto &[col, c] : row.cells)
                    references += c.kind == CellKind::Text ? 1 : 0;
            sheetBytes.push_back(slot.sheet->serialize());
        } else {
            Bytes b;
            RecordWriter w(b);
            for (const auto &r : slot.raw)
                w.write(r);
            sheetBytes.push_back(std::move(b));
        }
    }
    Bytes stream;
    RecordWriter w(stream);
    std::vector<size_t> boundPositions;
    // The SST placeholder kept by parse is replaced by the rebuilt table. Each BOUNDSHEET position
    // is taken 4 bytes in, past the record header, where its stream-offset field lies.
    for (const Record &r : m_globals) {
        if (r.id == rec::Sst) {
            writeSst(w, m_strings, references);
        } else {
            if (r.id == rec::BoundSheet)
                boundPositions.push_back(w.position() + 4);
            w.write(r);
        }
    }
    // BOUNDSHEET records and sheet slots are paired in order, so their counts must agree.
    if (boundPositions.size() != sheetBytes.size())
        throw XlsError("The workbook's sheet list does not match its sheets");
    for (size_t i = 0; i < sheetBytes.size(); ++i) {
        // Each sheet's offset is patched into its BOUNDSHEET before its bytes are appended, so
        // sheets follow the globals in list order.
        setU32(stream.data() + boundPositions[i], static_cast<uint32_t>(stream.size()));
        stream.insert(stream.end(), sheetBytes[i].begin(), sheetBytes[i].end());
    }
    // Excel writes the workbook stream no smaller than the mini-stream limit; so do we.
    if (stream.size() < 4096)
        stream.resize(4096, 0);
    // The stream is placed in the container only for serializing and then emptied again, as parse
    // leaves it.
    m_container.setStream(u"Workbook", std::move(stream));
    Bytes file = m_container.serialize();
    m_container.setStream(u"Workbook", {});
    return file;
}

// The bytes go to a ".tmp" file beside the target; the target is replaced by the rename only after
// the whole file has been written and closed.
void Workbook::save(const std::filesystem::path &file)
{
    const Bytes bytes = serialize();
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw XlsError("Cannot write the workbook " + file.string());
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Failures during write or close show in the stream state after close(); the partial temp
        // file is removed.
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw XlsError("Cannot write the workbook " + file.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    // If the rename fails, the temp file is removed and the target is left as it was.
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw XlsError("Cannot write the workbook " + file.string() + ": " + ec.message());
    }
}

} // namespace kadrela::xls
