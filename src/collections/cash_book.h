#pragma once
// The cash register book: per day and collector one "Centralizator zilnic" line summing the
// receipts and payment orders of Chitante (a day whose net is negative becomes a payment),
// plus the income and payment operations typed by hand (the permanent RegCasa), with the
// balance brought forward, the day's totals, the balance to carry and a reconciliation of
// the daily lines against the stored receipts of the day.

#include "base/date.h"
#include "storage/interaction.h"
#include "storage/users.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::collections {

struct CashBookLine {
    int64_t idrc = -1; // -1 for a daily centralizer line
    base::Date date;
    std::string docjus;
    int64_t platit = 0;
    int64_t incasat = 0;
    std::string incanume;

    bool manual() const { return idrc >= 0; }
};

// Every line of the book, ordered by DATAI, INCANUME (daily lines before manual ones of
// the same day and collector).
std::vector<CashBookLine> cashBookLines(const std::filesystem::path &dataDir);

// The collectors of the "Operator" list: the distinct INCANUME of Chitante, in order.
std::vector<std::string> cashBookCollectors(const std::filesystem::path &dataDir);
// The distinct DOCJUS of the manual operations, offered when one is typed.
std::vector<std::string> cashBookTexts(const std::filesystem::path &dataDir);

// The book filtered on one day (or a period of days) and, when given, one collector.
struct CashBookDay {
    base::Date date; // the first day
    base::Date last; // the last day: `date` itself for one day
    int64_t broughtForward = 0; // "Sold precedent"
    std::vector<CashBookLine> lines;
    int64_t totalIn = 0;  // "Total incasat"
    int64_t totalOut = 0; // "Total platit"
    int64_t carried = 0;  // "De reportat"
    // The daily lines against the stored documents that went through the cash desk: every
    // Chitante row of the days that is not an accounting note or a transfer (an older row
    // without a kind is a receipt), each counted by its parts (arrears, increases, advance,
    // current, penalties, less the reduction) instead of the TOTAL the daily lines sum. A
    // row whose TOTAL is not its parts, or a receipt the daily lines leave out, shows as a
    // difference.
    int64_t dailyLinesNet = 0;
    int64_t storedDocumentsNet = 0;
    bool reconciled() const { return dailyLinesNet == storedDocumentsNet; }
};
CashBookDay cashBookDay(const std::filesystem::path &dataDir, base::Date date,
                        const std::optional<std::string> &collector = {});
// The days from `first` to `last` together: brought forward before `first`, every line of
// the period in order, the totals and the reconciliation of the period.
CashBookDay cashBookPeriod(const std::filesystem::path &dataDir, base::Date first, base::Date last,
                           const std::optional<std::string> &collector = {});
// "Centralizator zilnic: ..." or, in red in the window, the difference.
std::string reconciliationText(const CashBookDay &day);

// One manual operation as the "Adaugare/Modificare Operatiune" window gives it.
struct CashOperation {
    std::string docjus;
    bool payment = false; // "PLATA"; else "INCASARE"
    int64_t amount = 0;
    base::Date date;
};

// Who may change and delete the operations typed by hand: the grades "ADMIN" and
// "OPERATOR DE ROL" change them; every grade but "CASIER" deletes them.
bool mayModifyCashOperations(storage::Grade grade);
bool mayRemoveCashOperations(storage::Grade grade);
inline constexpr const char *ModifyCashOperationButton = "Modifica incasare/plata";
inline constexpr const char *RemoveCashOperationButton = "Sterge incasare/plata";

class CashBook {
public:
    CashBook(std::filesystem::path dataDir, std::string user, storage::Grade grade, storage::Interaction &ui);

    // The new IDRC, or nothing when a check refused.
    std::optional<int64_t> add(const CashOperation &op);
    // "Modifica incasare/plata" on the line idrc (none: the grid is empty): the grade, the
    // line, a line typed by hand; then the operation's own checks. Refusals are told.
    bool checkModify(std::optional<int64_t> idrc) const;
    bool modify(int64_t idrc, const CashOperation &op);
    // "Sterge incasare/plata": the grade, the line, a line typed by hand, then the question.
    bool checkRemove(std::optional<int64_t> idrc) const;
    bool remove(std::optional<int64_t> idrc);

private:
    bool check(CashOperation &op);
    std::optional<CashBookLine> find(int64_t idrc) const;

    std::filesystem::path m_dataDir;
    std::string m_user;
    storage::Grade m_grade;
    storage::Interaction &m_ui;
};

} // namespace kadrela::collections
