#pragma once
// Numbers of documents (receipts, payment orders, summonses, certificates, confirmations):
// the next number of a series is taken, checked against the rows already stored, and the
// rows that carry it are inserted, all under the series' lock and in one transaction.
// So two cashiers never store the same series and number, and an operation that fails
// stores nothing and leaves the counter where it was: no number is skipped.
//
//     IniNumberCounter counter(settingsIniPath(data), "SERVER", "NRSOMATIE");
//     DocumentSeries series{data, "somatii", "", counter, {{tablePath(data, "Somatii.dbf"), "NR", ""}}};
//     int64_t nr = storeWithNextNumber(series, [&](int64_t number) {
//         db.execute("INSERT INTO ... VALUES (..., " + std::to_string(number) + ", ...)");
//     });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kadrela::storage {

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
};

// Under the series' lock: takes the counter's number, steps over numbers already stored
// in any of the rows, runs store(number) (the caller's inserts) in one transaction with
// the tables of rows, moves the counter on and commits. Returns the number stored. When
// store throws, nothing is stored, the counter is unchanged and the exception goes on.
int64_t storeWithNextNumber(const DocumentSeries &series, const std::function<void(int64_t number)> &store);

// Under the series' lock: stores the rows of a number chosen by hand (not the counter's).
// False, with nothing stored, when a row of the series already carries it; the counter is
// left as it is (it steps over the number when it reaches it).
bool storeWithChosenNumber(const DocumentSeries &series, int64_t number,
                           const std::function<void(int64_t number)> &store);

} // namespace kadrela::storage
