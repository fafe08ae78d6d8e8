// Reading a workbook: the compound file, the globals with their shared strings, and each
// worksheet's cells. Every byte is untrusted; damage is reported as XlsError.

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_unicode.h"
#include "xls/xl_workbook.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace kadrela::xls {
namespace {

// Every structural error goes through here with a common prefix; load then adds the file name in
// front.
[[noreturn]] void damaged(const std::string &what)
{
    throw XlsError("The workbook file is damaged: " + what);
}

// The shared-string table: strings whose characters run on into a CONTINUE record start
// that record with a flags byte saying whether the rest is 8- or 16-bit.
std::vector<SharedString> parseSst(const Record &r)
{
    // r.data is the SST data with its CONTINUE records joined; pieceStarts holds the sorted
    // offsets where each CONTINUE began, which the lambdas below search.
    std::vector<SharedString> out;
    const Bytes &d = r.data;
    if (d.size() < 8)
        damaged("the shared-string table is cut short");
    // The unique count at offset 4 bounds the loop. The reference total at offset 0 is not read,
    // since the writer recounts it.
    const uint32_t unique = getU32(d.data() + 4);
    size_t pos = 8;
    // The first CONTINUE start after pos, and whether pos is itself one.
    auto nextBoundary = [&]() {
        const auto it = std::upper_bound(r.pieceStarts.begin(), r.pieceStarts.end(), pos);
        return it == r.pieceStarts.end() ? d.size() : *it;
    };
    // A string's fixed fields that begin at a boundary are read with no flags byte, matching
    // writeSst. Only inside the character loop does a boundary carry one.
    auto atBoundary = [&]() { return std::binary_search(r.pieceStarts.begin(), r.pieceStarts.end(), pos); };
    auto need = [&](size_t n) {
        if (pos + n > d.size())
            damaged("the shared-string table is cut short");
    };
    // The loop stops at the unique count or the end of the data; a table holding fewer strings
    // than it claims yields fewer entries, not an error.
    for (uint32_t k = 0; k < unique && pos < d.size(); ++k) {
        need(3);
        const uint16_t cch = getU16(d.data() + pos);
        // Bit 0 marks 16-bit characters, bit 2 a phonetic block, and bit 3 formatting runs; each
        // optional count follows in that order.
        uint8_t flags = d[pos + 2];
        pos += 3;
        uint16_t runs = 0;
        uint32_t ext = 0;
        if (flags & 0x08) {
            need(2);
            runs = getU16(d.data() + pos);
            pos += 2;
        }
        if (flags & 0x04) {
            need(4);
            ext = getU32(d.data() + pos);
            pos += 4;
        }
        SharedString s;
        s.text.reserve(cch);
        size_t left = cch;
        // Take a 10-character string with 4 characters before a boundary: 4 are read, then the
        // flags byte at the boundary sets the width, then the other 6 are read.
        while (left > 0) {
            if (atBoundary()) {
                // The characters go on in a CONTINUE record, after its flags byte.
                need(1);
                // Only the width bit comes from the CONTINUE byte; the run and phonetic bits of
                // the string's own flags stay.
                flags = static_cast<uint8_t>((flags & ~1) | (d[pos] & 1));
                ++pos;
            }
            const size_t width = (flags & 1) ? 2 : 1;
            // fit is 0 when fewer bytes than one character's width lie before the boundary, which
            // this treats as damage.
            const size_t fit = std::min((nextBoundary() - pos) / width, left);
            if (fit == 0)
                damaged("the shared-string table is cut short");
            need(fit * width);
            for (size_t i = 0; i < fit; ++i)
                s.text.push_back(width == 2 ? static_cast<char16_t>(getU16(d.data() + pos + 2 * i))
                                            : static_cast<char16_t>(d[pos + i]));
            pos += fit * width;
            left -= fit;
        }
        // Formatting runs are kept raw at 4 bytes each, in the layout writeSst copies back.
        need(static_cast<size_t>(runs) * 4);
        s.runs.assign(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(pos + runs * 4u));
        pos += runs * 4u;
        need(ext);
        pos += ext; // phonetic data (East Asian readings) is not kept
        out.push_back(std::move(s));
    }
    return out;
}

// A SHRFMLA record's range and tokens, stored under its anchor, the range's first row and column.
struct SharedFormula {
    int firstRow, lastRow, firstCol, lastCol;
    Bytes tokens;
};

// The inverse of toRk. With bit 1 set, the upper 30 bits are a signed integer; otherwise they are
// the high word of a double whose low word is zero. Bit 0 then divides by 100, so 503 gives 125,
// then 1.25.
double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint8_t b[8] = {};
        setU32(b + 4, rk & 0xFFFFFFFC);
        v = getF64(b);
    }
    return (rk & 1) ? v / 100 : v;
}

