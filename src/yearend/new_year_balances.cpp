// The balances left unpaid at 31 December of the old year, carried into the new year's
// page 11 (Pag8) and, for the fees page 11 has no line for, into new amounts owed of kind
// "M". Each household's balance is the documents' balance (DocBalance) on the old folder,
// reckoned on 31 December with last year's due dates; its page 11 row is worked out in
// memory and written once, appended when the household has none.
//
// The totals compare what the new tables hold with the cashier's balance of every
// household on 31 December, a second reckoning by other code.

#include "yearend/new_year_steps.h"

#include "base/date.h"
#include "base/groups.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/balance.h"
#include "collections/increase.h"
#include "documents/doc_balance.h"
#include "engine/database.h"
#include "engine/transaction.h"
#include "register/identifiers.h"
#include "storage/schema.h"

#include <array>
#include <cmath>
#include <set>

namespace kadrela::yearend::new_year_steps {

namespace {

// The balances are reckoned on 31 December of the old year, both for page 11 and for the cashier's
// totals, so both use the same closing date.
base::Date december31() { return *base::Date::fromYmd(kOldYear, 12, 31); }

// The quoted path of a table file in the given folder, ready to be pasted into an SQL statement.
std::string table(const std::filesystem::path &folder, const char *file)
{
    return base::quoteSql(tablePathOf(folder, file));
}

// Page 11's line of the tax groups: LIN1 extravilan, LIN2 buildings, LIN3 intravilan,
// LIN4 transport.
int taxLine(const std::string &grupa)
{
    // Only the four tax groups get a line (1 to 4); any other group gives 0, which callers read as
    // "not a tax".
    switch (base::groupIndex(grupa)) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    case 4: return 4;
    default: return 0;
    }
}

// Page 11's fee lines in order: the name at index i is stored in LIN(i+5), so "Vehicule lente" is
// LIN5 and "Paza" is LIN11.
constexpr std::array<const char *, 7> kPag8Fees{"Vehicule lente", "Taxa pe pasune", "Concesionari", "Iluminat",
                                                "Salubritate",    "PSI",            "Paza"};

const char *groupOfLine(int k)
{
    static const std::array<std::string_view, 5> byLine{"", base::kTaxGroups[2], base::kTaxGroups[0], base::kTaxGroups[1],
                                                        base::kTaxGroups[3]};
    return k <= 4 ? byLine[size_t(k)].data() : kPag8Fees[size_t(k - 5)];
}

// One household's page 11 amounts, built in memory and written with a single UPDATE. The arrays
// are indexed by line number, so index 0 is never used.
struct Pag8Row {
    std::array<int64_t, 12> lin{}; // 1..11
    std::array<int64_t, 5> pen{}, sold{};
    // True when any line, tax increase or tax credit is non-zero. Only such rows are written or
    // reported.
    bool any() const
    {
        for (int k = 1; k <= 11; ++k)
            if (lin[size_t(k)])
                return true;
        for (int k = 1; k <= 4; ++k)
            if (pen[size_t(k)] || sold[size_t(k)])
                return true;
        return false;
    }
};

} // namespace

std::string pag8Field(const std::string &grupa)
{
    // Tax groups are matched first. Any other group is trimmed and looked up by name, so
    // "Iluminat" (index 3) gives "LIN8". An empty result means page 11 has no line for the group.
    if (const int k = taxLine(grupa))
        return "LIN" + std::to_string(k);
    const std::string g = base::trim(grupa);
    for (size_t i = 0; i < kPag8Fees.size(); ++i)
        if (g == kPag8Fees[i])
            return "LIN" + std::to_string(i + 5);
    return {};
}

