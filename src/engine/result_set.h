#pragma once
// The rows of a query, held in memory, with a cursor over them.
//
// The cursor behaves as the program's loops expect: after the query, and after first(),
// it stands on the first row; next() past the last row leaves it on the last row with
// eof() true; prior() before the first leaves it on the first with bof() true; last()
// moves to the last row and sets eof() (so "while (!rs.eof()) { ...; rs.next(); }" runs
// forward from first()). A filter hides rows from the cursor, from recordCount() and
// from locate(). Field access on an empty result reads NULL.

#include "base/date.h"
#include "base/decimal.h"
#include "engine/cursor/locate.h"
#include "engine/value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::engine {

struct Bookmark {
    size_t row = static_cast<size_t>(-1);
    bool isValid() const { return row != static_cast<size_t>(-1); }
    friend bool operator==(const Bookmark &, const Bookmark &) = default;
};

class ResultSet {
public:
    ResultSet() = default;
    // cells: the rows one after the other, names.size() values each.
    ResultSet(std::vector<std::string> names, std::vector<Value> cells);

    int columnCount() const { return static_cast<int>(m_names.size()); }
    std::string columnName(int column) const;
    // Index of a column by name, any case; the first one when several share it; -1 when absent.
    int columnIndex(std::string_view name) const;

    int recordCount() const { return static_cast<int>(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }

    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // 0-based position of the cursor among the visible rows (-1 when empty).
    int position() const { return m_visible.empty() ? -1 : static_cast<int>(m_pos); }

    Bookmark bookmark() const;
    // Throws Error when the row is hidden by the filter or the bookmark is not of this result.
    void gotoBookmark(Bookmark bookmark);

    // Field access on the current row, by name in any case. Throws Error for an unknown name.
    Value value(std::string_view name) const;
    Value value(int column) const;
    std::string text(std::string_view name) const;            // trailing blanks removed; NULL -> ""
    double number(std::string_view name) const;               // NULL or a non-number -> 0
    base::Decimal money(std::string_view name) const;         // NULL -> 0
    std::optional<base::Date> date(std::string_view name) const;
    bool isNull(std::string_view name) const;
    // The same by column number (columnIndex once, then these in a loop over many rows).
    // Throws Error for a number out of range.
    std::string text(int column) const;
    double number(int column) const;
    base::Decimal money(int column) const;
    std::optional<base::Date> date(int column) const;
    bool isNull(int column) const;

    // Moves to the first visible row, from the start, whose fields ("IDGOS;GRUPA") equal
    // the values; returns false and stays put when there is none.
    bool locate(std::string_view fields, const std::vector<Value> &values, LocateOptions options = {});

    // Record filters: "ROL='12' AND NUMEP='ION*'", "IDCHIT=-1", "NR<>1". The cursor goes
    // to the first row that passes. Throws Error (the filter unchanged) for a bad filter.
    void setFilter(std::string_view filter);
    void clearFilter();
    const std::string &filter() const { return m_filter; }

    // Every row, filter ignored, for callers that copy a whole result: rowCount() rows,
    // cell(row, column) of each.
    int rowCount() const { return static_cast<int>(m_rowCount); }
    const Value &cell(int row, int column) const;

private:
    int requireColumn(std::string_view name) const;
    // The current row's cell of a column (a NULL when there is no row).
    const Value &current(int column) const;
    void showAll();

    std::vector<std::string> m_names;
    // Where the search of the next name starts, when no two columns share a name: callers
    // mostly read the columns in order.
    mutable size_t m_nextColumn = 0;
    mutable enum class Names { Unknown, Distinct, Repeated } m_namesAre = Names::Unknown;
    mutable std::vector<std::pair<uint64_t, int>> m_byHash; // hash of each name, ascending
    std::vector<Value> m_cells;
    size_t m_rowCount = 0;
    std::vector<size_t> m_visible; // rows that pass the filter
    std::string m_filter;
    size_t m_pos = 0;
    bool m_eof = true;
    bool m_bof = true;
};

} // namespace kadrela::engine
