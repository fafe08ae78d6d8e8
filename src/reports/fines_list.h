#pragma once
// "Lista amenzi / taxe" (template AMENZI1): the households that were charged a fine or a
// tax of one group (the groups of the classification codes of kind "T"), with the value
// raised, what is still owed, and an "X" for the fines paid within 48 hours (the document
// text holds "48H" or "48 H" in any case).

#include "reports/template_list_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace kadrela::reports {

// The groups offered by "Alegeti grupa", ascending.
std::vector<std::string> fineGroups(const std::filesystem::path &dataDir);

struct FineRow {
    std::string satul, cnp, numep, adresa, rol, docjus;
    std::optional<base::Date> dindata;
    int64_t val1 = 0, sold1 = 0;
    bool within48h = false;
};
// Ordered by locality and roll; onlyWithBalance: "Doar cu sold".
std::vector<FineRow> fineList(const std::filesystem::path &dataDir, const std::string &group, bool onlyWithBalance);
// "#LISTA" = "Lista " + group, "#DATA" = "la data de " + date.
ListTotals writeFineList(const ListContext &c, const std::string &group, base::Date date, const std::vector<FineRow> &rows,
                         const std::filesystem::path &file);

} // namespace kadrela::reports
