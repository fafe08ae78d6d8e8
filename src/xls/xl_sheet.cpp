// A worksheet's cells (reading, writing, formats) and its page settings.

#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kadrela::xls {

// ---- Sheet: cells ---------------------------------------------------------------------

Row &Sheet::row(int r)
{
    // Throws for rows outside 0 to MaxRows - 1, and grows m_rows with empty rows so that index r
    // exists. The returned reference points into a vector, so a later call that grows it can leave
    // the reference dangling.
    if (r < 0 || r >= MaxRows)
        throw XlsError("Row " + std::to_string(r + 1) + " is outside the sheet");
    if (static_cast<size_t>(r) >= m_rows.size())
        m_rows.resize(static_cast<size_t>(r) + 1);
    return m_rows[static_cast<size_t>(r)];
}

// Walks back from the end because m_rows can hold empty rows created by row() or touch(). Returns
// -1 when no row has a cell.
int Sheet::lastRow() const
{
    for (size_t r = m_rows.size(); r-- > 0;)
        if (!m_rows[r].cells.empty())
            return static_cast<int>(r);
    return -1;
}

// Each row's cells are ordered by column, so the last entry is that row's highest column. Returns
// -1 when the sheet has no cells.
int Sheet::lastColumn() const
{
    int last = -1;
    for (const auto &r : m_rows)
        if (!r.cells.empty())
            last = std::max(last, r.cells.rbegin()->first);
    return last;
}

const Cell *Sheet::cell(int row, int col) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    const auto &cells = m_rows[static_cast<size_t>(row)].cells;
    const auto it = cells.find(col);
    return it == cells.end() ? nullptr : &it->second;
}

namespace {

// to_chars with no format gives the shortest text that reads back to the same double: 2.0 gives
// "2" and 0.1 gives "0.1".
std::string numberText(double d)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

} // namespace

std::string Sheet::text(int row, int col) const
{
    const Cell *c = cell(row, col);
    if (!c)
        return {};
    switch (c->kind) {
    case CellKind::Blank: return {};
    case CellKind::Number: return numberText(c->number);
    case CellKind::Text: return utf16ToUtf8(m_book->string(c->sst).text);
    case CellKind::Boolean: return c->code ? "TRUE" : "FALSE";
    case CellKind::Error: return errorText(c->code);
    case CellKind::Formula: {
        const Bytes &res = c->formula->result;
        // A cached formula result is eight bytes. When bytes 6 and 7 are both 0xFF, byte 0 gives
        // its type and byte 2 holds a boolean or error code; otherwise the eight bytes are the
        // number itself.
        if (res[6] == 0xFF && res[7] == 0xFF) {
            switch (res[0]) {
            case 0: return utf16ToUtf8(c->formula->stringResult);
            case 1: return res[2] ? "TRUE" : "FALSE";
            case 2: return errorText(res[2]);
            default: return {};
            }
        }
        return numberText(getF64(res.data()));
    }
    }
    return {};
}

// Returns an existing cell untouched, or inserts a blank one. A new cell takes its format from
// bits 16 to 27 of the row's flags when bit 0x80 is set.
Cell &Sheet::touch(int row, int col)
{
    if (col < 0 || col >= MaxColumns)
        throw XlsError("Column " + std::to_string(col + 1) + " is outside the sheet");
    Row &r = this->row(row);
    auto it = r.cells.find(col);
    if (it == r.cells.end()) {
        Cell c;
        if (r.format && (r.format->flags & 0x80))
            c.xf = static_cast<uint16_t>((r.format->flags >> 16) & 0x0FFF);
        it = r.cells.emplace(col, c).first;
    }
    return it->second;
}

void Sheet::setText(int row, int col, std::string_view utf8)
{
    Cell &c = touch(row, col);
    c.kind = CellKind::Text;
    c.sst = m_book->addString(utf8ToUtf16(utf8));
    c.formula.reset();
}

void Sheet::setNumber(int row, int col, double value)
{
    Cell &c = touch(row, col);
    c.kind = CellKind::Number;
    c.number = value;
    c.formula.reset();
}

void Sheet::setFormula(int row, int col, std::string_view expression)
{
    // Compiling before touch() means the cell is created or changed only after compileFormula
    // returns.
    auto f = std::make_shared<Formula>();
    f->tokens = compileFormula(expression);
    Cell &c = touch(row, col);
    c.kind = CellKind::Formula;
    c.formula = std::move(f);
}

