#pragma once
// The audit journal, Jurnal.dbf of the data folder: one row per change an auditor asks
// about (a stored or cancelled document, a renumbering, a reprint, a debit, tax or fine
// change, a household added, changed or deleted, a transfer, a restore, an import), with
// when, where and by whom. A row is appended inside the transaction of the change it
// describes, so the journal never tells of a change that did not happen, nor misses one
// that did.

#include "base/date.h"
#include "base/decimal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {

// Operation names written to OPERATIE.
namespace journal_op {
inline constexpr const char *HouseholdAdded = "Adaugare gospodarie";
inline constexpr const char *HouseholdChanged = "Modificare gospodarie";
inline constexpr const char *HouseholdDeleted = "Stergere gospodarie";
inline constexpr const char *Transfer = "Transfer in plata";
inline constexpr const char *Restore = "Restaurare";
inline constexpr const char *DocumentStored = "Memorare document";
inline constexpr const char *DocumentCancelled = "Anulare document";
inline constexpr const char *DocumentRenumbered = "Renumerotare document";
inline constexpr const char *DocumentReprinted = "Retiparire document";
inline constexpr const char *DocumentDeleted = "Stergere document";
inline constexpr const char *DebitChanged = "Modificare debit";
inline constexpr const char *TaxChanged = "Modificare taxa/amenda";
inline constexpr const char *Import = "Import";
} // namespace journal_op

struct JournalEntry {
    std::string operation;      // one of journal_op (40 characters at most)
    int64_t idgos = 0;          // 0 when the change is not about one household
    std::string locality;       // SATUL
    std::string roll;           // ROL
    std::string series;         // SERIA of the document, when there is one
    int64_t number = 0;         // NR of the document
    std::optional<base::Decimal> amount; // SUMA, lei
    std::string details;        // a short text of the values before and after (cut at 240)
};

// The user name written to the journal's UTILIZ: set at login; until then the system's
// user name.
void setJournalUser(const std::string &name);
std::string journalUser();
// The workstation: the host name.
std::string workstationName();

// The values of the row appendJournal writes for entry: the date and time now, this
// workstation and user, each text cut to its field's width.
struct JournalRow {
    base::Date date;
    std::string time; // hh:mm:ss
    std::string workstation, user, operation;
    int64_t idgos = 0;
    std::string locality, roll, series;
    int64_t number = 0;
    std::optional<base::Decimal> amount;
    std::string details;
};
JournalRow journalRow(const JournalEntry &entry);

// Appends one row (date and time now, this workstation and user). Inside the caller's
// transaction when there is one, so it stands or falls with the change. Throws
// engine::Error; a missing Jurnal.dbf is created first.
void appendJournal(const std::filesystem::path &dataDir, const JournalEntry &entry);

// The SELECT that lists the journal in order of writing, with the filters of
// "kadrela-cli journal": from and to as dd.MM.yyyy (inclusive), household by IDGOS.
std::string journalQuery(const std::filesystem::path &dataDir, const std::optional<std::string> &from,
                         const std::optional<std::string> &to, std::optional<int64_t> idgos);

} // namespace kadrela::storage
