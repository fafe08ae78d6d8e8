// Inserting and deleting worksheet rows, copying columns, and everything that follows
// them: formulas, merged cells, column widths, range records of the sheet and references
// from other sheets and names.

#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"
#include "xls/xl_records.h"

#include <algorithm>
#include <map>

namespace kadrela::xls {

// ---- Sheet: inserting and deleting rows ----------------------------------------------------

namespace {

void remapFormula(Cell &c, const RowMapping &m)
{
    if (c.kind != CellKind::Formula)
        return;
    remapRows(c.formula->tokens, m);
    if (c.formula->attached && m.axis == Axis::Columns) {
        // ARRAY and TABLEOP: first and last row (16 bits each), first and last column (8 bits).
        Bytes &d = c.formula->attached->data;
        if (d.size() >= 6) {
            if (const auto a = m.area(d[4], d[5])) {
                d[4] = static_cast<uint8_t>(a->first);
                d[5] = static_cast<uint8_t>(a->second);
            }
        }
    } else if (c.formula->attached) {
        Bytes &d = c.formula->attached->data;
        if (d.size() >= 4) {
            if (const auto a = m.area(getU16(d.data()), getU16(d.data() + 2))) {
                setU16(d.data(), static_cast<uint16_t>(a->first));
                setU16(d.data() + 2, static_cast<uint16_t>(a->second));
            }
        }
    }
}

Cell deepCopy(const Cell &c)
{
    Cell copy = c;
    if (c.formula)
        copy.formula = std::make_shared<Formula>(*c.formula);
    return copy;
}

} // namespace

void Sheet::insertRowCopies(int rowIndex, int count)
{
    if (count <= 0)
        return;
    if (rowIndex < 0 || rowIndex >= MaxRows)
        throw XlsError("Row " + std::to_string(rowIndex + 1) + " is outside the sheet");
    // Rows that only carry a format may fall off the end of the sheet; cells may not.
    if (std::max(lastRow(), rowIndex) + count >= MaxRows)
        throw XlsError("The sheet cannot hold more than 65536 rows");
    const int R = rowIndex;
    const int n = count;
    row(R);

    // Everything outside the copied row: references to it or below move down; a range
    // reaching the row from above grows over the copies.
    // References pushed past the last row of the sheet become #REF!, as in Excel.
    RowMapping others{
        [=](int r) -> std::optional<int> {
            if (r < R)
                return r;
            return r + n < MaxRows ? std::optional<int>(r + n) : std::nullopt;
        },
        [=](int a, int b) -> std::optional<std::pair<int, int>> {
            if (a > R)
                return a + n < MaxRows ? std::optional(std::make_pair(a + n, std::min(b + n, MaxRows - 1))) : std::nullopt;
            if (b >= R)
                return std::make_pair(a, std::min(b + n, MaxRows - 1));
            return std::make_pair(a, b);
        },
        true, {}};
    // The k-th copy stands at R + k: its own row is R + k, rows below moved by n.
    auto copyMapping = [=](int k) {
        auto point = [=](int r) { return r < R ? r : (r == R ? R + k : std::min(r + n, MaxRows - 1)); };
        return RowMapping{[=](int r) -> std::optional<int> { return point(r); },
                          [=](int a, int b) -> std::optional<std::pair<int, int>> { return std::make_pair(point(a), point(b)); },
                          true, {}};
    };

    const auto names3d = m_book->externSheetPredicate(*this);
    others.names3d = names3d;
    const Row templateRow = m_rows[static_cast<size_t>(R)];
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (static_cast<int>(r) == R)
            continue;
        for (auto &[col, c] : m_rows[r].cells)
            remapFormula(c, others);
    }
    m_book->remapReferencesTo(*this, others);
    remapRangeRecords(others);
    std::vector<Row> copies(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        Row &copy = copies[static_cast<size_t>(k)];
        copy.format = templateRow.format;
        RowMapping m = copyMapping(k);
        m.names3d = names3d;
        for (const auto &[col, c] : templateRow.cells) {
            Cell cc = deepCopy(c);
            remapFormula(cc, m);
            copy.cells.emplace(col, std::move(cc));
        }
    }
    // copies[n] is the original row in its new place.
    m_rows[static_cast<size_t>(R)] = std::move(copies[static_cast<size_t>(n)]);
    copies.pop_back();
    m_rows.insert(m_rows.begin() + R, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
    if (m_rows.size() > static_cast<size_t>(MaxRows))
        m_rows.resize(static_cast<size_t>(MaxRows));

    std::vector<Range> merged;
    for (const Range &m : m_merged) {
        if (m.firstRow == R && m.lastRow == R) {
            for (int k = 0; k <= n; ++k)
                merged.push_back(Range{R + k, R + k, m.firstCol, m.lastCol});
        } else if (const auto a = others.area(m.firstRow, m.lastRow)) {
            merged.push_back(Range{a->first, a->second, m.firstCol, m.lastCol});
        }
    }
    m_merged = std::move(merged);
}

void Sheet::deleteRow(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= MaxRows)
        throw XlsError("Row " + std::to_string(rowIndex + 1) + " is outside the sheet");
    const int D = rowIndex;
    RowMapping m{
        [=](int r) -> std::optional<int> {
            if (r == D)
                return std::nullopt;
            return r > D ? r - 1 : r;
        },
        [=](int a, int b) -> std::optional<std::pair<int, int>> {
            if (a == D && b == D)
                return std::nullopt;
            if (a > D)
                return std::make_pair(a - 1, b - 1);
            if (b >= D)
                return std::make_pair(a, b - 1);
            return std::make_pair(a, b);
        },
        true, {}};
    m.names3d = m_book->externSheetPredicate(*this);
    if (static_cast<size_t>(D) < m_rows.size())
        m_rows.erase(m_rows.begin() + D);
    for (auto &r : m_rows)
        for (auto &[col, c] : r.cells)
            remapFormula(c, m);
    m_book->remapReferencesTo(*this, m);
    remapRangeRecords(m);
    std::vector<Range> merged;
    for (const Range &g : m_merged) {
        if (const auto a = m.area(g.firstRow, g.lastRow))
            merged.push_back(Range{a->first, a->second, g.firstCol, g.lastCol});
    }
    m_merged = std::move(merged);
}

