/*
 * Works out a household's balance statement: fee rows from Datorii, debit changes from Debit and
 * tax groups from SoldCalc are read into DocBalanceRows, then DocBalanceOf derives current
 * amounts, reductions and late increases for each line and a grand total. Reading is separate from
 * calculating, so DocBalances can load the whole town in three queries and then answer each
 * household from memory. writeWorkingTables puts a result into three fresh working tables
 * (TaxeTmp, ImpTmp, DebTmp), and deleteWorkingTables removes them again.
 */
#include "documents/doc_balance.h"

#include "base/decimal.h"
#include "base/files.h"
#include "base/groups.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/quoted_table.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>

namespace kadrela::documents {

namespace {

// Counts calendar-month boundaries and ignores the day: from 15 January to 2 March of one year
// gives (y*12+3)-(y*12+1) = 2.
int months(base::Date from, base::Date to) { return (to.year() * 12 + to.month()) - (from.year() * 12 + from.month()); }

// Numeric columns are rounded to the nearest whole leu, so a fractional value never reaches the
// integer fields.
int64_t whole(const engine::ResultSet &rs, const char *field) { return static_cast<int64_t>(std::llround(rs.number(field))); }

// Dereferences the optional, so the year, month and day must form a real date.
base::Date dateOf(int year, int month, int day) { return *base::Date::fromYmd(year, month, day); }

} // namespace

// Rounds only once, at the end, so the early part and the monthly part never carry separate
// rounding errors.
int64_t lateIncrease(int64_t amount, base::Date due, base::Date calculation, bool suppressed)
{
    // No increase when suppressed, when the calculation date is not after the due date, or for a
    // zero or negative amount.
    if (suppressed || calculation <= due || amount <= 0)
        return 0;
    const base::Decimal a = base::Decimal::fromInt(amount);
    const base::Date changeover = dateOf(2010, 7, 1);
    base::Decimal early;
    base::Date point = due;
    // For a due date before the changeover, the span up to the changeover (or up to the
    // calculation date if that is earlier) is charged a monthly rate per month plus a daily rate
    // per day.
    if (due < changeover) {
        const base::Date e = std::min(calculation, changeover);
        const base::Decimal rate = base::Decimal::fromScaled(200) * base::Decimal::fromInt(months(due, e))
                                   + base::Decimal::fromScaled(10) * base::Decimal::fromInt(e.dayNumber() - due.dayNumber());
        early = a * rate;
        point = e;
    }
    // Reached when the calculation date is at or before the changeover, because point was then set
    // to the calculation date itself.
    if (calculation == point)
        return base::Round(early);
    // Past the changeover only the monthly rate applies, counted from the changeover (or from the
    // due date when that is later) to the calculation date.
    return base::Round(a * base::Decimal::fromScaled(200) * base::Decimal::fromInt(months(point, calculation)) + early);
}

const char *const FeeColumns = "IDDAT, GRUPA, DENUM, DOCJUS, TIP, SUMA, DINDATA, SUMA2, RESTINI, REST, REDUC";

namespace {

const char *const DebitColumns = "IDDEB, GRUPA, DENUM, DOCJUS, CATEG, DINDATA, PENDATA, SUMAC";
const char *const TaxGroupColumns = "IDRES, GRUPA, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, TIP";

} // namespace

// Rows of Datorii that count as fees: a non-zero amount or remainder, or a positive reduction, in
// any group except the first four names of base::kTaxGroups.
std::string feeCondition()
{
    std::string condition = "(SUMA<>0 OR REST<>0 OR REDUC>0)";
    for (size_t g = 0; g < 4; ++g)
        condition += " AND GRUPA<>" + base::quoteSql(base::kTaxGroups[g]);
    return condition;
}

FeeLine feeLineOf(const engine::ResultSet &fees)
{
    FeeLine f;
    f.IDDAT = whole(fees, "IDDAT");
    f.GRUPA = fees.text("GRUPA");
    f.DENUM = fees.text("DENUM");
    f.DOCJUS = fees.text("DOCJUS");
    f.TIP = fees.text("TIP");
    f.SUMA = whole(fees, "SUMA");
    f.DINDATA = fees.date("DINDATA");
    f.SUMA2 = whole(fees, "SUMA2");
    f.RESTINI = whole(fees, "RESTINI");
    f.REST = whole(fees, "REST");
    f.REDUC = whole(fees, "REDUC");
    return f;
}

namespace {

DebitLine debitLineOf(const engine::ResultSet &debits)
{
    DebitLine d;
    d.IDDEB = whole(debits, "IDDEB");
    d.GRUPA = debits.text("GRUPA");
    d.DENUM = debits.text("DENUM");
    d.DOCJUS = debits.text("DOCJUS");
    d.CATEG = debits.text("CATEG");
    d.DINDATA = debits.date("DINDATA");
    d.PENDATA = debits.date("PENDATA");
    d.SUMAC = whole(debits, "SUMAC");
    return d;
}

TaxGroupLine taxGroupLineOf(const engine::ResultSet &groups)
{
    TaxGroupLine t;
    t.IDRES = whole(groups, "IDRES");
    t.GRUPA = groups.text("GRUPA");
    t.TIP = groups.text("TIP");
    t.SUMA = whole(groups, "SUMA");
    t.REST = whole(groups, "REST");
    t.REDUC = whole(groups, "REDUC");
    t.SCUTIRE = whole(groups, "SCUTIRE");
    t.DATOR = whole(groups, "DATOR");
    t.DEPOZ = whole(groups, "DEPOZ");
    t.MAJOR = whole(groups, "MAJOR");
    return t;
}

// The rows of every household of the statement's result, by its IDGOS column.
template <typename Line, typename Read>
void collectByHousehold(engine::ResultSet rows, std::unordered_map<int64_t, DocBalanceRows> &town,
                        std::vector<Line> DocBalanceRows::*lines, Read read)
{
    // Rows with a null IDGOS are dropped; a household's entry is created by its first row, and
    // `lines` picks which of its three vectors receives the row.
    for (rows.first(); !rows.eof(); rows.next())
        if (!rows.isNull("IDGOS"))
            (town[whole(rows, "IDGOS")].*lines).push_back(read(rows));
}

} // namespace

DocBalanceRows readDocBalanceRows(const std::filesystem::path &dataDir, int64_t idgos)
{
    engine::Database db;
    const std::string id = std::to_string(idgos);
    DocBalanceRows rows;
    engine::ResultSet fees = db.query(std::string("SELECT ") + FeeColumns + " FROM " + storage::quotedTable(dataDir, "Datorii.dbf")
                                      + " WHERE IDGOS=" + id + " AND " + feeCondition());
    for (fees.first(); !fees.eof(); fees.next())
        rows.fees.push_back(feeLineOf(fees));
    // Appends to `rows` without clearing it, so the fees read above are kept.
    readDebitAndTaxRows(dataDir, idgos, rows);
    return rows;
}

void readDebitAndTaxRows(const std::filesystem::path &dataDir, int64_t idgos, DocBalanceRows &rows)
{
    engine::Database db;
    const std::string id = std::to_string(idgos);
    engine::ResultSet debits =
        db.query(std::string("SELECT ") + DebitColumns + " FROM " + storage::quotedTable(dataDir, "Debit.dbf") + " WHERE IDGOS=" + id);
    for (debits.first(); !debits.eof(); debits.next())
        rows.debits.push_back(debitLineOf(debits));
    engine::ResultSet groups = db.query(std::string("SELECT ") + TaxGroupColumns + " FROM "
                                        + storage::quotedTable(dataDir, "SoldCalc.dbf") + " WHERE IDGOS=" + id);
    for (groups.first(); !groups.eof(); groups.next())
        rows.taxes.push_back(taxGroupLineOf(groups));
}

std::unordered_map<int64_t, DocBalanceRows> readTownBalanceRows(const std::filesystem::path &dataDir)
{
    engine::Database db;
    std::unordered_map<int64_t, DocBalanceRows> town;
    // The same three reads as for one household, without the IDGOS filter, each grouped into
    // `town` by household.
    collectByHousehold(db.query(std::string("SELECT IDGOS, ") + FeeColumns + " FROM " + storage::quotedTable(dataDir, "Datorii.dbf")
                                + " WHERE " + feeCondition()),
                       town, &DocBalanceRows::fees, feeLineOf);
    collectByHousehold(db.query(std::string("SELECT IDGOS, ") + DebitColumns + " FROM " + storage::quotedTable(dataDir, "Debit.dbf")),
                       town, &DocBalanceRows::debits, debitLineOf);
    collectByHousehold(
        db.query(std::string("SELECT IDGOS, ") + TaxGroupColumns + " FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf")), town,
        &DocBalanceRows::taxes, taxGroupLineOf);
    return town;
}

