#pragma once
// The lists that show how much the town hall has to collect and how collection goes, made
// from the spreadsheet templates: the summary of amounts to collect per claim group and
// person type (CENRES) and the degree of collection of the four taxes (GRAD).

#include "base/date.h"
#include "documents/doc_balance.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::reports {

// What one claim group of a household's balance for documents is to collect, as the lists
// of amounts to collect show it. A tax group's debit changes D join its current amount; a
// decrease larger than the arrears wipes them and lowers the current amount by the rest.
// `total`, which tells a debt from a credit, is the balance's DEPLATA plus D as it was
// before the arrears took their share (the credit already lessens DEPLATA once). The
// current amount is the balance's CUR1, which already holds the reduction and the
// exemption.
struct GroupFigures {
    std::string grupa;
    bool tax = false;   // one of the four taxes (a SoldCalc row)
    int64_t deplata = 0; // the balance's own
    int64_t ram = 0, cur = 0, maj = 0, total = 0;
};
std::vector<GroupFigures> groupFigures(const documents::DocBalanceResult &balance);

// One row of the summary: what is to collect in a group from one person type.
struct SummaryRow {
    std::string grupa, tip;
    int64_t ram = 0, cur = 0, maj = 0, avans = 0;
    friend bool operator==(const SummaryRow &, const SummaryRow &) = default;
};

// The summary on `date`: every household's balance for documents, one row per group whose
// total is not 0, summed by group and person type (ordered by both). A decrease of debit
// larger than the arrears wipes them and lowers the current amount by the rest; the total
// that decides between current and credit is the balance's own plus the debit changes as
// they were before that.
// `locality` keeps the households of one locality (SATUL); nothing keeps them all.
std::vector<SummaryRow> collectionSummary(const std::filesystem::path &dataDir, int fiscalYear, base::Date date,
                                          const std::optional<std::string> &locality = {});

// One row of the degree of collection.
struct DegreeRow {
    std::string grupa, tip;
    int64_t mat0 = 0;   // assessed at 1 January
    int64_t debite = 0; // increases of debit during the year
    int64_t scaz = 0;   // decreases of debit
    int64_t bonif = 0;  // bonifications granted at payment (the four taxes)
    friend bool operator==(const DegreeRow &, const DegreeRow &) = default;
};
std::vector<DegreeRow> collectionDegree(const std::filesystem::path &dataDir,
                                        const std::optional<std::string> &locality = {});

// Writes the list into `file` from the data folder's template (written when missing);
// "#LADATA" becomes "la data de " + date.
void writeCollectionSummary(storage::Interaction &ui, const std::filesystem::path &dataDir,
                            const std::filesystem::path &applicationFolder, const std::vector<SummaryRow> &rows,
                            base::Date date, const std::filesystem::path &file);
void writeCollectionDegree(storage::Interaction &ui, const std::filesystem::path &dataDir,
                           const std::filesystem::path &applicationFolder, const std::vector<DegreeRow> &rows,
                           base::Date date, const std::filesystem::path &file);

} // namespace kadrela::reports
