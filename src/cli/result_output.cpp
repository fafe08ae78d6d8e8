/*
 * Prints query results as tab-separated text: a header line, then one line per row. The `print`
 * template does the work for both the all-columns and the named-columns overloads, which differ
 * only in whether a cell is fetched by position or by name. The overloads taking a SELECT run it
 * on a fresh `engine::Database`, and `printDeletedRows` runs its query before the deletion.
 */
#include "cli/result_output.h"

#include "engine/database.h"

#include <iostream>

namespace kadrela::cli {

namespace {

template <typename Column>
void print(engine::ResultSet &rs, const std::vector<std::string> &header, const Column &column)
{
    // The whole table is built in one string and written with a single flush, so the rows arrive
    // on stdout together.
    std::string out;
    for (size_t c = 0; c < header.size(); ++c)
        out += (c ? "\t" : "") + header[c];
    out += '\n';
    // `isEmpty` is tested before `eof`, so a result with no rows prints only the header line.
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
        for (size_t c = 0; c < header.size(); ++c) {
            if (c)
                out += '\t';
            out += column(c).asText();
        }
        out += '\n';
    }
    std::cout << out << std::flush;
}

} // namespace

void printRows(engine::ResultSet &rs)
{
    std::vector<std::string> names;
    for (int c = 0; c < rs.columnCount(); ++c)
        names.push_back(rs.columnName(c));
    print(rs, names, [&](size_t c) { return rs.value(static_cast<int>(c)); });
}

// A temporary result set is bound to a name and handed to the lvalue overload.
void printRows(engine::ResultSet &&rs) { printRows(rs); }

void printRows(engine::ResultSet &rs, const std::vector<std::string> &columns)
{
    print(rs, columns, [&](size_t c) { return rs.value(columns[c]); });
}

void printRows(const std::string &select)
{
    auto rs = engine::Database().query(select);
    printRows(rs);
}

int printChangedRows(bool done, const std::string &select)
{
    if (!done)
        return 1;
    printRows(select);
    return 0;
}

int printDeletedRows(const std::string &select, const std::function<bool()> &remove)
{
    // The rows are read before `remove` runs, because afterwards the SELECT would find nothing;
    // they are printed only when `remove` reports success.
    auto before = engine::Database().query(select);
    if (!remove())
        return 1;
    printRows(before);
    return 0;
}

} // namespace kadrela::cli
