#pragma once
// Numbers of documents (receipts, payment orders, summonses, certificates, confirmations):
// the next number of a series is taken, checked against the rows already stored, and the
// rows that carry it are inserted, all under the series' lock and in one transaction.
// So two cashiers never store the same series and number, and an operation that fails
// stores nothing and leaves the counter where it was: no number is skipped.
//
// The stored rows, not the counter, are the truth: a counter kept outside the tables
// moves after the commit, and when it cannot (a full disk, a process killed in between)
// the document stays stored and is reported as stored, with a warning; the next number
// is found past the rows already stored whatever the counter says.
//
//     IniNumberCounter counter(settingsIniPath(data), "SERVER", "NRSOMATIE");
//     DocumentSeries series{data, "somatii", "", counter, {{tablePath(data, "Somatii.dbf"), "NR", ""}}};
//     AuditedChange change{{journal_op::DocumentStored, idgos, satul, rol, "SOMATIE"}, false};
//     int64_t nr = storeWithNextNumber(series, ui, change, [&](int64_t number, JournalEntry &row) {
//         db.execute("INSERT INTO ... VALUES (..., " + std::to_string(number) + ", ...)");
//     });

#include "base/file_lock.h"
#include "storage/audited_change.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kadrela::storage {

class Interaction;

// The lock a series' numbers are taken under, shared by every workstation of the data
// folder. Waits for another holder as tables do (the lock timeout, then the busy question
// about `table`, or base::FileBusy).
class SeriesLock {
public:
    SeriesLock(const std::filesystem::path &dataDir, const std::string &name, const std::string &table);

private:
    base::ExclusiveFileLock m_lock;
};

// Where a series keeps its next number.
class NumberCounter {
public:
    virtual ~NumberCounter() = default;
    // The number the series gives next.
    virtual int64_t next() = 0;
    // Called inside the transaction once number was used: the counter moves past it. A
    // counter kept in a table changes there and commits with the rows; one kept elsewhere
    // changes after the commit (a process killed in between leaves the counter on a
    // stored number, which the next allocation steps over).
    virtual void used(int64_t number) = 0;
    // True when used() writes through the engine (inside the transaction).
    virtual bool transactional() const = 0;
};

// A key of an INI file (the settings file Kadrela.set): its value is the next number.
class IniNumberCounter : public NumberCounter {
public:
    IniNumberCounter(std::filesystem::path file, std::string section, std::string key);
    int64_t next() override;
    void used(int64_t number) override;
    bool transactional() const override { return false; }

private:
    std::filesystem::path m_file;
    std::string m_section, m_key;
};

// A numeric field of one row of a table (a collector's next receipt number, a constant
// of Ini.dbf): the row whose keyField equals key.
class TableNumberCounter : public NumberCounter {
public:
    TableNumberCounter(std::string table, std::string keyField, std::string key, std::string numberField);
    int64_t next() override;
    void used(int64_t number) override;
    bool transactional() const override { return true; }

private:
    std::string m_table, m_keyField, m_key, m_numberField;
};

// The stored rows that carry numbers of a series: a number field and, for series that
// have one, a series field (Chitante: SERIA and NR).
struct NumberedRows {
    std::string table;
    std::string numberField;
    std::string seriesField; // "" when the rows carry no series
};

struct DocumentSeries {
    std::filesystem::path dataDir; // where the series' lock lives
    std::string name;              // names the lock ("chitante-A", "somatii")
    std::string series;            // the series text stored with the number ("" for none)
    NumberCounter &counter;
    std::vector<NumberedRows> rows;
    // Called right after the commit, before a counter kept outside the tables moves (tests
    // stop the process there).
    std::function<void()> committed = {};
};

// The number a series gives next: the counter's, stepped over the numbers already stored
// in any of its rows. Read without the series' lock: only a proposal, for showing.
int64_t nextFreeNumber(const DocumentSeries &series);

// "Documentul a fost memorat cu numarul 7, dar ..." : the warning shown when the counter
// could not move after the commit.
std::string counterNotMovedWarning(int64_t number, const std::string &reason);

// Under the series' lock, as one audited change (recordChange: the household held when the
// change asks for it, the journal row in the same transaction): takes the next free number
// (nextFreeNumber), runs store(number, row) (the caller's inserts; the row's NR is the
// number, the caller may complete it), commits and moves the counter on. Returns the
// number stored. When store throws, nothing is stored, the counter is unchanged and the
// exception goes on; HouseholdBusy likewise. A counter outside the tables that cannot be
// written after the commit is a warning through ui (the document is stored).
int64_t storeWithNextNumber(const DocumentSeries &series, Interaction &ui, const AuditedChange &change,
                            const std::function<void(int64_t number, JournalEntry &row)> &store);

// As storeWithNextNumber, for a number chosen by hand (not the counter's). False, with
// nothing stored, when a row of the series already carries it; the counter is left as it
// is (it steps over the number when it reaches it).
bool storeWithChosenNumber(const DocumentSeries &series, int64_t number, const AuditedChange &change,
                           const std::function<void(int64_t number, JournalEntry &row)> &store);

} // namespace kadrela::storage
