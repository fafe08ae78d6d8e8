#pragma once
// "PSI / Paza" (template PAZAPSI): the fire-service (PSI) and guard (Paza) fees of every
// roll as the matricola holds them on 1 January of the fiscal year. A Datorii line of one of
// the two groups dated 1 January gives its SUMA2 as the current fee and its RESTINI as the
// arrears; a line dated before 1 January is an earlier year's, all of it (SUMA2 + RESTINI)
// arrears. Lines dated after 1 January, without a date or with both amounts 0 are not counted.
// Sums are 64-bit integers from the lines to the sheet.

#include "reports/template_list_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::reports {

struct PsiPazaRow {
    std::string satul, rol;
    int64_t psiCurrent = 0, psiArrears = 0, pazaCurrent = 0, pazaArrears = 0;
    friend bool operator==(const PsiPazaRow &, const PsiPazaRow &) = default;
};
// One row per locality and roll (as Datorii names them), ordered by locality and roll.
std::vector<PsiPazaRow> psiPazaRows(const std::filesystem::path &dataDir, int fiscalYear);
// Totals: the rolls, then the four columns in the order PSI curent, PSI ramasita, Paza
// curent, Paza ramasita.
ListTotals writePsiPaza(const ListContext &c, const std::vector<PsiPazaRow> &rows, const std::filesystem::path &file,
                        const ListProgress &progress = {});

} // namespace kadrela::reports
