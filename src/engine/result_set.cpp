/*
 * Holds a query result as a flat, row-major vector of cells, with a cursor that moves over a list
 * of visible row numbers. The constructor and showAll make every row visible. setFilter keeps only
 * the rows a RecordFilter accepts. first, next, prior, last, bookmarks and locate move m_pos
 * within that list. Reads go through current, whose cell the typed getters turn into text, number,
 * money or date. Column names are found case-insensitively through a sorted table of name hashes
 * built at the first lookup.
 */
#include "engine/result_set.h"

#include "base/text.h"
#include "engine/cursor/record_filter.h"
#include "engine/error.h"
#include "engine/sql/expression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kadrela::engine {

ResultSet::ResultSet(std::vector<std::string> names, std::vector<Value> cells)
    : m_names(std::move(names)), m_cells(std::move(cells))
{
    // Three names and 7 cells are refused, while 3 names and 6 cells give two rows. With no names
    // there are zero rows, whatever the cells.
    if (!m_names.empty() && m_cells.size() % m_names.size() != 0)
        throw Error("Result cells do not fill whole rows");
    m_rowCount = m_names.empty() ? 0 : m_cells.size() / m_names.size();
    showAll();
}

const Value &ResultSet::cell(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rowCount || column < 0 || column >= columnCount())
        throw Error("Cell out of range: row " + std::to_string(row) + ", column " + std::to_string(column));
    // Row-major: cell (row 2, column 1) of a 3-column result is m_cells[7].
    return m_cells[static_cast<size_t>(row) * m_names.size() + static_cast<size_t>(column)];
}

void ResultSet::showAll()
{
    // Row numbers ascend, which gotoBookmark's binary search relies on.
    m_visible.resize(m_rowCount);
    for (size_t i = 0; i < m_rowCount; ++i)
        m_visible[i] = i;
    first();
}

std::string ResultSet::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        throw Error("Column number out of range: " + std::to_string(column));
    return m_names[static_cast<size_t>(column)];
}

namespace {

// A name's hash as equalsIgnoreCase compares names (ASCII letters in upper case).
uint64_t nameHash(std::string_view name)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

} // namespace

int ResultSet::columnIndex(std::string_view name) const
{
    const size_t n = m_names.size();
    // Built once, at the first lookup. m_names is set only by the constructor, so the cached
    // hashes stay valid.
    if (m_namesAre == Names::Unknown) {
        // Two equal hashes count as a repeated name, which only costs the quick ways.
        m_byHash.clear();
        m_byHash.reserve(n);
        for (size_t i = 0; i < n; ++i)
            m_byHash.emplace_back(nameHash(m_names[i]), static_cast<int>(i));
        std::sort(m_byHash.begin(), m_byHash.end());
        const bool distinct = std::adjacent_find(m_byHash.begin(), m_byHash.end(), [](const auto &a, const auto &b) {
                                  return a.first == b.first;
                              }) == m_byHash.end();
        m_namesAre = distinct ? Names::Distinct : Names::Repeated;
    }
    if (m_namesAre == Names::Repeated) { // the first column of the name
        // The scan returns the first match, so a repeated name resolves to its leftmost column.
        for (size_t i = 0; i < n; ++i)
            if (base::equalsIgnoreCase(m_names[i], name))
                return static_cast<int>(i);
        return -1;
    }
    // Callers mostly read the columns in order: the one after the last found comes first.
    size_t found = m_nextColumn;
    // Reading ID, NAME, CITY in order finds each one at the first comparison, without hashing.
    if (found >= n || !base::equalsIgnoreCase(m_names[found], name)) {
        // A name equal to a column's has that column's hash, and no other column has it.
        const uint64_t h = nameHash(name);
        // (h, -1) sorts before any (h, i) with i >= 0, so lower_bound lands on the entry for h if
        // there is one.
        const auto it = std::lower_bound(m_byHash.begin(), m_byHash.end(), std::pair<uint64_t, int>(h, -1));
        // The name is still compared, since a different name may share a hash with a column.
        if (it == m_byHash.end() || it->first != h || !base::equalsIgnoreCase(m_names[static_cast<size_t>(it->second)], name))
            return -1;
        found = static_cast<size_t>(it->second);
    }
    // After the last column the guess wraps back to column 0.
    m_nextColumn = found + 1 < n ? found + 1 : 0;
    return static_cast<int>(found);
}

int ResultSet::requireColumn(std::string_view name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw Error("Invalid field name: " + std::string(name));
    return i;
}

void ResultSet::first()
{
    m_pos = 0;
    m_bof = true;
    // On an empty set eof is true at once, so a loop of first, !eof, next does nothing.
    m_eof = m_visible.empty();
}

