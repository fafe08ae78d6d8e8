/*
 * Moves a town's tables between a folder of dBase files and a PostgreSQL schema, and compares the
 * two. dataFolderTables names the folder's .dbf files by lower-case stem, and schemaTables reads
 * the schema's tables, fields, row-order flag and row counts from the catalogue.
 * compareWithDataFolder sets each file beside its server table by fields, row count and the sums
 * of its numeric fields. importDataFolder builds a new schema inside one transaction and commits
 * only when that comparison finds nothing. exportSchema reads the schema in one read-only snapshot
 * and removes what it wrote if anything fails; addKeyIndexes and addRowOrder bring an existing
 * schema up to date under a per-schema advisory lock.
 */
#include "engine/server/dbase_transfer.h"

#include "base/ascii_case.h"
#include "base/folder_files.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/select_translation.h"
#include "engine/server/server_files.h"
#include "engine/storage/table_store.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace kadrela::engine::server {

using base::lowerAscii;
using base::upperAscii;

namespace {

namespace fs = std::filesystem;

// The SQL string-literal form: each single quote is doubled and the whole is wrapped in single
// quotes, so O'Neil becomes 'O''Neil'.
std::string quoteLiteral(std::string_view text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The separator goes before a part only once out already holds text, so {"a", "b"} with ", " gives
// "a, b".
std::string join(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string out;
    for (const auto &part : parts)
        out += (out.empty() ? "" : std::string(separator)) + part;
    return out;
}

// The .dbf files of the folder by table name (lower-case stem). Error when two files name
// the same table.
std::map<std::string, fs::path> dataFolderTables(const fs::path &dataDir)
{
    // Checked first so that a missing folder gives the program's own Error rather than the
    // filesystem_error that directory_iterator would throw.
    if (!fs::is_directory(dataDir))
        throw Error("Data folder does not exist: " + dataDir.string());
    std::map<std::string, fs::path> tables;
    for (const auto &entry : fs::directory_iterator(dataDir)) {
        // The extension is compared in lower case, so both X.DBF and x.dbf count; folders and
        // other entries are skipped.
        if (!entry.is_regular_file() || lowerAscii(entry.path().extension().string()) != ".dbf")
            continue;
        const std::string name = lowerAscii(entry.path().stem().string());
        // emplace fails when the lower-case stem is already a key, as with Gospodar.dbf and
        // GOSPODAR.DBF, because both would become the server table gospodar. The ordered map also
        // makes callers walk the tables by name.
        const auto [at, added] = tables.emplace(name, entry.path());
        if (!added)
            throw Error("Two files of the data folder are the same table on the server: " + at->second.filename().string()
                        + " and " + entry.path().filename().string());
    }
    return tables;
}

// What a dBase field is once on the server: F is N there, a memo has no width.
FieldInfo asServerHoldsIt(FieldInfo field)
{
    // Upper-cased to match fieldOfColumn, which reads server names through upperAscii, so the two
    // field lists compare equal.
    field.name = upperAscii(field.name);
    // fieldOfColumn yields N for any numeric column, so an F field can only match when it is read
    // as N.
    if (field.type == 'F')
        field.type = 'N';
    // fieldOfColumn sets no length or decimals for a text column, so a memo's width is cleared to
    // make the lists comparable.
    if (field.type == 'M')
        field.length = field.decimals = 0;
    return field;
}

// The field in dBase declaration form, such as SUMA N(10,2), for the difference messages; any
// other type shows as "?".
std::string describe(const FieldInfo &field)
{
    switch (field.type) {
    case 'C': return field.name + " C(" + std::to_string(field.length) + ")";
    case 'N': return field.name + " N(" + std::to_string(field.length) + "," + std::to_string(field.decimals) + ")";
    case 'D': return field.name + " D";
    case 'L': return field.name + " L";
    case 'M': return field.name + " M";
    default: return field.name + " ?";
    }
}

std::string describe(const std::vector<FieldInfo> &fields)
{
    std::vector<std::string> parts;
    for (const auto &f : fields)
        parts.push_back(describe(f));
    return join(parts, ", ");
}

// A sum as a whole number of the field's smallest unit (10^-decimals).
__extension__ typedef __int128 Units;

// Digits are built by prepending the last one, and do/while makes 0 give "0". Zeros are padded so
// there is a digit before the point: units 5 with 2 decimals gives "005", then "0.05"; units -1234
// gives "-12.34".
std::string unitsText(Units units, int decimals)
{
    const bool negative = units < 0;
    if (negative)
        units = -units;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
        units /= 10;
    } while (units > 0);
    if (decimals > 0) {
        if (static_cast<int>(digits.size()) <= decimals)
            digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
    }
    return (negative ? "-" : "") + digits;
}

// 10^n by repeated multiplication; n of 0 or less gives 1.
Units powerOfTen(int n)
{
    Units p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The server's sum text ("-1234.5600") in units of 10^-decimals; nullopt when it has
// digits below them.
std::optional<Units> unitsOf(const std::string &text, int decimals)
{
    Units units = 0;
    bool negative = false;
    int fractionDigits = -1;
    for (char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            fractionDigits = 0;
        } else if (c >= '0' && c <= '9') {
            // A digit past the field's decimals may only be zero; anything else could not equal a
            // sum held in whole units.
            if (fractionDigits >= decimals) {
                if (c != '0')
                    return std::nullopt;
                continue;
            }
            units = units * 10 + (c - '0');
            if (fractionDigits >= 0)
                ++fractionDigits;
        }
    }
    // Brings the fraction up to the full decimals; the exponent is never negative because digits
    // beyond decimals were not counted.
    units *= powerOfTen(decimals - std::max(fractionDigits, 0));
    return negative ? -units : units;
}

// fileName is the name schemaTables chose: the table's comment, or its name with .dbf.
fs::path exportPath(const fs::path &dataDir, const ServerTable &table)
{
    return dataDir / table.fileName;
}

// The path as a table name inside a statement's double quotes.
std::string quotedPath(const fs::path &path)
{
    std::string out = "\"";
    for (char c : path.string())
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string qualified(const Connection &connection, const std::string &table)
{
    return quoteIdentifier(connection.schema()) + "." + quoteIdentifier(table);
}

} // namespace

namespace {

// The dBase field a column of information_schema.columns stands for, from the row's
// column_name, data_type, character_maximum_length, numeric_precision and numeric_scale
// starting at `first`; declared: the column's type as the server declares it.
FieldInfo fieldOfColumn(const ResultSet &columns, int first, std::string &declared)
{
    FieldInfo field;
    field.name = upperAscii(columns.text(first));
    const std::string type = columns.text(first + 1);
    declared = type;
    // A character column without a length (NULL maximum length) does not become C and ends as '?'.
    if (type == "character" && !columns.isNull(first + 2)) {
        field.type = 'C';
        field.length = static_cast<int>(columns.number(first + 2));
        declared = "char(" + std::to_string(field.length) + ")";
    } else if (type == "numeric" && !columns.isNull(first + 3)) {
        field.type = 'N';
        field.length = static_cast<int>(columns.number(first + 3));
        field.decimals = static_cast<int>(columns.number(first + 4));
        declared = "numeric(" + std::to_string(field.length) + "," + std::to_string(field.decimals) + ")";
    } else if (type == "date") {
        field.type = 'D';
        field.length = 8;
    } else if (type == "boolean") {
        field.type = 'L';
        field.length = 1;
    } else if (type == "text") {
        field.type = 'M';
    } else {
        // Any other server type, such as integer or varchar, is '?', which exportSchema refuses to
        // write.
        field.type = '?';
    }
    return field;
}

} // namespace

// The query gives the same five columns as information_schema.columns: bpchar and bool are renamed
// to character and boolean so fieldOfColumn reads both queries alike. bpchar's atttypmod is length
// + 4; for numeric(10,2), atttypmod - 4 is (10 << 16) | 2, so >> 16 & 65535 gives 10 and & 65535
// gives 2. Views, partitioned, materialized and foreign tables count too.
std::vector<FieldInfo> tableFields(Connection &connection, const std::string &table)
{
    // What information_schema.columns says of the table, read from the catalogue itself:
    // the view costs the server about 2 ms a table, and every process asks it of each
    // table its statements name.
    ResultSet columns = connection.query(
        "SELECT a.attname,"
        " CASE t.typname WHEN 'bpchar' THEN 'character' WHEN 'bool' THEN 'boolean' ELSE t.typname::text END,"
        " CASE WHEN t.typname = 'bpchar' AND a.atttypmod > 4 THEN a.atttypmod - 4 END,"
        " CASE WHEN t.typname = 'numeric' AND a.atttypmod > 4 THEN ((a.atttypmod - 4) >> 16) & 65535 END,"
        " CASE WHEN t.typname = 'numeric' AND a.atttypmod > 4 THEN (a.atttypmod - 4) & 65535 END"
        " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
        " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
        " WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND a.attnum > 0"
        " AND NOT a.attisdropped ORDER BY a.attnum",
        {Value::text(connection.schema()), Value::text(table)});
    std::vector<FieldInfo> fields;
    std::string declared;
    bool rowOrder = false;
    // The row-order column is held back from the loop so that it can go last whatever its place
    // among the columns.
    for (columns.first(); !columns.eof(); columns.next()) {
        if (columns.text(0) == kRowOrderColumn)
            rowOrder = true;
        else
            fields.push_back(fieldOfColumn(columns, 0, declared));
    }
    // It is added as a '#' field only beside real fields; exportSchema reads back().type == '#' to
    // choose its ORDER BY.
    if (rowOrder && !fields.empty())
        fields.push_back(FieldInfo{upperAscii(kRowOrderColumn), '#', 0, 0});
    // No row at all, or only the row-order column, counts as a missing table.
    if (fields.empty())
        throw MissingServerTable("Table does not exist on the server: " + connection.schema() + "." + table);
    return fields;
}

// Three steps: the table names with their comments, then every column of the schema, then a
// count(*) per table. Only ordinary and partitioned tables are listed, and the program's numbers
// and files tables are left out.
std::vector<ServerTable> schemaTables(Connection &connection)
{
    if (!connection.schemaExists())
        throw Error("Schema " + connection.schema() + " does not exist in the database");
    std::vector<ServerTable> tables;
    ResultSet names = connection.query(
        "SELECT c.relname, pg_catalog.obj_description(c.oid, 'pg_class') FROM pg_catalog.pg_class c"
        " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') AND c.relname NOT IN ($2, $3) ORDER BY c.relname",
        {Value::text(connection.schema()), Value::text(kNumbersTable), Value::text(kFilesTable)});
    for (names.first(); !names.eof(); names.next()) {
        ServerTable table;
        table.name = names.text(0);
        const std::string comment = names.text(1);
        // The comment is taken as the file name only when it ends in .dbf in any case, holds no
        // path separator, and its stem is the table name in lower case. Table gospodar with
        // comment GOSPODAR.DBF keeps that spelling; any other comment gives gospodar.dbf.
        // createTable writes this comment on import.
        const bool fileNameComment = comment.size() > 4 && lowerAscii(comment.substr(comment.size() - 4)) == ".dbf"
                                     && comment.find('/') == std::string::npos && comment.find('\\') == std::string::npos
                                     && lowerAscii(comment.substr(0, comment.size() - 4)) == table.name;
        table.fileName = fileNameComment ? comment : table.name + ".dbf";
        tables.push_back(std::move(table));
    }
    ResultSet columns = connection.query(
        "SELECT table_name, column_name, data_type, character_maximum_length, numeric_precision, numeric_scale"
        " FROM information_schema.columns WHERE table_schema = $1 ORDER BY table_name, ordinal_position",
        {Value::text(connection.schema())});
    // information_schema also lists views and the two tables left out above; their rows find no
    // table and are skipped below.
    for (columns.first(); !columns.eof(); columns.next()) {
        const std::string tableName = columns.text(0);
        const auto table = std::find_if(tables.begin(), tables.end(), [&](const ServerTable &t) { return t.name == tableName; });
        // Only a flag is set here, so the row-order column never enters fields or columnTypes.
        if (table != tables.end() && columns.text(1) == kRowOrderColumn)
            table->rowOrder = true;
        if (table == tables.end() || columns.text(1) == kRowOrderColumn)
            continue; // a view, the program's own table of numbers, or the rows' order
        std::string declared;
        const FieldInfo field = fieldOfColumn(columns, 1, declared);
        table->fields.push_back(field);
        table->columnTypes.push_back(declared);
    }
    // One count query per table; after a query the cursor stands on the first row, so number(0)
    // reads the count.
    for (auto &table : tables)
        table.rows = static_cast<int64_t>(
            connection.query("SELECT count(*) FROM " + qualified(connection, table.name)).number(0));
    return tables;
}

std::vector<std::string> compareWithDataFolder(Connection &connection, const fs::path &dataDir)
{
    const auto files = dataFolderTables(dataDir);
    std::vector<ServerTable> serverTables = schemaTables(connection);
    std::vector<std::string> differences;
    // Files are walked in the map's name order. A table whose fields differ gets no row or sum
    // check, but a row-count difference still lets the sums be compared.
    for (const auto &[name, path] : files) {
        const auto server = std::find_if(serverTables.begin(), serverTables.end(),
                                         [&](const ServerTable &t) { return t.name == name; });
        const std::string file = path.filename().string();
        if (server == serverTables.end()) {
            differences.push_back(file + ": no table " + name + " on the server");
            continue;
        }
        const auto snapshot = TableStore::instance().read(path.string());
        std::vector<FieldInfo> fields;
        for (const auto &f : snapshot->fields())
            fields.push_back(asServerHoldsIt(f));
        // Compared as whole vectors, so a difference in field order counts as a difference too.
        if (fields != server->fields) {
            differences.push_back(file + ": the fields differ (folder: " + describe(fields) + "; server: "
                                  + describe(server->fields) + ")");
            continue;
        }
        if (static_cast<int64_t>(snapshot->rowCount()) != server->rows) {
            differences.push_back(file + ": " + std::to_string(snapshot->rowCount()) + " rows in the folder, "
                                  + std::to_string(server->rows) + " on the server");
        }
        std::vector<int> numeric;
        std::string sums;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            if (fields[i].type != 'N')
                continue;
            numeric.push_back(i);
            // One statement sums every N field; ::text keeps the server's exact decimal text
            // instead of a double.
            sums += std::string(sums.empty() ? "" : ", ") + "sum(" + quoteIdentifier(lowerAscii(fields[i].name)) + ")::text";
        }
        if (numeric.empty())
            continue;
        ResultSet serverSums = connection.query("SELECT " + sums + " FROM " + qualified(connection, name));
        for (size_t k = 0; k < numeric.size(); ++k) {
            const int field = numeric[k];
            const int decimals = fields[field].decimals;
            const Units scale = powerOfTen(decimals);
            Units folderSum = 0;
            for (size_t row = 0; row < snapshot->rowCount(); ++row) {
                const Value &cell = snapshot->at(row, field);
                if (cell.isNumber())
                    folderSum += static_cast<Units>(std::llround(cell.asNumber() * static_cast<double>(scale)));
            }
            const std::string serverText = serverSums.text(static_cast<int>(k));
            // The sum over no rows is NULL, which text() gives as "", so it is read as 0.
            const auto serverSum = unitsOf(serverText.empty() ? "0" : serverText, decimals);
            // A server sum with nonzero digits below the field's unit gives nullopt and is
            // reported as a difference.
            if (!serverSum || *serverSum != folderSum)
                differences.push_back(file + ": the sum of " + fields[field].name + " is " + unitsText(folderSum, decimals)
                                      + " in the folder, " + (serverText.empty() ? "0" : serverText) + " on the server");
        }
    }
    // Server tables with no file are reported after the files, compared by lower-case stem against
    // the table name.
    for (const auto &table : serverTables)
        if (!files.count(table.name))
            differences.push_back(table.name + ": on the server, no file " + table.fileName + " in the data folder");
    return differences;
}

