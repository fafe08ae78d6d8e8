/*
 * Splits a connection string into what libpq reads and a lower-case schema name, then runs the
 * program's statements against a PostgreSQL server through libpq. Every statement goes out as text
 * with its values passed apart as text parameters, and each result cell is read back into an
 * engine Value by its column type. A Connection owns one libpq session, which the constructor sets
 * up with UTF-8, ISO dates and the schema on the search path. It keeps prepared statements by
 * their text, sends many rows at once through pipeline mode or COPY, and reports server failures
 * as ServerError with their SQLSTATE.
 */
#include "engine/server/server_connection.h"

#include "base/ascii_case.h"
#include "engine/error.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace kadrela::engine::server {

using base::lowerAscii;

namespace {

// Type identifiers of the server's catalogue (pg_type.oid), fixed since PostgreSQL 7.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082;

// Drops trailing whitespace only; libpq's messages end with a newline, which would otherwise end
// up inside the program's error texts.
std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Gives 0-15 for a hex digit in either case and -1 for any other character, so 'B' lowers to 'b'
// and gives 11.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow; a bare or malformed '%' is copied as
        // it stands, so "a%2Fb" gives "a/b" and "a%zz" stays "a%zz".
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The URI with its schema parameter taken out.
ServerAddress splitUri(std::string_view text)
{
    ServerAddress address;
    // Everything before the first '?' is kept verbatim; with no query the whole URI goes to libpq
    // and the schema stays empty.
    const size_t question = text.find('?');
    address.conninfo = std::string(text.substr(0, question));
    if (question == std::string_view::npos)
        return address;
    std::string rest;
    std::string_view query = text.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.substr(0, 7) == "schema=") {
            address.schema = percentDecoded(pair.substr(7));
        } else if (!pair.empty()) {
            // Empty pairs, as from "&&" or a trailing '&', are dropped; the remaining pairs keep
            // their order and their own percent-encoding for libpq.
            rest += (rest.empty() ? "" : "&") + std::string(pair);
        }
    }
    if (!rest.empty())
        address.conninfo += "?" + rest;
    return address;
}

// key=value pairs (values bare or in single quotes with backslash escapes), the schema
// pair taken out and the others written back quoted.
ServerAddress splitPairs(std::string_view text)
{
    ServerAddress address;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    // Each pass reads one key, an optional run of blanks, '=', blanks and a value; empty or
    // all-blank text makes no pass and yields an empty address.
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string key(text.substr(keyStart, i - keyStart));
        skipBlanks();
        if (i >= text.size() || text[i] != '=')
            throw Error("Connection string is not valid: \"" + key + "\" has no value (key=value)");
        ++i;
        skipBlanks();
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            // Inside quotes a backslash copies the next character as it stands, so 'it\'s' reads
            // as it's; the end of the text before the closing quote is an error.
            for (++i;; ++i) {
                if (i >= text.size())
                    throw Error("Connection string is not valid: the quoted value of " + key + " is not closed");
                if (text[i] == '\\' && i + 1 < text.size())
                    value += text[++i];
                else if (text[i] == '\'')
                    break;
                else
                    value += text[i];
            }
            ++i;
        } else {
            // A bare value runs up to the next blank and may itself contain '=' or quotes.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
                value += text[i++];
        }
        // A repeated schema key keeps the last value, and no schema pair reaches the conninfo.
        if (key == "schema") {
            address.schema = value;
            continue;
        }
        // Every other value is written back single-quoted with its quotes and backslashes escaped,
        // so "host=a dbname=x y" cannot be formed by accident. For example "host=a  schema=s
        // port=5432" gives "host='a' port='5432'".
        std::string quoted = "'";
        for (char c : value)
            quoted += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        address.conninfo += (address.conninfo.empty() ? "" : " ") + key + "=" + quoted + "'";
    }
    return address;
}

