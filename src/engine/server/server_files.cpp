/*
 * Keeps a data folder's files as rows of a files table in the server schema: a lower-case key, the
 * name as given, and the bytes (with NULL bytes marking a row that another writer is still
 * making). Whole-number settings that are handed out as counters move into rows of a numbers table
 * named "file[SECTION]KEY", and every read writes their current values back into the file's text.
 * ServerFolderFiles opens one Connection per process when first needed, serialises its use with a
 * mutex, and runs each operation in its own transaction; writing, updating or removing a file
 * drops that file's counter rows. Free functions create the tables, import a disk folder, list a
 * schema's files and compare them with a folder.
 */
#include "engine/server/server_files.h"

#include "base/ascii_case.h"
#include "base/text.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"

#include <algorithm>
#include <charconv>
#include <unistd.h>

namespace kadrela::engine::server {

namespace {

// The key a file is found by: its name in lower case, as names are compared.
std::string fileKey(std::string_view name)
{
    // Names of 1-128 characters without path separators are accepted; 128 matches the varchar(128)
    // key column, and "Setari.INI" gives the key "setari.ini".
    if (name.empty() || name.size() > 128 || name.find('/') != std::string_view::npos
        || name.find('\\') != std::string_view::npos)
        throw base::FolderFileError("Invalid file name of a data folder: " + std::string(name));
    return base::lowerAscii(name);
}

// The numbers table's row of a settings key kept as a counter.
std::string counterSeries(std::string_view name, std::string_view section, std::string_view key)
{
    // The series is the lower-case file name, then the trimmed section in brackets, then the
    // trimmed key, the last two passed through base::upperRomanian; withCounters splits it again
    // at the first ']' after the name.
    std::string series = base::lowerAscii(name) + "[" + base::upperRomanian(base::trim(section)) + "]"
        + base::upperRomanian(base::trim(key));
    // Longer series are refused here rather than left to the server.
    if (series.size() > 64)
        throw base::FolderFileError("Counter name too long for the server: " + series);
    return series;
}

std::string toHex(std::string_view bytes)
{
    // Two lower-case digits per byte, high nibble first, as decode(..., 'hex') reads them: the
    // bytes 0x41 0x42 give "4142".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fromHex(std::string_view hex)
{
    // Reads only the lower-case digits that encode(..., 'hex') writes; an odd last character is
    // ignored.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return out;
}

// A value a counter row holds: a whole number written without sign, blanks or zeros in front.
std::optional<int64_t> counterValue(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only the canonical decimal form passes, since the text must match what to_string writes
    // back: "42" gives 42, while "042", "+42", " 42", "-1" and "" give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0
        || std::to_string(value) != text)
        return std::nullopt;
    return value;
}

// Table names are not qualified by a schema; the search path that Connection sets up puts the
// schema first.
std::string table(const char *name) { return quoteIdentifier(name); }

std::optional<std::string> fileBytes(Connection &c, const std::string &key, bool forUpdate)
{
    // Bytes travel as hex text both ways, because every value goes through the text parameters and
    // text results. FOR UPDATE locks the row until the transaction ends.
    const ResultSet rs = c.queryPrepared("SELECT encode(continut, 'hex') FROM " + table(kFilesTable)
                                             + " WHERE cheie = $1" + (forUpdate ? " FOR UPDATE" : ""),
                                         {Value::text(key)});
    if (rs.recordCount() == 0 || rs.isNull(0)) // missing, or being made by another writer
        return std::nullopt;
    return fromHex(rs.text(0));
}

void storeBytes(Connection &c, std::string_view name, const std::string &key, std::string_view bytes)
{
    // On an existing key only the bytes change; the stored name keeps the case it was first
    // written with.
    c.executePrepared("INSERT INTO " + table(kFilesTable) + " (cheie, nume, continut) VALUES ($1, $2, decode($3, 'hex'))"
                          + " ON CONFLICT (cheie) DO UPDATE SET continut = EXCLUDED.continut",
                      {Value::text(key), Value::text(std::string(name)), Value::text(toHex(bytes))});
}

// Locks the file's row, made without bytes when missing, so that a writer of a missing
// file waits for another one making it; the file's bytes, nothing when missing.
std::optional<std::string> lockFile(Connection &c, std::string_view name, const std::string &key)
{
    // When two writers race for a missing key, the second insert waits on the primary key until
    // the first transaction ends, and then does nothing.
    c.executePrepared("INSERT INTO " + table(kFilesTable) + " (cheie, nume, continut) VALUES ($1, $2, NULL)"
                          + " ON CONFLICT (cheie) DO NOTHING",
                      {Value::text(key), Value::text(std::string(name))});
    // The row is then locked; a row without bytes reads as missing, and a rollback removes the
    // placeholder again.
    return fileBytes(c, key, true);
}

// The file's text with every counter of its own written in.
std::string withCounters(Connection &c, const std::string &key, std::string bytes)
{
    // left(serie, n + 1) picks this file's rows: for the key "a.ini" the first 6 characters must
    // be "a.ini[". Rows with a NULL value are skipped.
    const ResultSet rs = c.queryPrepared("SELECT serie, urmator FROM " + table(kNumbersTable)
                                             + " WHERE left(serie, $2) = $1 AND urmator IS NOT NULL ORDER BY serie",
                                         {Value::text(key + "["), Value::number(static_cast<double>(key.size() + 1))});
    for (int row = 0; row < rs.rowCount(); ++row) {
        const std::string series = rs.cell(row, 0).asText();
        // The section runs from after '[' up to the first ']', and the key is the rest, so
        // "a.ini[GEN]NR" gives the section "GEN" and the key "NR".
        const size_t close = series.find(']', key.size() + 1);
        if (close == std::string::npos)
            continue;
        const std::string section = series.substr(key.size() + 1, close - key.size() - 1);
        const std::string name = series.substr(close + 1);
        // The stored number is written back as a whole number, replacing whatever the file's text
        // held for that key.
        bytes = base::iniWithValue(bytes, section, name, std::to_string(static_cast<int64_t>(rs.cell(row, 1).asNumber())));
    }
    return bytes;
}

} // namespace

bool schemaHasTable(Connection &connection, const std::string &table)
{
    // The table name is compared exactly as stored in the catalogue, so names created unquoted
    // must be passed in lower case.
    return connection
               .query("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = $1 AND tablename = $2",
                      {Value::text(connection.schema()), Value::text(table)})
               .recordCount()
           > 0;
}

void ensureProgramTable(Connection &connection, const std::string &table, const std::string &columns)
{
    if (schemaHasTable(connection, table))
        return;
    try {
        // The table is made inside the connection's schema, with both names quoted.
        connection.execute("CREATE TABLE " + quoteIdentifier(connection.schema()) + "." + quoteIdentifier(table) + " ("
                           + columns + ")");
    } catch (const Error &) {
        // The table appearing by this point is taken as another session's concurrent create, and
        // that error is ignored.
        if (!schemaHasTable(connection, table)) // else another workstation made it at the same moment
            throw;
    }
}

void ensureFilesTable(Connection &connection)
{
    ensureProgramTable(connection, kFilesTable, "cheie varchar(128) PRIMARY KEY, nume varchar(128) NOT NULL, continut bytea");
}

ServerFolderFiles::ServerFolderFiles(std::filesystem::path folder, std::string connectionString)
    : m_folder(std::move(folder)), m_connectionString(std::move(connectionString))
{
}

ServerFolderFiles::~ServerFolderFiles()
{
    // A forked child lets its parent's connection go: closing it would end the parent's session.
    if (m_connection && m_madeBy != ::getpid())
        (void)m_connection.release();
}

template <typename Work> auto ServerFolderFiles::withConnection(Work &&work) const
{
    // The mutex makes calls from several threads take turns on the one connection.
    std::lock_guard guard(m_mutex);
    // A pid other than the creator's means this is a forked child: the inherited connection is let
    // go and a new one is opened.
    if (m_connection && m_madeBy != ::getpid())
        (void)m_connection.release();
    if (!m_connection) {
        m_connection = std::make_unique<Connection>(m_connectionString);
        m_madeBy = ::getpid();
    }
    try {
        return work(*m_connection);
    } catch (const ServerError &e) {
        // Errors the server reported carry a SQLSTATE and leave the connection in use; plain
        // Error, such as a failed connect, passes through unchanged.
        if (e.sqlState().empty()) // the connection broke: the next call connects again
            m_connection.reset();
        throw;
    }
}

std::optional<std::string> ServerFolderFiles::read(std::string_view name) const
{
    const std::string key = fileKey(name);
    return withConnection([&](Connection &c) -> std::optional<std::string> {
        // A repeatable-read snapshot makes the file's bytes and its counters come from the same
        // moment.
        ServerTransaction tx(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        auto bytes = fileBytes(c, key, false);
        if (bytes)
            bytes = withCounters(c, key, std::move(*bytes));
        tx.commit();
        return bytes;
    });
}

void ServerFolderFiles::write(std::string_view name, std::string_view bytes)
{
    const std::string key = fileKey(name);
    withConnection([&](Connection &c) {
        ServerTransaction tx(c);
        storeBytes(c, name, key, bytes);
        // The counters the new bytes hold start from there.
        c.executePrepared("DELETE FROM " + table(kNumbersTable) + " WHERE left(serie, $2) = $1",
                          {Value::text(key + "["), Value::number(static_cast<double>(key.size() + 1))});
        tx.commit();
    });
}

bool ServerFolderFiles::update(std::string_view name, const Change &change)
{
    const std::string key = fileKey(name);
    return withConnection([&](Connection &c) {
        ServerTransaction tx(c);
        // The lock serialises concurrent updates of one file; current is nothing when the file is
        // missing.
        auto current = lockFile(c, name, key);
        if (current)
            current = withCounters(c, key, std::move(*current));
        const auto next = change(current);
        // Returning here lets the transaction's destructor roll back, which also removes the
        // placeholder row lockFile may have made.
        if (!next)
            return false; // the rollback leaves a missing file missing
        storeBytes(c, name, key, *next);
        // The counters were folded into the bytes passed to change, so their rows are dropped as
        // in write.
        c.executePrepared("DELETE FROM " + table(kNumbersTable) + " WHERE left(serie, $2) = $1",
                          {Value::text(key + "["), Value::number(static_cast<double>(key.size() + 1))});
        tx.commit();
        return true;
    });
}

bool ServerFolderFiles::remove(std::string_view name)
{
    const std::string key = fileKey(name);
    return withConnection([&](Connection &c) {
        ServerTransaction tx(c);
        // Placeholder rows without bytes are not counted as files, so removing a file that is only
        // being made returns false.
        const int64_t removed = c.executePrepared("DELETE FROM " + table(kFilesTable) + " WHERE cheie = $1 AND continut IS NOT NULL",
                                                  {Value::text(key)});
        c.executePrepared("DELETE FROM " + table(kNumbersTable) + " WHERE left(serie, $2) = $1",
                          {Value::text(key + "["), Value::number(static_cast<double>(key.size() + 1))});
        tx.commit();
        return removed > 0;
    });
}

std::vector<std::string> ServerFolderFiles::names() const
{
    return withConnection([&](Connection &c) {
        // Placeholder rows are left out, and names come back in their stored case.
        const ResultSet rs = c.query("SELECT nume FROM " + table(kFilesTable) + " WHERE continut IS NOT NULL ORDER BY nume");
        std::vector<std::string> out;
        for (int row = 0; row < rs.rowCount(); ++row)
            out.push_back(rs.cell(row, 0).asText());
        return out;
    });
}

std::optional<std::string> ServerFolderFiles::readSetting(std::string_view name, std::string_view section,
                                                          std::string_view key) const
{
    const std::string fileName = fileKey(name);
    const std::string series = counterSeries(name, section, key);
    return withConnection([&](Connection &c) -> std::optional<std::string> {
        ServerTransaction tx(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const ResultSet counter = c.queryPrepared("SELECT urmator FROM " + table(kNumbersTable) + " WHERE serie = $1",
                                                  {Value::text(series)});
        std::optional<std::string> value;
        // A counter row with a value wins over the file. A missing row, or a row holding NULL,
        // falls back to the key in the file's text.
        if (counter.recordCount() > 0 && !counter.isNull(0))
            value = std::to_string(static_cast<int64_t>(counter.number(0)));
        else if (const auto bytes = fileBytes(c, fileName, false))
            value = base::iniValue(*bytes, section, key);
        tx.commit();
        return value;
    });
}

std::string ServerFolderFiles::updateSetting(std::string_view name, std::string_view section, std::string_view key,
                                             const SettingChange &change, bool counter)
{
    const std::string fileName = fileKey(name);
    const std::string series = counterSeries(name, section, key);
    return withConnection([&](Connection &c) {
        ServerTransaction tx(c);
        const std::string numbers = table(kNumbersTable);
        const auto counterRow = [&] {
            // The counter row is locked, so two sessions allocating from the same series take
            // turns.
            return c.queryPrepared("SELECT urmator FROM " + numbers + " WHERE serie = $1 FOR UPDATE", {Value::text(series)});
        };
        ResultSet row = counterRow();
        std::optional<std::string> current;
        bool kept = row.recordCount() > 0;
        if (kept) {
            if (!row.isNull(0))
                current = std::to_string(static_cast<int64_t>(row.number(0)));
        } else if (counter) {
            // The first allocation moves the key out of the file into a row of its own,
            // starting where the file stands (a whole number, or missing).
            const auto bytes = fileBytes(c, fileName, false);
            current = bytes ? base::iniValue(*bytes, section, key) : std::nullopt;
            // Only a missing key or a canonical whole number moves into a row: a file value of "7"
            // creates a row holding 7 and a missing key creates a row holding NULL, while "abc"
            // stays in the file.
            if (!current || counterValue(*current)) {
                // DO NOTHING lets a concurrent first allocation win; the row is then selected
                // again with FOR UPDATE, which waits for the winner and reads its value.
                c.executePrepared("INSERT INTO " + numbers + " (serie, urmator) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                                  {Value::text(series), current ? Value::number(static_cast<double>(*counterValue(*current)))
                                                                : Value()});
                row = counterRow();
                kept = true;
                current = row.isNull(0) ? std::nullopt
                                        : std::optional<std::string>(std::to_string(static_cast<int64_t>(row.number(0))));
            }
        }
        // Settings that are not counters, and counter keys whose file value is not a whole number,
        // are changed inside the file's text under the file's row lock.
        if (!kept) {
            // A plain value: the file's row locked, the key changed in its text.
            auto bytes = lockFile(c, name, fileName).value_or(std::string());
            std::string next = change(base::iniValue(bytes, section, key));
            storeBytes(c, name, fileName, base::iniWithValue(bytes, section, key, next));
            tx.commit();
            return next;
        }
        // With the row holding 7, a change giving "8" stores 8 and returns "8".
        std::string next = change(current);
        if (const auto value = counterValue(next)) {
            c.executePrepared("UPDATE " + numbers + " SET urmator = $2 WHERE serie = $1",
                              {Value::text(series), Value::number(static_cast<double>(*value))});
        } else {
            // No longer a number: back into the file's text.
            c.executePrepared("DELETE FROM " + numbers + " WHERE serie = $1", {Value::text(series)});
            auto bytes = lockFile(c, name, fileName).value_or(std::string());
            storeBytes(c, name, fileName, base::iniWithValue(bytes, section, key, next));
        }
        tx.commit();
        return next;
    });
}

void storeFolderFile(Connection &connection, std::string_view name, std::string_view bytes)
{
    // Writes straight through the given connection, outside any transaction of this file, and
    // leaves counter rows untouched.
    storeBytes(connection, name, fileKey(name), bytes);
}

std::vector<std::string> importFolderFiles(Connection &connection, const std::filesystem::path &dataDir)
{
    ensureFilesTable(connection);
    const base::DiskFolderFiles folder(dataDir);
    // Every listed name is returned, including one whose read gave nothing and so was not stored.
    std::vector<std::string> names = folder.names();
    for (const std::string &name : names) {
        const auto bytes = folder.read(name);
        if (bytes)
            storeFolderFile(connection, name, *bytes);
    }
    return names;
}

std::vector<ServerFile> schemaFiles(Connection &connection)
{
    std::vector<ServerFile> files;
    // A schema without the files table has no files, and the empty list is returned without error.
    if (!schemaHasTable(connection, kFilesTable))
        return files;
    const ResultSet rs = connection.query("SELECT nume, cheie, encode(continut, 'hex') FROM " + table(kFilesTable)
                                          + " WHERE continut IS NOT NULL ORDER BY nume");
    // A schema no workstation has attached yet keeps no counters.
    const bool counters = schemaHasTable(connection, kNumbersTable);
    for (int row = 0; row < rs.rowCount(); ++row) {
        std::string bytes = fromHex(rs.cell(row, 2).asText());
        if (counters)
            bytes = withCounters(connection, rs.cell(row, 1).asText(), std::move(bytes));
        files.push_back({rs.cell(row, 0).asText(), std::move(bytes)});
    }
    return files;
}

std::vector<std::string> compareFilesWithFolder(Connection &connection, const std::filesystem::path &dataDir)
{
    const base::DiskFolderFiles folder(dataDir);
    std::vector<std::string> differences;
    const auto onServer = schemaFiles(connection);
    for (const ServerFile &file : onServer) {
        // A folder file is looked up by the name stored on the server.
        const auto bytes = folder.read(file.name);
        if (!bytes)
            differences.push_back("file " + file.name + " is only on the server");
        else if (*bytes != file.bytes)
            differences.push_back("file " + file.name + " differs (" + std::to_string(file.bytes.size()) + " bytes on the server, "
                                  + std::to_string(bytes->size()) + " in the folder)");
    }
    for (const std::string &name : folder.names())
        if (std::none_of(onServer.begin(), onServer.end(),
                         [&](const ServerFile &f) { return base::lowerAscii(f.name) == base::lowerAscii(name); }))
            differences.push_back("file " + name + " is only in the folder");
    return differences;
}

} // namespace kadrela::engine::server