DocBalanceResult DocBalance(const std::filesystem::path &dataDir, int fiscalYear, int64_t idgos,
                            const DocBalanceOptions &options, base::Date date)
{
    return DocBalanceOf(readDocBalanceRows(dataDir, idgos), fiscalYear, options, date);
}

// With `wholeTown` every row is read once here; otherwise each call to of() queries the data
// folder again.
DocBalances::DocBalances(std::filesystem::path dataDir, int fiscalYear, bool wholeTown)
    : m_dataDir(std::move(dataDir)), m_fiscalYear(fiscalYear)
{
    if (wholeTown)
        m_town = readTownBalanceRows(m_dataDir);
}

DocBalanceResult DocBalances::of(int64_t idgos, const DocBalanceOptions &options, base::Date date) const
{
    if (!m_town)
        return DocBalance(m_dataDir, m_fiscalYear, idgos, options, date);
    // A household with no rows at all gets an empty result with a total of 0.
    static const DocBalanceRows noRows;
    const auto rows = m_town->find(idgos);
    return DocBalanceOf(rows == m_town->end() ? noRows : rows->second, m_fiscalYear, options, date);
}

DocBalanceResult DocBalanceOf(const DocBalanceRows &rows, int fiscalYear, const DocBalanceOptions &options,
                              base::Date date)
{
    DocBalanceResult result;
    for (FeeLine f : rows.fees) {
        // Fee example: SUMA 100, REDUC 10 and REST 30 give CUR1 90 and DEPLATA 120.
        f.CUR1 = f.SUMA - f.REDUC;
        f.REST1 = f.REST;
        f.DEPLATA = f.REST + f.CUR1;
        result.total += f.DEPLATA;
        result.fees.push_back(std::move(f));
    }

    // Debit changes: every row; increases run on purchases and increases from their due date,
    // whatever the household's exemption from increases.
    for (DebitLine d : rows.debits) {
        const bool bears = d.CATEG == "Cumparare" || d.CATEG == "Majorare";
        // Other categories, and rows without a due date, keep the MAJOR they were read with.
        if (bears && d.SUMAC > 0 && d.PENDATA && date > *d.PENDATA)
            d.MAJOR = lateIncrease(d.SUMAC, *d.PENDATA, date);
        d.DEPLATA = d.SUMAC + d.MAJOR;
        result.total += d.DEPLATA;
        result.debits.push_back(std::move(d));
    }

    // Tax groups: every SoldCalc row of the household.
    const base::Date january1 = dateOf(fiscalYear, 1, 1);
    const base::Date march31 = dateOf(fiscalYear, 3, 31);
    const base::Date september30 = dateOf(fiscalYear, 9, 30);
    for (TaxGroupLine t : rows.taxes) {
        // Clears the stored reduction too, so the working table shows 0 as well.
        if (options.noReduction)
            t.REDUC = 0;

        const int64_t s = t.SUMA;
        const int64_t r = t.REST;
        // The two instalments, payments counted against the first one first.
        int64_t unpaidFirst = r;
        int64_t unpaidSecond = 0;
        // Under 50 lei the whole remainder counts as the first instalment. Otherwise the second
        // instalment takes the odd leu, and the remainder is set against the second instalment
        // first. Example: SUMA 101 splits 50/51; REST 70 leaves 19 of the first and 51 of the
        // second unpaid, while REST 40 leaves 0 and 40.
        if (s >= 50) {
            const int64_t first = s / 2;
            const int64_t second = s - first;
            if (second >= r) {
                unpaidFirst = 0;
                unpaidSecond = r;
            } else {
                unpaidFirst = std::max<int64_t>(r - second, 0);
                unpaidSecond = second;
            }
        }
        // Exempt groups and non-natural persons get no reduction.
        int64_t reduction = (t.SCUTIRE != 0 || !options.naturalPerson) ? 0 : t.REDUC;
        const int64_t carried = options.noIncreases ? 0 : t.MAJOR;

        // A deposit counts as a credit, a negative arrear; a positive debt adds to it, and
        // increases from 1 January run only on what stays positive.
        int64_t arrears = t.DEPOZ > 0 ? -t.DEPOZ : 0;
        int64_t increases = 0;
        if (t.DATOR > 0) {
            arrears += t.DATOR;
            if (arrears > 0)
                increases += lateIncrease(arrears, january1, date, options.noIncreases);
        }
        // RAM1 may be negative, a credit that the instalment increases below consume.
        t.RAM1 = arrears;

        int64_t current = 0;
        // Exempt groups have no current amount and no instalment increases, but their arrears
        // still bear increases.
        if (t.SCUTIRE == 0) {
            current = r;
            // After 31 March the reduction is lost and the unpaid first instalment, less any
            // credit, bears increases from 31 March.
            if (date > march31) {
                reduction = 0;
                int64_t base = unpaidFirst + std::min<int64_t>(t.RAM1, 0);
                if (base > 0)
                    increases += lateIncrease(base, march31, date, options.noIncreases);
                if (date > september30) {
                    // Credit left over from the first instalment offsets the second. Example: RAM1
                    // -30 and 19 unpaid leave base -11, so there is no March increase; -11 + 51
                    // gives 40, which bears increases from 30 September.
                    base = base >= 0 ? unpaidSecond : base + unpaidSecond;
                    if (base > 0)
                        increases += lateIncrease(base, september30, date, options.noIncreases);
                }
            } else if (r > 0) {
                // Up to 31 March the reduction still applies to a positive remainder.
                current = r - reduction;
            }
        }
        if (options.noIncreases)
            increases = 0;
        t.CUR1 = current;
        t.RED1 = reduction;
        t.SCUT1 = t.SCUTIRE;
        t.MAJOR1 = increases + carried;
        // The amount to pay is the arrears plus the current amount plus the new and carried
        // increases; the reduction is already taken out of CUR1.
        t.DEPLATA = t.RAM1 + t.CUR1 + t.MAJOR1;
        result.total += t.DEPLATA;
        result.taxes.push_back(std::move(t));
    }
    return result;
}