void ResultSet::next()
{
    // At the last visible row next sets eof but keeps m_pos on that row.
    if (m_pos + 1 < m_visible.size()) {
        ++m_pos;
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void ResultSet::prior()
{
    if (m_pos > 0 && !m_visible.empty()) {
        --m_pos;
        m_bof = false;
        m_eof = false;
    } else {
        // At the first row prior only sets bof, and the position is kept.
        m_bof = true;
    }
}

void ResultSet::last()
{
    m_pos = m_visible.empty() ? 0 : m_visible.size() - 1;
    m_eof = true;
    m_bof = m_visible.empty();
}

Bookmark ResultSet::bookmark() const
{
    if (m_visible.empty())
        return {};
    // The bookmark holds the row's number in m_cells, not its place in the visible list, so it
    // survives setFilter and clearFilter while the row stays visible.
    return Bookmark{m_visible[m_pos]};
}

void ResultSet::gotoBookmark(Bookmark bookmark)
{
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), bookmark.row); // visible rows ascend
    // A row hidden by the current filter is not found and throws.
    if (!bookmark.isValid() || it == m_visible.end() || *it != bookmark.row)
        throw Error("Bookmark not found");
    m_pos = static_cast<size_t>(it - m_visible.begin());
    m_eof = false;
    m_bof = false;
}

const Value &ResultSet::current(int column) const
{
    // An empty set reads as NULL instead of throwing, but the column number is still checked
    // first.
    static const Value null;
    if (column < 0 || column >= columnCount())
        throw Error("Column number out of range: " + std::to_string(column));
    if (m_visible.empty())
        return null;
    return m_cells[m_visible[m_pos] * m_names.size() + static_cast<size_t>(column)];
}

Value ResultSet::value(int column) const { return current(column); }

Value ResultSet::value(std::string_view name) const { return current(requireColumn(name)); }

std::string ResultSet::text(std::string_view name) const { return text(requireColumn(name)); }

std::string ResultSet::text(int column) const
{
    const Value &v = current(column);
    if (v.isText())
        return std::string(sql::trimmedText(v.textView()));
    return std::string(sql::trimmedText(sql::displayText(v)));
}

double ResultSet::number(std::string_view name) const { return number(requireColumn(name)); }

double ResultSet::number(int column) const
{
    const Value &v = current(column);
    if (v.isNull())
        return 0;
    // Text that does not parse reads as 0, the same as NULL.
    if (v.isText())
        return sql::parseNumber(v.textView()).value_or(0);
    return v.asNumber();
}

// The Decimal is made from the double number() returns, so it carries that double's rounding.
base::Decimal ResultSet::money(std::string_view name) const { return base::Decimal::fromDouble(number(name)); }

base::Decimal ResultSet::money(int column) const { return base::Decimal::fromDouble(number(column)); }

std::optional<base::Date> ResultSet::date(std::string_view name) const { return date(requireColumn(name)); }

std::optional<base::Date> ResultSet::date(int column) const
{
    const Value &v = current(column);
    switch (v.type()) {
    case Value::Type::Date:
        return v.asDate();
    case Value::Type::Text:
        return base::Date::parse(base::trim(v.textView()));
    case Value::Type::Number:
    {
        // The number counts as a day number, with any fraction of a day dropped. The range test
        // also rejects NaN, because every comparison with NaN is false.
        const double days = std::trunc(v.asNumber());
        if (!(days >= -693593 && days <= 2958465))
            return std::nullopt; // not a day number of a real date
        return base::Date::fromDayNumber(static_cast<int32_t>(days));
    }
    default:
        return std::nullopt;
    }
}

bool ResultSet::isNull(std::string_view name) const { return isNull(requireColumn(name)); }

bool ResultSet::isNull(int column) const { return current(column).isNull(); }

bool ResultSet::locate(std::string_view fields, const std::vector<Value> &values, LocateOptions options)
{
    const LocateKey key(fields, values, options, [this](std::string_view n) { return columnIndex(n); });
    // The search starts at the first visible row, not at the cursor, and stops at the first match.
    // With no match the cursor stays where it was.
    for (size_t i = 0; i < m_visible.size(); ++i) {
        const Value *row = m_cells.data() + m_visible[i] * m_names.size();
        if (key.matches([row](int c) { return row[c]; })) {
            m_pos = i;
            m_eof = false;
            m_bof = false;
            return true;
        }
    }
    return false;
}

void ResultSet::setFilter(std::string_view filter)
{
    // Names in the filter are resolved through columnIndex, so they ignore case like other
    // lookups.
    const RecordFilter f(filter, [this](std::string_view n) { return columnIndex(n); });
    std::vector<size_t> visible;
    for (size_t i = 0; i < m_rowCount; ++i) {
        const Value *row = m_cells.data() + i * m_names.size();
        if (f.matches([row](int c) { return row[c]; }))
            visible.push_back(i);
    }
    // m_filter and m_visible change only after every row is tested, so a filter that throws leaves
    // the previous filter and visible rows in place.
    m_filter = std::string(filter);
    m_visible = std::move(visible);
    // The cursor goes back to the first visible row.
    first();
}

void ResultSet::clearFilter()
{
    m_filter.clear();
    showAll();
}

} // namespace kadrela::engine
