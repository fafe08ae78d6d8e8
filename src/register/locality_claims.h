#pragma once
// The two whole-locality operations of the register window: a fixed quantity of one of the
// six other taxes of page 7 for every household of a locality ("Adauga la Alte taxe o
// cantitate fixa"), and one fee of a fixed value added to every household of a locality
// ("Adauga o taxa la toti"). Both write with one statement each, so a failure leaves the
// locality as it was.

#include "base/decimal.h"
#include "storage/interaction.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::reg {

// The window "Taxe cu valoare fixa" in its two modes.
enum class FixedValueMode { Quantity, Tax };

struct FixedValueWindow {
    std::string caption;      // "Alte taxe" / "Adauga taxa la toti"
    std::string heading;      // "Stabilire cantitate" / "Definire taxa"
    std::string amountLabel;  // "cantitatea" / "Valoare"
    std::vector<std::string> taxes;
};
FixedValueWindow fixedValueWindow(const std::filesystem::path &dataDir, FixedValueMode mode);

// What the person chose; the amount and the check box keep their values between uses.
struct FixedValueChoice {
    std::string tax;
    base::Decimal amount;
    bool housesOnly = false; // "Adauga numai gospodariilor cu case"
};

// The register's locality selector, for the balloon.
inline constexpr const char *kLocalityField = "SatCombo";

// "Alegeti mai intai o localitate!" at the locality selector when it is empty.
bool checkLocalityChosen(const std::string &locality, storage::Interaction &ui);

// After the window: asks "Adaugare taxa fixa", sets LINn of Pag7.dbf to the whole part of
// the amount for every household of the locality that has a page 7 row, and tells it.
// Returns the number of households changed, nullopt when refused or answered NU.
std::optional<int64_t> setFixedQuantity(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                        const std::string &locality, const FixedValueChoice &choice);

// After the window: asks "Adaugare taxa la toti", adds a manual claim of the whole part of
// the amount to every household of the locality with a page 2 row (only those whose first
// house has an area or whose first annex a value, when housesOnly) and tells it. The
// question and the final message show the amount as it is stored. Returns the number of
// households charged, nullopt when refused or answered NU.
std::optional<int64_t> addTaxToAll(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                   const std::string &locality, const FixedValueChoice &choice);

} // namespace kadrela::reg
