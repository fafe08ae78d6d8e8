#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace kadrela::xls {

// ---- Sheet: cells ---------------------------------------------------------------------

Row &Sheet::row(int r)
{
    if (r < 0 || r >= MaxRows)
        throw XlsError("Row " + std::to_string(r + 1) + " is outside the sheet");
    if (static_cast<size_t>(r) >= m_rows.size())
        m_rows.resize(static_cast<size_t>(r) + 1);
    return m_rows[static_cast<size_t>(r)];
}

int Sheet::lastRow() const
{
    for (size_t r = m_rows.size(); r-- > 0;)
        if (!m_rows[r].cells.empty())
            return static_cast<int>(r);
    return -1;
}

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
    Cell &c = touch(row, col);
    c.kind = CellKind::Blank;
    c.formula.reset();
}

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

// ---- Sheet: page settings -----------------------------------------------------------------

void Sheet::replaceRecord(std::vector<Record> &list, uint16_t id, Record record, uint16_t insertBefore)
{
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
    w.u16(static_cast<uint16_t>(std::clamp(std::lround(characters * 256), 0L, 65535L)));
    w.u16(15);
    w.u16(0x0002); // set by the user
    w.u16(0);
    for (auto &r : m_before)
        if (r.id == rec::ColInfo && r.data.size() >= 4 && getU16(r.data.data()) == col && getU16(r.data.data() + 2) == col) {
            r.data = d;
            return;
        }
    // COLINFO records come in column order, before DIMENSIONS.
    auto it = std::find_if(m_before.begin(), m_before.end(), [&](const Record &r) {
        return r.id == rec::Dimensions || (r.id == rec::ColInfo && r.data.size() >= 2 && getU16(r.data.data()) > col);
    });
    m_before.insert(it, Record{rec::ColInfo, d, {}});
}

void Sheet::setMargins(double left, double right, double top, double bottom)
{
    const std::pair<uint16_t, double> margins[] = {
        {rec::LeftMargin, left}, {rec::RightMargin, right}, {rec::TopMargin, top}, {rec::BottomMargin, bottom}};
    for (const auto &[id, value] : margins) {
        Bytes d(8);
        setF64(d.data(), value);
        replaceRecord(m_before, id, Record{id, d, {}}, rec::Setup);
    }
}

void Sheet::setHeaderFooter(std::u16string header, std::u16string footer)
{
    Bytes h, f;
    if (!header.empty())
        rec::putUnicodeString(h, header);
    if (!footer.empty())
        rec::putUnicodeString(f, footer);
    replaceRecord(m_before, rec::Header, Record{rec::Header, h, {}}, rec::HCenter);
    replaceRecord(m_before, rec::Footer, Record{rec::Footer, f, {}}, rec::HCenter);
}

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

// ---- Sheet: formula results --------------------------------------------------------------

