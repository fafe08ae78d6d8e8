#pragma once
// The one place where the register's operations on debit changes, taxes and fines write:
// each runs its statements through runLogged, which holds the household while they run
// and keeps them together with the audit row that describes them.

#include "base/decimal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kadrela::reg {

// What the audit row of one operation says.
struct OperationLog {
    std::string operation; // "Adaugare debit", "Stergere taxa/amenda", ...
    int64_t idgos = 0;     // 0 for an operation on a whole locality
    std::string satul;
    std::string rol;
    base::Decimal amount;
    std::string before; // short texts of the row before and after
    std::string after;
};

// Runs the operation's writes as one unit together with its audit row. idgos 0: no single
// household is held (a whole locality).
void runLogged(const std::filesystem::path &dataDir, int64_t idgos, const OperationLog &entry,
               const std::function<void()> &writes);

} // namespace kadrela::reg
