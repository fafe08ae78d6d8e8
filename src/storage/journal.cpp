/*
 * Builds and writes audit journal rows. journalRow stamps an entry with the local date and time,
 * the host name and the journal user, and cuts each text to its field's width counted in
 * characters. appendJournal creates Jurnal.dbf from the schema when it is missing, then inserts
 * the row as one quoted INSERT statement. journalQuery composes the listing SELECT with optional
 * date and household filters. The user name is process-wide state guarded by a mutex.
 */
#include "storage/journal.h"

#include "base/date.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/table_files.h"
#include "storage/schema.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kadrela::storage {

namespace {

std::mutex userMutex;
std::string userName;

// Counts only lead bytes, skipping the 10xxxxxx continuation bytes, and truncates where character
// width+1 begins. With width 3, "ĂBCD" (Ă is two bytes) is cut at byte 4, giving "ĂBC". Shorter
// text is returned unchanged.
std::string cut(std::string s, size_t width)
{
    // Cut on a character boundary of the UTF-8 text; the engine checks the width in the
    // code page, where every character is one byte.
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == width) {
                s.resize(i);
                break;
            }
            ++chars;
        }
    }
    return s;
}

// SUMA is N(14,2): two decimals, rounded as the field stores them.
std::string number(base::Decimal v) { return v.toString(2); }

} // namespace

void setJournalUser(const std::string &name)
{
    std::lock_guard guard(userMutex);
    userName = name;
}

std::string journalUser()
{
    std::lock_guard guard(userMutex);
    // A name set at login wins. Otherwise the USER environment variable is used, and "" when
    // neither is set.
    if (!userName.empty())
        return userName;
    if (const char *u = std::getenv("USER"); u && *u)
        return u;
    return "";
}

std::string workstationName()
{
    char host[256] = {};
    // Passing one byte less keeps the last byte of the zeroed buffer as a terminator, even if the
    // name is truncated.
    if (::gethostname(host, sizeof host - 1) != 0)
        return "";
    return host;
}

JournalRow journalRow(const JournalEntry &entry)
{
    // The date and the time come from one reading of the clock, so they always agree.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    JournalRow row;
    // tm counts years from 1900 and months from 0, hence the offsets.
    row.date = *base::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    row.time = clock;
    // The widths match the fields: 32 for names, 40 for the operation, 9 for ROL, 10 for SERIA and
    // 240 for DETALII.
    row.workstation = cut(workstationName(), 32);
    row.user = cut(journalUser(), 32);
    row.operation = cut(entry.operation, 40);
    row.idgos = entry.idgos;
    row.locality = cut(entry.locality, 32);
    row.roll = cut(entry.roll, 9);
    row.series = cut(entry.series, 10);
    row.number = entry.number;
    row.amount = entry.amount;
    row.details = cut(entry.details, 240);
    return row;
}

void appendJournal(const std::filesystem::path &dataDir, const JournalEntry &entry)
{
    const TableDef *def = findTable("Jurnal.dbf");
    const std::string path = tablePath(dataDir, "Jurnal.dbf");
    engine::Database db;
    if (!engine::tableExists(path)) {
        // An older data folder between start-ups: the empty table, even inside a
        // transaction (creating it changes nothing a rollback would have to undo; on a
        // server it is made again by the next row when the transaction is rolled back).
        std::vector<engine::FieldInfo> fields;
        // The new table's fields come from the schema definition, with widths as storedWidth gives
        // them.
        for (const FieldDef &f : def->fields)
            fields.push_back({f.name, f.type, storedWidth(f), f.decimals});
        engine::createTable(path, fields);
    }
    const JournalRow row = journalRow(entry);
    std::string sql = "INSERT INTO " + base::quoteSql(path)
        + " (DATA, ORA, POST, UTILIZ, OPERATIE, IDGOS, SATUL, ROL, SERIA, NR, SUMA, DETALII) VALUES ("
        + base::quoteSql(row.date.toString()) + ", " + base::quoteSql(row.time) + ", " + base::quoteSql(row.workstation)
        + ", " + base::quoteSql(row.user) + ", " + base::quoteSql(row.operation) + ", " + std::to_string(row.idgos) + ", "
        + base::quoteSql(row.locality) + ", " + base::quoteSql(row.roll) + ", " + base::quoteSql(row.series) + ", "
        + std::to_string(row.number) + ", " + (row.amount ? number(*row.amount) : std::string("NULL")) + ", "
        + base::quoteSql(row.details) + ")";
    db.execute(sql);
}

std::string journalQuery(const std::filesystem::path &dataDir, const std::optional<std::string> &from,
                         const std::optional<std::string> &to, std::optional<int64_t> idgos)
{
    std::string sql = "SELECT DATA, ORA, POST, UTILIZ, OPERATIE, IDGOS, SATUL, ROL, SERIA, NR, SUMA, DETALII FROM "
        + base::quoteSql(tablePath(dataDir, "Jurnal.dbf"));
    std::string where;
    // The first condition adds WHERE and the rest add AND. With from and idgos 7 set, this gives "
    // WHERE DATA>=<quoted from> AND IDGOS=7".
    auto add = [&](const std::string &c) { where += (where.empty() ? " WHERE " : " AND ") + c; };
    if (from)
        add("DATA>=" + base::quoteSql(*from));
    if (to)
        add("DATA<=" + base::quoteSql(*to));
    if (idgos)
        add("IDGOS=" + std::to_string(*idgos));
    // No ORDER BY is added; with no filter the result is the bare SELECT.
    return sql + where;
}

} // namespace kadrela::storage
