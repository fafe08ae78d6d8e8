/*
 * Writes one audited change. It holds the household when asked, opens one transaction over the
 * listed tables plus the journal, runs the caller's write, appends the journal row and commits.
 */
#include "storage/audited_change.h"

#include "engine/transaction.h"
#include "storage/household_lock.h"
#include "storage/schema.h"

#include <optional>

namespace kadrela::storage {

bool recordChange(const std::filesystem::path &dataDir, const AuditedChange &change,
                  const std::function<bool(JournalEntry &entry)> &write)
{
    JournalEntry entry = change.entry;
    std::optional<HouseholdLock> household;
    // A household id of 0 or below, or holdHousehold set to false, takes no lock.
    if (change.holdHousehold && entry.idgos > 0)
        household.emplace(dataDir, entry.idgos, entry.roll);

    std::vector<std::string> tables;
    // The journal is added only when the list is not empty and a row will be written; an empty
    // list stays empty.
    if (!change.tables.empty()) {
        tables = change.tables;
        if (!entry.operation.empty())
            tables.push_back(tablePath(dataDir, "Jurnal.dbf"));
    }
    engine::Transaction transaction(tables);
    if (!write(entry)) {
        transaction.rollback();
        return false;
    }
    // The row is appended after write and inside the transaction, so write's edits to entry are
    // recorded and the row commits together with the change.
    if (!entry.operation.empty())
        appendJournal(dataDir, entry);
    transaction.commit();
    return true;
}

} // namespace kadrela::storage
