#pragma once
// A query's rows printed as `sql` prints a SELECT: a line of column names, then one line
// per row, values separated by tabs (numbers without trailing zeros, dates dd.MM.yyyy,
// NULL as nothing).

#include "engine/database.h"
#include "engine/sql/expression.h"

#include <ostream>
#include <string>

namespace kadrela::cli {

inline void printRows(std::ostream &out, const std::string &select)
{
    auto rs = engine::Database().query(select);
    for (int c = 0; c < rs.columnCount(); ++c)
        out << (c ? "\t" : "") << rs.columnName(c);
    out << '\n';
    for (rs.first(); !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c)
            out << (c ? "\t" : "") << engine::sql::displayText(rs.value(c));
        out << '\n';
    }
}

} // namespace kadrela::cli