void Sheet::recalculate()
{
    std::unordered_map<uint32_t, EvalValue> done;
    std::unordered_map<uint32_t, bool> busy;
    const int lastR = lastRow();
    const int lastC = lastColumn();
    std::function<EvalValue(int, int)> valueOf;
    // Cells of other sheets are read as they stand (their formulas by cached results);
    // this sheet's own cells through valueOf.
    const std::vector<const Sheet *> extern3d = m_book->externSheets();
    SheetCellValueFn otherSheet = [&](uint16_t ixti, int r, int col) -> std::optional<EvalValue> {
        if (ixti >= extern3d.size() || !extern3d[ixti])
            return std::nullopt;
        EvalValue v;
        if (r < 0)
            return v;
        if (extern3d[ixti] == this)
            return valueOf(r, col);
        const Sheet &s = *extern3d[ixti];
        const Cell *c = s.cell(r, col);
        if (!c)
            return v;
        switch (c->kind) {
        case CellKind::Blank: break;
        case CellKind::Number: v.kind = EvalValue::Number; v.number = c->number; break;
        case CellKind::Text: v.kind = EvalValue::Text; v.text = m_book->string(c->sst).text; break;
        case CellKind::Boolean: v.kind = EvalValue::Boolean; v.code = c->code; break;
        case CellKind::Error: v.kind = EvalValue::Error; v.code = c->code; break;
        case CellKind::Formula: {
            const Bytes &res = c->formula->result;
            if (res[6] == 0xFF && res[7] == 0xFF) {
                v.kind = res[0] == 1 ? EvalValue::Boolean : (res[0] == 2 ? EvalValue::Error : EvalValue::Text);
                v.code = res[2];
                v.text = res[0] == 0 ? c->formula->stringResult : std::u16string();
            } else {
                v.kind = EvalValue::Number;
                v.number = getF64(res.data());
            }
            break;
        }
        }
        return v;
    };

    auto cachedValue = [&](const Cell &c) {
        EvalValue v;
        const Bytes &res = c.formula->result;
        if (res[6] == 0xFF && res[7] == 0xFF) {
            switch (res[0]) {
            case 0: v.kind = EvalValue::Text; v.text = c.formula->stringResult; break;
            case 1: v.kind = EvalValue::Boolean; v.code = res[2]; break;
            case 2: v.kind = EvalValue::Error; v.code = res[2]; break;
            default: v.kind = EvalValue::Text; break;
            }
        } else {
            v.kind = EvalValue::Number;
            v.number = getF64(res.data());
        }
        return v;
    };
    // Formulas reference formulas, often in chains thousands of cells long (a running
    // total), so the cells a formula needs are not followed by recursion: a cell is first
    // evaluated as a probe that only notes which of its formula cells have no result yet;
    // they go on an explicit stack above it, and the cell is evaluated again once they
    // are done. A cell is "busy" from its probe until its result: a busy cell met again is
    // a circular reference, left to the spreadsheet program, which recalculates on loading.
    bool probing = false;
    std::vector<std::pair<int, int>> missing;
    int nested = 0; // evaluations started from inside another (a reference no probe saw)
    constexpr int MaxNested = 64;
    auto keyOf = [](int r, int col) { return static_cast<uint32_t>(r) * 256u + static_cast<uint32_t>(col); };
    auto evaluate = [&](Cell &c, bool &unsupported) {
        const auto result = evaluateFormula(c.formula->tokens, valueOf, lastR, lastC, otherSheet);
        unsupported = !result;
        return result ? *result : cachedValue(c);
    };
    auto evaluateCell = [&](int r, int col, Cell &c) -> EvalValue {
        const uint32_t key = keyOf(r, col);
        if (const auto it = done.find(key); it != done.end())
            return it->second;
        if (busy[key] || probing || nested >= MaxNested) {
            if (probing && !busy[key]) {
                missing.emplace_back(r, col);
                return EvalValue{};
            }
            c.formula->flags |= 0x0002;
            return cachedValue(c);
        }
        ++nested;
        struct Pending {
            int row, col;
            bool entered;
        };
        std::vector<Pending> stack{{r, col, false}};
        while (!stack.empty()) {
            Pending &top = stack.back();
            const uint32_t k = keyOf(top.row, top.col);
            Cell &cell = m_rows[static_cast<size_t>(top.row)].cells.find(top.col)->second;
            if (done.count(k) || (!top.entered && busy[k])) {
                stack.pop_back(); // done meanwhile, or a circle through a cell below
                continue;
            }
            bool unsupported = false;
            EvalValue v;
            if (!top.entered) {
                top.entered = true;
                busy[k] = true;
                missing.clear();
                probing = true;
                v = evaluate(cell, unsupported);
                probing = false;
                std::vector<std::pair<int, int>> needed;
                needed.swap(missing);
                if (!needed.empty()) {
                    for (auto it = needed.rbegin(); it != needed.rend(); ++it)
                        stack.push_back(Pending{it->first, it->second, false});
                    continue;
                }
            } else {
                v = evaluate(cell, unsupported);
            }
            if (unsupported)
                cell.formula->flags |= 0x0002;
            else
                storeResult(v, cell.formula->result, cell.formula->stringResult);
            busy[k] = false;
            done.emplace(k, v);
            stack.pop_back();
        }
        --nested;
        return done.at(key);
    };
    valueOf = [&](int r, int col) -> EvalValue {
        EvalValue v;
        if (r < 0 || static_cast<size_t>(r) >= m_rows.size())
            return v;
        auto &cells = m_rows[static_cast<size_t>(r)].cells;
        const auto it = cells.find(col);
        if (it == cells.end())
            return v;
        Cell &c = it->second;
        switch (c.kind) {
        case CellKind::Blank: break;
        case CellKind::Number: v.kind = EvalValue::Number; v.number = c.number; break;
        case CellKind::Text: v.kind = EvalValue::Text; v.text = m_book->string(c.sst).text; break;
        case CellKind::Boolean: v.kind = EvalValue::Boolean; v.code = c.code; break;
        case CellKind::Error: v.kind = EvalValue::Error; v.code = c.code; break;
        case CellKind::Formula: return evaluateCell(r, col, c);
        }
        return v;
    };
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (auto &[col, c] : m_rows[r].cells)
            if (c.kind == CellKind::Formula && !expAnchor(c.formula->tokens))
                evaluateCell(static_cast<int>(r), col, c);
}