namespace {

// A column as the dBase field holds its values: a text is never NULL (a field left out of
// an INSERT is ""), and a number must fit the field's width with its sign and point, which
// is less than numeric(p,s) takes (N(8,2) holds 99999.99, numeric(8,2) 999999.99).
std::string columnDefinition(const FieldInfo &field)
{
    const std::string column = quoteIdentifier(lowerAscii(field.name));
    std::string definition = column + " " + columnType(field);
    // C columns are NOT NULL with default '', so a row inserted without the field reads "" as a
    // dBase file would.
    if (field.type == 'C')
        definition += " NOT NULL DEFAULT ''";
    if (field.type == 'M')
        definition += " DEFAULT ''";
    // The check bounds the text form, sign and point included: in N(8,2), 99999.99 and -9999.99
    // are 8 characters and pass, while 999999.99 is 9 and is refused.
    if (field.type == 'N' || field.type == 'F')
        definition += " CONSTRAINT " + quoteIdentifier(lowerAscii(field.name) + "_fits") + " CHECK (length(" + column
                      + "::text) <= " + std::to_string(field.length) + ")";
    return definition;
}

} // namespace

// The table is named after the file's stem in lower case (GOSPODAR.DBF gives gospodar). The
// bigserial column, added last, numbers the rows in the order they are inserted, and the comment
// keeps the file name as given for schemaTables to read back.
void createTable(Connection &connection, const std::string &fileName, const std::vector<FieldInfo> &fields)
{
    std::vector<std::string> columns;
    for (const auto &field : fields)
        columns.push_back(columnDefinition(field));
    columns.push_back(std::string(kRowOrderColumn) + " bigserial");
    const std::string table = qualified(connection, lowerAscii(fs::path(fileName).stem().string()));
    connection.execute("CREATE TABLE " + table + " (" + join(columns, ", ") + ")");
    connection.execute("COMMENT ON TABLE " + table + " IS " + quoteLiteral(fileName));
}

