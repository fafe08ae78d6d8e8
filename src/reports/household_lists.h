#pragma once
// The collection lists written one row per household and one column block per claim group:
// the arrears and the credits at 1 January ("Lista cu Ramasite", "Lista cu Plusuri") and
// the detailed list of amounts to collect on a date ("Lista de incasat"). Their columns
// depend on the data: a group takes the next free column block the first time a row needs
// it and keeps it to the end of the list, so rows written before show nothing there.
//
// Each list is written to the file the caller names and returns what its TOTAL row holds,
// so a script (or a test) can check it without a spreadsheet reader.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::reports {

// The first items of the locality choices: every locality.
inline constexpr const char *AllLocalitiesItem = " * toate *";       // the arrears and credits lists
inline constexpr const char *AnyLocalityItem = " * indiferent *";    // the list of amounts to collect

// The localities offered: the lines of the data folder's Sate.lst, or when it is missing the
// distinct SATUL of Gospodar in ascending order, which are then saved as Sate.lst.
std::vector<std::string> listLocalities(const std::filesystem::path &dataDir);

// A list holds at most this many claim groups; more is the error GroupColumnsExhausted.
inline constexpr int MaxGroupColumns = 61;
struct GroupColumnsExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a list wrote in its TOTAL row.
struct HouseholdListTotals {
    std::filesystem::path file;
    int rows = 0;                                               // households listed
    std::vector<std::pair<std::string, int64_t>> groups;        // per group, in column order
    int64_t total = 0;                                          // the TOTAL column's sum
};

// --- Lista cu Ramasite / Lista cu Plusuri ---

struct ArrearsSelection {
    bool credits = false;                // "Lista cu Plusuri"
    std::optional<std::string> locality; // nothing for " * toate *"
    int64_t firstRol = 0, lastRol = 0;   // both 0: every roll
    bool exclude = false;                // "Excludem ROL-urile fara Ramasite / Plusuri"
};

// "Listeaza" of the selection: false, with "Interval incorect!" at ROL0, when the last roll
// number is below the first.
bool checkRollInterval(storage::Interaction &ui, int64_t firstRol, int64_t lastRol);

// The list from the balances at 1 January (SoldCalc DATORI, DEPOZI, MAJORI and the other
// claims' RESTINI up to that day). Nothing, after the message "Nu exista nici un ROL in
// intervalul specificat!", when no household is selected.
std::optional<HouseholdListTotals> arrearsList(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                               int fiscalYear, const ArrearsSelection &selection,
                                               const std::filesystem::path &file);

// --- Lista de incasat, detaliata ---

struct CollectionSelection {
    std::optional<std::string> locality; // nothing for " * indiferent *"
    base::Date date;                     // "Data calcularii"
    bool withCredits = false;            // "Include si plusurile"
    bool withoutDebt = false;            // "Include si gospodariile fara debite"
};

// "Arata Lista": a locality must be chosen (`localityText` empty: "Nu ati ales satul!" at
// SatulX) and the date may not lie before today ("Data aleasa nu poate fi din trecut!" at
// DataC).
bool checkCollectionSelection(storage::Interaction &ui, const std::string &localityText, base::Date date,
                              base::Date today);

// The amounts to collect per household on the selection's date (the balance for documents),
// the four taxes first. Nothing, after "Nu exista nici un ROL in {locality}!", when the
// locality has no household.
std::optional<HouseholdListTotals> collectionList(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  int fiscalYear, const CollectionSelection &selection,
                                                  const std::filesystem::path &file);

} // namespace kadrela::reports
