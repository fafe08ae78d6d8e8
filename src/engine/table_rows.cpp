#include "engine/table_rows.h"

#include "engine/error.h"
#include "engine/server/server_backend.h"
#include "engine/storage/table_store.h"
#include "engine/transaction.h"

#include <string>
#include <utility>

namespace kadrela::engine {

namespace {

// The rows of an attached folder's table are the schema's: there is no file to read or
// append to, and one left behind in the folder is not the table.
void requireTableFile(std::string_view path)
{
    if (server::isServerTable(path))
        throw Error("Table is kept on the server, not in a file: " + std::string(path));
}

} // namespace

TableRows::TableRows(std::shared_ptr<const TableSnapshot> contents) : m_contents(std::move(contents)) {}
TableRows::~TableRows() = default;
TableRows::TableRows(const TableRows &) = default;
TableRows &TableRows::operator=(const TableRows &) = default;

const std::vector<FieldInfo> &TableRows::fields() const { return m_contents->fields(); }
size_t TableRows::rowCount() const { return m_contents->rowCount(); }
Value TableRows::at(size_t row, int field) const { return m_contents->at(row, field); }

TableRows readTableRows(std::string_view path)
{
    requireTableFile(path);
    return TableRows(TableStore::instance().read(path));
}

size_t appendRows(std::string_view path, const std::function<void(const AppendRow &append)> &fill)
{
    requireTableFile(path);
    size_t appended = 0;
    try {
        TableStore::instance().write(path, [&](TableWriter &writer) {
            appended = 0;
            fill([&](const std::vector<Value> &row) {
                writer.append(row);
                ++appended;
            });
        });
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
    return appended;
}

} // namespace kadrela::engine