// ---- Sheet: copying columns --------------------------------------------------------------

namespace {

// One column's COLINFO settings (width, format, options), as stored.
struct ColumnSettings {
    uint16_t width = 0, xf = 0, options = 0;
    bool present = false;
    bool operator==(const ColumnSettings &) const = default;
};

} // namespace

void Sheet::insertColumnCopies(int firstCol, int width, int count)
{
    if (count <= 0 || width <= 0)
        return;
    if (firstCol < 0 || firstCol + width > MaxColumns)
        throw XlsError("Column " + std::to_string(firstCol + 1) + " is outside the sheet");
    const int F = firstCol;
    const int L = firstCol + width - 1;
    const int shift = width * count;
    if (std::max(lastColumn(), L) + shift >= MaxColumns)
        throw XlsError("The sheet cannot hold more than 256 columns");

    // Everything but the copies: references right of the block move right; a range that
    // reaches the block's last column from the left grows over the copies.
    RowMapping others{
        [=](int c) -> std::optional<int> {
            if (c <= L)
                return c;
            return c + shift < MaxColumns ? std::optional<int>(c + shift) : std::nullopt;
        },
        [=](int a, int b) -> std::optional<std::pair<int, int>> {
            if (a > L)
                return a + shift < MaxColumns ? std::optional(std::make_pair(a + shift, std::min(b + shift, MaxColumns - 1)))
                                              : std::nullopt;
            if (b >= L)
                return std::make_pair(a, std::min(b + shift, MaxColumns - 1));
            return std::make_pair(a, b);
        },
        true, {}, Axis::Columns};
    // Copy k (1..count) stands at F + k * width: its references to the block point at its
    // own columns, those right of the block moved with them.
    auto copyMapping = [=](int k) {
        auto point = [=](int c) { return c < F ? c : (c <= L ? c + k * width : std::min(c + shift, MaxColumns - 1)); };
        return RowMapping{[=](int c) -> std::optional<int> { return point(c); },
                          [=](int a, int b) -> std::optional<std::pair<int, int>> { return std::make_pair(point(a), point(b)); },
                          true, {}, Axis::Columns};
    };
    const auto names3d = m_book->externSheetPredicate(*this);
    others.names3d = names3d;
    RowMapping original = copyMapping(0);
    original.names3d = names3d;

    for (Row &r : m_rows) {
        std::map<int, Cell> cells;
        for (auto &[col, c] : r.cells) {
            if (col >= F && col <= L) {
                for (int k = 1; k <= count; ++k) {
                    Cell copy = deepCopy(c);
                    RowMapping m = copyMapping(k);
                    m.names3d = names3d;
                    remapFormula(copy, m);
                    cells.emplace(col + k * width, std::move(copy));
                }
            }
            // The copied columns themselves keep their own references as copy 0 would.
            Cell moved = std::move(c);
            remapFormula(moved, col >= F && col <= L ? original : others);
            cells.emplace(col > L ? col + shift : col, std::move(moved));
        }
        r.cells = std::move(cells);
    }
    m_book->remapReferencesTo(*this, others);
    remapRangeRecords(others);

    std::vector<Range> merged;
    for (const Range &m : m_merged) {
        if (m.firstCol >= F && m.lastCol <= L) {
            merged.push_back(m);
            for (int k = 1; k <= count; ++k)
                merged.push_back(Range{m.firstRow, m.lastRow, m.firstCol + k * width, m.lastCol + k * width});
        } else if (const auto a = others.area(m.firstCol, m.lastCol)) {
            merged.push_back(Range{m.firstRow, m.lastRow, a->first, a->second});
        }
    }
    m_merged = std::move(merged);

    // Column widths and formats: each copy takes its block column's, the columns right of
    // the block move; the COLINFO records are written again, one per run of equal columns,
    // where the first of them stood.
    std::vector<ColumnSettings> before(MaxColumns);
    size_t at = m_before.size();
    bool any = false;
    for (size_t i = 0; i < m_before.size(); ++i) {
        const Record &r = m_before[i];
        if (r.id != rec::ColInfo || r.data.size() < 10)
            continue;
        if (!any)
            at = i;
        any = true;
        const int first = getU16(r.data.data());
        const int last = std::min<int>(getU16(r.data.data() + 2), MaxColumns - 1);
        for (int c = first; c <= last; ++c)
            before[static_cast<size_t>(c)] = {getU16(r.data.data() + 4), getU16(r.data.data() + 6), getU16(r.data.data() + 8), true};
    }
    if (!any)
        return;
    std::vector<ColumnSettings> after(MaxColumns);
    for (int c = 0; c < MaxColumns; ++c) {
        int from = c;
        if (c > L + shift)
            from = c - shift;
        else if (c > L)
            from = F + (c - F) % width;
        after[static_cast<size_t>(c)] = before[static_cast<size_t>(from)];
    }
    std::vector<Record> records;
    for (int c = 0; c < MaxColumns;) {
        const ColumnSettings s = after[static_cast<size_t>(c)];
        int last = c;
        while (last + 1 < MaxColumns && after[static_cast<size_t>(last + 1)] == s)
            ++last;
        if (s.present) {
            Bytes d;
            ByteWriter w(d);
            w.u16(static_cast<uint16_t>(c));
            w.u16(static_cast<uint16_t>(last));
            w.u16(s.width);
            w.u16(s.xf);
            w.u16(s.options);
            w.u16(0);
            records.push_back(Record{rec::ColInfo, d, {}});
        }
        c = last + 1;
    }
    std::erase_if(m_before, [](const Record &r) { return r.id == rec::ColInfo; });
    at = std::min(at, m_before.size());
    m_before.insert(m_before.begin() + static_cast<std::ptrdiff_t>(at), records.begin(), records.end());
}

