#include "engine/server/server_backend.h"

#include "engine/error.h"
#include "base/ascii_case.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/statement_translation.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_files.h"
#include "engine/sql/executor.h"
#include "engine/sql/parser.h"
#include "engine/sql/statement_cache.h"
#include "engine/storage/store_internals.h"
#include "engine/storage/table_store.h"
#include "engine/transaction.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <unistd.h>

namespace kadrela::engine::server {

namespace fs = std::filesystem;

namespace detail {
std::atomic<int> attachedFolders{0};
}

namespace {

// The SQLSTATE of a lock not granted within lock_timeout.
constexpr const char *kLockNotAvailable = "55P03";

struct Attachment {
    std::string connection;
    uint64_t generation = 0; // changes when the folder is attached again
};

std::shared_mutex attachedMutex;
std::map<std::string, Attachment> attached; // folder key -> its schema
uint64_t generations = 0;

// A folder as the attachments are keyed: absolute, normalised, '/' separators.
std::string folderKey(const fs::path &folder)
{
    std::string text = folder.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string key = fs::absolute(fs::path(text)).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

// The folder key of a table path named by a statement.
std::string tableFolderKey(std::string_view tablePath)
{
    std::string text(tablePath);
    std::replace(text.begin(), text.end(), '\\', '/');
    return folderKey(fs::path(text).parent_path());
}

// The file name of a table path ("C:\\Date\\Jurnal.dbf" -> "Jurnal.dbf").
std::string fileNameOf(std::string_view tablePath)
{
    std::string text(tablePath);
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text).filename().string();
}

std::optional<Attachment> attachmentOf(const std::string &key)
{
    std::shared_lock guard(attachedMutex);
    const auto found = attached.find(key);
    if (found == attached.end())
        return std::nullopt;
    return found->second;
}

// --- the tables a statement names ------------------------------------------------------

void collectTables(const sql::SelectStmt &select, std::vector<std::string> &paths);

void collectTables(const sql::Expr *e, std::vector<std::string> &paths)
{
    if (!e)
        return;
    if (e->subquery)
        collectTables(*e->subquery, paths);
    for (const auto &arg : e->args)
        collectTables(arg.get(), paths);
}

void collectTables(const sql::SelectStmt &select, std::vector<std::string> &paths)
{
    for (const auto &t : select.from) {
        paths.push_back(t.path);
        collectTables(t.on.get(), paths);
    }
    for (const auto &item : select.items)
        collectTables(item.expr.get(), paths);
    collectTables(select.where.get(), paths);
    for (const auto &g : select.groupBy)
        collectTables(g.get(), paths);
    collectTables(select.having.get(), paths);
    for (const auto &o : select.orderBy)
        collectTables(o.expr.get(), paths);
}

// The paths of the statement's tables, the one it writes first.
std::vector<std::string> namedTables(const sql::Statement &statement)
{
    std::vector<std::string> paths;
    std::visit(
        [&](const auto &s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, sql::SelectStmt>) {
                collectTables(s, paths);
            } else if constexpr (std::is_same_v<S, sql::InsertStmt>) {
                paths.push_back(s.path);
                for (const auto &row : s.rows)
                    for (const auto &e : row)
                        collectTables(e.get(), paths);
                if (s.select)
                    collectTables(*s.select, paths);
            } else if constexpr (std::is_same_v<S, sql::UpdateStmt>) {
                paths.push_back(s.table.path);
                for (const auto &a : s.assignments)
                    collectTables(a.value.get(), paths);
                collectTables(s.where.get(), paths);
            } else if constexpr (std::is_same_v<S, sql::DeleteStmt>) {
                paths.push_back(s.table.path);
                collectTables(s.where.get(), paths);
            } else if constexpr (std::is_same_v<S, sql::CreateStmt> || std::is_same_v<S, sql::AlterStmt>
                                 || std::is_same_v<S, sql::DropStmt>) {
                paths.push_back(s.path);
            }
        },
        statement);
    return paths;
}

// The attached folder of the statement's tables; nullopt when none of them is in one.
// Error when they are in an attached folder and elsewhere, or in two attached folders.
std::optional<std::string> serverFolderOf(const sql::Statement &statement)
{
    const std::vector<std::string> paths = namedTables(statement);
    std::optional<std::string> server;
    std::string embedded;
    for (const std::string &path : paths) {
        const std::string key = tableFolderKey(path);
        if (!attachmentOf(key)) {
            if (embedded.empty())
                embedded = path;
            continue;
        }
        if (server && *server != key)
            throw Error("A statement cannot name tables of two server schemas: " + *server + " and " + key);
        server = key;
    }
    if (server && !embedded.empty())
        throw Error("A statement cannot name tables on the server (" + *server + ") and in a data folder ("
                    + embedded + ") at once");
    return server;
}

// --- the threads' connections ------------------------------------------------------------

// A connection made by another process: a child after fork() shares the parent's socket
// and must neither use it nor close it (closing would end the parent's session). It is
// let go without a word to the server, and the child makes its own.
void abandonInChild(std::unique_ptr<Connection> &connection, pid_t &madeBy)
{
    if (connection && madeBy != ::getpid())
        (void)connection.release();
    madeBy = ::getpid();
}

struct ThreadConnection {
    std::unique_ptr<Connection> connection;
    pid_t madeBy = 0;
    uint64_t generation = 0;
    int lockTimeoutMs = -1;       // as last set on the session
    bool inTransaction = false;   // a server transaction begun for the engine's
    bool transactionUsed = false; // ... that has run a statement
    bool transactionWrote = false; // ... that has changed a table of the schema
    std::map<std::string, std::vector<FieldInfo>> fields;
    uint64_t fieldsTableChanges = 0; // tableChanges when fields was filled
};

// Tables made, changed or dropped by this process: a thread's known fields are read
// again after any.
std::atomic<uint64_t> tableChanges{0};

struct ThreadSide {
    std::map<std::string, ThreadConnection> connections;
};

thread_local ThreadSide tThread;

// The process's session connections by folder key (withSessionConnection).
struct Session {
    uint64_t generation = 0;
    pid_t madeBy = 0;
    std::unique_ptr<Connection> connection;
};
std::mutex sessionMutex;
std::map<std::string, Session> sessions;

// Closes the calling thread's connections to folders no longer attached (or attached
// again elsewhere) that are not inside a transaction.
void closeStaleConnections()
{
    for (auto it = tThread.connections.begin(); it != tThread.connections.end();) {
        const auto attachment = attachmentOf(it->first);
        ThreadConnection &t = it->second;
        if (!t.inTransaction && (!attachment || attachment->generation != t.generation)) {
            abandonInChild(t.connection, t.madeBy);
            it = tThread.connections.erase(it);
        } else {
            ++it;
        }
    }
}

int storeLockTimeout()
{
    TableStore::Impl &impl = TableStore::instance().impl();
    std::lock_guard guard(impl.mutex);
    return impl.lockTimeoutMs;
}

bool askWhetherToWait(const std::string &table)
{
    TableStore::BusyHandler handler;
    {
        TableStore::Impl &impl = TableStore::instance().impl();
        std::lock_guard guard(impl.mutex);
        handler = impl.busyHandler;
    }
    return handler && handler(table);
}

ThreadConnection &connectionFor(const std::string &key)
{
    const auto attachment = attachmentOf(key);
    if (!attachment)
        throw Error("The folder is not attached to a server schema: " + key);
    if (const auto found = tThread.connections.find(key); found == tThread.connections.end() || !found->second.connection)
        closeStaleConnections(); // a new connection: the thread's old ones go first
    ThreadConnection &t = tThread.connections[key];
    if (t.connection && t.madeBy != ::getpid()) {
        abandonInChild(t.connection, t.madeBy);
        t = ThreadConnection{};
    }
    if (t.connection && t.generation != attachment->generation) {
        if (t.inTransaction)
            throw Error("The server schema of " + key + " changed inside a transaction");
        t = ThreadConnection{};
    }
    if (!t.connection) {
        t.connection = std::make_unique<Connection>(attachment->connection);
        t.generation = attachment->generation;
        t.madeBy = ::getpid();
    }
    const int timeout = storeLockTimeout();
    if (timeout != t.lockTimeoutMs) {
        t.connection->execute("SELECT pg_catalog.set_config('lock_timeout', $1, false)",
                              {Value::text(std::to_string(timeout) + "ms")});
        t.lockTimeoutMs = timeout;
    }
    if (Transaction::inProgress() && !t.inTransaction) {
        t.connection->execute("BEGIN");
        t.inTransaction = true;
        t.transactionUsed = false;
        t.transactionWrote = false;
    }
    return t;
}

// A connection that failed outside a transaction is made anew by the next statement.
void forgetBrokenConnection(const std::string &key, const ServerError &e)
{
    if (!e.sqlState().empty())
        return;
    const auto found = tThread.connections.find(key);
    if (found != tThread.connections.end() && !found->second.inTransaction)
        tThread.connections.erase(found);
}

ServerStatement translated(const sql::Statement &statement, ThreadConnection &t)
{
    if (const uint64_t changes = tableChanges.load(); t.fieldsTableChanges != changes) {
        t.fields.clear();
        t.fieldsTableChanges = changes;
    }
    return translateStatement(statement, [&t](const std::string &table) -> std::vector<FieldInfo> {
        auto found = t.fields.find(table);
        if (found == t.fields.end())
            found = t.fields.emplace(table, tableFields(*t.connection, table)).first;
        return found->second;
    });
}

// The file name of the table a statement writes or reads first, for the busy messages.
std::string tableNameForMessages(const sql::Statement &statement)
{
    const auto paths = namedTables(statement);
    if (paths.empty())
        return "";
    return fileNameOf(paths.front());
}

// A server's error told in the engine's words where the engine has its own for the same
// fault, else the server's message.
std::string inEngineWords(const ServerError &e)
{
    if (e.sqlState() == "22012")
        return "Division by zero";
    if (e.sqlState() == "21000")
        return "Sub-select returned more than one row";
    return e.what();
}

// Runs work(thread's connection) on folder key's schema with the engine's handling of a
// failure (the thread's transaction rolled back) and of a row held past the lock timeout
// (the busy question, naming tableName()).
template<typename Result, typename Work, typename TableName>
Result runOnFolder(const std::string &key, TableName tableName, Work work)
{
    try {
        for (;;) {
            ThreadConnection &t = connectionFor(key);
            try {
                Result result = work(t);
                t.transactionUsed = t.inTransaction;
                return result;
            } catch (const ServerError &e) {
                if (e.sqlState() != kLockNotAvailable)
                    throw;
                const std::string table = tableName();
                const TxState *tx = currentTransaction();
                const bool holdsOthers = tx && (!tx->tables.empty() || t.transactionUsed);
                if (holdsOthers)
                    throw Error("Table is busy: " + table
                                + " is being changed by another program while this transaction holds other tables;"
                                  " the transaction was rolled back");
                if (!askWhetherToWait(table))
                    throw Error("Table is busy: " + table + " is being changed by another program");
                // The failed statement ended the server transaction it began; nothing
                // else was in it, so it begins again with the statement.
                if (t.inTransaction) {
                    t.connection->execute("ROLLBACK");
                    t.inTransaction = false;
                }
            }
        }
    } catch (const ServerError &e) {
        forgetBrokenConnection(key, e);
        Transaction::abortCurrent(e.what());
        throw Error(inEngineWords(e));
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

// The statement on the server when the tables it names are in an attached folder.
template<typename Result, typename Work>
std::optional<Result> runOnServer(std::string_view sql, const std::vector<Value> *parameters, Work work)
{
    if (!anyFolderAttached())
        return std::nullopt;
    std::optional<std::string> folder;
    sql::Statement statement;
    try {
        folder = serverFolderOf(*sql::parseCached(sql));
        if (!folder)
            return std::nullopt;
        statement = sql::parseReused(sql, parameters);
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
    return runOnFolder<Result>(
        *folder, [&] { return tableNameForMessages(statement); },
        [&](ThreadConnection &t) { return work(t, statement, translated(statement, t)); });
}

// The schema's table a path names, and the attached folder it is in; Error when none.
std::pair<std::string, std::string> serverTableOf(std::string_view tablePath)
{
    const std::string key = tableFolderKey(tablePath);
    if (!attachmentOf(key))
        throw Error("The table is not in a folder attached to a server schema: " + std::string(tablePath));
    return {key, serverTableName(tablePath)};
}

// The series' numbers table of the schema, made when missing.
void ensureNumbersTable(Connection &connection)
{
    ensureProgramTable(connection, kNumbersTable, "serie varchar(64) PRIMARY KEY, urmator bigint");
}

// ALTER TABLE's fields checked as the engine checks them against the table's fields.
void checkAlteredFields(const sql::AlterStmt &alter, const std::vector<FieldInfo> &fields)
{
    const auto has = [&](const std::string &name) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const FieldInfo &f) { return f.type != '#' && base::upperAscii(f.name) == base::upperAscii(name); });
    };
    for (const auto &f : sql::fieldsOf(alter.add))
        if (has(f.name))
            throw Error("Field already exists: " + f.name);
    for (const auto &d : alter.drop)
        if (!has(d))
            throw Error("Invalid field name: " + d);
}

// CREATE TABLE, ALTER TABLE and DROP TABLE of a table of an attached folder, as the engine
// runs them: not inside a transaction, the fields checked as the engine checks them.
// nullopt for another statement or a table elsewhere.
std::optional<int64_t> changeTableOnServer(std::string_view sql)
{
    const auto parsed = sql::parseCached(sql);
    const auto *create = std::get_if<sql::CreateStmt>(parsed.get());
    const auto *alter = std::get_if<sql::AlterStmt>(parsed.get());
    const auto *drop = std::get_if<sql::DropStmt>(parsed.get());
    if (!create && !alter && !drop)
        return std::nullopt;
    const std::string path = create ? create->path : alter ? alter->path : drop->path;
    const std::string key = tableFolderKey(path);
    if (!attachmentOf(key))
        return std::nullopt;
    if (Transaction::inProgress()) {
        const std::string message = std::string(create ? "CREATE TABLE" : alter ? "ALTER TABLE" : "DROP TABLE")
                                    + " cannot run inside a transaction: " + path;
        Transaction::abortCurrent(message);
        throw Error(message);
    }
    const std::string fileName = fileNameOf(path);
    const std::string table = serverTableName(path);
    return runOnFolder<int64_t>(
        key, [&] { return fileName; },
        [&](ThreadConnection &t) -> int64_t {
            const bool exists = t.connection
                                    ->query("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = $1 AND tablename = $2",
                                            {Value::text(t.connection->schema()), Value::text(table)})
                                    .recordCount()
                                > 0;
            t.fields.erase(table);
            if (alter) {
                if (!exists)
                    throw Error("Table does not exist: " + path);
                checkAlteredFields(*alter, tableFields(*t.connection, table));
                alterTable(*t.connection, table, sql::fieldsOf(alter->add), alter->drop);
            } else if (create) {
                if (exists)
                    throw Error("Table already exists: " + path);
                createTable(*t.connection, fileName, sql::fieldsOf(create->columns));
            } else {
                if (!exists)
                    throw Error("Table does not exist: " + path);
                t.connection->execute("DROP TABLE " + quoteIdentifier(table));
            }
            ++tableChanges; // after the change: a thread reading the fields now reads the new ones
            return 0;
        });
}

} // namespace