bool validSchemaName(const std::string &name)
{
    // 63 bytes is PostgreSQL's default identifier length; a longer name would be cut short by the
    // server rather than refused.
    if (name.empty() || name.size() > 63 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string twoDigits(int n)
{
    // Pads one digit with a zero: 5 gives "05" and 12 gives "12".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// A value as the server reads it in text form; NULL gives no text.
bool parameterText(const Value &value, std::string &out)
{
    // Returning false leaves the caller's parameter pointer null, which libpq sends as SQL NULL.
    switch (value.type()) {
    case Value::Type::Null:
        return false;
    case Value::Type::Text:
        out = std::string(value.textView());
        return true;
    case Value::Type::Number:
        // Value::formatNumber decides how a number is written; the server converts that text to
        // the column or cast type of the placeholder.
        out = Value::formatNumber(value.asNumber());
        return true;
    case Value::Type::Date: {
        const base::Date d = value.asDate();
        char year[16];
        // Years are padded to four digits, so year 7 gives "0007-01-02", matching the ISO Y-M-D
        // order the session's DateStyle reads.
        std::snprintf(year, sizeof year, "%04d", d.year());
        out = std::string(year) + "-" + twoDigits(d.month()) + "-" + twoDigits(d.day());
        return true;
    }
    case Value::Type::Boolean:
        out = value.asBoolean() ? "true" : "false";
        return true;
    }
    // Reached only for a type outside the enumerators above, and treated as NULL.
    return false;
}

Value cellValue(const PGresult *result, int row, int column)
{
    // Results are in text form; a NULL cell is checked first because its text is empty and would
    // otherwise read as an empty string or a failed number.
    if (PQgetisnull(result, row, column))
        return Value();
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case kBool:
        // PostgreSQL writes booleans in text form as 't' or 'f'.
        return Value::boolean(text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double number = 0;
        // Every numeric type, including numeric with many digits, is read as a double; the whole
        // text must be consumed, so trailing characters are an error rather than silently dropped.
        const auto [end, ec] = std::from_chars(text, text + length, number);
        if (ec != std::errc() || end != text + length)
            throw Error(std::string("The server sent a number that does not read as one: ") + text);
        return Value::number(number);
    }
    case kDate: {
        int year = 0, month = 0, day = 0;
        char tail = 0;
        // The %c catches anything after the day, such as a time or an era suffix; sscanf then
        // returns 4 and the date is refused. "2024-03-05" gives exactly three fields. The ISO
        // DateStyle set by the constructor is what makes this order hold.
        const auto date = std::sscanf(text, "%d-%d-%d%c", &year, &month, &day, &tail) == 3
                              ? base::Date::fromYmd(year, month, day)
                              : std::nullopt;
        if (!date)
            throw Error(std::string("The server sent a date the program cannot hold: ") + text);
        return Value::date(*date);
    }
    // Any other type stays text. Only trailing spaces are removed, giving char(n) columns dBase's
    // blank-padded meaning, so "ab  " comes back as "ab".
    default: {
        std::string value(text, static_cast<size_t>(length));
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        return Value::text(std::move(value));
    }
    }
}

std::string sqlStateOf(const PGresult *result)
{
    // An empty state means the failure came from the connection rather than the server;
    // ServerFolderFiles uses that to drop and reopen its connection.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::string resultError(const PGresult *result, PGconn *connection)
{
    // With no result at all, only the connection's own message says what went wrong.
    if (!result)
        return trimmed(PQerrorMessage(connection));
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary)
        return trimmed(PQresultErrorMessage(result));
    std::string message = primary;
    // The detail line is appended in parentheses, as in "duplicate key value violates unique
    // constraint (Key (cheie)=(a) already exists.)".
    if (const char *detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        message += " (" + std::string(detail) + ")";
    return message;
}

// Frees a result when the scope ends, including when converting its cells throws.
struct ResultHolder {
    PGresult *result;
    ~ResultHolder() { PQclear(result); }
};

} // namespace

ServerAddress parseConnectionString(std::string_view text)
{
    // Leading blanks are dropped, so the URI prefix test below still matches text with leading
    // whitespace.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    const bool uri = text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
    // Text that is neither a URI nor holds any '=' is refused here with an example of both forms,
    // rather than being passed on to libpq.
    if (!uri && text.find('=') == std::string_view::npos)
        throw Error("Connection string is not valid: \"" + std::string(text)
                    + "\" (postgresql://host:port/database?schema=NAME, or host=... dbname=... schema=NAME)");
    ServerAddress address = uri ? splitUri(text) : splitPairs(text);
    if (address.schema.empty())
        throw Error("Connection string names no schema: add ?schema=NAME (or schema=NAME)");
    // The schema is lower-cased before validation, so "Comuna_2026" and "comuna_2026" name the
    // same schema, as unquoted names do in PostgreSQL.
    address.schema = lowerAscii(address.schema);
    if (!validSchemaName(address.schema))
        throw Error("Schema name is not valid: " + address.schema + " (letters, digits and _, not starting with a digit)");
    char *problem = nullptr;
    // Parsing with libpq checks the keywords and syntax without connecting; the parsed options are
    // only used for that check and are freed straight away.
    PQconninfoOption *options = PQconninfoParse(address.conninfo.c_str(), &problem);
    if (!options) {
        const std::string reason = problem ? trimmed(problem) : "out of memory";
        PQfreemem(problem);
        throw Error("Connection string is not valid: " + reason);
    }
    PQconninfoFree(options);
    return address;
}

std::string connectionWithSchema(std::string_view text, std::string_view schema)
{
    const ServerAddress address = parseConnectionString(text);
    // The new name is checked in lower case but appended as given; parseConnectionString
    // lower-cases it when the result is read again.
    if (!validSchemaName(lowerAscii(std::string(schema))))
        throw Error("Schema name is not valid: " + std::string(schema) + " (letters, digits and _, not starting with a digit)");
    // Any old schema was already taken out by parsing, so exactly one schema ends up in the
    // result. For example "host=h schema=a" with "b" gives "host='h' schema=b".
    const bool uri = address.conninfo.rfind("postgresql://", 0) == 0 || address.conninfo.rfind("postgres://", 0) == 0;
    if (uri)
        return address.conninfo + (address.conninfo.find('?') == std::string::npos ? "?" : "&") + "schema=" + std::string(schema);
    return address.conninfo + " schema=" + std::string(schema);
}

std::string serverLocation(std::string_view text)
{
    const ServerAddress address = parseConnectionString(text);
    // The text has already parsed once above, so a failure here can only be out of memory.
    PQconninfoOption *options = PQconninfoParse(address.conninfo.c_str(), nullptr);
    if (!options)
        throw Error("Connection string is not valid: out of memory");
    std::string host, hostAddress, port, database;
    // The option array ends at an entry whose keyword is null; a value the string leaves out falls
    // back to libpq's compiled-in default.
    for (const PQconninfoOption *o = options; o->keyword; ++o) {
        const std::string_view keyword = o->keyword;
        const std::string value = o->val ? o->val : (o->compiled ? o->compiled : "");
        if (keyword == "host")
            host = value;
        else if (keyword == "hostaddr")
            hostAddress = value;
        else if (keyword == "port")
            port = value;
        else if (keyword == "dbname")
            database = value;
    }
    PQconninfoFree(options);
    if (host.empty())
        host = hostAddress.empty() ? "localhost" : hostAddress;
    return host + ":" + (port.empty() ? "5432" : port) + "/" + database;
}

std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    // Each double quote is doubled, so a"b becomes "a""b"; the quotes also keep upper case and
    // reserved words as they are.
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string columnType(const FieldInfo &field)
{
    // Length and decimals carry over unchanged: C with length 30 gives char(30), and N with length
    // 10 and 2 decimals gives numeric(10,2).
    switch (field.type) {
    case 'C':
        return "char(" + std::to_string(field.length) + ")";
    case 'N':
    case 'F':
        return "numeric(" + std::to_string(field.length) + "," + std::to_string(field.decimals) + ")";
    case 'D':
        return "date";
    case 'L':
        return "boolean";
    case 'M':
        return "text";
    default:
        throw Error("Field " + field.name + " has a type the server tables do not hold: " + std::string(1, field.type));
    }
}

struct Connection::Impl {
    // Owned by the Connection and freed by its destructor; it stays null after a failed connect so
    // that nothing frees it twice.
    PGconn *connection = nullptr;
    std::string schema;
    // One counter shared by kept statements and executeForEach statements, so no two prepared
    // names in the session are ever the same.
    int prepared = 0;
    std::unordered_map<std::string, std::string> kept; // statement text -> prepared name
    static constexpr size_t kKeptLimit = 500;

    // texts is sized once and never grown, so the c_str pointers stay valid until PQexecParams
    // returns. Null parameter types let the server infer each placeholder's type, and text format
    // is used both ways.
    PGresult *run(std::string_view sql, const std::vector<Value> &parameters)
    {
        std::vector<std::string> texts(parameters.size());
        std::vector<const char *> pointers(parameters.size(), nullptr);
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameterText(parameters[i], texts[i]))
                pointers[i] = texts[i].c_str();
        const std::string statement(sql);
        PGresult *result = PQexecParams(connection, statement.c_str(), static_cast<int>(parameters.size()), nullptr,
                                        pointers.data(), nullptr, nullptr, 0);
        return checked(result);
    }

    PGresult *runPrepared(std::string_view sql, const std::vector<Value> &parameters)
    {
        const std::string statement(sql);
        auto found = kept.find(statement);
        if (found == kept.end()) {
            // Once 500 texts are kept, a new text runs unprepared each time; nothing is evicted.
            if (kept.size() >= kKeptLimit)
                return run(sql, parameters);
            const std::string name = "kadrela_kept_" + std::to_string(++prepared);
            // If preparing fails, checked throws before the map entry is made, so a later call
            // tries to prepare again under a fresh name.
            PQclear(checked(PQprepare(connection, name.c_str(), statement.c_str(), 0, nullptr)));
            found = kept.emplace(statement, name).first;
        }
        std::vector<std::string> texts(parameters.size());
        std::vector<const char *> pointers(parameters.size(), nullptr);
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameterText(parameters[i], texts[i]))
                pointers[i] = texts[i].c_str();
        return checked(PQexecPrepared(connection, found->second.c_str(), static_cast<int>(parameters.size()),
                                      pointers.data(), nullptr, nullptr, 0));
    }

    // Only statements that finished without error (with or without rows) pass. Anything else, a
    // missing result included, is freed and turned into a ServerError carrying the SQLSTATE.
    PGresult *checked(PGresult *result)
    {
        const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        const std::string message = resultError(result, connection);
        const std::string state = sqlStateOf(result);
        PQclear(result);
        throw ServerError(message.empty() ? "The server connection was lost" : message, state);
    }
};

