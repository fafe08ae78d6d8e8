#pragma once
// "Adauga o taxa/amenda" of the cashier's desk: the register's claim window adds one tax or
// fine to the household (a manual Datorii row, TIP "M"); from the desk the row also carries
// its reduction as a percentage (REDUCP).

#include "register/claims.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kadrela::collections {

// REDUCP: the reduction as a whole percentage of the amount, truncated; 0 for a claim of a
// reduction alone (there is no amount to take a percentage of).
int64_t reductionPercent(int64_t current, int64_t arrears, int64_t reduction);

// Checks the window's values as "&Memoreaza" does and inserts the row. Returns the new
// IDDAT, or nothing after showing the refusal.
std::optional<int64_t> addDeskClaim(const std::filesystem::path &dataDir, const reg::ClaimHousehold &household,
                                    reg::ClaimForm &form, storage::Interaction &ui);

} // namespace kadrela::collections