void attachFolder(const fs::path &folder, std::string_view connectionString)
{
    {
        Connection check(connectionString);
        if (!check.schemaExists())
            throw Error("Schema " + check.schema() + " does not exist in the database");
        ensureNumbersTable(check);
        ensureFilesTable(check);
        // A schema imported before the tables kept their rows' order gets it now, so its
        // rows come in file order as the engine gives them.
        if (!addRowOrder(check).empty())
            ++tableChanges;
        // So does one imported before the import made the indexes a household's reads
        // go through, or with a table made since.
        addKeyIndexes(check);
    }
    base::attachFolderFiles(folder, std::make_shared<ServerFolderFiles>(folder, std::string(connectionString)));
    const std::string key = folderKey(folder);
    std::unique_lock guard(attachedMutex);
    const bool added = !attached.count(key);
    attached[key] = Attachment{std::string(connectionString), ++generations};
    if (added)
        detail::attachedFolders.fetch_add(1);
}

void detachFolder(const fs::path &folder)
{
    base::detachFolderFiles(folder);
    const std::string key = folderKey(folder);
    {
        std::unique_lock guard(attachedMutex);
        if (attached.erase(key))
            detail::attachedFolders.fetch_sub(1);
    }
    {
        // The session ends with its advisory locks.
        std::lock_guard guard(sessionMutex);
        if (const auto found = sessions.find(key); found != sessions.end()) {
            abandonInChild(found->second.connection, found->second.madeBy);
            sessions.erase(found);
        }
    }
    closeStaleConnections();
}