std::vector<CarriedLine> carryBalances(const std::filesystem::path &old, const std::filesystem::path &staged,
                                       const std::filesystem::path &settings, const std::vector<OldHousehold> &households, const NewYearOptions &options,
                                       storage::Interaction &ui)
{
    std::vector<CarriedLine> carried;
    // With both options off, nothing is read or written, not even the clearing of Pag8.
    if (!options.arrears && !options.fees)
        return carried;
    const engine::Database db;
    const std::string pag8 = table(staged, "Pag8.dbf");
    const std::string datorii = table(staged, "Datorii.dbf");
    ui.progressDescribe("Calculez ramasitele...");
    ui.progressSetMaximum(static_cast<int>(households.size()));

    engine::Transaction transaction;
    {
        // Every amount column of every row is zeroed first. Without this, households left out
        // below would keep the amounts taken over with the pages, and the amounts written later
        // would sit beside stale ones.
        std::string clear = "UPDATE " + pag8 + " SET ";
        for (int k = 1; k <= 11; ++k)
            clear += "LIN" + std::to_string(k) + "=0, ";
        for (int k = 1; k <= 4; ++k)
            clear += "PEN" + std::to_string(k) + "=0, SOLD" + std::to_string(k) + "=0" + (k < 4 ? ", " : "");
        db.execute(clear);
    }
    // The households that already have a page 11 row. It is filled once here and kept up to date
    // as rows are appended, so no household is inserted twice.
    std::set<int64_t> withRow;
    {
        engine::ResultSet ids = db.query("SELECT IDGOS FROM " + pag8);
        for (ids.first(); !ids.eof(); ids.next())
            withRow.insert(std::llround(ids.number("IDGOS")));
    }

    const base::Date closing = december31();
    for (const OldHousehold &h : households) {
        documents::DocBalanceOptions balanceOptions;
        balanceOptions.naturalPerson = h.tip == "FIZICA";
        balanceOptions.noIncreases = h.notax == "DA";
        const documents::DocBalanceResult balance = documents::DocBalance(old, kOldYear, h.idgos, balanceOptions, closing);

        Pag8Row row;
        struct Fee {
            std::string grupa, denum, docjus;
            std::optional<base::Date> dindata;
            int64_t amount;
        };
        std::vector<Fee> newClaims;
        if (options.arrears) {
            // Net of each tax: arrears and current amount, less reductions and exemptions,
            // with the debit changes of the year; increases never below 0.
            std::array<int64_t, 5> net{}, increases{};
            for (const auto &t : balance.taxes) {
                const int k = taxLine(t.GRUPA);
                if (!k)
                    continue;
                // Worked example: RAM1 100 + CUR1 50 - RED1 10 - SCUT1 0 gives a net of 140.
                // MAJOR1 is added only when increases are not suppressed and the net is not
                // negative.
                const int64_t n = t.RAM1 + t.CUR1 - t.RED1 - t.SCUT1;
                net[size_t(k)] += n;
                increases[size_t(k)] += (balanceOptions.noIncreases || n < 0) ? 0 : t.MAJOR1;
            }
            for (const auto &d : balance.debits) {
                const int k = taxLine(d.GRUPA);
                if (!k)
                    continue;
                // This year's debit changes move the net of their tax. Their increase is computed
                // from PENDATA up to 31 December whenever a PENDATA is present.
                net[size_t(k)] += d.SUMAC;
                if (d.PENDATA)
                    increases[size_t(k)] += collections::CalcMajorare(d.SUMAC, *d.PENDATA, closing, false);
            }
            // A positive net is owed (LIN) and a negative net is a credit (SOLD). For example, a
            // net of -30 gives LIN 0 and SOLD 30. Increases are never stored below 0.
            for (size_t k = 1; k <= 4; ++k) {
                row.lin[k] = std::max<int64_t>(net[k], 0);
                row.sold[k] = std::max<int64_t>(-net[k], 0);
                row.pen[k] = std::max<int64_t>(increases[k], 0);
            }
        }
        if (options.fees) {
            for (const auto &f : balance.fees) {
                const std::string field = pag8Field(f.GRUPA);
                if (!field.empty()) {
                    // The line number is parsed after "LIN". A fee whose group is one of the taxes
                    // lands on that tax's line and adds to what the arrears step put there.
                    row.lin[size_t(std::stoi(field.substr(3)))] += f.DEPLATA;
                } else if (f.DEPLATA != 0) {
                    // A claim with nothing left to pay is not carried.
                    newClaims.push_back({f.GRUPA, f.DENUM, f.DOCJUS, f.DINDATA, f.DEPLATA});
                }
            }
        }

        // Households with nothing to carry keep the all-zero row from the clearing step, or get no
        // row at all.
        if (row.any()) {
            const std::string id = std::to_string(h.idgos);
            if (!withRow.count(h.idgos)) {
                // A household without a page 11 row gets one: its arrears are not lost.
                db.execute("INSERT INTO " + pag8 + " (IDGOS) VALUES (" + id + ")");
                withRow.insert(h.idgos);
            }
            std::string set;
            for (int k = 1; k <= 11; ++k)
                set += (k > 1 ? ", LIN" : "LIN") + std::to_string(k) + "=" + std::to_string(row.lin[size_t(k)]);
            for (int k = 1; k <= 4; ++k)
                set += ", PEN" + std::to_string(k) + "=" + std::to_string(row.pen[size_t(k)]) + ", SOLD" + std::to_string(k)
                       + "=" + std::to_string(row.sold[size_t(k)]);
            // All 11 lines and the 4 PEN/SOLD pairs are written together, overwriting the zeros.
            db.execute("UPDATE " + pag8 + " SET " + set + " WHERE IDGOS=" + id);
            for (int k = 1; k <= 11; ++k) {
                const size_t i = size_t(k);
                const bool tax = k <= 4;
                // A line is reported when it carries something: LIN alone for a fee, or any of
                // LIN, PEN or SOLD for a tax.
                if (!row.lin[i] && !(tax && (row.pen[i] || row.sold[i])))
                    continue;
                CarriedLine line{h.idgos, h.satul, h.rol, groupOfLine(k), row.lin[i], tax ? row.pen[i] : 0,
                                 tax ? row.sold[i] : 0, "Pag8.LIN" + std::to_string(k)};
                carried.push_back(std::move(line));
            }
        }
        for (const Fee &f : newClaims) {
            // Each new amount owed draws its identifier from the IDDAT counter in the settings.
            const int64_t iddat = reg::allocateIdentifier(settings, "IDDAT");
            const std::string n = std::to_string(f.amount);
            // The carried balance goes into REST and RESTINI, with SUMA 0, kind "M", one unit
            // ("buc"), and no reductions or exemptions.
            db.execute("INSERT INTO " + datorii
                       + " (IDDAT, DINDATA, SATUL, ROL, GRUPA, DENUM, DOCJUS, SUMA, REST, REDUC, UM, CANT, REDUCP, SCUTIT, TIP, "
                         "SUMA2, RESTINI, IDGOS, NR) VALUES ("
                       + std::to_string(iddat) + ", " + (f.dindata ? base::quoteSql(f.dindata->toString()) : "NULL") + ", "
                       + base::quoteSql(h.satul) + ", " + base::quoteSql(h.rol) + ", " + base::quoteSql(f.grupa) + ", "
                       + base::quoteSql(f.denum) + ", " + base::quoteSql(f.docjus) + ", 0, " + n + ", 0, \"buc\", 1, 0, 0, \"M\", 0, "
                       + n + ", " + std::to_string(h.idgos) + ", 0)");
            // Claims of the same household and group are reported as one line. For example, 20 and
            // 15 in one group give a single "Datorii" line of 35.
            auto same = std::find_if(carried.begin(), carried.end(), [&](const CarriedLine &l) {
                return l.idgos == h.idgos && l.target == "Datorii" && l.grupa == f.grupa;
            });
            if (same != carried.end())
                same->arrears += f.amount;
            else
                carried.push_back({h.idgos, h.satul, h.rol, f.grupa, f.amount, 0, 0, "Datorii"});
        }
        ui.progressStep();
        // Called once per household, after its writes and before the commit, so a test can cut the
        // import short midway.
        if (options.checkpoint)
            options.checkpoint("household");
    }
    // The commit is reached only after every household has been written.
    transaction.commit();
    return carried;
}