// These records make up the cell table; the first one seen moves all later non-cell records into
// the sheet's trailing list.
bool isCellRecord(uint16_t id)
{
    switch (id) {
    case rec::Row: case rec::Number: case rec::Rk: case rec::MulRk: case rec::Blank: case rec::MulBlank:
    case rec::LabelSst: case rec::Label: case rec::RString: case rec::BoolErr: case rec::Formula:
    case rec::ShrFmla: case rec::Array: case rec::TableOp: case rec::String: case rec::DbCell:
        return true;
    default:
        return false;
    }
}

// One worksheet's substream, read record by record: each kind of cell record has its own
// handler; the records that are not cells are kept, in order, to be written back.
class WorksheetReader {
public:
    // Cells go into the sheet's rows and other records into its leading or trailing lists; the
    // workbook supplies the shared strings.
    WorksheetReader(Workbook &book, Sheet &sheet) : m_book(book), m_sheet(sheet) {}

    // Must be called with the sheet's BOF already read. It consumes records up to and including
    // the sheet's own EOF.
    void read(RecordReader &reader, Record bof);

private:
    void keepEmbeddedSubstream(RecordReader &reader, Record bof);
    void keepOther(Record r);
    void onRow(const Bytes &d);
    void onNumber(const Bytes &d);
    void onRk(const Bytes &d);
    void onMulRk(const Bytes &d);
    void onBlank(const Bytes &d);
    void onMulBlank(const Bytes &d);
    void onLabelSst(const Bytes &d);
    void onLabel(const Bytes &d);
    void onBoolErr(const Bytes &d);
    void onFormula(const Bytes &d);
    void onSharedFormula(const Bytes &d);
    void onFormulaAttachment(Record r);
    void onFormulaString(const Bytes &d);
    void handleCellRecord(Record r);
    void expandSharedFormulas();
    void placeCellTableOfEmptySheet();

    // A later record for the same cell replaces the earlier one; the reference returned points at
    // the cell as stored.
    Cell &put(int row, int col, Cell c);
    // Checks the minimum length before any fixed field is read.
    static void header(const Bytes &d, size_t n)
    {
        if (d.size() < n)
            damaged("a cell record is cut short");
    }
    // Non-cell records before the first cell record lead the sheet and those after it trail, so a
    // sheet is written as leading records, cell table, then trailing records.
    std::vector<Record> &currentList() { return m_cellsStarted ? m_sheet.after() : m_sheet.before(); }

    Workbook &m_book;
    Sheet &m_sheet;
    bool m_cellsStarted = false;
    // Set once the first MERGEDCELLS record has been kept as the placeholder.
    bool m_mergedPlaced = false;
    // Shared formulas by anchor; a second SHRFMLA with the same anchor replaces the first.
    std::map<std::pair<int, int>, SharedFormula> m_shared;
    std::vector<std::pair<int, int>> m_members; // formula cells that point at an anchor
    // The formula cell just read. Every other cell record clears it, so a STRING, ARRAY or TABLEOP
    // attaches only right after its formula.
    Cell *m_lastFormula = nullptr;
};

Cell &WorksheetReader::put(int row, int col, Cell c)
{
    // Both indexes are checked before the row is reached, so a damaged record cannot grow the
    // sheet past its limits.
    if (row < 0 || row >= MaxRows || col < 0 || col >= MaxColumns)
        damaged("a cell lies outside the sheet");
    auto &cells = m_sheet.row(row).cells;
    cells[col] = std::move(c);
    return cells[col];
}

