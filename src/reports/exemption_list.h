#pragma once
// "Lista scutiri fara borderou" (template SCUTIRI): the households exempted from a tax by
// their record, with an "X" under each exemption: buildings (SCCLAD), curti-constructii
// (SCCC), intravilan land (SCTI), vehicles (SCAUTO), extravilan land (SCTE above 0).

#include "reports/template_list_writer.h"

#include <string>
#include <vector>

namespace kadrela::reports {

struct ExemptionRow {
    std::string satul, rol, numep;
    bool buildings = false, yards = false, intravilan = false, vehicles = false, extravilan = false;
};
// Ordered by roll.
std::vector<ExemptionRow> exemptedHouseholds(const std::filesystem::path &dataDir);
// Totals: the households, then the count under each column.
ListTotals writeExemptionList(const ListContext &c, const std::vector<ExemptionRow> &rows, const std::filesystem::path &file);

} // namespace kadrela::reports