// Records that hold cell ranges of the sheet: conditional formats, hyperlinks, comments
// and horizontal page breaks move with the rows. A range whose rows are all deleted is
// left as it was (harmless, and the record stays well formed).
void Sheet::remapRangeRecords(const RowMapping &m)
{
    const bool columns = m.axis == Axis::Columns;
    // A range is first row, last row, first column, last column (16 bits each).
    auto moveArea = [&](uint8_t *range) {
        uint8_t *p = range + (columns ? 4 : 0);
        if (const auto a = m.area(getU16(p), getU16(p + 2))) {
            setU16(p, static_cast<uint16_t>(a->first));
            setU16(p + 2, static_cast<uint16_t>(a->second));
        }
    };
    for (auto *list : {&m_before, &m_after})
        for (Record &r : *list) {
            Bytes &d = r.data;
            switch (r.id) {
            case 0x01B0: { // CONDFMT: bounding range, then the ranges
                if (d.size() < 14)
                    break;
                const size_t count = getU16(d.data() + 12);
                if (d.size() < 14 + 8 * count)
                    break;
                const size_t at = columns ? 4 : 0;
                int first = columns ? MaxColumns : MaxRows, last = -1;
                for (size_t k = 0; k < count; ++k) {
                    uint8_t *p = d.data() + 14 + 8 * k;
                    moveArea(p);
                    first = std::min<int>(first, getU16(p + at));
                    last = std::max<int>(last, getU16(p + at + 2));
                }
                if (last >= 0) {
                    setU16(d.data() + 4 + at, static_cast<uint16_t>(first));
                    setU16(d.data() + 6 + at, static_cast<uint16_t>(last));
                }
                break;
            }
            case 0x01B8: // HLINK
                if (d.size() >= 8)
                    moveArea(d.data());
                break;
            case 0x001C: // NOTE: row, column
                if (d.size() >= 4)
                    if (const auto to = m.ref(getU16(d.data() + (columns ? 2 : 0))))
                        setU16(d.data() + (columns ? 2 : 0), static_cast<uint16_t>(*to));
                break;
            case 0x001B:   // HPAGEBREAKS: rows
            case 0x001A: { // VPAGEBREAKS: columns
                if (d.size() < 2 || (r.id == 0x001A) != columns)
                    break;
                const size_t count = getU16(d.data());
                for (size_t k = 0; k < count && 2 + 6 * k + 6 <= d.size(); ++k)
                    if (const auto to = m.ref(getU16(d.data() + 2 + 6 * k)))
                        setU16(d.data() + 2 + 6 * k, static_cast<uint16_t>(*to));
                break;
            }
            default:
                break;
            }
        }
}

void Workbook::remapReferencesTo(const Sheet &sheet, const RowMapping &mapping)
{
    if (!mapping.names3d)
        return;
    RowMapping outside = mapping;
    outside.plain = false;
    for (auto &slot : m_sheets)
        if (slot.sheet && slot.sheet.get() != &sheet)
            for (auto &row : slot.sheet->rows())
                for (auto &[col, c] : row.cells)
                    if (c.kind == CellKind::Formula)
                        remapRows(c.formula->tokens, outside);
    // NAME: the expression follows the fixed part and the name's characters.
    for (Record &r : m_globals) {
        if (r.id != 0x0018 || r.data.size() < 15)
            continue;
        const size_t cch = r.data[3];
        const size_t cce = getU16(r.data.data() + 4);
        const size_t start = 15 + cch * ((r.data[14] & 1) ? 2 : 1);
        if (start + cce > r.data.size())
            continue;
        Bytes tokens(r.data.begin() + static_cast<std::ptrdiff_t>(start), r.data.begin() + static_cast<std::ptrdiff_t>(start + cce));
        if (remapRows(tokens, outside))
            std::copy(tokens.begin(), tokens.end(), r.data.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

} // namespace kadrela::xls
