/*
 * Builds the fines and taxes list. fineGroups reads the distinct non-empty GRUPA values of the
 * CODCL rows of kind T. fineList joins Datorii to Gospodar for one group and turns each result
 * into a FineRow, sorted by locality and then by roll. writeFineList only reads the rows it is
 * given: it turns them into named field values for the AMENZI1 template, counts the totals and
 * returns them.
 */
#include "reports/fines_list.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kadrela::reports {

namespace {

// Rounds to the nearest whole number with halves away from zero (llround), so 12.5 becomes 13 and
// -12.5 becomes -13.
int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// The text is taken by value so it can be upper-cased in place. The test is a plain substring
// search, so "achitat 48h" and "48 H" match but "48-H" does not.
bool paidWithin48Hours(std::string docjus)
{
    std::transform(docjus.begin(), docjus.end(), docjus.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return docjus.find("48H") != std::string::npos || docjus.find("48 H") != std::string::npos;
}

} // namespace

std::vector<std::string> fineGroups(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query("SELECT GRUPA FROM " + base::quoteSql(storage::tablePath(dataDir, "CODCL.dbf"))
                                       + " WHERE TIP=\"T\"");
    // The set drops repeated groups and keeps them in ascending order.
    std::set<std::string> groups;
    for (rs.first(); !rs.eof(); rs.next())
        if (!rs.text("GRUPA").empty())
            groups.insert(rs.text("GRUPA"));
    return {groups.begin(), groups.end()};
}

std::vector<FineRow> fineList(const std::filesystem::path &dataDir, const std::string &group, bool onlyWithBalance)
{
    // Only rows with a value raised (SUMA2 or RESTINI above zero) are read. With onlyWithBalance a
    // row must also still owe something in SUMA or REST. The group passes through quoteSql before
    // it is spliced into the query.
    auto rs = engine::Database().query(
        "SELECT A.SATUL, A.CNP, A.NUMEP, A.ADRESA, B.ROL, B.DINDATA, B.DOCJUS, B.SUMA2, B.RESTINI, B.SUMA, B.REST FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf")) + " B, "
        + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")) + " A WHERE B.IDGOS=A.IDGOS AND B.GRUPA="
        + base::quoteSql(group) + " AND (B.SUMA2>0 OR B.RESTINI>0)" + (onlyWithBalance ? " AND (B.SUMA>0 OR B.REST>0)" : ""));
    std::vector<FineRow> out;
    for (rs.first(); !rs.eof(); rs.next()) {
        // Each field is rounded before adding, so SUMA2 1.4 plus RESTINI 1.4 gives a val1 of 2,
        // not 3.
        FineRow r{rs.text("SATUL"), rs.text("CNP"), rs.text("NUMEP"), rs.text("ADRESA"), rs.text("ROL"), rs.text("DOCJUS"),
                  rs.date("DINDATA"), whole(rs, "SUMA2") + whole(rs, "RESTINI"), whole(rs, "SUMA") + whole(rs, "REST"), false};
        r.within48h = paidWithin48Hours(r.docjus);
        out.push_back(std::move(r));
    }
    // stable_sort keeps the query order between rows of one locality whose rolls rollBefore does
    // not order.
    std::stable_sort(out.begin(), out.end(), [](const FineRow &a, const FineRow &b) {
        if (a.satul != b.satul)
            return a.satul < b.satul;
        return rollBefore(a.rol, b.rol);
    });
    return out;
}

ListTotals writeFineList(const ListContext &c, const std::string &group, base::Date date, const std::vector<FineRow> &rows,
                         const std::filesystem::path &file)
{
    // Each row's ten values must match, one for one, the column names given to MemoryRows below. A
    // missing date becomes an empty FieldValue and a present one becomes its day number as a
    // double.
    std::vector<std::vector<FieldValue>> values;
    int64_t val = 0, sold = 0, fast = 0;
    for (const auto &r : rows) {
        values.push_back({r.satul, r.cnp, r.numep, r.adresa, r.rol,
                          r.dindata ? FieldValue{static_cast<double>(r.dindata->dayNumber())} : FieldValue{}, r.docjus,
                          lei(r.val1), lei(r.sold1), std::string(r.within48h ? "X" : "")});
        val += r.val1;
        sold += r.sold1;
        fast += r.within48h ? 1 : 0;
    }
    MemoryRows source({"SATUL", "CNP", "NUMEP", "ADRESA", "ROL", "DINDATA", "DOCJUS", "VAL1", "SOLD1", "A48"}, std::move(values));
    writeTemplateList(c, "AMENZI1", {{"#LISTA", "Lista " + group}, {"#DATA", "la data de " + date.toString()}}, source, file);
    // The returned file is the path passed in. The four figures are the sums built in the loop
    // above.
    return {file,
            {{"Randuri", static_cast<int64_t>(rows.size())}, {"Valoare", val}, {"Sold", sold}, {"Achitat in 48 h", fast}}};
}

} // namespace kadrela::reports
