#pragma once
// The spreadsheets of the cash desk: the cash register book of one day and the period
// summaries of the collections. Each is written to the file the caller names and returns
// the totals it printed, so a script (or a test) can check them without a spreadsheet
// reader. The sums are kept in 64-bit integers all the way to the sheet: a period's total
// has no field width to overflow.

#include "base/date.h"
#include "storage/interaction.h"
#include "storage/users.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kadrela::reports {

// Who asks and for whom: a user of grade CASIER always gets his own documents, whatever
// collector is chosen; the others the chosen collector, or everybody.
struct CollectorScope {
    std::string user;
    storage::Grade grade = storage::Grade::Admin;
    std::optional<std::string> chosen; // nothing for " * indiferent *"

    std::optional<std::string> collector() const;
};

struct ListContext {
    std::filesystem::path dataDir;
    std::filesystem::path applicationDir;
    storage::Interaction *ui = nullptr;
};

struct ListTotals {
    std::filesystem::path file;
    std::vector<std::pair<std::string, int64_t>> totals; // in the order printed
};

// "Alegeti perioada": false (with the warning "Perioada incorecta!") when it ends before it starts.
bool checkPeriod(storage::Interaction &ui, base::Date from, base::Date to);

// "Listeaza Registru de casa" for one day (RegCasa.xls of the data folder).
ListTotals cashBookSheet(const ListContext &c, base::Date day, const std::optional<std::string> &collector,
                         const std::filesystem::path &file);
// The same for the days `first` to `last` on one page: brought forward before `first`,
// every line of the period with its date before the document's text, "in perioada".
ListTotals cashBookSheet(const ListContext &c, base::Date first, base::Date last,
                         const std::optional<std::string> &collector, const std::filesystem::path &file);
// "Incasari - Denumire Cont" (stem "Bord"): receipts, payment orders and transfers of the
// collector, one row per document, the columns per group, account and person type.
ListTotals claimSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                        const std::filesystem::path &file);
// "Chitante - Numar Cont" (stem "CentrZ"): the same documents, the columns per account in the
// order of the budget codes; transfers only when asked for.
ListTotals accountSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                          bool withTransfers, const std::filesystem::path &file);
// "Centralizator compensari" (stem "Bord"): the accounting notes of the collector.
ListTotals compensationSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                               const std::filesystem::path &file);
// "Chitante - Incasator": the receipts and payment orders issued, one row per document.
ListTotals receiptList(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                       const std::filesystem::path &file);
// "Conturi - Incasatori total": per group, account, person type and collector.
ListTotals collectorTotals(const ListContext &c, base::Date from, base::Date to, const std::filesystem::path &file);
// "Conturi - Totaluri" (template ModConTot): per account.
ListTotals accountTotals(const ListContext &c, base::Date from, base::Date to, bool withTransfers,
                         const std::filesystem::path &file);
// "Incasari Ramasite" (template ChitRam): the arrears and their increases collected.
ListTotals arrearsCollected(const ListContext &c, base::Date from, base::Date to, const std::filesystem::path &file);
// "Lista plati" (ListPlat.xls of the data folder): the manual payments of the period.
ListTotals paymentsList(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                        const std::filesystem::path &file);

// The document word of an arrears line: each kind its own.
std::string arrearsDocumentWord(char tip);

} // namespace kadrela::reports
