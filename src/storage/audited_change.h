#pragma once
// The one way a change the audit journal records is written: the household held against
// other workstations, the change and its journal row in one transaction, the commit. Page
// edits, debit, tax and fine changes, households added, changed and deleted, transfers,
// documents stored (storeWithNextNumber builds on it), cancelled, renumbered, reprinted and
// deleted, imports and restores all go through recordChange. On a server the household lock
// is the connection's advisory lock and the transaction is the server's.
//
//     storage::AuditedChange change{{storage::journal_op::DebitChanged, idgos, satul, rol}};
//     const bool written = storage::recordChange(dataDir, change, [&](storage::JournalEntry &row) {
//         row.details = "...";
//         return db.execute("UPDATE ...") > 0;
//     });

#include "storage/journal.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kadrela::storage {

struct AuditedChange {
    // The journal row. entry.idgos, when not 0, is the household held while the change runs
    // (entry.roll names it when another workstation holds it). An empty operation writes no
    // row: the change is one step of a larger one whose own row tells of it (a household of
    // a transfer of every locality).
    JournalEntry entry;
    // False for changes that do not keep others off the household (a reprint, a document
    // renumbered or issued): the row still names it.
    bool holdHousehold = true;
    // The tables the change writes, locked up front (with the journal) in path order so that
    // two workstations never wait for each other in a cycle; empty: each as it is first written.
    std::vector<std::string> tables = {};
};

// Holds the household, begins one transaction (joining the caller's, if any), runs write,
// appends the row as write left it, commits. write returns false when there was nothing to
// change: the transaction is rolled back, no row is written, and recordChange returns false.
// Throws HouseholdBusy (householdBusyMessage) with nothing written when another workstation
// holds the household; what write throws rolls everything back and goes on.
bool recordChange(const std::filesystem::path &dataDir, const AuditedChange &change,
                  const std::function<bool(JournalEntry &entry)> &write);

} // namespace kadrela::storage