bool isAttached(const fs::path &folder)
{
    return anyFolderAttached() && attachmentOf(folderKey(folder)).has_value();
}

bool isServerTable(std::string_view tablePath)
{
    return anyFolderAttached() && attachmentOf(tableFolderKey(tablePath)).has_value();
}

std::optional<ResultSet> queryOnServer(std::string_view sql, const std::vector<Value> *parameters)
{
    return runOnServer<ResultSet>(sql, parameters,
                                  [](ThreadConnection &t, const sql::Statement &statement, const ServerStatement &s) {
                                      if (!std::holds_alternative<sql::SelectStmt>(statement))
                                          throw Error("Not a SELECT statement: a query must begin with SELECT");
                                      return t.connection->queryPrepared(s.sql, s.parameters);
                                  });
}

std::optional<int64_t> executeOnServer(std::string_view sql, const std::vector<Value> *parameters)
{
    if (anyFolderAttached())
        if (auto changed = changeTableOnServer(sql))
            return changed;
    return runOnServer<int64_t>(sql, parameters,
                                [](ThreadConnection &t, const sql::Statement &statement, const ServerStatement &s) -> int64_t {
                                    if (std::holds_alternative<sql::SelectStmt>(statement))
                                        return t.connection->queryPrepared(s.sql, s.parameters).recordCount();
                                    t.transactionWrote = t.inTransaction;
                                    return t.connection->executePrepared(s.sql, s.parameters);
                                });
}

