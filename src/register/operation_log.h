#pragma once
// How the register's page edits and its operations on debit changes, taxes and fines
// write: each runs its statements through runLogged, the register's face of
// storage::recordChange (the household held against other workstations, the statements and
// the audit row of Jurnal.dbf in one transaction), which tells a busy household as a message.

#include "base/decimal.h"
#include "storage/interaction.h"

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
    std::string rol;       // read from the register when empty
    base::Decimal amount;
    std::string before; // short texts of the row before and after
    std::string after;
};

// Runs the operation's writes and its audit row as one unit; writes returns how many rows it
// changed, and when that is 0 nothing is journalled. For one household (idgos not
// 0) its lock is taken first; when another workstation holds it the person is told, under
// `title`, "Rolul {ROL} este deschis la alt post de lucru!" and nothing is written: false.
bool runLogged(const std::filesystem::path &dataDir, storage::Interaction &ui, const std::string &title,
               const OperationLog &entry, const std::function<int64_t()> &writes);

} // namespace kadrela::reg
