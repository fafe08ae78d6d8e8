/*
 * Entry points for table maintenance that send each call either to the process-wide TableStore or,
 * for server tables, to SQL queries through Database. packTable and the widen calls pass straight
 * to the store. addIndex checks the field and runs a lookup on it before asking the store to keep
 * an index file. For server tables, indexedTexts and scanFields run SELECT DISTINCT and SELECT
 * queries instead of reading files. KeyedReads switches keyed reading on for its lifetime, and
 * fitsField tests a value by encoding it into a scratch buffer.
 */
#include "engine/maintenance.h"

#include "engine/dbf/dbf_format.h"
#include "engine/storage/table_store.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/result_set.h"
#include "engine/server/server_backend.h"

#include <algorithm>

namespace kadrela::engine {

void packTable(std::string_view path)
{
    TableStore::instance().pack(path);
}

void addIndex(std::string_view path, std::string field)
{
    if (TableStore::instance().indexFileMatches(path, field))
        return; // the file beside the table is the index, built on first use in memory
    auto snapshot = TableStore::instance().read(path);
    // A negative index means the field is unknown, and it is rejected before any use.
    int index = snapshot->fieldIndex(field);
    if (index < 0)
        throw Error("Invalid field name: " + field + " (table " + std::string(path) + ")");
    // The rows found are discarded; the lookup is made so the in-memory index is built now rather
    // than at the first real lookup.
    snapshot->rowsEqualTo(index, Value::number(0));
    const char type = snapshot->fields()[static_cast<size_t>(index)].type;
    // Only number and text fields get an index file; other types keep just the in-memory index.
    if (type == 'N' || type == 'F' || type == 'C')
        TableStore::instance().keepIndexFile(path, field);
}

std::optional<std::vector<std::string>> indexedTexts(std::string_view path, std::string_view field)
{
    if (server::isServerTable(path)) {
        // The server's tables have no index files: the server finds the distinct texts
        // itself (through its index of the field, which the import makes for the fields
        // a search looks up), a few rows where reading the table would bring every record.
        ResultSet rs = Database().query("SELECT DISTINCT " + std::string(field) + " FROM \"" + std::string(path) + "\"");
        std::vector<std::string> texts;
        texts.reserve(static_cast<size_t>(rs.recordCount()));
        for (rs.first(); !rs.eof(); rs.next())
            texts.push_back(rs.text(0));
        return texts;
    }
    return TableStore::instance().indexedTexts(path, field);
}

void scanFields(std::string_view path, const std::vector<std::string> &fields,
                const std::function<void(const std::vector<Value> &)> &fn)
{
    if (!server::isServerTable(path)) {
        TableStore::instance().scanFields(path, fields, fn);
        return;
    }
    std::string list;
    for (const std::string &field : fields)
        list += (list.empty() ? "" : ", ") + field;
    ResultSet rows = Database().query("SELECT " + list + " FROM \"" + std::string(path) + "\"");
    // One vector is reused for every row, so fn must copy any values it keeps after its call.
    std::vector<Value> values(fields.size());
    for (rows.first(); !rows.eof(); rows.next()) {
        for (size_t k = 0; k < fields.size(); ++k)
            values[k] = rows.value(static_cast<int>(k));
        fn(values);
    }
}

KeyedReads::KeyedReads()
{
    // The setting is static on TableStore, not on an instance; the destructor switches it back
    // off.
    TableStore::keepReadingByKey(true);
}

KeyedReads::~KeyedReads()
{
    TableStore::keepReadingByKey(false);
}

void widenCharField(std::string_view path, std::string_view field, int newLength)
{
    TableStore::instance().widenCharField(path, field, newLength);
}

void widenNumberFields(std::string_view path, const std::vector<std::pair<std::string, int>> &widths)
{
    TableStore::instance().widenFields(path, 'N', widths);
}

int decimalFieldWidth(int precision, int scale)
{
    // DECIMAL(10,2) needs width 11, and DECIMAL(5,0) needs width 5.
    return scale > 0 ? precision + 1 : precision;
}

bool fitsField(const Value &value, const FieldInfo &field, std::string *why)
{
    // At least one byte, so a zero-length field still gives encodeField a valid buffer.
    std::vector<unsigned char> bytes(static_cast<size_t>(std::max(field.length, 1)));
    try {
        // encodeField throws Error when the value does not fit, and that message becomes why.
        dbf::encodeField(value, field, bytes.data(), "");
        return true;
    } catch (const Error &e) {
        if (why)
            *why = e.what();
        return false;
    }
}

std::vector<FieldInfo> tableFields(std::string_view path)
{
    if (server::isServerTable(path))
        return server::serverTableFields(path);
    return TableStore::instance().fields(path);
}

} // namespace kadrela::engine
