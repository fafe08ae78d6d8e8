#pragma once
// The database verification window's queries: rolls that occur more often than they should
// among the amounts owed and the carried balances, and the roll filter of the upper grid.

#include "engine/database.h"
#include "engine/result_set.h"
#include "engine/table.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

struct DuplicateRoll {
    std::string rol;
    int count = 0;
    friend bool operator==(const DuplicateRoll &, const DuplicateRoll &) = default;
};

// "Dubluri Datorii": rolls with other than one "Vapoare" row in Datorii.dbf, as the result
// set the lower grid shows (ROL, NR; filtered to NR<>1, ordered by ROL).
engine::ResultSet duplicateDebtsQuery(engine::Database &db, const std::filesystem::path &dataFolder);
// "Dubluri Solduri": rolls with other than one "Impozit pe cladiri" row in SoldCalc.dbf.
engine::ResultSet duplicateBalancesQuery(engine::Database &db, const std::filesystem::path &dataFolder);

// The rows of such a result set, for callers without a grid.
std::vector<DuplicateRoll> duplicateRolls(engine::ResultSet rs);

// The upper grid's filter for the "ROL" field: "(ROL='12')"; "" (no filter) for an empty field.
std::string rollFilter(std::string_view rol);

// The explanation line over the upper grid for each table.
inline constexpr const char *kDebtsExplanation = "Baza de date cu datoriile ...";
inline constexpr const char *kBalancesExplanation = "Baza de date cu soldurile ...";

// The upper grid of the verification window: Datorii.dbf or SoldCalc.dbf in table mode, its
// cells edited in place (the grid calls edit(), setValue() and post() on the table).
class VerificationTables {
public:
    explicit VerificationTables(std::filesystem::path dataFolder) : m_data(std::move(dataFolder)) {}
    ~VerificationTables() { close(); }
    VerificationTables(const VerificationTables &) = delete;
    VerificationTables &operator=(const VerificationTables &) = delete;

    // "Baza Datorii" / "Baza Solduri": a pending edit of the table shown so far is posted
    // (cancelled when posting fails), that table is closed and the other one opened. The roll
    // filter typed in "ROL" applies to the table opened.
    void showDebts();
    void showBalances();

    // The "ROL" field changed: filters the table shown, or removes the filter when empty.
    void setRoll(std::string_view rol);

    // Posts a pending edit and closes the table (the window closes).
    void close();

    engine::Table &table() { return m_table; }
    // The explanation line for the table shown ("" before the first choice).
    std::string explanation() const { return m_explanation; }

private:
    void show(const char *fileName, const char *explanation);
    void postPending();

    std::filesystem::path m_data;
    engine::Table m_table;
    std::string m_explanation;
    std::string m_roll;
};

} // namespace kadrela::storage