void WorksheetReader::read(RecordReader &reader, Record bof)
{
    // A nested BOF is consumed whole by keepEmbeddedSubstream, so the EOF that ends this loop is
    // the sheet's own.
    m_sheet.before().push_back(std::move(bof));
    for (;;) {
        if (reader.atEnd())
            damaged("a worksheet has no end");
        Record r = reader.next();
        if (r.id == rec::Bof) {
            keepEmbeddedSubstream(reader, std::move(r));
            continue;
        }
        if (r.id == rec::Eof) {
            // The EOF is the last trailing record, which Sheet::serialize relies on when it places
            // merged ranges.
            m_sheet.after().push_back(std::move(r));
            break;
        }
        if (r.id == rec::Index)
            continue; // positions that only speed up Excel's loading; not written back
        if (isCellRecord(r.id))
            handleCellRecord(std::move(r));
        else
            keepOther(std::move(r));
    }
    // A SHRFMLA record follows the first formula of its range, so members can come before their
    // anchor is known; expansion therefore waits until the whole sheet is read, and the
    // empty-sheet placement follows.
    expandSharedFormulas();
    placeCellTableOfEmptySheet();
}

// An embedded substream (a chart on the sheet): kept whole, as read.
void WorksheetReader::keepEmbeddedSubstream(RecordReader &reader, Record bof)
{
    // The substream goes into whichever list is current. depth counts nested BOF and EOF pairs,
    // and the matching EOF is kept too.
    auto &list = currentList();
    int depth = 1;
    list.push_back(std::move(bof));
    while (depth > 0) {
        if (reader.atEnd())
            damaged("an embedded chart has no end");
        Record inner = reader.next();
        if (inner.id == rec::Bof)
            ++depth;
        else if (inner.id == rec::Eof)
            --depth;
        list.push_back(std::move(inner));
    }
}

// A record that is not a cell is kept where it stood. The merged ranges are read into the
// sheet and written back from there, in one record placed where the first one was.
void WorksheetReader::keepOther(Record r)
{
    // Ranges from every MERGEDCELLS record are gathered and inverted ones dropped. Only the first
    // record stays, emptied, as the place where Sheet::serialize writes all the ranges.
    if (r.id == rec::MergedCells) {
        ByteReader br(r.data, "merged cells");
        const uint16_t n = br.u16();
        for (uint16_t i = 0; i < n; ++i) {
            Range g;
            g.firstRow = br.u16();
            g.lastRow = br.u16();
            g.firstCol = br.u16();
            g.lastCol = br.u16();
            if (g.firstRow <= g.lastRow && g.firstCol <= g.lastCol)
                m_sheet.mergedCells().push_back(g);
        }
        if (m_mergedPlaced)
            return;
        m_mergedPlaced = true;
        r.data.clear();
        r.pieceStarts.clear();
    }
    currentList().push_back(std::move(r));
}

void WorksheetReader::handleCellRecord(Record r)
{
    m_cellsStarted = true;
    // STRING, SHRFMLA, ARRAY and TABLEOP belong to the formula just read.
    if (r.id != rec::String && r.id != rec::ShrFmla && r.id != rec::Array && r.id != rec::TableOp)
        m_lastFormula = nullptr;
    const Bytes &d = r.data;
    switch (r.id) {
    case rec::Row: onRow(d); break;
    case rec::Number: onNumber(d); break;
    case rec::Rk: onRk(d); break;
    case rec::MulRk: onMulRk(d); break;
    case rec::Blank: onBlank(d); break;
    case rec::MulBlank: onMulBlank(d); break;
    case rec::LabelSst: onLabelSst(d); break;
    case rec::Label: case rec::RString: onLabel(d); break;
    case rec::BoolErr: onBoolErr(d); break;
    case rec::Formula: onFormula(d); break;
    case rec::ShrFmla: onSharedFormula(d); break;
    case rec::Array: case rec::TableOp: onFormulaAttachment(std::move(r)); break;
    case rec::String: onFormulaString(d); break;
    default: // DBCELL: positions that only speed up Excel's loading; not written back
        break;
    }
}

// The ROW record gives the row a format even when it has no cells. Its column fields are not kept,
// since serialize recomputes them from the cells.
void WorksheetReader::onRow(const Bytes &d)
{
    header(d, 16);
    m_sheet.row(getU16(d.data())).format = RowFormat{getU16(d.data() + 6), getU32(d.data() + 12)};
}

