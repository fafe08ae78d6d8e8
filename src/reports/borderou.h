#pragma once
// The borderouri: the documents by which amounts owed were raised ("BD", debit) or lowered
// ("BS", decrease). A borderou is every amount of the year that shares a number NR and a
// date DINDATA: raises are Datorii lines of kind "M" with RESTINI or SUMA2 above 0 (amount
// RESTINI + SUMA2) and debit changes with SUMAINI above 0; lowerings are Datorii lines of
// kind "M" with REDUC above 0 and debit changes with SUMAINI below 0 (amount -SUMAINI).
// A document without a number (NR blank) is a borderou of its own, apart from number 0.
//
// Here are the choice of a borderou, the sheet of one borderou, the centralizer of a period
// and the cumulated borderouri (template BDBS, one "Debitat"/"Scazut" column pair per claim
// group). Every sum is a 64-bit integer from the rows to the sheet: a borderou of a
// town-wide fee has no field width to overflow.

#include "base/date.h"
#include "reports/cash_desk_lists.h"
#include "reports/template_list_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reports {

enum class BorderouKind { Debit, Decrease };
std::string_view borderouKindCode(BorderouKind kind); // "BD" or "BS"
std::optional<BorderouKind> borderouKindFromCode(std::string_view code);

// One line of the choice "Alegeti Borderoul dorit".
struct BorderouEntry {
    BorderouKind kind = BorderouKind::Debit;
    std::optional<int64_t> nr; // nothing: a document without a number
    base::Date date;
    int64_t total = 0;
    friend bool operator==(const BorderouEntry &, const BorderouEntry &) = default;
};
// Every borderou, ordered by kind, date and number (documents without a number first).
std::vector<BorderouEntry> borderouChoice(const std::filesystem::path &dataDir);
// The text of a borderou's number: "" for none.
std::string borderouNumberText(const std::optional<int64_t> &nr);

// A sheet of amounts spread over one column per claim group (groups in ascending order).
struct GroupedRow {
    std::vector<std::string> keys; // ROL and NUMEP of a household; date and number of a borderou
    std::vector<int64_t> amounts;   // one per group
    int64_t total = 0;
};
struct GroupedSheet {
    std::vector<std::string> groups;
    std::vector<GroupedRow> rows;
    std::vector<int64_t> groupTotals;
    int64_t total = 0;
};

// "Lista borderouri": one borderou, one row per household (ordered by name) with its
// amount per group and its total, positive for both kinds.
GroupedSheet borderouContent(const std::filesystem::path &dataDir, BorderouKind kind, const std::optional<int64_t> &nr,
                             base::Date date);
// Writes the sheet: "Primaria " + town hall, "BORDEROU DE DEBITE" or "BORDEROU DE SCADERI",
// "Nr." + number + " din " + date, headings "NR"/"ROL", "NUMELE SI PRENUMELE", the groups
// under "S U M A", "TOTAL"; a TOTAL row.
ListTotals writeBorderou(const ListContext &c, BorderouKind kind, const std::optional<int64_t> &nr, base::Date date,
                         const GroupedSheet &sheet, const std::filesystem::path &file);

// "Centralizator": the raises of Datorii and the debit changes (signed) of the period, one
// row per borderou (date, number) with its amount per group.
GroupedSheet borderouCentralizer(const std::filesystem::path &dataDir, base::Date from, base::Date to);
ListTotals writeBorderouCentralizer(const ListContext &c, base::Date from, base::Date to, const GroupedSheet &sheet,
                                    const std::filesystem::path &file);

// "Borderouri cumulate": one row per document, household and address, the raises and the
// lowerings in the column pair of their group, and the balance.
struct CumulatedRow {
    std::optional<int64_t> nr;
    base::Date date;
    std::string rol, numep, adresa;
    std::vector<int64_t> bd, bs; // one per group
    int64_t total = 0;           // raises less lowerings
};
struct CumulatedSheet {
    std::vector<std::string> groups;
    std::vector<CumulatedRow> rows;
    int64_t bd = 0, bs = 0;
};
CumulatedSheet cumulatedBorderouri(const std::filesystem::path &dataDir, base::Date from, base::Date to);
// Fills BDBS.xls of the data folder (written when missing): the "Debitat"/"Scazut" pair
// copied once more for every group after the first, each pair headed by its group.
ListTotals writeCumulatedBorderouri(const ListContext &c, base::Date from, base::Date to, const CumulatedSheet &sheet,
                                    const std::filesystem::path &file, const ListProgress &progress = {});

} // namespace kadrela::reports
