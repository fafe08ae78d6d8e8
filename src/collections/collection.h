#pragma once
// The cashier's work on one household ("Incasari"): the balance on the calculation date,
// the amounts taken line by line, "&OPEREAZA" (the checks, the document kind, the
// settlement and the document's lines with their budget codes), the confirmation
// ("Operare": closed year, number, payer, budget code, duplicate receipt), the correction of
// one line ("Detalii / Modificari") and the storing of the document: undo snapshots, new
// balances, Chitante rows and the collector's receipt counter, all or nothing.

#include "base/date.h"
#include "collections/balance.h"
#include "collections/settlement.h"
#include "register/claims.h"
#include "register/household_record.h"
#include "storage/household_lock.h"
#include "storage/journal.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kadrela::collections {

// The logged-in user as the cashier's desk needs it.
struct Collector {
    std::string name;     // INCANUME, and the section of Kadrela.set holding SERIA and CHIT
    std::string identity; // LEGITIMA
};

// The collector's receipt series (SERIA) and next receipt number (CHIT, 1 when absent).
std::string collectorSeries(const std::filesystem::path &dataDir, const std::string &collector);
int64_t collectorNextNumber(const std::filesystem::path &dataDir, const std::string &collector);

struct DeskSettings {
    bool bonus50 = false;        // BONIF50
    bool reductionLegal = false; // REDUCERE_JURIDICE
};

// One line of the document (an FCHIT row): the settlement lines summed by group,
// explanation and kind.
struct DocumentLine {
    std::string grupa;
    std::string docjus; // "CHITANTA", "N.C.", "O.P." (and "VIRAMENT" once chosen)
    std::string seria;
    int64_t nr = 0;
    std::string denum;
    std::string codclas; // empty when the group has no budget code
    LineAmounts amounts;
    char tip = 'C';

    int64_t total() const { return amounts.total(); }
};

// What "&OPEREAZA" prepared and the confirmation window shows.
struct PendingDocument {
    Settlement settlement;
    std::vector<DocumentLine> lines; // in the order DENUM, GRUPA, TIP
    int64_t totalTyped = 0;          // "TOTAL:"
    std::string series;              // "Seria" shown
    int64_t number = 0;              // "Nr." shown: the collector's next number for a receipt
    base::Date date;                 // "din data"
    std::string payer;               // "Cine plateste", NUMEP at first
};

// The choices of the confirmation window.
struct Confirmation {
    bool virament = false; // "VIRAMENT" chosen for a receipt
    int64_t number = 0;    // NumarC
    std::string payer;     // PlatitorE
};

struct StoredDocument {
    int64_t idchit = 0;
    int64_t idanul = 0;
    DocumentKind kind = DocumentKind::Receipt;
    std::string series;
    int64_t number = 0;
};

// The steps of storing a document, in order, for tests that stop the operation after one
// of them: the snapshots, the new balances and the document's rows are written inside one
// transaction, which is then committed; the collector's counter moves last.
enum class StoreStep { Snapshots, Balances, Receipt, Committed, Counter };

class CollectionDesk {
public:
    CollectionDesk(std::filesystem::path dataDir, std::filesystem::path applicationDir, int fiscalYear,
                   DeskSettings settings, Collector collector, storage::Interaction &ui);
    ~CollectionDesk();

    // Reads the household and the reductions already granted and runs CalcSold on `date`.
    // lock: the household is held until the desk closes; when another workstation holds it
    // the message "Rolul {ROL} este deschis la alt post de lucru!" is shown and false
    // returned. Throws std::runtime_error when the household does not exist.
    bool open(int64_t idgos, base::Date date, bool lock = true);
    // A new calculation date: CalcSold again, the amounts back to 0.
    void setDate(base::Date date);
    base::Date date() const { return m_date; }

    const reg::Household &household() const { return m_household; }
    bool naturalPerson() const { return m_household.tip == "FIZICA"; }
    bool suppressed() const { return m_household.notax; }
    const Balance &balance() const { return m_balance; }
    const BalanceTables &tables() const { return *m_tables; }
    int64_t totalToPay() const { return m_balance.total; }

    // Amounts typed, with the window's rules: a negative amount on a tax group or a debit
    // change goes no lower than its total to pay; a tax or fine takes at most its total in
    // absolute value. Each returns the amount kept.
    int64_t setTaxAmount(size_t row, int64_t amount);
    int64_t setClaimAmount(size_t row, int64_t amount);
    int64_t setDebitAmount(size_t row, int64_t amount);
    // A double click on a row: ACHITAT becomes the row's total to pay, or 0 when it was that.
    enum class Grid { Taxes, Claims, Debits };
    int64_t toggleAmount(Grid grid, size_t row);
    // The debit grid's editable group.
    void setDebitGroup(size_t row, const std::string &grupa);
    // "Valoare chitanta".
    int64_t documentValue() const;

    // "&OPEREAZA": the checks of the amounts, the kind, the settlement and the document's
    // lines. Shows the refusal and returns null when there is nothing to operate.
    const PendingDocument *operate();
    const PendingDocument *pending() const { return m_pending.get(); }
    // "Detalii / Modificari" on one line of the pending document. Returns whether it was accepted.
    bool correctLine(size_t line, const LineAmounts &values);
    // "Coduri clasificare" closed: the budget codes read again.
    void reloadCodes();
    // "&Renunt" in the confirmation window: nothing is stored.
    void cancel();

    // "Adauga o taxa/amenda": the claim window's values (titled "Adaugare Taxa / Amenda")
    // checked and stored for this household, then the balance computed again. The new
    // IDDAT, or nothing when the window's checks refused.
    std::optional<int64_t> addClaim(reg::ClaimForm &form);

    // "&OPEREAZA" of the confirmation window: the checks in order, then the storing.
    // Returns the stored document, or nothing when a check refused (the window stays open).
    // After storing, the balance is computed again.
    std::optional<StoredDocument> confirm(const Confirmation &choice);

    // Test hook: called after each step of the storing (it may throw or end the process).
    void onStoreStep(std::function<void(StoreStep)> hook) { m_stepHook = std::move(hook); }

private:
    void recompute();
    std::string codeOf(const std::string &grupa) const;
    bool checkConfirmation(const Confirmation &choice, char kind);
    // Shows the duplicate receipt's refusal when the series and number are stored already.
    bool refuseDuplicate(const std::string &series, int64_t number);
    std::optional<StoredDocument> store(const Confirmation &choice);
    // The document's rows, in the caller's transaction; entry is completed with what it stored.
    void writeDocument(const StoredDocument &doc, const std::string &payer, storage::JournalEntry &entry);
    void step(StoreStep s) const
    {
        if (m_stepHook)
            m_stepHook(s);
    }

    std::filesystem::path m_dataDir;
    std::filesystem::path m_appDir;
    int m_fiscalYear;
    DeskSettings m_settings;
    Collector m_collector;
    storage::Interaction &m_ui;

    reg::Household m_household;
    std::unique_ptr<storage::HouseholdLock> m_lock;
    base::Date m_date;
    std::set<std::string> m_granted;
    Balance m_balance;
    std::unique_ptr<BalanceTables> m_tables;
    std::unique_ptr<PendingDocument> m_pending;
    std::function<void(StoreStep)> m_stepHook;
};

} // namespace kadrela::collections