// Drops come before adds, all in one ALTER TABLE statement, so the server applies every action or
// none; nothing is sent when both lists are empty.
void alterTable(Connection &connection, const std::string &table, const std::vector<FieldInfo> &add,
                const std::vector<std::string> &drop)
{
    std::vector<std::string> actions;
    for (const auto &name : drop)
        actions.push_back("DROP COLUMN " + quoteIdentifier(lowerAscii(name)));
    for (const auto &field : add)
        actions.push_back("ADD COLUMN " + columnDefinition(field));
    if (!actions.empty())
        connection.execute("ALTER TABLE " + qualified(connection, table) + " " + join(actions, ", "));
}

namespace {

// The columns the program finds a household's rows by, and the rows a collection, a
// receipt's number and a locality's list look up: without an index each such statement
// reads its whole table on the server (seconds for Datorii at 100,000 households). The
// idgos column of every table that has one, and these.
const char *const kKeyColumns[] = {"datorii.iddat", "soldcalc.idres", "debit.iddeb",    "chitante.idchit",
                                   "chitante.nr",   "gospodar.satul", "gospodar.numep"};

// The schema's (table, column) pairs that should have an index and have none whose first
// column is theirs.
std::vector<std::pair<std::string, std::string>> missingKeyIndexes(Connection &connection)
{
    std::string listed;
    for (const char *key : kKeyColumns)
        listed += (listed.empty() ? "" : ", ") + quoteLiteral(key);
    ResultSet missing = connection.query(
        "SELECT c.relname, a.attname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
        " WHERE n.nspname = $1 AND c.relkind = 'r' AND (a.attname = 'idgos' OR c.relname || '.' || a.attname IN ("
            + listed + ")) AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid AND i.indkey[0] = a.attnum)"
            " ORDER BY 1, 2",
        {Value::text(connection.schema())});
    std::vector<std::pair<std::string, std::string>> pairs;
    for (missing.first(); !missing.eof(); missing.next())
        pairs.emplace_back(missing.text(0), missing.text(1));
    return pairs;
}

void createKeyIndexes(Connection &connection, const std::vector<std::pair<std::string, std::string>> &pairs)
{
    // CREATE INDEX ON with no name lets the server choose each index's name.
    for (const auto &[table, column] : pairs)
        connection.execute("CREATE INDEX ON " + qualified(connection, table) + " (" + quoteIdentifier(column) + ")");
}

} // namespace

