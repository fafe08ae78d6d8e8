#pragma once
// "Adaugare la plata": the transfer of a household's assessment to payment. Every routine
// of the assessment rewrites the household's rows of Datorii.dbf from its pages, the
// arrears of other taxes of page 11 are written, the balance rows of the four tax groups
// in SoldCalc.dbf are created or corrected from page 11, and the new yearly totals are
// carried into them keeping what was already collected. Running it again on unchanged
// pages changes nothing.

#include "base/decimal.h"
#include "base/identifiers.h"
#include "register/assessment_rows.h"
#include "register/household_record.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "register/transfer_fingerprints.h"
#include "storage/interaction.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class SettingsStore;
}

namespace kadrela::reg {

// One SoldCalc.dbf row, as stored.
struct BalanceRow {
    int64_t idres = 0; // 0 until written
    std::string satul, rol, grupa, tip;
    base::Decimal suma, rest, reduc, scutire;
    base::Decimal dator, depoz, major;    // still open
    base::Decimal datori, depozi, majori; // as entered on page 11

    friend bool operator==(const BalanceRow &, const BalanceRow &) = default;
};

// Page 11 entered again on an existing balance row: the new initial values, and the open
// ones keeping what was paid or used since (a negative open amount moves to the other
// side). noIncreases: "Fara majorari" applies to the household (increases written 0).
void reapplyPage11(BalanceRow &row, base::Decimal arrears, base::Decimal plus, base::Decimal increases,
                   bool noIncreases);

// The group's new yearly total carried into its balance row: collected = SUMA - REST survives.
void carryTotal(BalanceRow &row, base::Decimal total, base::Decimal reduction, base::Decimal exempted);

// Every routine of the assessment over the household's pages, in the transfer's order, into
// rows (pages 1 to 10, then page 11's arrears of other taxes). progress(n) runs after each
// of the eight steps. Returns page 11, whose balances the transfer writes next. The transfer
// posts the rows; the explanation of the assessment reads them with their trace: both go
// through here, so what is explained is what is written.
PageValues assessHousehold(const PatrimonyPages &pages, const AssessmentConstants &constants, const Household &household,
                           AssessmentRows &rows, const std::function<void(int)> &progress = {});

// Busy: left out because another workstation has the household open (a rejection too).
enum class TransferResult { Accepted, Rejected, Busy };

struct TransferCounts {
    int accepted = 0;
    int rejected = 0; // busy ones included
    int busy = 0;     // of the rejected, those open at another workstation: not transferred yet
    int unchanged = 0; // of the accepted, those passed over: transferred before from the same inputs, rows untouched
    bool stopped = false; // the run was asked to stop before its last household
};

// Asked after each household of a run of all localities: true ends the run there (what was
// transferred stays). May be called from the thread that runs the transfer only.
using StopRequest = std::function<bool()>;

class Transfer {
public:
    Transfer(std::filesystem::path dataDir, const storage::SettingsStore &settings, const PatrimonyPages &pages,
             storage::Interaction &ui);

    // The transfer of one household (no checks beside the roll): under the household's
    // lock (another workstation holding it: the message, Rejected) and in one transaction
    // with its journal row.
    TransferResult household(const Household &household);

    // "A&dauga Gospodaria (ROL) la plata" for the register's current household, with its
    // checks at the fields and its final message. Returns whether it was transferred.
    bool addHousehold(const HouseholdRegister &reg);

    // "Adauga toata &Localitatile la plata": every household of every locality of the list,
    // in the register's order. automatic: the unattended run, without questions or final
    // message. Returns the counts, nullopt when it did not run.
    std::optional<TransferCounts> addAllLocalities(HouseholdRegister &reg, const LocalityList &localities,
                                                   bool automatic, const StopRequest &stop = {});
    // The checks and the question of "Adauga toata &Localitatile la plata" on the register as
    // the clerk sees it: true when the run may start.
    bool confirmAllLocalities(const HouseholdRegister &reg);
    // The run itself, without checks or question: one progress over all households (done of
    // all, with the current locality and roll); finalMessage: the counts shown at the end.
    TransferCounts transferAllLocalities(HouseholdRegister &reg, const LocalityList &localities, bool finalMessage,
                                         const StopRequest &stop = {});

    // Rows of Datorii.dbf and SoldCalc.dbf inserted or changed so far.
    int64_t rowsWritten() const { return m_rowsWritten; }

private:
    void transferRows(const Household &household);
    // Inside addAllLocalities: whether the household was transferred before from the inputs
    // it has now, onto rows nobody wrote since (read under its lock; busy: false).
    bool passOver(const Household &household);
    std::vector<std::string> writtenTables() const;
    void showRunProgress(const Household &household, int done, int total, bool force);
    // Returns the rows of SoldCalc.dbf written.
    int64_t writeBalances(const HouseholdContext &household, const PageValues &page11, const AssessmentRows &assessment);

    std::filesystem::path m_dataDir;
    const PatrimonyPages &m_pages;
    storage::Interaction &m_ui;
    AssessmentConstants m_constants;
    int64_t m_rowsWritten = 0;
    bool m_inRun = false; // inside addAllLocalities: its journal row covers the run
    // Inside addAllLocalities: IDDAT and IDRES reserved by the block, not per household.
    std::unique_ptr<base::IdentifierBlock> m_iddat, m_idres;
    std::chrono::steady_clock::time_point m_progressShown; // the run's last progress update
    // Inside addAllLocalities: what the runs remember of the households, so that one whose
    // inputs and rows did not change is passed over; the group's writes per table; the
    // household just transferred and its inputs, remembered once its transaction is done.
    TransferFingerprints *m_fingerprints = nullptr;
    bool m_groupWroteDebts = false, m_groupWroteBalances = false;
    std::optional<std::pair<int64_t, InputFingerprint>> m_justTransferred;
};

// Every household of every locality of the data folder transferred, on a register and pages
// of the run's own (so it may run on a worker thread while a window keeps its own): the
// command line's "transfer --all" and the register window's whole-town transfer.
struct WholeTownTransfer {
    TransferCounts counts;
    int64_t rowsWritten = 0;
};
WholeTownTransfer transferWholeTown(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                    storage::Interaction &ui, bool finalMessage, const StopRequest &stop = {});

} // namespace kadrela::reg
