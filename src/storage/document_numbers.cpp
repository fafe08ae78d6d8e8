#include "storage/document_numbers.h"

#include "base/file_lock.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/server_backend.h"
#include "storage/interaction.h"

#include <cmath>
#include <optional>

namespace kadrela::storage {

namespace {

int64_t wholeNumber(const std::string &text, const std::string &where)
{
    if (text.empty())
        return 1;
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != text.size() || v < 1)
        throw engine::Error("The next number of " + where + " is not a whole number: " + text);
    return v;
}

// The lock file name of a series: letters and digits of its name.
std::string lockName(const std::string &name)
{
    std::string out = ".kadrela-numere-";
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out + ".lock";
}

} // namespace

SeriesLock::SeriesLock(const std::filesystem::path &dataDir, const std::string &name, const std::string &table)
    : m_lock(dataDir / lockName(name), table, "Series is busy: another program is taking a number of " + name)
{
}

IniNumberCounter::IniNumberCounter(std::filesystem::path file, std::string section, std::string key)
    : m_file(std::move(file)), m_section(std::move(section)), m_key(std::move(key))
{
}

int64_t IniNumberCounter::next()
{
    return wholeNumber(base::IniFile(m_file).read(m_section, m_key), m_section + "/" + m_key);
}

void IniNumberCounter::used(int64_t number)
{
    base::IniFile(m_file).write(m_section, m_key, std::to_string(number + 1));
}

TableNumberCounter::TableNumberCounter(std::string table, std::string keyField, std::string key, std::string numberField)
    : m_table(std::move(table)), m_keyField(std::move(keyField)), m_key(std::move(key)),
      m_numberField(std::move(numberField))
{
}

int64_t TableNumberCounter::next()
{
    engine::ResultSet rs = engine::Database().query("SELECT " + m_numberField + " FROM " + base::quoteSql(m_table)
                                                    + " WHERE " + m_keyField + "=" + base::quoteSql(m_key));
    rs.first();
    if (rs.eof())
        throw engine::Error("No counter row " + m_key + " in " + m_table);
    const engine::Value v = rs.value(0);
    if (v.isText())
        return wholeNumber(std::string(v.textView()), m_table + "/" + m_key);
    if (v.isNull())
        return 1;
    return static_cast<int64_t>(std::llround(v.asNumber()));
}

void TableNumberCounter::used(int64_t number)
{
    engine::ResultSet rs = engine::Database().query("SELECT " + m_numberField + " FROM " + base::quoteSql(m_table)
                                                    + " WHERE " + m_keyField + "=" + base::quoteSql(m_key));
    rs.first();
    const bool text = !rs.eof() && rs.value(0).isText();
    const std::string value = text ? base::quoteSql(std::to_string(number + 1)) : std::to_string(number + 1);
    engine::Database().execute("UPDATE " + base::quoteSql(m_table) + " SET " + m_numberField + "=" + value + " WHERE "
                               + m_keyField + "=" + base::quoteSql(m_key));
}

namespace {

// Whether a row of the series already carries the number.
bool numberTaken(const DocumentSeries &series, int64_t number)
{
    const engine::Database db;
    for (const NumberedRows &r : series.rows) {
        std::string sql = "SELECT COUNT(*) FROM " + base::quoteSql(r.table) + " WHERE " + r.numberField + "="
            + std::to_string(number);
        if (!r.seriesField.empty())
            sql += " AND " + r.seriesField + "=" + base::quoteSql(series.series);
        engine::ResultSet rs = db.query(sql);
        rs.first();
        if (rs.value(0).asNumber() > 0)
            return true;
    }
    return false;
}

// A folder whose tables are on a server: the series' row of the server's numbers table,
// read FOR UPDATE as the transaction's first step, excludes the other workstations in
// place of the lock file, and keeps the next number with the document (a counter kept
// outside the tables is only the first number of the series there, and a copy after).
std::string seriesTableForMessages(const DocumentSeries &series)
{
    return series.rows.empty() ? series.name : std::filesystem::path(series.rows.front().table).filename().string();
}

// After the commit: the series' own follow-up, then the counter outside the tables. The
// document is stored: a counter left behind only costs the next allocation a look at the
// stored rows, so its failure is told, not thrown.
void finishStored(const DocumentSeries &series, Interaction &ui, int64_t number)
{
    if (series.committed)
        series.committed();
    if (series.counter.transactional())
        return;
    try {
        series.counter.used(number);
    } catch (const std::exception &e) {
        ui.message("Memorare document", counterNotMovedWarning(number, e.what()), ButtonOk, KindWarning);
    }
}

// The table a wait for the series' lock file is asked about.
std::string seriesLockTable(const DocumentSeries &series)
{
    return series.rows.empty() ? series.name : series.rows.front().table;
}

// The change with the series' tables named up front beside the caller's.
AuditedChange withSeriesTables(const DocumentSeries &series, const AuditedChange &change)
{
    AuditedChange out = change;
    for (const NumberedRows &r : series.rows)
        out.tables.push_back(r.table);
    return out;
}

} // namespace

bool storeWithChosenNumber(const DocumentSeries &series, int64_t number, const AuditedChange &change,
                           const std::function<void(int64_t number, JournalEntry &entry)> &store)
{
    // Between workstations the lock file excludes; on a server, the series' row read FOR
    // UPDATE as the transaction's first step.
    const bool onServer = engine::server::isAttached(series.dataDir);
    std::optional<SeriesLock> lock;
    if (!onServer)
        lock.emplace(series.dataDir, series.name, seriesLockTable(series));
    const bool stored = recordChange(series.dataDir, withSeriesTables(series, change), [&](JournalEntry &entry) {
        if (onServer)
            engine::server::lockSeries(series.dataDir, series.name, seriesTableForMessages(series));
        if (numberTaken(series, number))
            return false;
        entry.number = number;
        store(number, entry);
        return true;
    });
    if (stored && series.committed)
        series.committed();
    return stored;
}

int64_t nextFreeNumber(const DocumentSeries &series)
{
    int64_t number = series.counter.next();
    while (numberTaken(series, number))
        ++number;
    return number;
}

std::string counterNotMovedWarning(int64_t number, const std::string &reason)
{
    return "Documentul a fost memorat cu numarul " + std::to_string(number)
        + ", dar contorul numerelor nu a putut fi mutat:\r" + reason
        + "\rUrmatorul document va lua totusi primul numar liber.";
}

int64_t storeWithNextNumber(const DocumentSeries &series, Interaction &ui, const AuditedChange &change,
                            const std::function<void(int64_t number, JournalEntry &entry)> &store)
{
    const bool onServer = engine::server::isAttached(series.dataDir);
    std::optional<SeriesLock> lock;
    if (!onServer)
        lock.emplace(series.dataDir, series.name, seriesLockTable(series));
    int64_t number = 0;
    recordChange(series.dataDir, withSeriesTables(series, change), [&](JournalEntry &entry) {
        int64_t kept = 0;
        if (onServer)
            kept = engine::server::lockSeries(series.dataDir, series.name, seriesTableForMessages(series));
        number = onServer && !series.counter.transactional() && kept != 0 ? kept : series.counter.next();
        while (numberTaken(series, number))
            ++number;
        entry.number = number;
        store(number, entry);
        if (series.counter.transactional())
            series.counter.used(number);
        if (onServer)
            engine::server::setSeriesNext(series.dataDir, series.name, number + 1);
        return true;
    });
    finishStored(series, ui, number);
    return number;
}

} // namespace kadrela::storage