// The first check runs outside any transaction, so when nothing is missing this costs one query
// and takes no lock. The check is repeated under the lock, because another workstation may have
// made the indexes in between. Returns the created pairs as table.column.
std::vector<std::string> addKeyIndexes(Connection &connection)
{
    if (missingKeyIndexes(connection).empty())
        return {};
    ServerTransaction transaction(connection);
    // Two workstations attaching at once: the second finds the indexes made.
    connection.execute("SELECT pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('kadrela-indexes:' || $1))",
                       {Value::text(connection.schema())});
    const auto pairs = missingKeyIndexes(connection);
    createKeyIndexes(connection, pairs);
    transaction.commit();
    std::vector<std::string> made;
    for (const auto &[table, column] : pairs)
        made.push_back(table + "." + column);
    return made;
}

// Unlike addKeyIndexes, this always opens the transaction and takes the lock. It lists the
// ordinary tables, except the numbers table, that lack the row-order column, and returns their
// names.
std::vector<std::string> addRowOrder(Connection &connection)
{
    ServerTransaction transaction(connection);
    // Two workstations attaching at once: the second finds the columns made.
    connection.execute("SELECT pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('kadrela-rand:' || $1))",
                       {Value::text(connection.schema())});
    ResultSet lacking = connection.query(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = $1 AND c.relkind = 'r' AND c.relname <> $2 AND NOT EXISTS (SELECT 1 FROM"
        " pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attname = $3 AND NOT a.attisdropped) ORDER BY c.relname",
        {Value::text(connection.schema()), Value::text(kNumbersTable), Value::text(kRowOrderColumn)});
    std::vector<std::string> changed;
    for (lacking.first(); !lacking.eof(); lacking.next())
        changed.push_back(lacking.text(0));
    for (const std::string &name : changed) {
        // As bigserial declares it, numbered explicitly by the rows' places (a rewrite by
        // ALTER TABLE alone may scan a large table from its middle).
        const std::string table = qualified(connection, name);
        const std::string column = quoteIdentifier(kRowOrderColumn);
        const std::string sequence = quoteIdentifier(connection.schema()) + "." + quoteIdentifier(name + "_" + kRowOrderColumn + "_seq");
        // Added as a nullable bigint first: NOT NULL can only be set once every existing row has a
        // number.
        connection.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " bigint");
        // Numbers the rows 1, 2, 3 in their physical (ctid) order, so the present order of the
        // rows is kept.
        connection.execute("UPDATE " + table + " SET " + column + " = o.n FROM (SELECT ctid AS place, row_number() OVER"
                           " (ORDER BY ctid) AS n FROM " + table + ") o WHERE " + table + ".ctid = o.place");
        // Named table_column_seq and owned by the column, as bigserial itself would make it.
        connection.execute("CREATE SEQUENCE " + sequence + " OWNED BY " + table + "." + column);
        // With is_called false, the next nextval returns max + 1: after 500 rows it gives 501, and
        // on an empty table coalesce makes it 1.
        connection.execute("SELECT pg_catalog.setval(" + quoteLiteral(sequence) + ", coalesce(max(" + column
                           + "), 0) + 1, false) FROM " + table);
        connection.execute("ALTER TABLE " + table + " ALTER COLUMN " + column + " SET DEFAULT pg_catalog.nextval("
                           + quoteLiteral(sequence) + "), ALTER COLUMN " + column + " SET NOT NULL");
    }
    transaction.commit();
    return changed;
}