namespace {

// Dates go in as quoted text, or NULL when absent.
std::string dateValue(const std::optional<base::Date> &d) { return d ? base::quoteSql(d->toString()) : "NULL"; }

std::filesystem::path createWorkingTable(const std::filesystem::path &folder, const char *stem, const std::string &fields)
{
    // base::workingName picks an unused file name in `folder`; an empty path means there is none.
    const std::filesystem::path file = base::workingName(folder, stem, ".dbf");
    if (file.empty())
        throw std::runtime_error("No free name for the working table " + std::string(stem) + " in " + folder.string());
    engine::Database().execute("CREATE TABLE " + base::quoteSql(file.string()) + " (" + fields + ")");
    return file;
}

// One row into a working table, each column named beside the SQL text of its value.
void insertRow(engine::Database &db, const std::filesystem::path &file,
               std::initializer_list<std::pair<const char *, std::string>> row)
{
    std::string columns, values;
    // Columns and values are joined in the same order; every value is already SQL text, either
    // quoted or a bare number.
    for (const auto &[column, value] : row) {
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += column;
        values += value;
    }
    db.execute("INSERT INTO " + base::quoteSql(file.string()) + " (" + columns + ") VALUES (" + values + ")");
}

} // namespace

// Each table is created empty and then filled one INSERT per line; its column types follow the
// fields of the matching line type.
DocBalanceTables writeWorkingTables(const std::filesystem::path &folder, const DocBalanceResult &result)
{
    engine::Database db;
    DocBalanceTables tables;
    tables.taxeTmp = createWorkingTable(
        folder, "TaxeTmp",
        "IDDAT DECIMAL(10,0), GRUPA CHAR(60), DENUM CHAR(50), DOCJUS CHAR(50), TIP CHAR(1), SUMA DECIMAL(11,0), "
        "DINDATA DATE, SUMA2 DECIMAL(11,0), RESTINI DECIMAL(11,0), REST DECIMAL(11,0), REDUC DECIMAL(11,0), "
        "CUR1 DECIMAL(11,0), REST1 DECIMAL(11,0), DEPLATA DECIMAL(11,0)");
    for (const auto &f : result.fees)
        insertRow(db, tables.taxeTmp,
                  {{"IDDAT", std::to_string(f.IDDAT)}, {"GRUPA", base::quoteSql(f.GRUPA)},
                   {"DENUM", base::quoteSql(f.DENUM)}, {"DOCJUS", base::quoteSql(f.DOCJUS)},
                   {"TIP", base::quoteSql(f.TIP)}, {"SUMA", std::to_string(f.SUMA)}, {"DINDATA", dateValue(f.DINDATA)},
                   {"SUMA2", std::to_string(f.SUMA2)}, {"RESTINI", std::to_string(f.RESTINI)},
                   {"REST", std::to_string(f.REST)}, {"REDUC", std::to_string(f.REDUC)}, {"CUR1", std::to_string(f.CUR1)},
                   {"REST1", std::to_string(f.REST1)}, {"DEPLATA", std::to_string(f.DEPLATA)}});
    tables.impTmp = createWorkingTable(
        folder, "ImpTmp",
        "IDRES DECIMAL(10,0), GRUPA CHAR(60), SUMA DECIMAL(11,0), REST DECIMAL(11,0), REDUC DECIMAL(11,0), "
        "SCUTIRE DECIMAL(11,0), DATOR DECIMAL(11,0), DEPOZ DECIMAL(11,0), MAJOR DECIMAL(11,0), TIP CHAR(1), "
        "CUR1 DECIMAL(11,0), RAM1 DECIMAL(11,0), MAJOR1 DECIMAL(11,0), RED1 DECIMAL(11,0), SCUT1 DECIMAL(11,0), "
        "DEPLATA DECIMAL(11,0)");
    for (const auto &t : result.taxes)
        insertRow(db, tables.impTmp,
                  {{"IDRES", std::to_string(t.IDRES)}, {"GRUPA", base::quoteSql(t.GRUPA)}, {"SUMA", std::to_string(t.SUMA)},
                   {"REST", std::to_string(t.REST)}, {"REDUC", std::to_string(t.REDUC)},
                   {"SCUTIRE", std::to_string(t.SCUTIRE)}, {"DATOR", std::to_string(t.DATOR)},
                   {"DEPOZ", std::to_string(t.DEPOZ)}, {"MAJOR", std::to_string(t.MAJOR)}, {"TIP", base::quoteSql(t.TIP)},
                   {"CUR1", std::to_string(t.CUR1)}, {"RAM1", std::to_string(t.RAM1)}, {"MAJOR1", std::to_string(t.MAJOR1)},
                   {"RED1", std::to_string(t.RED1)}, {"SCUT1", std::to_string(t.SCUT1)},
                   {"DEPLATA", std::to_string(t.DEPLATA)}});
    tables.debTmp = createWorkingTable(
        folder, "DebTmp",
        "IDDEB DECIMAL(10,0), GRUPA CHAR(60), DENUM CHAR(50), DOCJUS CHAR(50), CATEG CHAR(9), DINDATA DATE, "
        "PENDATA DATE, SUMAC DECIMAL(11,0), MAJOR DECIMAL(11,0), DEPLATA DECIMAL(11,0)");
    for (const auto &d : result.debits)
        insertRow(db, tables.debTmp,
                  {{"IDDEB", std::to_string(d.IDDEB)}, {"GRUPA", base::quoteSql(d.GRUPA)},
                   {"DENUM", base::quoteSql(d.DENUM)}, {"DOCJUS", base::quoteSql(d.DOCJUS)},
                   {"CATEG", base::quoteSql(d.CATEG)}, {"DINDATA", dateValue(d.DINDATA)},
                   {"PENDATA", dateValue(d.PENDATA)}, {"SUMAC", std::to_string(d.SUMAC)},
                   {"MAJOR", std::to_string(d.MAJOR)}, {"DEPLATA", std::to_string(d.DEPLATA)}});
    return tables;
}

void deleteWorkingTables(const DocBalanceTables &tables)
{
    // Empty paths are skipped, so a DocBalanceTables with some tables never created can still be
    // passed.
    for (const auto &file : {tables.taxeTmp, tables.impTmp, tables.debTmp})
        if (!file.empty())
            base::deletePath(file);
}

} // namespace kadrela::documents
