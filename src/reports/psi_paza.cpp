/*
 * Gathers the PSI and Paza lines of Datorii with one query and folds them into one row per
 * locality and roll, kept in a std::map. The rows are then copied out and re-sorted, so that rolls
 * follow rollBefore rather than the map's text order. writePsiPaza turns each row into six
 * template fields, sums the four amounts alongside, and hands a MemoryRows source to
 * writeTemplateList for template PAZAPSI. The returned totals come from those in-memory sums, and
 * the vector from psiPazaRows is the writer's only input.
 */
#include "reports/psi_paza.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace kadrela::reports {

namespace {

// llround rounds halves away from zero, so 12.5 becomes 13 and -12.5 becomes -13; amounts are
// whole lei from here on.
int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

} // namespace

std::vector<PsiPazaRow> psiPazaRows(const std::filesystem::path &dataDir, int fiscalYear)
{
    // This date splits current-year lines from earlier arrears.
    const base::Date newYear = *base::Date::fromYmd(fiscalYear, 1, 1);
    // The group and nonzero-amount filters run in SQL; the date test stays in the loop because it
    // needs the parsed date.
    auto rs = engine::Database().query(
        "SELECT SATUL, ROL, GRUPA, DINDATA, SUMA2, RESTINI FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf"))
        + " WHERE (GRUPA=\"PSI\" OR GRUPA=\"Paza\") AND (SUMA2<>0 OR RESTINI<>0)");
    // Keying by locality and roll puts the PSI and Paza lines of one roll, and lines of several
    // years, into the same row.
    std::map<std::pair<std::string, std::string>, PsiPazaRow> byRoll;
    for (rs.first(); !rs.eof(); rs.next()) {
        const auto date = rs.date("DINDATA");
        if (!date || *date > newYear)
            continue;
        const std::string satul = rs.text("SATUL"), rol = rs.text("ROL");
        // try_emplace creates a zeroed row only the first time a key appears; later lines of that
        // key add to it.
        PsiPazaRow &row = byRoll.try_emplace({satul, rol}, PsiPazaRow{satul, rol}).first->second;
        // Any group other than exactly "PSI" counts as Paza; the query lets only "PSI" and "Paza"
        // through.
        const bool psi = rs.text("GRUPA") == "PSI";
        int64_t &current = psi ? row.psiCurrent : row.pazaCurrent;
        int64_t &arrears = psi ? row.psiArrears : row.pazaArrears;
        const int64_t suma2 = whole(rs, "SUMA2"), restini = whole(rs, "RESTINI");
        // Example: a 1 January line with SUMA2 50 and RESTINI 20 adds 50 to current and 20 to
        // arrears; the same line dated in an earlier year adds 70 to arrears.
        if (*date == newYear) {
            current += suma2;
            arrears += restini;
        } else {
            arrears += suma2 + restini;
        }
    }
    std::vector<PsiPazaRow> out;
    for (auto &entry : byRoll)
        out.push_back(std::move(entry.second));
    // Localities compare as plain byte strings here, while rolls go by rollBefore, so "9" precedes
    // "10".
    std::stable_sort(out.begin(), out.end(), [](const PsiPazaRow &a, const PsiPazaRow &b) {
        if (a.satul != b.satul)
            return a.satul < b.satul;
        return rollBefore(a.rol, b.rol);
    });
    return out;
}

ListTotals writePsiPaza(const ListContext &c, const std::vector<PsiPazaRow> &rows, const std::filesystem::path &file,
                        const ListProgress &progress)
{
    std::vector<std::vector<FieldValue>> values;
    // Sums in the order PSI current, PSI arrears, Paza current, Paza arrears, the order of the
    // totals below.
    int64_t sums[4] = {};
    for (const auto &r : rows) {
        // The order of the values must match the field names given to MemoryRows.
        values.push_back({r.satul, r.rol, lei(r.psiCurrent), lei(r.psiArrears), lei(r.pazaCurrent), lei(r.pazaArrears)});
        const int64_t amounts[4] = {r.psiCurrent, r.psiArrears, r.pazaCurrent, r.pazaArrears};
        for (int k = 0; k < 4; ++k)
            sums[k] += amounts[k];
    }
    // The maximum is the row count, because the template fill steps the progress once per record.
    if (progress.ui)
        progress.ui->progressSetMaximum(static_cast<int>(values.size()));
    MemoryRows source({"SATUL", "ROL", "PSICURENT", "PSIREST", "PAZACURENT", "PAZAREST"}, std::move(values));
    writeTemplateList(c, "PAZAPSI", {}, source, file, progress);
    // "Roluri" counts distinct locality and roll pairs, not Datorii lines.
    return {file,
            {{"Roluri", static_cast<int64_t>(rows.size())},
             {"PSI curent", sums[0]},
             {"PSI ramasita", sums[1]},
             {"Paza curent", sums[2]},
             {"Paza ramasita", sums[3]}}};
}

} // namespace kadrela::reports