// ---- Workbook ------------------------------------------------------------------------------

Workbook::Workbook() : Workbook(u"Sheet1") {}

Workbook::Workbook(const std::u16string &firstSheetName)
{
    buildDefaultGlobals(firstSheetName);
}

// Sheets point back at their workbook, so a moved workbook re-points them.
Workbook::Workbook(Workbook &&other) noexcept
    : m_globals(std::move(other.m_globals)), m_strings(std::move(other.m_strings)),
      m_stringIndex(std::move(other.m_stringIndex)), m_sheets(std::move(other.m_sheets)),
      m_container(std::move(other.m_container))
{
    for (auto &slot : m_sheets)
        if (slot.sheet)
            slot.sheet->m_book = this;
}

Workbook &Workbook::operator=(Workbook &&other) noexcept
{
    m_globals = std::move(other.m_globals);
    m_strings = std::move(other.m_strings);
    m_stringIndex = std::move(other.m_stringIndex);
    m_sheets = std::move(other.m_sheets);
    m_container = std::move(other.m_container);
    for (auto &slot : m_sheets)
        if (slot.sheet)
            slot.sheet->m_book = this;
    return *this;
}
Workbook::~Workbook() = default;

Sheet &Workbook::sheet(size_t index)
{
    if (index >= m_sheets.size() || !m_sheets[index].sheet)
        throw XlsError("The workbook has no worksheet number " + std::to_string(index + 1));
    return *m_sheets[index].sheet;
}

const Sheet &Workbook::sheet(size_t index) const
{
    if (index >= m_sheets.size() || !m_sheets[index].sheet)
        throw XlsError("The workbook has no worksheet number " + std::to_string(index + 1));
    return *m_sheets[index].sheet;
}

uint32_t Workbook::addString(std::u16string text)
{
    // A cell holds at most 32767 characters in every version of Excel.
    if (text.size() > 32767)
        text.resize(32767);
    if (const auto it = m_stringIndex.find(text); it != m_stringIndex.end())
        return it->second;
    const auto index = static_cast<uint32_t>(m_strings.size());
    m_stringIndex.emplace(text, index);
    m_strings.push_back(SharedString{std::move(text), {}});
    return index;
}

const SharedString &Workbook::string(uint32_t index) const
{
    static const SharedString empty;
    return index < m_strings.size() ? m_strings[index] : empty;
}

void Workbook::insertGlobal(uint16_t id, Bytes data)
{
    auto last = std::find_if(m_globals.rbegin(), m_globals.rend(), [&](const Record &r) { return r.id == id; });
    std::vector<Record>::iterator at;
    if (last != m_globals.rend()) {
        at = last.base();
    } else {
        // The formatting records come in the order FONT, FORMAT, XF, STYLE.
        const uint16_t followers[] = {rec::Format, rec::Xf, rec::Style, rec::BoundSheet};
        size_t first = id == rec::Font ? 0 : (id == rec::Format ? 1 : 2);
        at = m_globals.end() - 1;
        for (size_t k = first; k < std::size(followers); ++k) {
            const auto it = std::find_if(m_globals.begin(), m_globals.end(), [&](const Record &r) { return r.id == followers[k]; });
            if (it != m_globals.end()) {
                at = it;
                break;
            }
        }
    }
    m_globals.insert(at, Record{id, std::move(data), {}});
}

