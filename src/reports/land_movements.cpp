/*
 * Lists the land bought and sold in a period and writes it through the TE template. landMovements
 * reads the land-tax debit changes of category Vanzare or Cumparare, with the village and roll of
 * their household. It keeps those whose category landUseColumn maps, signs each quantity and
 * places it in one of ten columns, then sorts them. writeLandMovements spreads each movement over
 * the ten columns, sums every column and hands the rows to the template writer. The column index
 * links the two: landMovements sets it, landColumnName names it and the totals are indexed by it.
 */
#include "reports/land_movements.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "register/debit_changes.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kadrela::reports {

// Matches the whole category text exactly, case and spacing included; any other text gives 0, and
// landMovements then drops the movement.
int landUseColumn(std::string_view c)
{
    if (c == "Teren arabil")
        return 1;
    if (c == "Vie" || c == "Vie pe rod" || c == "Vie pana la intrarea pe rod")
        return 2;
    if (c == "Pasune" || c == "Faneata" || c == "Pasuni - fanete")
        return 3;
    if (c == "Padure" || c == "Fond forestier sau alt teren")
        return 4;
    if (c == "Livada" || c == "Livada pe rod" || c == "Livada pana la intrarea pe rod")
        return 5;
    return 0;
}

// Even columns are intravilan and odd ones extravilan, two per land use: column 5 gives "E3" (5 %
// 2 = 1, 5 / 2 + 1 = 3) and column 4 gives "I3".
std::string landColumnName(int column) { return std::string(column % 2 == 0 ? "I" : "E") + std::to_string(column / 2 + 1); }

std::vector<LandMovement> landMovements(const std::filesystem::path &dataDir, base::Date from, base::Date to)
{
    // The LEFT JOIN keeps a change even when its IDGOS has no Gospodar row; both dates are
    // inclusive bounds.
    auto rs = engine::Database().query(
        "SELECT A.DOCJUS, A.NR, A.DINDATA, A.GRUPA, A.CATEG, A.DENUM, A.VAL1, B.SATUL, B.ROL FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Debit.dbf")) + " A LEFT JOIN "
        + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
        + " B ON A.IDGOS=B.IDGOS WHERE (A.GRUPA=\"Impozit pe teren extravilan\" OR A.GRUPA=\"Impozit pe teren intravilan\")"
          " AND A.DINDATA>=" + base::quoteSql(from.toString()) + " AND A.DINDATA<=" + base::quoteSql(to.toString())
        + " AND (A.CATEG=\"Vanzare\" OR A.CATEG=\"Cumparare\")");
    // The category and debit kind are kept beside each movement only as sort keys; LandMovement
    // does not carry them.
    struct Sorted {
        std::string denum, categ;
        LandMovement m;
    };
    std::vector<Sorted> rows;
    for (rs.first(); !rs.eof(); rs.next()) {
        const std::string denum = rs.text("DENUM");
        const int use = landUseColumn(denum);
        if (use == 0)
            continue;
        const bool intravilan = rs.text("GRUPA") == "Impozit pe teren intravilan";
        // VAL1 as written, a decimal comma included; 0 when it is not a number. Inside and
        // outside the built-up area alike, the categories of the list are in hectares, as the
        // debit change asks for them and page 4 holds them.
        double q = reg::debitValueNumber(rs.text("VAL1")).value_or(base::Decimal()).toDouble();
        // A sale is negative, so a column's total is the net land bought: 2 ha bought and 0.5 ha
        // sold give 1.5.
        if (rs.text("CATEG") == "Vanzare")
            q = -q;
        LandMovement m;
        m.localit = rs.text("SATUL");
        m.rol = rs.text("ROL");
        m.docjus = rs.text("DOCJUS");
        // A null NR leaves nr empty and its cell blank; any number is rounded to the nearest
        // integer.
        if (!rs.isNull("NR"))
            m.nr = static_cast<int64_t>(std::llround(rs.number("NR")));
        m.dindata = rs.date("DINDATA");
        // Two columns per land use, intravilan first: an extravilan orchard (use 5) gives (5 - 1)
        // * 2 + 1 = 9, "E5".
        m.column = (use - 1) * 2 + (intravilan ? 0 : 1);
        m.quantity = q;
        rows.push_back({denum, rs.text("CATEG"), std::move(m)});
    }
    // Order: category text, then Cumparare before Vanzare by plain string order, then village,
    // then roll by rollBefore; the stable sort keeps query order for rows equal in all of these.
    std::stable_sort(rows.begin(), rows.end(), [](const Sorted &a, const Sorted &b) {
        if (std::tie(a.denum, a.categ, a.m.localit) != std::tie(b.denum, b.categ, b.m.localit))
            return std::tie(a.denum, a.categ, a.m.localit) < std::tie(b.denum, b.categ, b.m.localit);
        return rollBefore(a.m.rol, b.m.rol);
    });
    std::vector<LandMovement> out;
    for (auto &r : rows)
        out.push_back(std::move(r.m));
    return out;
}

LandMovementTotals writeLandMovements(const ListContext &c, base::Date from, base::Date to,
                                      const std::vector<LandMovement> &rows, const std::filesystem::path &file)
{
    std::vector<std::string> names{"LOCALIT", "ROL", "DOCJUS", "NR", "DINDATA"};
    for (int k = 0; k < 10; ++k)
        names.push_back(landColumnName(k));
    LandMovementTotals totals{file, static_cast<int>(rows.size()), {}};
    std::vector<std::vector<FieldValue>> values;
    for (const auto &r : rows) {
        // NR and DINDATA go out as numbers, the date as its day number; a missing value becomes an
        // empty cell.
        std::vector<FieldValue> v{r.localit, r.rol, r.docjus,
                                  r.nr ? FieldValue{static_cast<double>(*r.nr)} : FieldValue{},
                                  r.dindata ? FieldValue{static_cast<double>(r.dindata->dayNumber())} : FieldValue{}};
        // Each row fills only its own column; the other nine stay empty rather than 0.
        for (int k = 0; k < 10; ++k)
            if (k == r.column)
                v.emplace_back(r.quantity);
            else
                v.emplace_back(std::monostate{});
        // column is 0..9 as landMovements sets it, which keeps this index inside the ten totals.
        totals.columns[static_cast<size_t>(r.column)] += r.quantity;
        values.push_back(std::move(v));
    }
    MemoryRows source(std::move(names), std::move(values));
    // #UAT and #PERIOADA are the template's placeholders, filled with the town hall's name and the
    // period.
    writeTemplateList(c, "TE",
                      {{"#UAT", "U.A.T. " + townHallName(c.dataDir)},
                       {"#PERIOADA", "perioada " + from.toString() + " - " + to.toString()}},
                      source, file);
    return totals;
}

} // namespace kadrela::reports