void WorksheetReader::onNumber(const Bytes &d)
{
    // Row, column and format index, then the 8-byte double at offset 6.
    header(d, 14);
    Cell c;
    c.kind = CellKind::Number;
    c.xf = getU16(d.data() + 4);
    c.number = getF64(d.data() + 6);
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

void WorksheetReader::onRk(const Bytes &d)
{
    header(d, 10);
    Cell c;
    c.kind = CellKind::Number;
    c.xf = getU16(d.data() + 4);
    c.number = rkValue(getU32(d.data() + 6));
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

// After the row and first column come 6-byte pairs of format index and RK value, with the last
// column in the final 2 bytes, which is not read. Three cells give 4+18+2 = 24 bytes, and (24-6)/6
// = 3.
void WorksheetReader::onMulRk(const Bytes &d)
{
    header(d, 6);
    const int row = getU16(d.data());
    const int first = getU16(d.data() + 2);
    const size_t n = (d.size() - 6) / 6;
    for (size_t i = 0; i < n; ++i) {
        Cell c;
        c.kind = CellKind::Number;
        c.xf = getU16(d.data() + 4 + 6 * i);
        c.number = rkValue(getU32(d.data() + 6 + 6 * i));
        put(row, first + static_cast<int>(i), c);
    }
}

// The cell's kind is left at its default; only the format index is read.
void WorksheetReader::onBlank(const Bytes &d)
{
    header(d, 6);
    Cell c;
    c.xf = getU16(d.data() + 4);
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

void WorksheetReader::onMulBlank(const Bytes &d)
{
    header(d, 6);
    const int row = getU16(d.data());
    const int first = getU16(d.data() + 2);
    // After 4 bytes of row and column come 2-byte format indexes, then 2 bytes of last column.
    // Three blanks give 12 bytes, and (12-6)/2 = 3.
    const size_t n = (d.size() - 6) / 2;
    for (size_t i = 0; i < n; ++i) {
        Cell c;
        c.xf = getU16(d.data() + 4 + 2 * i);
        put(row, first + static_cast<int>(i), c);
    }
}

void WorksheetReader::onLabelSst(const Bytes &d)
{
    header(d, 10);
    Cell c;
    c.kind = CellKind::Text;
    c.xf = getU16(d.data() + 4);
    c.sst = getU32(d.data() + 6);
    // parse reads the globals, with the SST, before any sheet, so the index can be checked here.
    if (c.sst >= m_book.strings().size())
        damaged("a cell names a shared string that does not exist");
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

// LABEL and RSTRING: the text is in the record; it joins the shared strings.
void WorksheetReader::onLabel(const Bytes &d)
{
    // The string starts at offset 6. Only its index among the shared strings is stored, and an
    // RSTRING's formatting runs after the text are not read.
    header(d, 8);
    size_t pos = 6;
    Cell c;
    c.kind = CellKind::Text;
    c.xf = getU16(d.data() + 4);
    c.sst = m_book.addString(rec::getUnicodeString(d, pos));
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

void WorksheetReader::onBoolErr(const Bytes &d)
{
    header(d, 8);
    Cell c;
    // Byte 6 is the value or error code; a nonzero byte 7 makes it an error.
    c.kind = d[7] ? CellKind::Error : CellKind::Boolean;
    c.xf = getU16(d.data() + 4);
    c.code = d[6];
    put(getU16(d.data()), getU16(d.data() + 2), c);
}

void WorksheetReader::onFormula(const Bytes &d)
{
    // The result is the 8 bytes at offset 6, the flags are at 14, and the token count is at 20,
    // with tokens from 22. The 4 bytes at 16 are not kept (the writer writes zeros), and any bytes
    // after the tokens are kept as extra.
    header(d, 22);
    const size_t cce = getU16(d.data() + 20);
    if (22 + cce > d.size())
        damaged("a formula is cut short");
    auto f = std::make_shared<Formula>();
    f->result.assign(d.begin() + 6, d.begin() + 14);
    f->flags = getU16(d.data() + 14);
    f->tokens.assign(d.begin() + 22, d.begin() + static_cast<std::ptrdiff_t>(22 + cce));
    f->extra.assign(d.begin() + static_cast<std::ptrdiff_t>(22 + cce), d.end());
    Cell c;
    c.kind = CellKind::Formula;
    c.xf = getU16(d.data() + 4);
    c.formula = f;
    const int row = getU16(d.data()), col = getU16(d.data() + 2);
    // The cell is remembered as the target for a STRING, ARRAY or TABLEOP that follows. If its
    // tokens only point at an anchor, it is queued for expansion.
    m_lastFormula = &put(row, col, c);
    if (expAnchor(f->tokens))
        m_members.emplace_back(row, col);
}

void WorksheetReader::onSharedFormula(const Bytes &d)
{
    header(d, 10);
    // First and last row are 16-bit, first and last column are single bytes at 4 and 5, the 2
    // bytes at 6 are not read, and the token count at 8 precedes the tokens at 10.
    const size_t cce = getU16(d.data() + 8);
    if (10 + cce > d.size())
        damaged("a shared formula is cut short");
    SharedFormula s{getU16(d.data()), getU16(d.data() + 2), d[4], d[5],
                    Bytes(d.begin() + 10, d.begin() + static_cast<std::ptrdiff_t>(10 + cce))};
    m_shared[{s.firstRow, s.firstCol}] = std::move(s);
}

// ARRAY and TABLEOP: kept with the formula they follow, to be written back after it.
void WorksheetReader::onFormulaAttachment(Record r)
{
    // With no formula just before it, the record is dropped; a second attachment replaces the
    // first.
    if (m_lastFormula)
        m_lastFormula->formula->attached = std::move(r);
}

// STRING: the text a string formula last gave.
void WorksheetReader::onFormulaString(const Bytes &d)
{
    // A STRING not directly after a formula is dropped.
    if (m_lastFormula) {
        size_t pos = 0;
        m_lastFormula->formula->stringResult = rec::getUnicodeString(d, pos);
    }
}

// Shared formulas become each member's own tokens, as if written cell by cell.
// A member's cell may since have been replaced by a later record for the same cell
// (any kind, or a second formula listed here twice), so each is looked at as it is now.
void WorksheetReader::expandSharedFormulas()
{
    for (const auto &[row, col] : m_members) {
        auto &cells = m_sheet.row(row).cells;
        const auto found = cells.find(col);
        if (found == cells.end() || found->second.kind != CellKind::Formula || !found->second.formula)
            continue;
        Cell &c = found->second;
        const auto anchor = expAnchor(c.formula->tokens);
        if (!anchor)
            continue;
        // Only a SHRFMLA anchor expands; a member's own position is not checked against the stored
        // range.
        const auto it = m_shared.find(*anchor);
        if (it == m_shared.end())
            continue; // an array formula's member: stays pointing at its anchor
        // When expansion fails, the tokens keep pointing at the anchor. On success the 0x0008 flag
        // bit is cleared.
        if (const auto expanded = expandSharedFormula(it->second.tokens, row, col)) {
            c.formula->tokens = *expanded;
            c.formula->flags = static_cast<uint16_t>(c.formula->flags & ~0x0008);
        }
    }
}

// A sheet without cells: the cell table belongs after DIMENSIONS. Every sheet written
// back has a DIMENSIONS record.
void WorksheetReader::placeCellTableOfEmptySheet()
{
    auto &before = m_sheet.before();
    auto &after = m_sheet.after();
    // With no cell record seen, everything after DIMENSIONS, or from WINDOW2 on when there is no
    // DIMENSIONS, moves to the front of the trailing list, so serialize writes the empty cell
    // table there. If neither is found, nothing moves.
    if (!m_cellsStarted) {
        auto it = std::find_if(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Dimensions; });
        if (it == before.end())
            it = std::find_if(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Window2; });
        else
            ++it;
        after.insert(after.begin(), std::make_move_iterator(it), std::make_move_iterator(before.end()));
        before.erase(it, before.end());
    }
    // The added DIMENSIONS holds 14 zero bytes; Sheet::serialize rewrites its contents from the
    // cells anyway.
    if (!std::any_of(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Dimensions; }))
        before.push_back(Record{rec::Dimensions, Bytes(14, 0), {}});
}

} // namespace

Workbook Workbook::load(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw XlsError("Cannot open the workbook " + file.string());
    // The whole file is read into memory before parsing.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return parse(bytes);
    } catch (const XlsError &e) {
        // Only XlsError is rewrapped, with the file name put in front; other exceptions pass
        // through unchanged.
        throw XlsError(file.string() + ": " + e.what());
    }
}

