// Inserting and deleting worksheet rows, and everything that follows them: formulas,
// merged cells, range records of the sheet and references from other sheets and names.

#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"
#include "xls/xl_records.h"

#include <algorithm>

namespace kadrela::xls {

// ---- Sheet: inserting and deleting rows ----------------------------------------------------

namespace {

void remapFormula(Cell &c, const RowMapping &m)
{
    if (c.kind != CellKind::Formula)
        return;
    remapRows(c.formula->tokens, m);
    if (c.formula->attached) {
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

// Records that hold cell ranges of the sheet: conditional formats, hyperlinks, comments
// and horizontal page breaks move with the rows. A range whose rows are all deleted is
// left as it was (harmless, and the record stays well formed).
void Sheet::remapRangeRecords(const RowMapping &m)
{
    auto moveArea = [&](uint8_t *p) {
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
                int first = MaxRows, last = -1;
                for (size_t k = 0; k < count; ++k) {
                    uint8_t *p = d.data() + 14 + 8 * k;
                    moveArea(p);
                    first = std::min<int>(first, getU16(p));
                    last = std::max<int>(last, getU16(p + 2));
                }
                if (last >= 0) {
                    setU16(d.data() + 4, static_cast<uint16_t>(first));
                    setU16(d.data() + 6, static_cast<uint16_t>(last));
                }
                break;
            }
            case 0x01B8: // HLINK
                if (d.size() >= 8)
                    moveArea(d.data());
                break;
            case 0x001C: // NOTE
                if (d.size() >= 4)
                    if (const auto row = m.ref(getU16(d.data())))
                        setU16(d.data(), static_cast<uint16_t>(*row));
                break;
            case 0x001B: { // HPAGEBREAKS
                if (d.size() < 2)
                    break;
                const size_t count = getU16(d.data());
                for (size_t k = 0; k < count && 2 + 6 * k + 6 <= d.size(); ++k)
                    if (const auto row = m.ref(getU16(d.data() + 2 + 6 * k)))
                        setU16(d.data() + 2 + 6 * k, static_cast<uint16_t>(*row));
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