std::optional<int64_t> insertRowsOnServer(std::string_view sql, const std::vector<std::vector<Value>> &rows)
{
    if (rows.empty())
        return runOnServer<int64_t>(sql, nullptr, [](ThreadConnection &, const sql::Statement &, const ServerStatement &) {
            return int64_t{0};
        });
    // The first row decides the backend and is translated with the statement; every row
    // is translated the same way, so a value that does not fit its field is refused with
    // the engine's words before anything is sent.
    return runOnServer<int64_t>(sql, &rows.front(),
                                [&](ThreadConnection &t, const sql::Statement &statement, const ServerStatement &first) -> int64_t {
                                    if (!std::holds_alternative<sql::InsertStmt>(statement))
                                        throw Error("Not an INSERT statement: rows are inserted by INSERT ... VALUES");
                                    t.transactionWrote = t.inTransaction;
                                    std::vector<std::vector<Value>> values{first.parameters};
                                    bool sameText = true;
                                    std::vector<ServerStatement> others;
                                    for (size_t r = 1; r < rows.size(); ++r) {
                                        const sql::Statement row = sql::parseReused(sql, &rows[r]);
                                        ServerStatement s = translated(row, t);
                                        sameText = sameText && s.sql == first.sql;
                                        values.push_back(s.parameters);
                                        others.push_back(std::move(s));
                                    }
                                    if (sameText)
                                        return t.connection->executeForEach(first.sql, values);
                                    // Rows whose values translate to other texts (a NULL
                                    // where another row has a value): one by one, still
                                    // all or none.
                                    Connection &c = *t.connection;
                                    std::optional<ServerTransaction> own;
                                    if (!Transaction::inProgress())
                                        own.emplace(c);
                                    int64_t inserted = c.executePrepared(first.sql, first.parameters);
                                    for (const auto &s : others)
                                        inserted += c.executePrepared(s.sql, s.parameters);
                                    if (own)
                                        own->commit();
                                    return inserted;
                                });
}

