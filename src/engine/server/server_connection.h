#pragma once
// One connection to a PostgreSQL server holding a town's tables in a schema of its own.
//
// A connection string is libpq's, with the schema added:
//     postgresql://host:port/dbname?schema=NAME     (a URI; other parameters as libpq reads them)
//     host=... port=... dbname=... schema=NAME      (key=value pairs)
// Statements are PostgreSQL text; each $1, $2 ... stands for the next value given apart
// from the text (never pasted into it). Results come back as the engine's values, with
// the meanings of the dBase tables: trailing blanks of a text dropped, a number (numeric,
// integer or float) as Number, date as Date, boolean as Boolean, NULL as NULL.
//
//     server::Connection server("postgresql://127.0.0.1/taxe?schema=comuna_2026");
//     ResultSet rs = server.query("SELECT rol FROM gospodar WHERE idgos = $1", {Value::number(7)});

#include "engine/error.h"
#include "engine/field_info.h"
#include "engine/result_set.h"
#include "engine/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::server {

// A connection string taken apart: what libpq reads, and the schema (lower case).
struct ServerAddress {
    std::string conninfo;
    std::string schema;
};

// Error for a string libpq cannot read, one without a schema, or a schema name that is
// not letters, digits and '_' (starting with a letter or '_').
ServerAddress parseConnectionString(std::string_view text);

// The same connection string naming another schema (a valid name: letters, digits, '_').
std::string connectionWithSchema(std::string_view text, std::string_view schema);

// Where a connection string points, for people to read: "host:port/database" (libpq's
// defaults where it names none), never its password. Error as parseConnectionString.
std::string serverLocation(std::string_view text);

// "comuna" -> "\"comuna\"": a name as PostgreSQL reads it, whatever its letters.
std::string quoteIdentifier(std::string_view name);

// The column type that holds a dBase field with the same meaning: C(n) char(n) (compared
// without trailing blanks), N and F (p,s) numeric(p,s), D date, L boolean, M text.
// Error for another type.
std::string columnType(const FieldInfo &field);

// An error the server reported, with its SQLSTATE code ("55P03" for a lock not granted
// within lock_timeout; empty when the connection itself failed).
class ServerError : public Error {
public:
    ServerError(const std::string &message, std::string sqlState) : Error(message), m_sqlState(std::move(sqlState)) {}
    const std::string &sqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

class Connection {
public:
    // Connects and sets the session up (UTF-8, ISO dates, the schema first on the search
    // path). Error "Cannot connect to the server: <libpq's reason>".
    explicit Connection(std::string_view connectionString);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const std::string &schema() const;

    // Runs one statement with its values; Error with the server's message (and detail).
    ResultSet query(std::string_view sql, const std::vector<Value> &parameters = {});
    // The rows the statement inserted, changed or deleted (0 for others).
    int64_t execute(std::string_view sql, const std::vector<Value> &parameters = {});
    // The same through a statement the server keeps prepared: the first call with a text
    // prepares it, later calls send only the values. The session keeps a few hundred
    // such texts; others run as the two above.
    ResultSet queryPrepared(std::string_view sql, const std::vector<Value> &parameters);
    int64_t executePrepared(std::string_view sql, const std::vector<Value> &parameters);
    // One statement prepared once and run for every row of values, the rows sent without
    // waiting for each answer; returns the rows changed. All rows or none: outside a
    // transaction they are one transaction of their own; inside one, a failed row fails
    // the transaction.
    int64_t executeForEach(std::string_view sql, const std::vector<std::vector<Value>> &rows);
    // The rows stored into table's columns by COPY ... FROM STDIN (text form), far fewer
    // round trips than an INSERT a row; returns the rows stored. A value the column refuses
    // fails the whole COPY (inside a transaction, the transaction).
    int64_t copyRows(std::string_view table, const std::vector<std::string> &columns,
                     const std::vector<std::vector<Value>> &rows);

    // Whether the schema exists in the database.
    bool schemaExists();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// BEGIN on construction; ROLLBACK when destroyed without commit() (an exception on the way).
class ServerTransaction {
public:
    explicit ServerTransaction(Connection &connection, std::string_view begin = "BEGIN");
    ~ServerTransaction();
    void commit();

    ServerTransaction(const ServerTransaction &) = delete;
    ServerTransaction &operator=(const ServerTransaction &) = delete;

private:
    Connection &m_connection;
    bool m_open = true;
};

} // namespace kadrela::engine::server