std::vector<GroupTotal> groupTotals(const std::filesystem::path &old, const std::filesystem::path &staged,
                                    const std::vector<OldHousehold> &households)
{
    // Keyed by trimmed group name. The map's ordering later sorts the non-tax groups by name.
    std::map<std::string, GroupTotal> byGroup;
    auto total = [&](const std::string &grupa) -> GroupTotal & {
        GroupTotal &t = byGroup[grupa];
        t.grupa = grupa;
        return t;
    };
    // The four tax groups are created first, so they always appear in the report, even when all
    // their totals are zero.
    for (size_t g = 0; g < 4; ++g)
        total(std::string(base::kTaxGroups[g]));

    // Last year's closing: the cashier's balance of every household on 31 December.
    const base::Date closing = december31();
    for (const OldHousehold &h : households) {
        collections::BalanceRules rules;
        rules.naturalPerson = h.tip == "FIZICA";
        rules.suppressed = h.notax == "DA";
        const collections::Balance b = collections::computeBalance(old, h.idgos, closing, kOldYear, rules, {});
        for (const auto &t : b.taxes) {
            GroupTotal &g = total(base::trim(t.grupa));
            // deplata includes the increases, so the principal is deplata less major1, and major1
            // is kept apart.
            g.closing += t.deplata - t.major1;
            g.closingIncreases += t.major1;
        }
        for (const auto &c : b.claims)
            total(base::trim(c.grupa)).closing += c.deplata;
        for (const auto &d : b.debits) {
            GroupTotal &g = total(base::trim(d.grupa));
            g.closing += d.sumac;
            g.closingIncreases += d.major;
        }
    }

    // What the new year's tables hold.
    const engine::Database db;
    // A single aggregate row with columns L1..L11, P1..P4 and S1..S4.
    std::string sums = "SELECT ";
    for (int k = 1; k <= 11; ++k)
        sums += "SUM(LIN" + std::to_string(k) + ") AS L" + std::to_string(k) + ", ";
    for (int k = 1; k <= 4; ++k)
        sums += "SUM(PEN" + std::to_string(k) + ") AS P" + std::to_string(k) + ", SUM(SOLD" + std::to_string(k) + ") AS S"
                + std::to_string(k) + (k < 4 ? ", " : "");
    engine::ResultSet pag8 = db.query(sums + " FROM " + table(staged, "Pag8.dbf"));
    pag8.first();
    for (int k = 1; k <= 11; ++k) {
        GroupTotal &g = total(groupOfLine(k));
        g.carried += std::llround(pag8.number("L" + std::to_string(k)));
        if (k <= 4) {
            g.carried -= std::llround(pag8.number("S" + std::to_string(k)));
            g.carriedIncreases += std::llround(pag8.number("P" + std::to_string(k)));
        }
    }
    engine::ResultSet claims = db.query("SELECT GRUPA, SUM(REST) AS R, SUM(SUMA) AS S FROM " + table(staged, "Datorii.dbf")
                                        + " GROUP BY GRUPA");
    for (claims.first(); !claims.eof(); claims.next())
        total(base::trim(claims.text("GRUPA"))).carried += std::llround(claims.number("R") + claims.number("S"));

    std::vector<GroupTotal> out;
    // The tax groups are output in kTaxGroups order and then erased, so the loop below does not
    // repeat them.
    for (size_t g = 0; g < 4; ++g) {
        out.push_back(byGroup[std::string(base::kTaxGroups[g])]);
        byGroup.erase(std::string(base::kTaxGroups[g]));
    }
    // The other groups follow in name order, but only those with some non-zero value.
    for (auto &[name, t] : byGroup)
        if (t.closing || t.closingIncreases || t.carried || t.carriedIncreases)
            out.push_back(t);
    return out;
}

} // namespace kadrela::yearend::new_year_steps