// Everything runs in one transaction, and any throw leaves the commit unreached. A schema that
// already exists is refused before anything is done.
std::vector<ServerTable> importDataFolder(Connection &connection, const fs::path &dataDir)
{
    const auto files = dataFolderTables(dataDir);
    if (connection.schemaExists())
        throw Error("Schema " + connection.schema() + " exists already in the database: a town is imported into a new schema");
    ServerTransaction transaction(connection);
    connection.execute("CREATE SCHEMA " + quoteIdentifier(connection.schema()));
    for (const auto &[name, path] : files) {
        const auto snapshot = TableStore::instance().read(path.string());
        const auto &fields = snapshot->fields();
        std::vector<std::string> names;
        for (const auto &field : fields)
            names.push_back(quoteIdentifier(lowerAscii(field.name)));
        const std::string table = qualified(connection, name);
        try {
            createTable(connection, path.filename().string(), fields);
            // All of a file's rows are built in memory, in field order matching names, before a
            // single copyRows.
            std::vector<std::vector<Value>> rows(snapshot->rowCount());
            for (size_t row = 0; row < rows.size(); ++row) {
                rows[row].reserve(fields.size());
                for (size_t field = 0; field < fields.size(); ++field)
                    rows[row].push_back(snapshot->at(row, static_cast<int>(field)));
            }
            connection.copyRows(table, names, rows);
        } catch (const Error &e) {
            // The file name is added so the message tells which table failed.
            throw Error(path.filename().string() + ": " + e.what() + "; nothing was imported");
        }
    }
    // After the rows: an index built once costs less than one kept up row by row.
    createKeyIndexes(connection, missingKeyIndexes(connection));
    try {
        importFolderFiles(connection, dataDir);
    } catch (const std::runtime_error &e) {
        throw Error(std::string(e.what()) + "; nothing was imported");
    }
    // The new schema is checked against the folder, both tables and stored files, before commit;
    // any difference throws, so nothing is kept.
    auto differences = compareWithDataFolder(connection, dataDir);
    for (auto &difference : compareFilesWithFolder(connection, dataDir))
        differences.push_back(std::move(difference));
    if (!differences.empty())
        throw Error("The tables on the server differ from the data folder, nothing was imported: " + join(differences, "; "));
    transaction.commit();
    // Read again after commit, so the caller gets the tables as the server now holds them.
    return schemaTables(connection);
}

