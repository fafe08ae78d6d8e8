/*
 * Builds the two collection lists from the data folder's tables: the amounts to collect per claim
 * group and person type, and the degree of collection. Both read rows through engine::Database and
 * sum them into a map keyed by group and person type, so their output comes out ordered by group,
 * then type. writeCollectionSummary and writeCollectionDegree turn each row into template fields
 * and hand them to writeList. groupFigures turns one household's balance into the per-group
 * figures that the summary adds up.
 */
#include "reports/collection_lists.h"

#include "base/groups.h"
#include "base/sql_quote.h"
#include "documents/doc_balance.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "reports/export_xls_model.h"
#include "reports/row_source.h"
#include "storage/quoted_table.h"
#include "storage/xls_templates.h"

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace kadrela::reports {

namespace {

// Rounds the field's floating value to the nearest whole number, halves away from zero: 12.5 gives
// 13 and -12.5 gives -13.
int64_t whole(const engine::ResultSet &rs, const char *field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

using Key = std::pair<std::string, std::string>; // GRUPA, TIP

// Prepares the template, replaces every #LADATA cell, fills the record row from `rows`, then saves
// into `file`, in that order. A template that cannot be prepared or opened throws before anything
// is written.
void writeList(storage::Interaction &ui, const std::filesystem::path &dataDir,
               const std::filesystem::path &applicationFolder, const char *templateName, MemoryRows rows,
               base::Date date, const std::filesystem::path &file)
{
    const auto model = storage::prepareTemplate(templateName, dataDir, applicationFolder);
    if (model.empty())
        throw std::runtime_error(std::string("Nu se poate pregati modelul ") + templateName + "!");
    // A template prepared into the application folder is a working copy and is deleted after
    // saving; one prepared anywhere else is kept.
    const bool workingCopy = model.parent_path() == applicationFolder;
    ExportXLSModel list(applicationFolder, ui);
    if (!list.OpenTemplate(model))
        throw std::runtime_error("Modelul " + model.string() + " nu exista!");
    list.SetMarkerText("#LADATA", "la data de " + date.toString());
    list.FillRows(rows);
    list.saveAs(file);
    if (workingCopy) {
        // The error code swallows a failed removal, so the list that was already saved still
        // counts as written.
        std::error_code ec;
        std::filesystem::remove(model, ec);
    }
}

} // namespace

std::vector<GroupFigures> groupFigures(const documents::DocBalanceResult &balance)
{
    std::vector<GroupFigures> out;
    for (const auto &t : balance.taxes) {
        GroupFigures g;
        g.grupa = t.GRUPA;
        g.tax = true;
        g.deplata = t.DEPLATA;
        int64_t debits = 0;
        // Increases start from the balance's MAJOR1 and gain the MAJOR of each debit row of the
        // same group.
        g.maj = t.MAJOR1;
        for (const auto &d : balance.debits)
            if (d.GRUPA == t.GRUPA) {
                debits += d.SUMAC;
                g.maj += d.MAJOR;
            }
        // The total takes the debit changes as they were before the arrears absorbed part of them.
        g.total = t.DEPLATA + debits;
        g.ram = t.RAM1;
        // Only a decrease at least as large as the arrears wipes them. With RAM1 100 and CUR1 500,
        // debits of -150 give ram 0 and cur 450 (the remaining -50). Debits of -50 leave ram at
        // 100 and also give cur 450.
        if (-debits >= t.RAM1) {
            g.ram = 0;
            debits += t.RAM1;
        }
        g.cur = t.CUR1 + debits;
        out.push_back(std::move(g));
    }
    // Fee groups take no debit changes and no increases: their total is just DEPLATA, and tax
    // stays false.
    for (const auto &f : balance.fees) {
        GroupFigures g;
        g.grupa = f.GRUPA;
        g.deplata = f.DEPLATA;
        g.total = f.DEPLATA;
        g.ram = f.REST1;
        g.cur = f.CUR1;
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<SummaryRow> collectionSummary(const std::filesystem::path &dataDir, int fiscalYear, base::Date date,
                                          const std::optional<std::string> &locality)
{
    const engine::Database db;
    // Households are read in IDGOS order. With a locality, only those whose SATUL matches are
    // read, the name quoted into the SQL.
    auto households = db.query("SELECT IDGOS, TIP, NOTAX FROM " + storage::quotedTable(dataDir, "Gospodar.dbf")
                               + (locality ? " WHERE SATUL=" + base::quoteSql(*locality) : std::string())
                               + " ORDER BY IDGOS");
    std::map<Key, SummaryRow> sums;
    auto add = [&](const std::string &grupa, const std::string &tip, int64_t ram, int64_t cur, int64_t maj,
                   int64_t avans) {
        auto &row = sums[{grupa, tip}];
        row.grupa = grupa;
        row.tip = tip;
        row.ram += ram;
        row.cur += cur;
        row.maj += maj;
        row.avans += avans;
    };
    // One locality's balances are read household by household, through the index files,
    // however large the locality.
    std::optional<engine::KeyedReads> keyedReads;
    if (locality)
        keyedReads.emplace();
    const documents::DocBalances balances(dataDir, fiscalYear, !locality);
    for (households.first(); !households.eof(); households.next()) {
        const std::string tip = households.text("TIP");
        documents::DocBalanceOptions options;
        // The household's person type and NOTAX flag decide how its balance is computed; TIP also
        // becomes the second key of the summed row.
        options.naturalPerson = tip == "FIZICA";
        options.noIncreases = households.text("NOTAX") == "DA";
        const auto balance = balances.of(whole(households, "IDGOS"), options, date);
        for (const auto &g : groupFigures(balance)) {
            // Groups with nothing of their own to pay are skipped, even when debit changes would
            // give them a total.
            if (g.deplata == 0)
                continue;
            // A total of zero or below counts as a credit: the current amount goes to the advance
            // with its sign turned, so a cur of -30 adds 30 to avans and 0 to cur. Arrears and
            // increases are added either way.
            if (g.total <= 0)
                add(g.grupa, tip, g.ram, 0, g.maj, -g.cur);
            else
                add(g.grupa, tip, g.ram, g.cur, g.maj, 0);
        }
    }
    std::vector<SummaryRow> out;
    // Map order gives the rows sorted by group, then by person type.
    for (auto &[key, row] : sums)
        out.push_back(std::move(row));
    return out;
}

std::vector<DegreeRow> collectionDegree(const std::filesystem::path &dataDir, const std::optional<std::string> &locality)
{
    // Sums three tables joined to Gospodar.dbf on IDGOS, each row under its own group and the
    // household's person type. A group and type pair appears only when some joined row reached it.
    const engine::Database db;
    std::map<Key, DegreeRow> sums;
    auto row = [&](const std::string &grupa, const std::string &tip) -> DegreeRow & {
        auto &r = sums[{grupa, tip}];
        r.grupa = grupa;
        r.tip = tip;
        return r;
    };
    // The join text begins by aliasing the household table as B, so it must follow that table's
    // name directly in each query.
    const std::string join = " B WHERE A.IDGOS=B.IDGOS"
                             + (locality ? " AND B.SATUL=" + base::quoteSql(*locality) : std::string());
    const std::string gospodar = storage::quotedTable(dataDir, "Gospodar.dbf");
    auto rs = db.query("SELECT A.GRUPA, A.SUMA, B.TIP FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf") + " A, " + gospodar + join);
    for (rs.first(); !rs.eof(); rs.next())
        row(rs.text("GRUPA"), rs.text("TIP")).mat0 += whole(rs, "SUMA");
    rs = db.query("SELECT A.GRUPA, A.SUMAINI, B.TIP FROM " + storage::quotedTable(dataDir, "Debit.dbf") + " A, " + gospodar + join);
    for (rs.first(); !rs.eof(); rs.next()) {
        // Positive initial amounts count as increases and negative ones as decreases by their
        // size, so -40 adds 40 to scaz; zeros are ignored and create no row.
        const int64_t v = whole(rs, "SUMAINI");
        if (v > 0)
            row(rs.text("GRUPA"), rs.text("TIP")).debite += v;
        else if (v < 0)
            row(rs.text("GRUPA"), rs.text("TIP")).scaz -= v;
    }
    rs = db.query("SELECT A.GRUPA, A.REDUCERE, B.TIP FROM " + storage::quotedTable(dataDir, "Chitante.dbf") + " A, " + gospodar + join
                  + " AND A.REDUCERE>0");
    for (rs.first(); !rs.eof(); rs.next())
        if (base::groupIndex(rs.text("GRUPA")) <= 4)
            row(rs.text("GRUPA"), rs.text("TIP")).bonif += whole(rs, "REDUCERE");
    std::vector<DegreeRow> out;
    for (auto &[key, r] : sums)
        out.push_back(std::move(r));
    return out;
}

void writeCollectionSummary(storage::Interaction &ui, const std::filesystem::path &dataDir,
                            const std::filesystem::path &applicationFolder, const std::vector<SummaryRow> &rows,
                            base::Date date, const std::filesystem::path &file)
{
    std::vector<std::vector<FieldValue>> values;
    for (const auto &r : rows)
        values.push_back({r.grupa, r.tip, lei(r.ram), lei(r.cur), lei(r.maj), lei(r.avans)});
    writeList(ui, dataDir, applicationFolder, "CENRES",
              MemoryRows({"GRUPA", "TIP", "RAM", "CUR", "MAJ", "AVANS"}, std::move(values)), date, file);
}

void writeCollectionDegree(storage::Interaction &ui, const std::filesystem::path &dataDir,
                           const std::filesystem::path &applicationFolder, const std::vector<DegreeRow> &rows,
                           base::Date date, const std::filesystem::path &file)
{
    std::vector<std::vector<FieldValue>> values;
    for (const auto &r : rows)
        values.push_back({r.grupa, r.tip, lei(r.mat0), lei(r.debite), lei(r.scaz), lei(r.bonif)});
    writeList(ui, dataDir, applicationFolder, "GRAD",
              MemoryRows({"GRUPA", "TIP", "MAT0", "DEBITE", "SCAZ", "BONIF"}, std::move(values)), date, file);
}

} // namespace kadrela::reports
