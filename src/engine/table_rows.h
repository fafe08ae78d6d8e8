#pragma once
// A table's rows without a statement: read whole as its file holds them, and appended in
// bulk. For copying a table elsewhere row by row, for measuring what a read from the file
// costs, and for filling a large table without making a list of all its rows first.
// Tables of a data folder on disk only: a table of a folder attached to a server schema
// is refused with Error (statements reach those).
//
//     engine::appendRows(path, [&](const engine::AppendRow &append) {
//         for (int id = 1; id <= 1000; ++id)
//             append({Value::number(id), Value::text("Locuitor")});
//     });
//     const engine::TableRows rows = engine::readTableRows(path);

#include "engine/field_info.h"
#include "engine/value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kadrela::engine {

class TableSnapshot;

// The live records of one table in file order, as they stood when read. They are the
// table cache's own contents, shared and never copied: what is written to the table
// afterwards does not change them.
class TableRows {
public:
    explicit TableRows(std::shared_ptr<const TableSnapshot> contents);
    ~TableRows();
    TableRows(const TableRows &);
    TableRows &operator=(const TableRows &);

    const std::vector<FieldInfo> &fields() const;
    size_t rowCount() const;
    // A field's value in a row: Text (trailing blanks removed), Number, Date, Boolean, or
    // Null for a blank number, date or logical.
    Value at(size_t row, int field) const;

private:
    std::shared_ptr<const TableSnapshot> m_contents;
};

// The table's rows now: read from its file when this process has not read it yet or
// another program changed it since. Error when the table does not exist or is damaged.
TableRows readTableRows(std::string_view path);

// Appends the rows fill hands to append, in field order, in one write of the table under
// its write lock (inside a transaction, as part of it). Each row is checked against the
// fields when it is handed over: a wrong number of values or a value that does not fit
// throws Error, and then nothing of the whole fill is written (a transaction is rolled
// back, as after a failed statement). Returns the number of rows appended.
using AppendRow = std::function<void(const std::vector<Value> &row)>;
size_t appendRows(std::string_view path, const std::function<void(const AppendRow &append)> &fill);

} // namespace kadrela::engine
