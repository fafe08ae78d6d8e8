/*
 * Works out what a household owes on a calculation date and writes it into working tables.
 * computeBalance reads the household's rows of Debit, Datorii and SoldCalc, passes each through
 * reckonDebit, reckonClaim or reckonTaxGroup to fill its derived fields and amount to pay, and
 * adds each kept row's DEPLATA into the total. grantedReductions supplies the groups whose
 * reduction was already taken this fiscal year, which reckonTaxGroup then withholds. BalanceTables
 * turns a Balance into three dBase tables in the application folder, naming them on the first
 * write, recreating them on each write and dropping them on remove or destruction.
 */
#include "collections/balance.h"

#include "base/decimal.h"
#include "base/files.h"
#include "base/groups.h"
#include "base/sql_quote.h"
#include "collections/increase.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "storage/quoted_table.h"

#include <cmath>

namespace kadrela::collections {

using base::Date;

namespace {

// Rounds the field's number to the nearest integer, so 41.9999 yields 42 rather than 41.
int64_t id(const engine::ResultSet &rs, std::string_view field) { return std::llround(rs.number(field)); }

} // namespace

// Collects the groups with a receipt dated from 1 January of the fiscal year onward that recorded
// a reduction; the set keeps each group once, however many receipts it has.
std::set<std::string> grantedReductions(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear)
{
    auto rs = engine::Database().query("SELECT IDGOS, GRUPA, REDUCERE FROM " + storage::quotedTable(dataDir, "Chitante.dbf")
                                       + " WHERE DATAI>=" + base::quoteSql(firstOfJanuary(fiscalYear).toString())
                                       + " AND REDUCERE>0 AND IDGOS=" + std::to_string(idgos) + " ORDER BY GRUPA");
    std::set<std::string> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.insert(rs.text("GRUPA"));
    return out;
}

void reckonTaxGroup(TaxGroupRow &row, Date calc, int fiscalYear, const BalanceRules &rules, bool granted)
{
    const bool f = rules.suppressed;
    // The reduction counts only with no exemption, for a natural person or where reductions are
    // legal, for an amount of at least 50 or with bonus50, and when not yet granted: a SUMA of 40
    // without bonus50 gets 0.
    const int64_t reduction = (row.scutire == 0 && (rules.naturalPerson || rules.reductionLegal)
                               && (row.suma >= 50 || rules.bonus50) && !granted)
                                  ? row.reduc
                                  : 0;

    // Arrears net of the credit, and their increase from 1 January.
    int64_t increases = 0;
    // The credit starts the arrears as a negative amount and the debt is added to it; increases
    // run only on a positive result, so depoz 30 and dator 100 give ram1 70 with an increase on
    // 70, while depoz 30 alone leaves ram1 at -30.
    int64_t net = row.depoz > 0 ? -row.depoz : 0;
    if (row.dator > 0) {
        net += row.dator;
        if (net > 0)
            increases += CalcMajorare(net, firstOfJanuary(fiscalYear), calc, f);
    }
    row.ram1 = net;

    if (row.scutire != 0) {
        row.cur1 = 0;
        row.red1 = 0;
    } else if (calc <= firstDue(fiscalYear)) {
        row.cur1 = row.rest > 0 ? row.rest - reduction : row.rest;
        row.red1 = reduction;
    } else {
        // After the first due date the reduction is lost, and increases run on the unpaid part of
        // each instalment whose due date has passed.
        row.red1 = 0;
        row.cur1 = row.rest;
        const Instalments split = splitInstalments(row.suma, row.rest);
        // The overdue base, lessened by the credit left over after the arrears.
        int64_t base = split.unpaidFirst + (row.ram1 < 0 ? row.ram1 : 0);
        if (base > 0)
            increases += CalcMajorare(base, firstDue(fiscalYear), calc, f);
        if (calc > secondDue(fiscalYear)) {
            // A negative base is credit still left after the first instalment and lessens the
            // second: unpaidFirst 20 with ram1 -50 gives -30, so an unpaidSecond of 100 bears
            // increases on 70; a base of zero or more leaves unpaidSecond whole.
            base = base < 0 ? split.unpaidSecond + base : split.unpaidSecond;
            if (base > 0)
                increases += CalcMajorare(base, secondDue(fiscalYear), calc, f);
        }
    }
    row.scut1 = row.scutire;
    // With suppressed set, both the carried MAJOR and the new increases drop to zero, so major1 is
    // 0.
    const int64_t carried = f ? 0 : row.major;
    if (f)
        increases = 0;
    row.major1 = increases + carried;
    // The amount to pay adds arrears, current amount and increases, so a negative ram1 from credit
    // lowers it.
    row.deplata = row.ram1 + row.cur1 + row.major1;
    row.achitat = 0;
}

void reckonClaim(ClaimRow &row)
{
    row.cur1 = row.suma;
    row.rest1 = row.rest;
    // Claims bear no increases: SUMA 50, REST 20 and REDUC 10 give a DEPLATA of 60.
    row.deplata = row.rest + row.suma - row.reduc;
    row.achitat = 0;
}

void reckonDebit(DebitRow &row, Date calc)
{
    // Only Cumparare and Majorare debits with a non-negative amount and a due date reached by calc
    // bear increases, counted from that date; any other debit pays just SUMAC.
    const bool bears = (row.categ == "Cumparare" || row.categ == "Majorare") && row.sumac >= 0 && row.pendata
                       && calc >= *row.pendata;
    row.major = bears ? CalcMajorare(row.sumac, *row.pendata, calc, false) : 0;
    row.deplata = row.sumac + row.major;
    row.achitat = 0;
}

Balance computeBalance(const std::filesystem::path &dataDir, int64_t idgos, Date calc, int fiscalYear,
                       const BalanceRules &rules, const std::set<std::string> &granted)
{
    const engine::Database db;
    // Every query is limited to the one household; the total adds the DEPLATA of each row kept in
    // any of the three lists.
    const std::string where = " WHERE IDGOS=" + std::to_string(idgos);
    Balance out;

    auto debits = db.query("SELECT IDDEB, GRUPA, DOCJUS, DENUM, NR, CATEG, DINDATA, PENDATA, SUMAINI, SUMAC FROM "
                           + storage::quotedTable(dataDir, "Debit.dbf") + where);
    for (debits.first(); !debits.eof(); debits.next()) {
        DebitRow r;
        r.sumac = lei(debits.money("SUMAC"));
        // Debits with nothing left are not listed and add nothing to the total.
        if (r.sumac == 0)
            continue;
        r.iddeb = id(debits, "IDDEB");
        r.grupa = debits.text("GRUPA");
        r.docjus = debits.text("DOCJUS");
        r.denum = debits.text("DENUM");
        r.nr = id(debits, "NR");
        r.categ = debits.text("CATEG");
        r.dindata = debits.date("DINDATA");
        r.pendata = debits.date("PENDATA");
        r.sumaini = lei(debits.money("SUMAINI"));
        reckonDebit(r, calc);
        out.total += r.deplata;
        out.debits.push_back(std::move(r));
    }

    auto claims = db.query("SELECT IDDAT, GRUPA, DENUM, DOCJUS, NR, TIP, SUMA, DINDATA, SUMA2, RESTINI, REST, REDUC FROM "
                           + storage::quotedTable(dataDir, "Datorii.dbf") + where);
    for (claims.first(); !claims.eof(); claims.next()) {
        ClaimRow r;
        r.grupa = claims.text("GRUPA");
        r.suma = lei(claims.money("SUMA"));
        r.rest = lei(claims.money("REST"));
        r.reduc = lei(claims.money("REDUC"));
        // Claims with nothing to pay, or whose group index is 4 or lower, are left out.
        if (r.suma + r.rest - r.reduc == 0 || base::groupIndex(r.grupa) <= 4)
            continue;
        r.iddat = id(claims, "IDDAT");
        r.denum = claims.text("DENUM");
        r.docjus = claims.text("DOCJUS");
        r.nr = id(claims, "NR");
        r.tip = claims.text("TIP");
        r.dindata = claims.date("DINDATA");
        r.suma2 = lei(claims.money("SUMA2"));
        r.restini = lei(claims.money("RESTINI"));
        reckonClaim(r);
        out.total += r.deplata;
        out.claims.push_back(std::move(r));
    }

    auto groups = db.query("SELECT IDRES, GRUPA, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, TIP FROM "
                           + storage::quotedTable(dataDir, "SoldCalc.dbf") + where);
    for (groups.first(); !groups.eof(); groups.next()) {
        TaxGroupRow r;
        r.idres = id(groups, "IDRES");
        r.grupa = groups.text("GRUPA");
        r.suma = lei(groups.money("SUMA"));
        r.rest = lei(groups.money("REST"));
        r.reduc = lei(groups.money("REDUC"));
        r.scutire = lei(groups.money("SCUTIRE"));
        r.dator = lei(groups.money("DATOR"));
        r.depoz = lei(groups.money("DEPOZ"));
        r.major = lei(groups.money("MAJOR"));
        r.tip = groups.text("TIP");
        reckonTaxGroup(r, calc, fiscalYear, rules, granted.count(r.grupa) > 0);
        out.total += r.deplata;
        out.taxes.push_back(std::move(r));
    }
    return out;
}

// --- CalcSold's working tables ---

namespace {

// The column order here must match the order of the values built in write, since the INSERT names
// no columns.
const char *kImpoziteFields = "IDRES DECIMAL(10,0), GRUPA CHAR(60), SUMA DECIMAL(11,0), REST DECIMAL(11,0),"
                              " REDUC DECIMAL(11,0), SCUTIRE DECIMAL(11,0), DATOR DECIMAL(11,0), DEPOZ DECIMAL(11,0),"
                              " MAJOR DECIMAL(11,0), TIP CHAR(1), CUR1 DECIMAL(11,0), RAM1 DECIMAL(11,0),"
                              " MAJOR1 DECIMAL(11,0), RED1 DECIMAL(11,0), SCUT1 DECIMAL(11,0), DEPLATA DECIMAL(11,0),"
                              " ACHITAT DECIMAL(11,0)";
const char *kTaxeFields = "IDDAT DECIMAL(10,0), GRUPA CHAR(60), DENUM CHAR(50), DOCJUS CHAR(50), NR DECIMAL(10,0),"
                          " TIP CHAR(1), SUMA DECIMAL(11,0), SUMA2 DECIMAL(11,0), RESTINI DECIMAL(11,0),"
                          " REST DECIMAL(11,0), REDUC DECIMAL(11,0), DINDATA DATE, CUR1 DECIMAL(11,0),"
                          " REST1 DECIMAL(11,0), DEPLATA DECIMAL(11,0), ACHITAT DECIMAL(11,0)";
const char *kDebiteFields = "IDDEB DECIMAL(10,0), GRUPA CHAR(60), DOCJUS CHAR(50), DENUM CHAR(50), NR DECIMAL(10,0),"
                            " CATEG CHAR(9), DINDATA DATE, PENDATA DATE, SUMAINI DECIMAL(11,0), SUMAC DECIMAL(11,0),"
                            " MAJOR DECIMAL(11,0), DEPLATA DECIMAL(11,0), ACHITAT DECIMAL(11,0)";

std::string num(int64_t v) { return std::to_string(v); }
std::string txt(const std::string &v) { return base::quoteSql(v); }
// A missing date is written as NULL instead of a quoted text.
std::string day(const std::optional<Date> &d) { return d ? base::quoteSql(d->toString()) : std::string("NULL"); }

void create(const std::filesystem::path &file, const char *fields)
{
    engine::Database().execute("CREATE TABLE " + base::quoteSql(file.string()) + " (" + fields + ")");
}

void insertRows(const std::filesystem::path &file, const std::vector<std::string> &rows)
{
    // All rows go into one INSERT; an empty list issues no statement and leaves the table empty.
    if (rows.empty())
        return;
    std::string sql = "INSERT INTO " + base::quoteSql(file.string()) + " VALUES ";
    for (size_t i = 0; i < rows.size(); ++i)
        sql += (i ? ", (" : "(") + rows[i] + ")";
    engine::Database().execute(sql);
}

void dropIfPresent(const std::filesystem::path &file)
{
    // An empty path is a table never named, and a missing file has nothing to drop; if DROP TABLE
    // fails, the file is deleted directly.
    if (file.empty() || !std::filesystem::exists(file))
        return;
    try {
        engine::Database().execute("DROP TABLE " + base::quoteSql(file.string()));
    } catch (const std::exception &) {
        base::deletePath(file);
    }
}

std::filesystem::path chooseName(const std::filesystem::path &dir, std::string_view stem)
{
    auto path = base::workingName(dir, stem, ".dbf");
    // workingName gives an empty path when it finds no usable name, which becomes an error naming
    // the table and folder.
    if (path.empty())
        throw std::runtime_error("Nu pot crea tabela de lucru " + std::string(stem) + " in " + dir.string());
    return path;
}

} // namespace

BalanceTables::BalanceTables(std::filesystem::path applicationDir) : m_dir(std::move(applicationDir)) {}

BalanceTables::~BalanceTables()
{
    // Exceptions are swallowed so that a failed drop cannot escape the destructor.
    try {
        remove();
    } catch (...) {
    }
}

void BalanceTables::remove()
{
    dropIfPresent(m_impozite);
    dropIfPresent(m_taxe);
    dropIfPresent(m_debite);
}

int64_t BalanceTables::write(const Balance &balance)
{
    // Earlier tables are dropped first; names are chosen only on the first write and then reused,
    // so each write replaces the same three files.
    remove();
    if (m_impozite.empty()) {
        std::filesystem::create_directories(m_dir);
        m_impozite = chooseName(m_dir, "Impozite");
        m_taxe = chooseName(m_dir, "Taxe");
        m_debite = chooseName(m_dir, "Debite");
    }
    create(m_impozite, kImpoziteFields);
    create(m_taxe, kTaxeFields);
    create(m_debite, kDebiteFields);

    std::vector<std::string> rows;
    for (const auto &r : balance.taxes)
        rows.push_back(num(r.idres) + ", " + txt(r.grupa) + ", " + num(r.suma) + ", " + num(r.rest) + ", "
                       + num(r.reduc) + ", " + num(r.scutire) + ", " + num(r.dator) + ", " + num(r.depoz) + ", "
                       + num(r.major) + ", " + txt(r.tip) + ", " + num(r.cur1) + ", " + num(r.ram1) + ", "
                       + num(r.major1) + ", " + num(r.red1) + ", " + num(r.scut1) + ", " + num(r.deplata) + ", "
                       + num(r.achitat));
    insertRows(m_impozite, rows);
    rows.clear();
    for (const auto &r : balance.claims)
        rows.push_back(num(r.iddat) + ", " + txt(r.grupa) + ", " + txt(r.denum) + ", " + txt(r.docjus) + ", "
                       + num(r.nr) + ", " + txt(r.tip) + ", " + num(r.suma) + ", " + num(r.suma2) + ", "
                       + num(r.restini) + ", " + num(r.rest) + ", " + num(r.reduc) + ", " + day(r.dindata) + ", "
                       + num(r.cur1) + ", " + num(r.rest1) + ", " + num(r.deplata) + ", " + num(r.achitat));
    insertRows(m_taxe, rows);
    rows.clear();
    for (const auto &r : balance.debits)
        rows.push_back(num(r.iddeb) + ", " + txt(r.grupa) + ", " + txt(r.docjus) + ", " + txt(r.denum) + ", "
                       + num(r.nr) + ", " + txt(r.categ) + ", " + day(r.dindata) + ", " + day(r.pendata) + ", "
                       + num(r.sumaini) + ", " + num(r.sumac) + ", " + num(r.major) + ", " + num(r.deplata) + ", "
                       + num(r.achitat));
    insertRows(m_debite, rows);
    // Returns the total computed with the balance, not a count of inserted rows.
    return balance.total;
}

} // namespace kadrela::collections