Workbook Workbook::parse(const Bytes &file)
{
    Workbook book;
    // Whatever a default Workbook holds is cleared, so the lists hold only what this file
    // contains.
    book.m_globals.clear();
    book.m_sheets.clear();
    book.m_container = CompoundFile::parse(file);
    const Bytes *streamPtr = book.m_container.stream(u"Workbook");
    // Without a Workbook stream, a Book stream is taken as the older format and named in the
    // error.
    if (!streamPtr) {
        if (book.m_container.stream(u"Book"))
            throw XlsError("The workbook is in the Excel 5/95 format; save it as Excel 97-2003 (.xls)");
        throw XlsError("The file is not an Excel 97 workbook (it has no Workbook stream)");
    }
    const Bytes &stream = *streamPtr;
    RecordReader reader(stream, 0);
    if (reader.atEnd())
        damaged("the workbook stream is empty");
    Record bof = reader.next();
    // Checks the version word at offset 0 and the substream type at offset 2 of the first BOF.
    if (bof.id != rec::Bof || bof.data.size() < 4 || getU16(bof.data.data()) != 0x0600 || getU16(bof.data.data() + 2) != 0x0005)
        throw XlsError("The file is not an Excel 97 workbook (unsupported version)");
    book.m_globals.push_back(std::move(bof));
    std::vector<std::pair<uint32_t, uint8_t>> sheets; // stream offset, sheet type
    for (;;) {
        if (reader.atEnd())
            damaged("the workbook globals have no end");
        Record r = reader.next();
        const uint16_t id = r.id;
        if (id == rec::FilePass)
            throw XlsError("The workbook is protected by a password");
        // The string index keeps the first position of any duplicate text. An empty SST record
        // stays where the table stood, as the place Workbook::serialize writes the rebuilt one.
        if (id == rec::Sst) {
            book.m_strings = parseSst(r);
            for (uint32_t i = 0; i < book.m_strings.size(); ++i)
                book.m_stringIndex.emplace(book.m_strings[i].text, i);
            book.m_globals.push_back(Record{rec::Sst, {}, {}});
            continue;
        }
        // Its offsets would be stale; writeSst computes a new index.
        if (id == rec::ExtSst)
            continue; // rebuilt with the shared strings
        if (id == rec::BoundSheet) {
            if (r.data.size() < 8)
                damaged("a sheet entry is cut short");
            // The sheet's stream offset is at 0 and its type byte at 5; the name read later starts
            // at 6.
            sheets.emplace_back(getU32(r.data.data()), r.data[5]);
        }
        book.m_globals.push_back(std::move(r));
        // The globals end at their first EOF, which is kept as their last record.
        if (id == rec::Eof)
            break;
    }
    // When the file has no SST, a placeholder goes before the globals' EOF, the last record, so
    // every saved workbook gets SST and EXTSST.
    if (!std::any_of(book.m_globals.begin(), book.m_globals.end(), [](const Record &r) { return r.id == rec::Sst; }))
        book.m_globals.insert(book.m_globals.end() - 1, Record{rec::Sst, {}, {}});

    // Sheets are read at their BOUNDSHEET offsets in list order, which is the order serialize
    // pairs them back.
    for (const auto &[offset, type] : sheets) {
        if (offset >= stream.size())
            damaged("a sheet lies beyond the end of the workbook stream");
        RecordReader sr(stream, offset);
        Record sbof = sr.next();
        if (sbof.id != rec::Bof || sbof.data.size() < 4)
            damaged("a sheet does not start where the workbook says");
        SheetSlot slot;
        // Only type 0 with the substream type 0x0010 in its BOF becomes an editable Sheet; any
        // other sheet is kept raw.
        if (type == 0 && getU16(sbof.data.data() + 2) == 0x0010) {
            size_t pos = 6;
            const Record *bound = nullptr;
            size_t k = 0;
            // The matching BOUNDSHEET is the one whose place in the list equals the number of
            // slots filled so far. Both come from the same list, so it is found.
            for (const auto &g : book.m_globals)
                if (g.id == rec::BoundSheet && k++ == book.m_sheets.size())
                    bound = &g;
            slot.sheet = std::make_unique<Sheet>(book, rec::getUnicodeString(bound->data, pos, true));
            WorksheetReader(book, *slot.sheet).read(sr, std::move(sbof));
        } else {
            // depth counts nested BOF and EOF pairs, so embedded substreams stay inside the raw
            // sheet.
            int depth = 1;
            slot.raw.push_back(std::move(sbof));
            while (depth > 0) {
                if (sr.atEnd())
                    damaged("a sheet has no end");
                Record inner = sr.next();
                depth += inner.id == rec::Bof ? 1 : (inner.id == rec::Eof ? -1 : 0);
                slot.raw.push_back(std::move(inner));
            }
        }
        book.m_sheets.push_back(std::move(slot));
    }
    // The container drops the stream; Workbook::serialize builds a new one from the parsed
    // records.
    book.m_container.setStream(u"Workbook", {}); // rebuilt on saving
    return book;
}

} // namespace kadrela::xls