std::vector<fs::path> exportSchema(Connection &connection, const fs::path &dataDir)
{
    // A repeatable-read, read-only transaction, so every table and file is read at the same point
    // in time.
    ServerTransaction snapshot(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const auto tables = schemaTables(connection);
    // Unsupported column types are refused before anything is written, so this failure leaves the
    // folder untouched.
    for (const auto &table : tables) {
        for (size_t i = 0; i < table.fields.size(); ++i) {
            const auto &field = table.fields[i];
            if (field.type == '?' || field.type == 'M')
                throw Error("Table " + table.name + " has column " + lowerAscii(field.name) + " of type "
                            + table.columnTypes[i] + ", which the dBase files we write do not hold; nothing was exported");
        }
    }
    std::error_code ec;
    // Errors are kept in ec rather than thrown; the is_directory check then decides, which also
    // accepts a folder that already exists.
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir))
        throw Error("Cannot make the data folder " + dataDir.string() + (ec ? ": " + ec.message() : ""));
    // Existing tables and files are checked before any write, so an export never overwrites them.
    for (const auto &table : tables)
        if (TableStore::instance().exists(exportPath(dataDir, table).string()))
            throw Error("Table already exists: " + exportPath(dataDir, table).string() + "; nothing was exported");
    const auto files = schemaFiles(connection);
    for (const auto &file : files)
        if (fs::exists(dataDir / file.name, ec))
            throw Error("File already exists: " + (dataDir / file.name).string() + "; nothing was exported");

    std::vector<fs::path> written;
    try {
        for (const auto &table : tables) {
            const fs::path path = exportPath(dataDir, table);
            TableStore::instance().create(path.string(), table.fields);
            // Recorded as soon as it is created, so a failure while filling it still removes it.
            written.push_back(path);
            std::vector<std::string> columns, fields, marks;
            for (const auto &field : table.fields) {
                columns.push_back(quoteIdentifier(lowerAscii(field.name)));
                fields.push_back(field.name);
                marks.push_back("?");
            }
            // In the order the rows were stored, where the table keeps it.
            const bool rowOrder = tableFields(connection, table.name).back().type == '#';
            ResultSet rs = connection.query("SELECT " + join(columns, ", ") + " FROM " + qualified(connection, table.name)
                                            + " ORDER BY " + (rowOrder ? std::string(kRowOrderColumn) : "ctid"));
            std::vector<std::vector<Value>> rows;
            rows.reserve(static_cast<size_t>(rs.recordCount()));
            for (rs.first(); !rs.eof(); rs.next()) {
                std::vector<Value> row;
                for (int c = 0; c < rs.columnCount(); ++c)
                    row.push_back(rs.value(c));
                rows.push_back(std::move(row));
            }
            // The statement names the dBase file by its quoted path; an empty table is left as
            // created.
            if (!rows.empty())
                Database().insertRows("INSERT INTO " + quotedPath(path) + " (" + join(fields, ", ") + ") VALUES ("
                                          + join(marks, ", ") + ")",
                                      rows);
        }
        for (const auto &file : files) {
            written.push_back(dataDir / file.name);
            base::replaceFileBytes(dataDir / file.name, file.bytes);
        }
    } catch (const std::runtime_error &e) {
        for (const auto &path : written) {
            try {
                // Tables are dropped through the store; fs::remove follows on each path in every
                // case, with errors kept in ec so the cleanup carries on.
                if (lowerAscii(path.extension().string()) == ".dbf")
                    TableStore::instance().drop(path.string());
            } catch (const Error &) {
                // Removed below if the store could not.
            }
            fs::remove(path, ec);
        }
        throw Error(std::string(e.what()) + "; nothing was exported");
    }
    // Committing ends the read-only snapshot; nothing on the server was changed.
    snapshot.commit();
    return written;
}

} // namespace kadrela::engine::server
