#pragma once
// "Adauga o taxa/amenda" of the cashier's desk: one tax or fine added to the household as a
// manual Datorii row (TIP "M"), with the claim window's checks.

#include "base/date.h"
#include "register/household_record.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kadrela::collections {

// The claim window's values.
struct ClaimInput {
    base::Date date;       // "Din data de"
    std::string claim;     // "Denumirea creantei": GRUPA and DENUM
    int64_t number = 0;    // "Numarul"
    std::string docjus;    // "Explicatii"
    int64_t current = 0;   // "Suma curenta"
    int64_t arrears = 0;   // "Restanta"
    int64_t reduction = 0; // "Reducere"
};

// REDUCP: the reduction as a whole percentage of the amount, truncated; 0 for a claim of
// reduction alone (no amount to take a percentage of).
int64_t reductionPercent(int64_t current, int64_t arrears, int64_t reduction);

// Checks the values as "&Memoreaza" does and inserts the row. Returns the new IDDAT, or
// nothing after showing the refusal.
std::optional<int64_t> addClaim(const std::filesystem::path &dataDir, const reg::Household &household,
                                const ClaimInput &input, storage::Interaction &ui);

} // namespace kadrela::collections