Connection::Connection(std::string_view connectionString) : d(std::make_unique<Impl>())
{
    const ServerAddress address = parseConnectionString(connectionString);
    d->schema = address.schema;
    // libpq returns null here only when it cannot allocate; a failed connect still returns an
    // object whose status says why.
    d->connection = PQconnectdb(address.conninfo.c_str());
    if (!d->connection)
        throw Error("Cannot connect to the server: out of memory");
    if (PQstatus(d->connection) != CONNECTION_OK) {
        const std::string reason = trimmed(PQerrorMessage(d->connection));
        // The destructor does not run when a constructor throws, so the session is finished here
        // and the pointer cleared before throwing.
        PQfinish(d->connection);
        d->connection = nullptr;
        throw Error("Cannot connect to the server: " + reason);
    }
    try {
        if (PQsetClientEncoding(d->connection, "UTF8") != 0)
            throw Error("The server cannot send texts as UTF-8: " + trimmed(PQerrorMessage(d->connection)));
        // ISO, YMD date output is what cellValue's "%d-%d-%d" parsing and parameterText's dates
        // rely on.
        PQclear(d->run("SET DateStyle = ISO, YMD", {}));
        PQclear(d->run("SET extra_float_digits = 1", {}));
        // The quoted schema is passed as a value rather than pasted into the SQL. false makes the
        // setting last for the whole session rather than only the current transaction.
        PQclear(d->run("SELECT pg_catalog.set_config('search_path', $1, false)", {Value::text(quoteIdentifier(d->schema))}));
    } catch (...) {
        // Any setup failure closes the session, for the same reason as the failed connect above.
        PQfinish(d->connection);
        d->connection = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    if (d && d->connection)
        PQfinish(d->connection);
}

const std::string &Connection::schema() const
{
    return d->schema;
}

namespace {

ResultSet resultSetOf(const PGresult *result)
{
    // Cells are stored row after row, so row r and column c sit at r * columns + c.
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.emplace_back(PQfname(result, c));
    std::vector<Value> cells;
    cells.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            cells.push_back(cellValue(result, r, c));
    return ResultSet(std::move(names), std::move(cells));
}

int64_t rowsChanged(const PGresult *result)
{
    // PQcmdTuples takes a non-const pointer in libpq's prototype. It returns an empty string for
    // commands with no row count, which gives 0.
    const char *changed = PQcmdTuples(const_cast<PGresult *>(result));
    return changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
}

} // namespace

ResultSet Connection::query(std::string_view sql, const std::vector<Value> &parameters)
{
    // The holder frees the result even when a cell fails to convert.
    ResultHolder holder{d->run(sql, parameters)};
    return resultSetOf(holder.result);
}

int64_t Connection::execute(std::string_view sql, const std::vector<Value> &parameters)
{
    ResultHolder holder{d->run(sql, parameters)};
    return rowsChanged(holder.result);
}

ResultSet Connection::queryPrepared(std::string_view sql, const std::vector<Value> &parameters)
{
    ResultHolder holder{d->runPrepared(sql, parameters)};
    return resultSetOf(holder.result);
}

int64_t Connection::executePrepared(std::string_view sql, const std::vector<Value> &parameters)
{
    ResultHolder holder{d->runPrepared(sql, parameters)};
    return rowsChanged(holder.result);
}

int64_t Connection::executeForEach(std::string_view sql, const std::vector<std::vector<Value>> &rows)
{
    // Nothing is prepared or sent for no rows.
    if (rows.empty())
        return 0;
    PGconn *connection = d->connection;
    const std::string name = "kadrela_each_" + std::to_string(++d->prepared);
    const std::string statement(sql);
    // The statement is prepared once under a name of its own, so every row sends only its values.
    PQclear(d->checked(PQprepare(connection, name.c_str(), statement.c_str(), 0, nullptr)));
    // Pipeline mode needs libpq 14 or later and a connection with no command in progress.
    if (PQenterPipelineMode(connection) != 1)
        throw Error("The server connection cannot send rows: " + trimmed(PQerrorMessage(connection)));

    // The rows go in batches without waiting for each answer; the answers of a batch are
    // read before the next is sent, so neither side's buffers fill up waiting for the
    // other. After the first failure the server skips the rest up to the sync.
    constexpr size_t batch = 256;
    int64_t changed = 0;
    std::string failure;
    // Only the first failure is kept, since later ones are usually consequences of it.
    const auto fail = [&](std::string message) {
        if (failure.empty())
            failure = message.empty() ? "The server connection was lost" : std::move(message);
    };
    const auto readAnswer = [&] {
        // In pipeline mode PQgetResult returns null after each query's results, so one call reads
        // the answer to exactly one sent row.
        while (PGresult *result = PQgetResult(connection)) {
            const auto status = PQresultStatus(result);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                const char *count = PQcmdTuples(result);
                changed += count && *count ? std::strtoll(count, nullptr, 10) : 0;
            } else if (status != PGRES_PIPELINE_ABORTED) {
                fail(resultError(result, connection));
            }
            PQclear(result);
        }
    };
    // For 600 rows the batches are rows 0-255, 256-511 and 512-599; no new batch starts after a
    // failure.
    for (size_t first = 0; first < rows.size() && failure.empty(); first += batch) {
        const size_t last = std::min(rows.size(), first + batch);
        size_t sent = 0;
        for (size_t r = first; r < last; ++r, ++sent) {
            const auto &row = rows[r];
            std::vector<std::string> texts(row.size());
            std::vector<const char *> pointers(row.size(), nullptr);
            for (size_t i = 0; i < row.size(); ++i)
                if (parameterText(row[i], texts[i]))
                    pointers[i] = texts[i].c_str();
            // A failed send ends the batch, and sent counts only the rows actually queued, so
            // exactly that many answers are read below.
            if (PQsendQueryPrepared(connection, name.c_str(), static_cast<int>(row.size()), pointers.data(), nullptr,
                                    nullptr, 0)
                != 1) {
                fail(trimmed(PQerrorMessage(connection)));
                break;
            }
        }
        // The flush request asks the server to send the batch's answers now, without waiting for a
        // sync; without it the reads below would wait.
        if (PQsendFlushRequest(connection) != 1 || PQflush(connection) != 0)
            fail(trimmed(PQerrorMessage(connection)));
        for (size_t i = 0; i < sent; ++i)
            readAnswer();
    }
    // The sync ends the pipeline (and, outside a transaction, its implicit transaction:
    // the rows are stored all or none).
    bool synced = PQpipelineSync(connection) == 1;
    // Reads until the sync's own result, stopping early only after two null results in a row. An
    // error reported here, such as a failed commit of the implicit transaction, is kept too.
    for (int idle = 0; synced && idle < 2;) {
        PGresult *result = PQgetResult(connection);
        if (!result) {
            ++idle;
            continue;
        }
        idle = 0;
        const auto status = PQresultStatus(result);
        if (status == PGRES_FATAL_ERROR)
            fail(resultError(result, connection));
        PQclear(result);
        if (status == PGRES_PIPELINE_SYNC)
            break;
    }
    if (!synced)
        fail(trimmed(PQerrorMessage(connection)));
    // Leaving pipeline mode comes before the DEALLOCATE, since PQexec is not allowed inside a
    // pipeline.
    if (PQexitPipelineMode(connection) != 1)
        fail(trimmed(PQerrorMessage(connection)));
    // A failed transaction refuses the DEALLOCATE: the statement then stays until the
    // connection closes, which is harmless (names are never reused).
    PQclear(PQexec(connection, ("DEALLOCATE " + name).c_str()));
    // The failure is a plain Error with no SQLSTATE.
    if (!failure.empty())
        throw Error(failure);
    return changed;
}