namespace {

Bytes fontRecord(const FontStyle &font)
{
    Bytes d;
    ByteWriter w(d);
    w.u16(static_cast<uint16_t>(std::lround(font.points * 20)));
    w.u16(static_cast<uint16_t>((font.italic ? 0x0002 : 0) | (font.bold ? 0x0001 : 0))); // bit 0 repeats the weight for old readers
    w.u16(0x7FFF); // automatic colour
    w.u16(font.bold ? 700 : 400);
    w.u16(0);
    w.u8(0);    // no underline
    w.u8(2);    // swiss family
    w.u8(0xEE); // central European character set
    w.u8(0);
    rec::putUnicodeString(d, font.name, true);
    return d;
}

} // namespace

uint16_t Workbook::addFont(const FontStyle &font)
{
    const auto count = std::count_if(m_globals.begin(), m_globals.end(), [](const Record &r) { return r.id == rec::Font; });
    insertGlobal(rec::Font, fontRecord(font));
    // Font index 4 does not exist: the fifth FONT record is font 5.
    return static_cast<uint16_t>(count >= 4 ? count + 1 : count);
}

uint16_t Workbook::addNumberFormat(const std::u16string &code)
{
    uint16_t highest = 163;
    for (const auto &r : m_globals)
        if (r.id == rec::Format && r.data.size() >= 2) {
            size_t pos = 2;
            const uint16_t index = getU16(r.data.data());
            if (rec::getUnicodeString(r.data, pos) == code)
                return index;
            highest = std::max(highest, index);
        }
    Bytes d;
    ByteWriter w(d);
    const auto index = static_cast<uint16_t>(highest + 1);
    w.u16(index);
    rec::putUnicodeString(d, code);
    insertGlobal(rec::Format, std::move(d));
    return index;
}

size_t Workbook::xfCount() const
{
    return static_cast<size_t>(std::count_if(m_globals.begin(), m_globals.end(), [](const Record &r) { return r.id == rec::Xf; }));
}

int Workbook::xfNumberFormat(uint16_t xf) const
{
    size_t k = 0;
    for (const auto &r : m_globals)
        if (r.id == rec::Xf) {
            if (k == xf)
                return r.data.size() >= 4 ? getU16(r.data.data() + 2) : -1;
            ++k;
        }
    return -1;
}

namespace {

Bytes xfRecord(uint16_t font, uint16_t format, bool style, uint8_t align, uint8_t used, uint8_t borders)
{
    Bytes d;
    ByteWriter w(d);
    w.u16(font);
    w.u16(format);
    w.u16(style ? 0xFFF5 : 0x0001);
    w.u8(align);
    w.u8(0);
    w.u8(0);
    w.u8(used);
    // Thin lines in the automatic colour on the chosen sides.
    uint32_t lines = 0;
    if (borders & BorderLeft)
        lines |= 0x1u | (64u << 16);
    if (borders & BorderRight)
        lines |= 0x10u | (64u << 23);
    if (borders & BorderTop)
        lines |= 0x100u;
    if (borders & BorderBottom)
        lines |= 0x1000u;
    uint32_t colours = 0;
    if (borders & BorderTop)
        colours |= 64u;
    if (borders & BorderBottom)
        colours |= 64u << 7;
    w.u32(lines);
    w.u32(colours);
    w.u16(0x20C0);
    return d;
}

// BOF of BIFF8: the globals (0x0005) or a worksheet (0x0010).
Bytes bofRecord(uint16_t kind)
{
    Bytes d;
    ByteWriter w(d);
    w.u16(0x0600);
    w.u16(kind);
    w.u16(0x0DBB);
    w.u16(0x07CC);
    w.u32(0);
    w.u32(6);
    return d;
}

} // namespace

uint16_t Workbook::addXf(const CellStyle &xf)
{
    const size_t count = xfCount();
    if (count >= 4050)
        throw XlsError("The workbook cannot hold more cell formats");
    const auto align = static_cast<uint8_t>(static_cast<uint8_t>(xf.horizontal) | (xf.wrap ? 0x08 : 0) |
                                            (static_cast<uint8_t>(xf.vertical) << 4));
    insertGlobal(rec::Xf, xfRecord(xf.font, xf.format, false, align, 0xFC, xf.borders));
    return static_cast<uint16_t>(count);
}

