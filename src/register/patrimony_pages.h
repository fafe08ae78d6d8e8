#pragma once
// Loading, saving and the default rows of a household's patrimony pages. Every page lives
// in one row per household of its table, keyed by IDGOS; a page is loaded into a
// PageValues, the value the window shows and the assessment reads.

#include "engine/result_set.h"
#include "register/page_values.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::storage {
class SettingsStore;
}

namespace kadrela::reg {

// The administrator window's "Zona implicita" (ComboBox2) and "Rangul implicit" (ComboBox3).
PageDefaults pageDefaultsFrom(const storage::SettingsStore &settings);

// A refusal of "Memoreaza modificarile": the control it is shown at and its text.
struct PageRefusal {
    std::string control;
    std::string text;
};

// Page 5: a capacity "peste 3000 cmc" above 0 and under 3000 (checked before the lock).
std::optional<PageRefusal> capacityRefusal(const PageValues &values);
// Page 11: a tax group with both a credit ("Plus") and arrears or increases (checked as
// part of the save).
std::optional<PageRefusal> balanceRefusal(const PageValues &values);

// Page 12: the household's taxes and fines and its debit changes.
struct YearOperations {
    engine::ResultSet taxesAndFines;
    engine::ResultSet debitChanges;
};

class PatrimonyPages {
public:
    PatrimonyPages(std::filesystem::path dataDir, PageDefaults defaults);

    const PageDefaults &defaults() const { return m_defaults; }
    const std::filesystem::path &dataDir() const { return m_dataDir; }

    // Page 1 to 11 of the household. A household without a row in the page's table gets the
    // cleared page, and the table's default row is inserted so the row exists from now on.
    // A stored zone or rank outside its list loads as the default zone or rank. Pages 2 and
    // 3 show the legal-person panel for a legal person.
    PageValues load(int page, int64_t idgos, bool legalPerson) const;
    // Pages 1 to 11 (index 0 unused) as load() gives them one after the other, each table's
    // row read once.
    std::array<PageValues, 12> loadAll(int64_t idgos, bool legalPerson) const;

    // The page's UPDATE of the household's row; no checks, no lock, no journal (PageEditor::store
    // is the one caller that stores a page). Returns the rows written. An engine error leaves
    // the row as it was.
    int64_t save(const PageValues &values, int64_t idgos) const;
    std::string updateStatement(const PageValues &values, int64_t idgos) const;

    // The seven default rows of a new household, PAG1 to PAG8.
    void createDefaultRows(int64_t idgos) const;
    void insertDefaultRow(std::string_view table, int64_t idgos) const;
    std::string defaultRowStatement(std::string_view table, int64_t idgos) const;

    // Page 12 of the household, or of none (IDGOS -2) when there is no current household.
    YearOperations loadYearOperations(std::optional<int64_t> idgos) const;

private:
    std::string path(std::string_view table) const;
    // The household's row of the page's table, every field of the table's pages.
    engine::ResultSet readRow(int page, int64_t idgos) const;
    // The page from its table's row; a household without a row gets the cleared page and the
    // table's default row.
    PageValues fill(int page, const engine::ResultSet &row, int64_t idgos, bool legalPerson) const;

    std::filesystem::path m_dataDir;
    PageDefaults m_defaults;
    std::map<std::string, std::string, std::less<>> m_tableStatements; // by table file name
    std::vector<int> m_pageColumn; // by page number: the column of its first field
};

} // namespace kadrela::reg
