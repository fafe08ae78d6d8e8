/*
 * Turns an OperationLog into one storage::JournalEntry and runs the caller's writes inside
 * storage::recordChange, which is told whether any row changed. A storage::HouseholdBusy thrown
 * there becomes an error message under the caller's title and a false result.
 */
#include "register/operation_log.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/audited_change.h"
#include "storage/household_lock.h"
#include "storage/schema.h"

namespace kadrela::reg {

bool runLogged(const std::filesystem::path &dataDir, storage::Interaction &ui, const std::string &title,
               const OperationLog &entry, const std::function<int64_t()> &writes)
{
    storage::JournalEntry row;
    row.operation = entry.operation;
    row.idgos = entry.idgos;
    row.locality = entry.satul;
    row.roll = entry.rol;
    row.amount = entry.amount;
    // If "before" is empty, the details are the "after" text alone; otherwise they read "before ->
    // after".
    row.details = entry.before.empty() ? entry.after : entry.before + " -> " + entry.after;
    // For one household, a missing roll or locality causes both to be read from Gospodar.dbf. If
    // no row is found, the values given are kept.
    if (entry.idgos != 0 && (row.roll.empty() || row.locality.empty())) {
        auto rs = engine::Database().query("SELECT SATUL, ROL FROM "
                                           + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                                           + " WHERE IDGOS=" + std::to_string(entry.idgos));
        if (!rs.isEmpty()) {
            rs.first();
            row.locality = rs.text("SATUL");
            row.roll = rs.text("ROL");
        }
    }
    try {
        storage::recordChange(dataDir, {row}, [&](storage::JournalEntry &) { return writes() != 0; });
    } catch (const storage::HouseholdBusy &busy) {
        ui.error(title, busy.what());
        return false;
    }
    return true;
}

} // namespace kadrela::reg