Connection &threadConnection(const fs::path &folder)
{
    return *connectionFor(folderKey(folder)).connection;
}

bool threadTransactionsWrote()
{
    return std::any_of(tThread.connections.begin(), tThread.connections.end(),
                       [](const auto &c) { return c.second.inTransaction && c.second.transactionWrote; });
}

void commitThreadTransactions()
{
    std::string failure;
    for (auto &[key, t] : tThread.connections) {
        if (!t.inTransaction)
            continue;
        t.inTransaction = false;
        if (!failure.empty()) {
            try {
                t.connection->execute("ROLLBACK");
            } catch (const Error &) {
            }
            continue;
        }
        try {
            t.connection->execute("COMMIT");
        } catch (const Error &e) {
            failure = e.what();
        }
    }
    if (!failure.empty())
        throw Error("The server did not commit the transaction: " + failure);
}

void rollbackThreadTransactions()
{
    for (auto &[key, t] : tThread.connections) {
        if (!t.inTransaction)
            continue;
        t.inTransaction = false;
        try {
            t.connection->execute("ROLLBACK");
        } catch (const Error &) {
            // A lost connection has ended the transaction on the server already.
        }
    }
}

void withSessionConnection(const fs::path &folder, const std::function<void(Connection &)> &work)
{
    const std::string key = folderKey(folder);
    const auto attachment = attachmentOf(key);
    if (!attachment)
        throw Error("The folder is not attached to a server schema: " + key);
    std::lock_guard guard(sessionMutex);
    Session &session = sessions[key];
    abandonInChild(session.connection, session.madeBy);
    auto &generation = session.generation;
    auto &connection = session.connection;
    if (!connection || generation != attachment->generation) {
        connection = std::make_unique<Connection>(attachment->connection);
        generation = attachment->generation;
    }
    work(*connection);
}

} // namespace kadrela::engine::server