namespace {

// A value as a field of COPY's text form: \N for NULL; a backslash, tab, newline and
// carriage return escaped.
void appendCopyField(std::string &line, const Value &value)
{
    std::string text;
    if (!parameterText(value, text)) {
        // \N is COPY's text-form marker for NULL, so an empty string still stores as empty text.
        line += "\\N";
        return;
    }
    // Only these four characters have to be escaped because tab separates fields and newline ends
    // a row; "a<tab>b" goes out as a\tb.
    for (char c : text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

} // namespace

int64_t Connection::copyRows(std::string_view table, const std::vector<std::string> &columns,
                             const std::vector<std::vector<Value>> &rows)
{
    PGconn *connection = d->connection;
    std::string names;
    for (const auto &c : columns)
        names += (names.empty() ? "" : ", ") + c;
    // Table and column names are pasted into the statement as given, so the caller quotes them
    // where needed.
    const std::string statement = "COPY " + std::string(table) + " (" + names + ") FROM STDIN";
    {
        PGresult *start = PQexec(connection, statement.c_str());
        // The server must answer COPY_IN before any data is sent; anything else, such as an
        // unknown column, is thrown at once.
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        if (!copying) {
            const std::string failure = resultError(start, connection);
            PQclear(start);
            throw Error(failure);
        }
        PQclear(start);
    }
    // The rows go in pieces of about 64 KiB; a piece that cannot be sent ends the COPY
    // with that reason, so the server stores none of it.
    std::string piece, failure;
    // Room for twice the send threshold, so a piece plus the row that crosses 64 KiB usually fits
    // without growing the string.
    piece.reserve(1 << 17);
    const auto send = [&] {
        // After a failure nothing more is sent, but the piece is still cleared so the loop carries
        // on without piling up data.
        if (failure.empty() && !piece.empty() && PQputCopyData(connection, piece.data(), static_cast<int>(piece.size())) != 1)
            failure = trimmed(PQerrorMessage(connection));
        piece.clear();
    };
    for (const auto &row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                piece += '\t';
            appendCopyField(piece, row[i]);
        }
        piece += '\n';
        if (piece.size() >= (1 << 16))
            send();
    }
    send();
    // A non-null reason makes the server abort the COPY, so none of the rows are stored.
    if (PQputCopyEnd(connection, failure.empty() ? nullptr : failure.c_str()) != 1 && failure.empty())
        failure = trimmed(PQerrorMessage(connection));
    int64_t stored = 0;
    // All results are read until null so the connection is free for the next command. The count
    // comes from the COPY's own completion result.
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            const char *count = PQcmdTuples(result);
            stored = count && *count ? std::strtoll(count, nullptr, 10) : 0;
        } else if (failure.empty()) {
            failure = resultError(result, connection);
        }
        PQclear(result);
    }
    if (!failure.empty())
        throw Error(failure);
    return stored;
}

bool Connection::schemaExists()
{
    // Looked up by the lower-case schema name that parsing kept.
    return query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {Value::text(d->schema)}).recordCount() > 0;
}

ServerTransaction::ServerTransaction(Connection &connection, std::string_view begin) : m_connection(connection)
{
    // begin may carry options, such as an isolation level, in place of plain BEGIN.
    m_connection.execute(begin);
}

ServerTransaction::~ServerTransaction()
{
    if (m_open) {
        try {
            // Errors are swallowed because a destructor must not throw while another exception may
            // be unwinding.
            m_connection.execute("ROLLBACK");
        } catch (const Error &) {
            // A lost connection has ended the transaction on the server already.
        }
    }
}

void ServerTransaction::commit()
{
    // m_open is cleared only after COMMIT succeeds, so a failed commit still leads the destructor
    // to try a ROLLBACK.
    m_connection.execute("COMMIT");
    m_open = false;
}

} // namespace kadrela::engine::server