void Workbook::buildDefaultGlobals(const std::u16string &sheetName)
{
    auto add = [&](uint16_t id, Bytes d = {}) { m_globals.push_back(Record{id, std::move(d), {}}); };
    auto u16rec = [&](uint16_t id, uint16_t v) {
        Bytes d;
        ByteWriter(d).u16(v);
        add(id, d);
    };
    add(rec::Bof, bofRecord(0x0005));
    u16rec(rec::InterfaceHdr, 1200);
    u16rec(rec::Mms, 0);
    add(rec::InterfaceEnd);
    Bytes access;
    rec::putUnicodeString(access, u"Kadrela");
    access.resize(112, 0x20);
    add(rec::WriteAccess, access);
    u16rec(rec::CodePage, 1200);
    u16rec(rec::Dsf, 0);
    u16rec(rec::TabId, 1);
    u16rec(rec::FnGroupCount, 14);
    u16rec(rec::WindowProtect, 0);
    u16rec(rec::Protect, 0);
    u16rec(rec::Password, 0);
    u16rec(rec::Prot4Rev, 0);
    u16rec(rec::Prot4RevPass, 0);
    u16rec(rec::Backup, 0);
    u16rec(rec::HideObj, 0);
    Bytes window1;
    for (const uint16_t v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
        ByteWriter(window1).u16(static_cast<uint16_t>(v));
    add(rec::Window1, window1);
    u16rec(rec::DateMode, 0);
    u16rec(rec::Precision, 1);
    u16rec(rec::RefreshAll, 0);
    u16rec(rec::BookBool, 0);
    // Four default fonts (0 to 3), 16 formats' worth of XF: 15 style XFs and the default
    // cell XF 15, the Normal style.
    for (int i = 0; i < 4; ++i)
        add(rec::Font, fontRecord(FontStyle{}));
    const std::pair<uint16_t, const char16_t *> builtins[] = {
        {5, u"\"lei\"#,##0_);\\(\"lei\"#,##0\\)"},
        {6, u"\"lei\"#,##0_);[Red]\\(\"lei\"#,##0\\)"},
        {7, u"\"lei\"#,##0.00_);\\(\"lei\"#,##0.00\\)"},
        {8, u"\"lei\"#,##0.00_);[Red]\\(\"lei\"#,##0.00\\)"},
        {0x2A, u"_(\"lei\"* #,##0_);_(\"lei\"* \\(#,##0\\);_(\"lei\"* \"-\"_);_(@_)"},
        {0x29, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {0x2C, u"_(\"lei\"* #,##0.00_);_(\"lei\"* \\(#,##0.00\\);_(\"lei\"* \"-\"??_);_(@_)"},
        {0x2B, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    };
    for (const auto &[index, code] : builtins) {
        Bytes d;
        ByteWriter(d).u16(index);
        rec::putUnicodeString(d, code);
        add(rec::Format, d);
    }
    add(rec::Xf, xfRecord(0, 0, true, 0x20, 0x00, 0));
    for (int i = 1; i < 15; ++i)
        add(rec::Xf, xfRecord(i == 1 || i == 2 ? 1 : (i == 3 || i == 4 ? 2 : 0), 0, true, 0x20, 0xF4, 0));
    add(rec::Xf, xfRecord(0, 0, false, 0x20, 0x00, 0));
    Bytes style;
    ByteWriter sw0(style);
    sw0.u16(0x8000); // built-in style of XF 0: Normal
    sw0.u8(0);
    sw0.u8(0xFF);
    add(rec::Style, style);
    u16rec(rec::UsesElfs, 0);
    Bytes bound;
    ByteWriter bw0(bound);
    bw0.u32(0); // the sheet's offset, set on writing
    bw0.u8(0);  // visible
    bw0.u8(0);  // worksheet
    rec::putUnicodeString(bound, sheetName.substr(0, 31), true);
    add(rec::BoundSheet, bound);
    Bytes country;
    ByteWriter cw0(country);
    cw0.u16(1);
    cw0.u16(40); // Romania
    add(rec::Country, country);
    add(rec::Sst); // the shared strings go here
    add(rec::Eof);

    // The sheet: calculation and print settings, page setup, then cells, then the window.
    auto sheet = std::make_unique<Sheet>(*this, sheetName);
    auto &before = sheet->before();
    auto &after = sheet->after();
    auto put = [](std::vector<Record> &list, uint16_t id, Bytes d = {}) { list.push_back(Record{id, std::move(d), {}}); };
    auto putU16 = [&](std::vector<Record> &list, uint16_t id, uint16_t v) {
        Bytes d;
        ByteWriter(d).u16(v);
        put(list, id, d);
    };
    put(before, rec::Bof, bofRecord(0x0010));
    putU16(before, rec::CalcMode, 1);
    putU16(before, rec::CalcCount, 100);
    putU16(before, rec::RefMode, 1);
    putU16(before, rec::Iteration, 0);
    Bytes delta(8);
    setF64(delta.data(), 0.001);
    put(before, rec::Delta, delta);
    putU16(before, rec::SaveRecalc, 1);
    putU16(before, rec::PrintHeaders, 0);
    putU16(before, rec::PrintGridlines, 0);
    putU16(before, rec::GridSet, 1);
    put(before, rec::Guts, Bytes(8, 0));
    Bytes rowHeight;
    ByteWriter rw0(rowHeight);
    rw0.u16(0);
    rw0.u16(255);
    put(before, rec::DefaultRowHeight, rowHeight);
    putU16(before, rec::WsBool, 0x04C1);
    put(before, rec::Header);
    put(before, rec::Footer);
    putU16(before, rec::HCenter, 0);
    putU16(before, rec::VCenter, 0);
    Bytes setup;
    ByteWriter sw(setup);
    // A4, 100 %, first page 1, fit 1 x 1, portrait, 600 dpi, header and footer 0.3 inch, 1 copy.
    for (const uint16_t v : {9, 100, 1, 1, 1, 0x0002, 600, 600})
        sw.u16(v);
    sw.f64(0.3);
    sw.f64(0.3);
    sw.u16(1);
    put(before, rec::Setup, setup);
    putU16(before, rec::DefColWidth, 8);
    put(before, rec::Dimensions, Bytes(14, 0));
    Bytes window2;
    ByteWriter ww(window2);
    // Gridlines, headings, zeros, automatic grid colour, outline symbols, selected, shown;
    // top-left cell A1, default grid colour, normal zoom.
    for (const uint16_t v : {0x06B6, 0, 0, 64, 0, 0, 0})
        ww.u16(v);
    ww.u32(0);
    put(after, rec::Window2, window2);
    put(after, rec::MergedCells); // the merged ranges go here
    put(after, rec::Eof);
    m_sheets.push_back(SheetSlot{std::move(sheet), {}});
}


std::vector<const Sheet *> Workbook::externSheets() const
{
    // SUPBOOK records in order; the one of this workbook holds 4 bytes ending in 0x0401.
    std::vector<bool> selfBook;
    std::vector<const Sheet *> sheets;
    for (const Record &r : m_globals) {
        if (r.id == 0x01AE)
            selfBook.push_back(r.data.size() == 4 && getU16(r.data.data() + 2) == 0x0401);
        if (r.id == 0x0017 && r.data.size() >= 2) {
            const size_t count = getU16(r.data.data());
            for (size_t k = 0; k < count && 2 + 6 * k + 6 <= r.data.size(); ++k) {
                const uint8_t *x = r.data.data() + 2 + 6 * k;
                const size_t book = getU16(x), first = getU16(x + 2), last = getU16(x + 4);
                const bool ours = book < selfBook.size() && selfBook[book] && first == last && first < m_sheets.size();
                sheets.push_back(ours ? m_sheets[first].sheet.get() : nullptr);
            }
        }
    }
    return sheets;
}

std::function<bool(uint16_t)> Workbook::externSheetPredicate(const Sheet &sheet) const
{
    std::vector<bool> names;
    bool any = false;
    for (const Sheet *s : externSheets()) {
        names.push_back(s == &sheet);
        any = any || s == &sheet;
    }
    if (!any)
        return {};
    return [names](uint16_t ixti) { return ixti < names.size() && names[ixti]; };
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