void Sheet::setFormat(int row, int col, uint16_t xf)
{
    touch(row, col).xf = xf;
}

void Sheet::clearCell(int row, int col)
{
    // The format index is kept, and a cell that did not exist is created as a formatted blank.
    Cell &c = touch(row, col);
    c.kind = CellKind::Blank;
    c.formula.reset();
}

// ---- Sheet: page settings -----------------------------------------------------------------

void Sheet::replaceRecord(std::vector<Record> &list, uint16_t id, Record record, uint16_t insertBefore)
{
    // Replaces the first record with this id in place. Otherwise inserts before the first record
    // with insertBefore, or at the end when there is none.
    for (auto &r : list)
        if (r.id == id) {
            r = std::move(record);
            return;
        }
    auto it = std::find_if(list.begin(), list.end(), [&](const Record &r) { return r.id == insertBefore; });
    list.insert(it, std::move(record));
}

void Sheet::setColumnWidth(int col, double characters)
{
    if (col < 0 || col >= MaxColumns)
        throw XlsError("Column " + std::to_string(col + 1) + " is outside the sheet");
    Bytes d;
    ByteWriter w(d);
    w.u16(static_cast<uint16_t>(col));
    w.u16(static_cast<uint16_t>(col));
    // Width is stored in 1/256 of a character and clamped to 0..65535: 10.5 characters gives 2688.
    w.u16(static_cast<uint16_t>(std::clamp(std::lround(characters * 256), 0L, 65535L)));
    // 15 is the default cell XF that buildDefaultGlobals adds.
    w.u16(15);
    w.u16(0x0002); // set by the user
    w.u16(0);
    // Only a record covering exactly this one column is rewritten in place.
    for (auto &r : m_before)
        if (r.id == rec::ColInfo && r.data.size() >= 4 && getU16(r.data.data()) == col && getU16(r.data.data() + 2) == col) {
            r.data = d;
            return;
        }
    // COLINFO records come in column order, before DIMENSIONS.
    auto it = std::find_if(m_before.begin(), m_before.end(), [&](const Record &r) {
        // Inserting before the first later COLINFO, or before DIMENSIONS, keeps the records in
        // column order.
        return r.id == rec::Dimensions || (r.id == rec::ColInfo && r.data.size() >= 2 && getU16(r.data.data()) > col);
    });
    m_before.insert(it, Record{rec::ColInfo, d, {}});
}

void Sheet::setMargins(double left, double right, double top, double bottom)
{
    const std::pair<uint16_t, double> margins[] = {
        {rec::LeftMargin, left}, {rec::RightMargin, right}, {rec::TopMargin, top}, {rec::BottomMargin, bottom}};
    for (const auto &[id, value] : margins) {
        // Each margin is an eight-byte double. A margin record not yet present goes before SETUP.
        Bytes d(8);
        setF64(d.data(), value);
        replaceRecord(m_before, id, Record{id, d, {}}, rec::Setup);
    }
}

void Sheet::setHeaderFooter(std::u16string header, std::u16string footer)
{
    Bytes h, f;
    // An empty text leaves that record's data empty.
    if (!header.empty())
        rec::putUnicodeString(h, header);
    if (!footer.empty())
        rec::putUnicodeString(f, footer);
    replaceRecord(m_before, rec::Header, Record{rec::Header, h, {}}, rec::HCenter);
    replaceRecord(m_before, rec::Footer, Record{rec::Footer, f, {}}, rec::HCenter);
}

// Only SETUP records of at least 12 bytes are changed, and with none nothing happens. Bit 0x0002
// of the options word at offset 10 is set for portrait and cleared for landscape.
void Sheet::setLandscape(bool landscape)
{
    for (auto &r : m_before)
        if (r.id == rec::Setup && r.data.size() >= 12) {
            uint16_t flags = getU16(r.data.data() + 10);
            flags = static_cast<uint16_t>(landscape ? (flags & ~0x0002) : (flags | 0x0002));
            flags = static_cast<uint16_t>(flags & ~0x0004); // settings now valid
            setU16(r.data.data() + 10, flags);
        }
}

} // namespace kadrela::xls
