#pragma once
// Summonses with their enforcement titles: the overdue lines of a household worked out from
// its balance of the day, the register Somatii with its lines SomDet, the document from the
// data folder's Titlu.rtf, and the register's confirmation and cancellation.
//
// The instalments of a tax group are those of the cashier's balance (splitInstalments:
// split from 50 lei, the first half truncated, a credit left over after the arrears
// lessening the overdue parts), so that a summons never claims more than the cashier's
// desk would collect on the same day.

#include "base/date.h"
#include "collections/balance.h"
#include "engine/result_set.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
class SettingsStore;
} // namespace kadrela::storage

namespace kadrela::documents {

// One overdue line (a SomDet row). Amounts in whole lei.
struct SummonsLine {
    std::string grupa;
    base::Date termen;
    int64_t ramasita = 0, curent = 0, accesorii = 0;
    std::string docjus;
    int64_t total() const { return ramasita + curent + accesorii; }
    friend bool operator==(const SummonsLine &, const SummonsLine &) = default;
};

// The overdue lines of a balance reckoned on `today`: per tax group in the balance's
// order the arrears line, the first and the second instalment, then the taxes and fees
// (their amount net of the reduction). `suppressed` is the household's NOTAX.
std::vector<SummonsLine> summonsLines(const collections::Balance &balance, base::Date today, int fiscalYear,
                                      bool suppressed);

// The balance of the household on `day` with the data folder's switches.
collections::Balance householdBalance(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                      int64_t idgos, base::Date day, int fiscalYear);

// The summons that blocks a new one: confirmed (DATACONF > 1000) and not cancelled.
struct OpenSummons {
    int64_t nr = 0;
    base::Date dindata;
};
std::optional<OpenSummons> openSummons(const std::filesystem::path &dataDir, int64_t idgos);

inline constexpr int SummonsFormRows = 20; // detail rows of the enforcement title

// The approval of "&Memoreaza": at most 20 lines approve at once; more ask the question
// "Pe formular incap maxim 20 linii!" and approve only on DA.
bool approveSummonsLines(storage::Interaction &ui, const std::vector<SummonsLine> &lines);

struct SummonsRequest {
    SummonsRequest(std::filesystem::path data, std::filesystem::path application, const storage::SettingsStore &store,
                   std::string userName)
        : dataDir(std::move(data)), applicationFolder(std::move(application)), settings(store),
          user(std::move(userName))
    {
    }
    std::filesystem::path dataDir;
    std::filesystem::path applicationFolder;
    const storage::SettingsStore &settings;
    std::string user;          // [INTOCMIT]
    int64_t idgos = 0;
    base::Date today;
    int fiscalYear = 0;
    // Shows the lines for approval (the window "Confirmare Somatie - Titlu"); the default
    // is approveSummonsLines.
    std::function<bool(const std::vector<SummonsLine> &)> approve{};
    bool print = true;         // produce and open the document after storing
};

// "Emitere Somatie si Titlu": the open-summons check, the lines, the approval, then
// Somatii, SomDet and the journal row in one transaction under the number's lock (IDSOM
// and NR from the counter SERVER/IDSOM), and the document. Returns the IDSOM stored, or
// nothing after a message or a refusal (nothing written, no number used). Throws
// std::runtime_error for a household that does not exist.
std::optional<int64_t> issueSummons(storage::Interaction &ui, const SummonsRequest &request);

// The lines stored with a summons, in stored order.
std::vector<SummonsLine> storedSummonsLines(const std::filesystem::path &dataDir, int64_t idsom);

// The document of a summons from Titlu.rtf (the default written first when the data
// folder has none), opened through `ui`. Nothing when the summons does not exist.
std::optional<std::filesystem::path> printSummons(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  const std::filesystem::path &applicationFolder,
                                                  const storage::SettingsStore &settings, const std::string &user,
                                                  int64_t idsom);

// The register: Somatii joined with Gospodar. `orderBy` is a field of the query ("NUMEP,
// A.NR" by default); anything else than a known field throws std::invalid_argument.
engine::ResultSet listSummonses(const std::filesystem::path &dataDir, const std::string &orderBy = "");

inline constexpr const char *ConfirmationDateField = "DataConf";
inline constexpr const char *ConfirmationKindField = "TipConf";
inline constexpr const char *ReasonField = "Motiv";
inline constexpr int ReasonWidth = 32; // Somatii.OBS

// "Confirmare": the date must be at least the summons date + 2 days, the kind "POSTA" or
// "INTERNET". Writes DATACONF, TIPCONF and a journal row. Returns whether it stored.
bool confirmSummons(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> idsom,
                    base::Date date, const std::string &kind);

// The reason as stored: trimmed, runs of spaces made one.
std::string normalizedReason(const std::string &text);
// "Anuleaza": a reason of 3 to 32 characters. Writes ANULAT "DA", OBS and a journal row.
bool cancelSummons(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> idsom,
                   const std::string &reason);
// The reasons used before, distinct, ascending (the drop-down's items).
std::vector<std::string> summonsReasons(const std::filesystem::path &dataDir);

} // namespace kadrela::documents
