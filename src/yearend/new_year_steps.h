#pragma once
// The steps of the new year's import, each writing the new year's tables (`staged`: the
// staging copy of the data folder, or the data folder itself when its tables are on a
// server) and reading last year's folder (`old`). Private to src/yearend.

#include "yearend/new_year.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace kadrela::yearend::new_year_steps {

// The previous year, whose 31 December closes the balances carried.
inline constexpr int kOldYear = 2012;

// A household of the old year, in the order SATUL, ROL read as a number.
struct OldHousehold {
    int64_t idgos = 0;
    std::string satul, rol, numep, tip, notax;
};
std::vector<OldHousehold> oldHouseholds(const std::filesystem::path &old);

// The file of that name in the folder, found without regard to case; empty when missing.
std::filesystem::path findFile(const std::filesystem::path &folder, const std::string &name);

// The table of that file name in the folder as statements name it: the file found without
// regard to case, or the name itself (a table of a folder on a server, or a missing one).
std::string tablePathOf(const std::filesystem::path &folder, const std::string &name);

// Step 3: last year's sales and purchases applied to the staged pages, in one transaction.
std::vector<PageChange> applySalesAndPurchases(const std::filesystem::path &old, const std::filesystem::path &staged,
                                               const std::map<int64_t, OldHousehold> &households,
                                               const NewYearOptions &options, storage::Interaction &ui);

// Step 4: the balances at 31 December carried into the staged Pag8 and Datorii; the new
// amounts owed take their identifiers from the settings file of the folder `settings`.
std::vector<CarriedLine> carryBalances(const std::filesystem::path &old, const std::filesystem::path &staged,
                                       const std::filesystem::path &settings,
                                       const std::vector<OldHousehold> &households, const NewYearOptions &options,
                                       storage::Interaction &ui);

// Per group, last year's closing balance (the cashier's at 31 December) and what the
// staged tables hold.
std::vector<GroupTotal> groupTotals(const std::filesystem::path &old, const std::filesystem::path &staged,
                                    const std::vector<OldHousehold> &households);

// The Pag8 field of a claim group carried on page 11: "LIN1".."LIN11", or "" for a group
// carried as a new amount owed.
std::string pag8Field(const std::string &grupa);

} // namespace kadrela::yearend::new_year_steps
