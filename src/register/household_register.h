#pragma once
// The household register: the list of households with its filter by locality and roll and
// its search by name, and the operations that add, modify and delete a household. The
// register window shows what this object holds and forwards the clerk's actions to it.

#include "engine/result_set.h"
#include "register/household_record.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kadrela::reg {

// Gospodar.dbf's fields of the households in the register's order (locality, name, roll):
// those of one locality, one household, or all of them.
engine::ResultSet householdRows(const std::filesystem::path &dataDir, const std::optional<std::string> &locality,
                                std::optional<int64_t> idgos);

class HouseholdRegister {
public:
    // localities: the register's list of localities, built at start-up (LocalityList::build)
    // and kept for the run. adminLocked: the administration lock (ADMINBLOCAT) read at
    // start-up; while it is on, rolls cannot be added, modified or deleted.
    HouseholdRegister(std::filesystem::path dataDir, storage::Interaction &ui, LocalityList &localities,
                      const PatrimonyPages &pages, bool adminLocked);

    // Runs the household query, selects the first locality of the list and applies the filter.
    void open();

    // The identification page's fields: locality selector, roll and name.
    const std::string &localityField() const { return m_locality; }
    const std::string &rollField() const { return m_roll; }
    const std::string &nameField() const { return m_name; }

    // The clerk's changes of the three fields; each one runs the filter and the search.
    void chooseLocality(const std::string &locality);
    void typeRoll(const std::string &roll);
    void typeName(const std::string &name);

    // Record navigation; the fields follow the current household.
    void first();
    void prior();
    void next();
    void last();
    bool moveTo(int64_t idgos);

    // The households the filter lets through, in the query's order, as the grid lists them;
    // the cursor stays where it was.
    struct Listed {
        int64_t idgos = 0;
        std::string numep;
    };
    std::vector<Listed> listed();
    // The cursor's place among them (-1 when none), and a move to a place the grid chose.
    int currentIndex() const { return m_households ? m_households->position() : -1; }
    bool moveToIndex(int index);

    std::optional<Household> current() const;
    int displayedCount() const; // "Total gospodarii afisate:"
    std::string filter() const { return m_filter; }
    const engine::ResultSet &households() const { return *m_households; }

    // Whether "&Adauga ROL", "&Modifica ROL" and "&Sterge ROL" are enabled.
    bool canChangeRolls() const { return !m_adminLocked; }

    // "&Adauga ROL": the dialog prepared with the localities of Sate.lst, the register's
    // locality, the address suggestions and the roll suggestion.
    std::optional<HouseholdDialog> prepareAdd();
    // "&Memoreaza" of an add: the checks, then the new household and its default page rows.
    // Returns the new IDGOS, nullopt when the dialog stays open.
    std::optional<int64_t> add(HouseholdDialog &dialog);

    // "&Modifica ROL": the dialog filled from the current household ("Nu aveti ce
    // modifica!" at the grid when there is none).
    std::optional<HouseholdDialog> prepareModify();
    // "&Memoreaza" of a modify: the checks, the UPDATE, and the new locality and roll carried
    // to the household's amounts owed and balances that carry the old ones.
    bool modify(HouseholdDialog &dialog);

    // "&Sterge ROL": four questions, then the household's rows of the register, the pages,
    // amounts owed, balances, receipts and undo snapshots. True when deleted.
    bool remove();

    // The tables remove() clears, in the order it clears them.
    static const std::vector<std::string> &deletionTables();

private:
    std::string gospodarPath() const;
    void runQuery();
    void reopen(std::optional<int64_t> idgos);
    enum class Source { Locality, Name, Roll };
    void filterChanged(Source source);
    void followCursor();
    HouseholdDialog prepareDialog(std::string caption);
    void showHousehold(const std::string &locality, const std::string &name, int64_t idgos);

    std::filesystem::path m_dataDir;
    storage::Interaction &m_ui;
    LocalityList &m_localities;
    const PatrimonyPages &m_pages;
    bool m_adminLocked;
    std::optional<engine::ResultSet> m_households;
    std::string m_filter;
    std::string m_locality, m_roll, m_name;
};

} // namespace kadrela::reg
