#pragma once
// The roll register ("Registrul de ROL"): the roll page of every selected household, sent
// to the printer one after another ("Listare directa") or written into one workbook, page
// under page ("Export in Excel"). A sheet holds 65,536 rows; the pages go on in a further
// sheet of the same workbook, a page never split between two sheets.

#include "base/date.h"
#include "reports/cash_desk_lists.h"
#include "reports/register_selection.h"
#include "reports/template_list_writer.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace kadrela::reports {

// The households of the register, in the order of their pages. Nothing, after the error
// "Nu exista nici un ROL in intervalul specificat!" (title "Selectare ROL-uri"), when the
// selection holds none.
std::optional<std::vector<RegisterHousehold>> selectRollRegister(storage::Interaction &ui,
                                                                 const std::filesystem::path &dataDir,
                                                                 const RegisterSelection &selection);

// "Listare directa" asks before printing: "Am pregatit pentru listare N ROL-uri." and
// "Doriti sa le trimit la imprimanta ?" (title "Listare ROL-uri"); true on DA.
bool confirmRollPrinting(storage::Interaction &ui, size_t households);

// "Export in Excel": the pages into `file` from row 1 on (fonts of the registers, the
// columns 12, 12, 13, 11, 12, 13, 10, 10, 10, 10 wide), saved when at least one page was
// written. The totals: "ROL-uri" (pages written), "Foi" (sheets used), and the sums of the
// DEBIT, CREDIT and MAJ. columns of every page. Throws ListCancelled when stopped, and
// then writes nothing.
ListTotals exportRollRegister(const ListContext &c, int fiscalYear, base::Date today,
                              const std::vector<RegisterHousehold> &households, const std::filesystem::path &file,
                              const ListProgress &progress = {});

} // namespace kadrela::reports
