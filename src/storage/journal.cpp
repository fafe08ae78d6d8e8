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
    if (!userName.empty())
        return userName;
    if (const char *u = std::getenv("USER"); u && *u)
        return u;
    return "";
}

std::string workstationName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return "";
    return host;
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
        for (const FieldDef &f : def->fields)
            fields.push_back({f.name, f.type, storedWidth(f), f.decimals});
        engine::createTable(path, fields);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    const auto today = base::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::string sql = "INSERT INTO " + base::quoteSql(path)
        + " (DATA, ORA, POST, UTILIZ, OPERATIE, IDGOS, SATUL, ROL, SERIA, NR, SUMA, DETALII) VALUES ("
        + base::quoteSql(today->toString()) + ", " + base::quoteSql(clock) + ", "
        + base::quoteSql(cut(workstationName(), 32)) + ", " + base::quoteSql(cut(journalUser(), 32)) + ", "
        + base::quoteSql(cut(entry.operation, 40)) + ", " + std::to_string(entry.idgos) + ", "
        + base::quoteSql(cut(entry.locality, 32)) + ", " + base::quoteSql(cut(entry.roll, 9)) + ", "
        + base::quoteSql(cut(entry.series, 10)) + ", " + std::to_string(entry.number) + ", "
        + (entry.amount ? number(*entry.amount) : std::string("NULL")) + ", "
        + base::quoteSql(cut(entry.details, 240)) + ")";
    db.execute(sql);
}

std::string journalQuery(const std::filesystem::path &dataDir, const std::optional<std::string> &from,
                         const std::optional<std::string> &to, std::optional<int64_t> idgos)
{
    std::string sql = "SELECT DATA, ORA, POST, UTILIZ, OPERATIE, IDGOS, SATUL, ROL, SERIA, NR, SUMA, DETALII FROM "
        + base::quoteSql(tablePath(dataDir, "Jurnal.dbf"));
    std::string where;
    auto add = [&](const std::string &c) { where += (where.empty() ? " WHERE " : " AND ") + c; };
    if (from)
        add("DATA>=" + base::quoteSql(*from));
    if (to)
        add("DATA<=" + base::quoteSql(*to));
    if (idgos)
        add("IDGOS=" + std::to_string(*idgos));
    return sql + where;
}

} // namespace kadrela::storage