namespace kadrela::engine::server {

namespace {

// Advisory locks are the database's, not the schema's: the key's first half names the
// schema's households, the second the household.
constexpr const char *kHouseholdKey = "pg_catalog.hashtext('kadrela-gospodarii:' || $1), $2::integer";

Value householdKeyPart(int64_t idgos)
{
    if (idgos < 0 || idgos > 2147483647)
        throw Error("Invalid household identifier for the server's lock: " + std::to_string(idgos));
    return Value::number(static_cast<double>(idgos));
}

} // namespace

bool tryLockHousehold(const fs::path &folder, int64_t idgos)
{
    bool taken = false;
    withSessionConnection(folder, [&](Connection &c) {
        taken = c.query(std::string("SELECT pg_catalog.pg_try_advisory_lock(") + kHouseholdKey + ")",
                        {Value::text(c.schema()), householdKeyPart(idgos)})
                    .value(0)
                    .asBoolean();
    });
    return taken;
}

void unlockHousehold(const fs::path &folder, int64_t idgos)
{
    withSessionConnection(folder, [&](Connection &c) {
        c.query(std::string("SELECT pg_catalog.pg_advisory_unlock(") + kHouseholdKey + ")",
                {Value::text(c.schema()), householdKeyPart(idgos)});
    });
}

int64_t lockSeries(const fs::path &folder, const std::string &series, const std::string &tableForMessages)
{
    if (!Transaction::inProgress())
        throw Error("A series' number is taken inside a transaction");
    return runOnFolder<int64_t>(
        folderKey(folder), [&] { return tableForMessages; },
        [&](ThreadConnection &t) {
            const std::string table = quoteIdentifier(kNumbersTable);
            t.transactionWrote = true;
            t.connection->executePrepared("INSERT INTO " + table + " (serie) VALUES ($1) ON CONFLICT DO NOTHING",
                                          {Value::text(series)});
            const ResultSet row = t.connection->queryPrepared(
                "SELECT urmator FROM " + table + " WHERE serie = $1 FOR UPDATE", {Value::text(series)});
            return row.isNull(0) ? int64_t{0} : static_cast<int64_t>(row.number(0));
        });
}

void setSeriesNext(const fs::path &folder, const std::string &series, int64_t next)
{
    runOnFolder<int64_t>(
        folderKey(folder), [] { return std::string(kNumbersTable); },
        [&](ThreadConnection &t) {
            t.transactionWrote = true;
            return t.connection->executePrepared("UPDATE " + quoteIdentifier(kNumbersTable)
                                                     + " SET urmator = $2 WHERE serie = $1",
                                                 {Value::text(series), Value::number(static_cast<double>(next))});
        });
}

bool serverTableExists(std::string_view tablePath)
{
    const auto found = serverTableOf(tablePath);
    const std::string &table = found.second;
    return runOnFolder<bool>(
        found.first, [&] { return table; },
        [&](ThreadConnection &t) {
            return t.connection
                       ->queryPrepared("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = $1 AND tablename = $2",
                                       {Value::text(t.connection->schema()), Value::text(table)})
                       .recordCount()
                   > 0;
        });
}

void createServerTable(std::string_view tablePath, const std::vector<FieldInfo> &fields)
{
    const std::string key = serverTableOf(tablePath).first;
    const std::string fileName = fileNameOf(tablePath);
    runOnFolder<int>(
        key, [&] { return fileName; },
        [&](ThreadConnection &t) {
            t.transactionWrote = t.inTransaction;
            createTable(*t.connection, fileName, fields);
            t.fields.clear();
            ++tableChanges;
            return 0;
        });
}

std::vector<FieldInfo> serverTableFields(std::string_view tablePath)
{
    const auto [key, table] = serverTableOf(tablePath);
    return runOnFolder<std::vector<FieldInfo>>(
        key, [&] { return fileNameOf(tablePath); },
        [&](ThreadConnection &t) {
            std::vector<FieldInfo> fields = tableFields(*t.connection, table);
            std::erase_if(fields, [](const FieldInfo &f) { return f.type == '#'; });
            return fields;
        });
}

void replaceServerTable(std::string_view tablePath, const std::vector<FieldInfo> &fields)
{
    if (!Transaction::inProgress())
        throw Error("A table of the server is replaced inside a transaction: " + std::string(tablePath));
    const auto [key, table] = serverTableOf(tablePath);
    const std::string fileName = fileNameOf(tablePath);
    runOnFolder<int>(
        key, [&] { return fileName; },
        [&](ThreadConnection &t) {
            t.transactionWrote = true;
            t.connection->execute("DROP TABLE IF EXISTS " + quoteIdentifier(t.connection->schema()) + "."
                                  + quoteIdentifier(table));
            createTable(*t.connection, fileName, fields);
            t.fields.clear();
            ++tableChanges;
            return 0;
        });
}

void replaceServerFiles(const fs::path &folder, const std::vector<std::pair<std::string, std::string>> &files)
{
    if (!Transaction::inProgress())
        throw Error("The files of a server schema are replaced inside a transaction: " + folder.string());
    runOnFolder<int>(
        folderKey(folder), [] { return std::string(kFilesTable); },
        [&](ThreadConnection &t) {
            t.transactionWrote = true;
            for (const auto &[name, bytes] : files)
                storeFolderFile(*t.connection, name, bytes);
            t.connection->execute("DELETE FROM " + quoteIdentifier(kNumbersTable));
            return 0;
        });
}

} // namespace kadrela::engine::server
