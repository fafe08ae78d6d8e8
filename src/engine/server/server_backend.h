#pragma once
// Data folders whose tables live in a schema of a PostgreSQL server. A statement names its
// tables by path; when they lie in an attached folder, engine::Database sends the
// statement here: it is parsed by our parser, translated (select_translation.h) and run
// on the server as a prepared statement with its values apart, with the same result the
// embedded engine gives. Tables of other folders (the application folder's working
// tables) stay on the embedded engine; a statement naming tables of both is refused.
//
//     server::attachFolder(dataDir, "postgresql://srv/taxe?schema=comuna_2026");
//     Database().query("SELECT ROL FROM \"" + (dataDir / "Gospodar.dbf").string() + "\"");  // on the server
//
// Each thread talks to the server through connections of its own (one per attached
// folder). Inside an engine::Transaction, a thread's first statement on a folder begins a
// server transaction on that connection; the engine's commit commits it (before its own
// tables), its rollback rolls it back. A statement that fails rolls the whole transaction
// back, as on the embedded engine. A row another connection holds past the store's lock
// timeout gives the engine's "Table is busy" error, asking the busy handler first when
// the statement is not inside a transaction.

#include "engine/result_set.h"
#include "engine/field_info.h"
#include "engine/value.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::engine::server {

class Connection;

// Attaches folder to the schema of connectionString: connects once to check that the
// schema exists. Error "Cannot connect to the server: ..." or "Schema ... does not exist".
// Attaching a folder again replaces its connection string (connections made by threads
// before are closed at their next statement).
void attachFolder(const std::filesystem::path &folder, std::string_view connectionString);
// Statements naming the folder's tables run on the embedded engine again.
void detachFolder(const std::filesystem::path &folder);

namespace detail {
extern std::atomic<int> attachedFolders;
}
// The one check the embedded path pays: whether any folder is attached at all.
inline bool anyFolderAttached()
{
    return detail::attachedFolders.load(std::memory_order_relaxed) > 0;
}

// Whether folder is attached to a server schema; whether a table path lies in such a folder.
bool isAttached(const std::filesystem::path &folder);
bool isServerTable(std::string_view tablePath);

// The statement run on the server when the tables it names are in an attached folder;
// nullopt when it names none (the caller runs it on the embedded engine). Error for a
// statement naming tables of both, one the translator refuses, or the server's error.
std::optional<ResultSet> queryOnServer(std::string_view sql, const std::vector<Value> *parameters);
std::optional<int64_t> executeOnServer(std::string_view sql, const std::vector<Value> *parameters);
std::optional<int64_t> insertRowsOnServer(std::string_view sql, const std::vector<std::vector<Value>> &rows);

// The calling thread's connection to folder's schema (made on first use), inside the
// thread's engine transaction when one is in progress. Error when folder is not attached.
Connection &threadConnection(const std::filesystem::path &folder);

// The engine's transaction hooks: commit or roll back the server transactions the calling
// thread began. A commit that fails rolls back the ones not yet committed and throws.
// Whether one of them has changed a table (a transaction that also wrote tables of a
// folder could not commit both as one, and is refused).
bool threadTransactionsWrote();
void commitThreadTransactions();
void rollbackThreadTransactions();

// Runs work with the process's own connection to folder's schema, one at a time between
// the threads: the connection that holds the workstation's session-level locks (advisory
// locks), which the server drops when the process dies.
void withSessionConnection(const std::filesystem::path &folder, const std::function<void(Connection &)> &work);

// --- Locks and numbers the server keeps --------------------------------------------------

// The household lock of folder's schema: an advisory lock of the process's session
// connection (see withSessionConnection), keyed by the schema and the household, so the
// server drops it when the workstation's process dies. False when another session holds it.
bool tryLockHousehold(const std::filesystem::path &folder, int64_t idgos);
void unlockHousehold(const std::filesystem::path &folder, int64_t idgos);

// Inside the calling thread's transaction: the series' row of the schema's numbers table
// (kNumbersTable), made when missing and read FOR UPDATE, so another workstation's
// document of the series waits until this transaction ends. Returns the next number the
// row keeps, 0 when it keeps none yet. A wait past the lock timeout asks the busy question
// about tableForMessages. Error outside a transaction.
int64_t lockSeries(const std::filesystem::path &folder, const std::string &series, const std::string &tableForMessages);
// Inside the same transaction: the series' next number, committed with the document.
void setSeriesNext(const std::filesystem::path &folder, const std::string &series, int64_t next);

// Whether the schema has the table a path of an attached folder names; creating it with
// the columns the import declares (inside the thread's transaction when there is one).
bool serverTableExists(std::string_view tablePath);
void createServerTable(std::string_view tablePath, const std::vector<FieldInfo> &fields);
// The fields of the schema's table a path names, as a dBase table of it has them (the
// rows' order column left out). Error when the schema has no such table.
std::vector<FieldInfo> serverTableFields(std::string_view tablePath);
// Inside the calling thread's transaction: the schema's table a path names dropped when
// it exists and made anew, empty, with these fields, so a rollback brings the old one
// back. Error outside a transaction.
void replaceServerTable(std::string_view tablePath, const std::vector<FieldInfo> &fields);
// Inside the calling thread's transaction: the files (name, bytes) stored into folder's
// schema in place of those of the same names, and every number the schema keeps (its
// files' counters, the series' next numbers) dropped, so that each starts again from the
// files as stored. Error outside a transaction.
void replaceServerFiles(const std::filesystem::path &folder,
                        const std::vector<std::pair<std::string, std::string>> &files);

} // namespace kadrela::engine::server
