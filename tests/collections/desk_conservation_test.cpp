// Money is conserved at the cashier's desk. Random towns (households with tax groups,
// taxes and fines, debit changes; credits, arrears, carried increases, reductions,
// exemptions) take random sequences of documents on random dates: receipts paying in part
// or in full, overpayments, payment orders drawing on credits, accounting notes moving an
// amount between groups, and cancellations of the household's last document. After each,
// the balance on the document's date is computed again and every group must owe exactly
// what it owed before less what the document collected on it and the reduction it granted,
// plus what it paid out; a cancellation must give back exactly the balance before the
// document it cancels.

#include "collections/balance.h"
#include "collections/collection.h"
#include "collections/receipt_history.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace kadrela::collections {
namespace {

using testing::day;

const char *const kTaxGroups[] = {"Impozit pe cladiri", "Impozit pe teren intravilan", "Impozit pe teren extravilan",
                                  "Impozit pe mijloace de transport"};
const char *const kClaimGroups[] = {"Amenzi", "Taxa salubrizare"};
const char *const kCategories[] = {"Cumparare", "Vanzare", "Reducere", "Majorare", "Taxa"};

// What each group owes on the date: the "Total de plata" of its rows, which already
// counts the reduction for early payment where it is due.
std::map<std::string, int64_t> owedByGroup(const Balance &b, base::Date)
{
    std::map<std::string, int64_t> out;
    for (const auto &t : b.taxes)
        out[t.grupa] += t.deplata;
    for (const auto &c : b.claims)
        out[c.grupa] += c.deplata;
    for (const auto &d : b.debits)
        out[d.grupa] += d.deplata;
    return out;
}

class DeskConservation : public testing::DeskFixture {
protected:
    // What a failure shows: the tax groups before, the document's lines, the groups after.
    std::string describe(const Balance &before, const StoredDocument &doc, const std::map<std::string, int64_t> &,
                         base::Date) const
    {
        std::string out = "before:\n";
        for (const auto &t : before.taxes)
            out += "  " + t.grupa + " S" + std::to_string(t.suma) + " R" + std::to_string(t.rest) + " RED" + std::to_string(t.reduc)
                   + " SC" + std::to_string(t.scutire) + " D" + std::to_string(t.dator) + " P" + std::to_string(t.depoz) + " M"
                   + std::to_string(t.major) + " cur1 " + std::to_string(t.cur1) + " ram1 " + std::to_string(t.ram1)
                   + " major1 " + std::to_string(t.major1) + " red1 " + std::to_string(t.red1) + " deplata "
                   + std::to_string(t.deplata) + " achitat " + std::to_string(t.achitat) + "\n";
        for (const auto &d : before.debits)
            out += "  debit " + d.grupa + " " + d.categ + " V" + std::to_string(d.sumac) + " W" + std::to_string(d.major)
                   + " achitat " + std::to_string(d.achitat) + "\n";
        for (const auto &c : before.claims)
            out += "  claim " + c.grupa + " S" + std::to_string(c.suma) + " R" + std::to_string(c.rest) + " RED"
                   + std::to_string(c.reduc) + " achitat " + std::to_string(c.achitat) + "\n";
        auto rs = db.query("SELECT GRUPA, DENUM, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP FROM "
                           + table("Chitante.dbf") + " WHERE IDCHIT=" + std::to_string(doc.idchit));
        for (rs.first(); !rs.eof(); rs.next()) {
            out += "  line";
            for (int c = 0; c < rs.columnCount(); ++c)
                out += " " + rs.text(rs.columnName(c));
            out += "\n";
        }
        auto sc = db.query("SELECT GRUPA, SUMA, REST, REDUC, DATOR, DEPOZ, MAJOR FROM " + table("SoldCalc.dbf")
                           + " WHERE IDGOS=" + std::to_string(desk_idgos));
        out += "after:\n";
        for (sc.first(); !sc.eof(); sc.next()) {
            out += " ";
            for (int c = 0; c < sc.columnCount(); ++c)
                out += " " + sc.text(sc.columnName(c));
            out += "\n";
        }
        return out;
    }
    int64_t desk_idgos = 0;

    // A deterministic generator: the same towns and documents on every platform.
    std::mt19937_64 rng{20131115};
    int64_t pick(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    base::Date randomDate()
    {
        const base::Date first = *base::Date::fromYmd(2013, 1, 1);
        return first.addDays(static_cast<int>(pick(0, 364)));
    }

    struct Town {
        DeskSettings settings;
        std::vector<int64_t> households;
    };

    void addTaxGroup(int64_t idgos, const char *grupa)
    {
        Group g{.grupa = grupa};
        g.suma = chance(20) ? pick(5, 49) : pick(50, 900);
        g.rest = chance(30) ? g.suma : pick(0, g.suma);
        g.reduc = chance(70) ? g.suma / 10 : 0;
        if (chance(8)) {
            g.scutire = pick(1, 100);
            g.rest = 0;
        }
        g.dator = chance(50) ? pick(1, 1500) : 0;
        g.depoz = chance(30) ? pick(1, 800) : 0;
        g.major = chance(40) ? pick(-30, 300) : 0;
        addGroup(g, idgos);
    }

    Town makeTown(int64_t firstIdgos, int households)
    {
        Town town;
        town.settings = {chance(50), chance(50)};
        for (int h = 0; h < households; ++h) {
            const int64_t idgos = firstIdgos + h;
            addHousehold(idgos, chance(75) ? "FIZICA" : "JURIDICA", chance(15) ? "DA" : "NU");
            for (const char *grupa : kTaxGroups)
                if (chance(60))
                    addTaxGroup(idgos, grupa);
            for (int c = pick(0, 2); c > 0; --c) {
                const int64_t suma = chance(70) ? pick(0, 400) : 0, rest = chance(50) ? pick(0, 300) : 0;
                const int64_t iddat = addClaimRow(kClaimGroups[pick(0, 1)], suma, rest, chance(20) ? (suma + rest) / 5 : 0);
                db.execute("UPDATE " + table("Datorii.dbf") + " SET IDGOS=" + std::to_string(idgos)
                           + " WHERE IDDAT=" + std::to_string(iddat));
            }
            for (int d = pick(0, 2); d > 0; --d) {
                const base::Date from = base::Date::fromYmd(2012, 6, 1)->addDays(static_cast<int>(pick(0, 500)));
                const int64_t iddeb = addDebitRow(chance(50) ? kTaxGroups[pick(0, 3)] : "Taxa salubrizare",
                                                  kCategories[pick(0, 4)], chance(85) ? pick(1, 900) : -pick(1, 300),
                                                  from.toString().c_str());
                db.execute("UPDATE " + table("Debit.dbf") + " SET IDGOS=" + std::to_string(idgos)
                           + " WHERE IDDEB=" + std::to_string(iddeb));
            }
            town.households.push_back(idgos);
        }
        return town;
    }

    void SetUp() override
    {
        DeskFixture::SetUp();
        db.execute(storage::createTableStatement(dataDir(), *storage::findTable("ChitAnul.dbf")));
        for (const char *g : kTaxGroups)
            addCode(g, "07.02.01.01", "07.02.01.02");
        for (const char *g : kClaimGroups)
            addCode(g, "35.02.50", "35.02.50", "T");
    }

    Balance balanceOf(const CollectionDesk &desk, const DeskSettings &settings, base::Date date) const
    {
        const BalanceRules rules{desk.naturalPerson(), desk.suppressed(), settings.bonus50, settings.reductionLegal};
        return computeBalance(dataDir(), desk.household().idgos, date, 2013, rules,
                              grantedReductions(dataDir(), desk.household().idgos, 2013));
    }

    // Amounts typed for one document; false when the kind drawn has nothing to take here.
    bool typeAmounts(CollectionDesk &desk, int kind)
    {
        const Balance &b = desk.balance();
        struct Row {
            CollectionDesk::Grid grid;
            size_t index;
            int64_t owed;
        };
        std::vector<Row> rows;
        for (size_t i = 0; i < b.taxes.size(); ++i)
            rows.push_back({CollectionDesk::Grid::Taxes, i, b.taxes[i].deplata});
        for (size_t i = 0; i < b.claims.size(); ++i)
            rows.push_back({CollectionDesk::Grid::Claims, i, b.claims[i].deplata});
        for (size_t i = 0; i < b.debits.size(); ++i)
            rows.push_back({CollectionDesk::Grid::Debits, i, b.debits[i].deplata});
        const auto set = [&](const Row &r, int64_t amount) {
            switch (r.grid) {
            case CollectionDesk::Grid::Taxes: return desk.setTaxAmount(r.index, amount);
            case CollectionDesk::Grid::Claims: return desk.setClaimAmount(r.index, amount);
            case CollectionDesk::Grid::Debits: return desk.setDebitAmount(r.index, amount);
            }
            return int64_t{0};
        };
        const auto wholeOnly = [&](const Row &r) {
            return r.grid == CollectionDesk::Grid::Debits && b.debits[r.index].major > 0;
        };
        std::vector<Row> owing, credit;
        for (const auto &r : rows)
            (r.owed > 0 ? owing : credit).push_back(r);
        credit.erase(std::remove_if(credit.begin(), credit.end(), [](const Row &r) { return r.owed == 0; }), credit.end());

        bool any = false;
        if (kind == 0 || kind == 1) { // a receipt, in full or in part, sometimes more than owed
            for (const auto &r : owing) {
                if (!chance(60))
                    continue;
                int64_t amount = r.owed;
                // A debit change bearing increases is paid whole here: with SUMAC its only
                // amount, a part payment may leave a leu of rounding of its increase over.
                const bool whole = wholeOnly(r);
                if (kind == 1 && !whole)
                    amount = chance(15) ? r.owed + pick(1, 200) : pick(1, std::max<int64_t>(1, r.owed - 1));
                any |= set(r, amount) != 0;
            }
            if (!any && !owing.empty())
                any = set(owing.front(), kind == 0 || wholeOnly(owing.front()) ? owing.front().owed
                                                                              : pick(1, owing.front().owed)) != 0;
            return any;
        }
        if (credit.empty())
            return false;
        const Row &out = credit[static_cast<size_t>(pick(0, static_cast<int64_t>(credit.size()) - 1))];
        const int64_t drawn = pick(out.owed, -1);
        if (kind == 2) // a payment order
            return set(out, drawn) != 0;
        // An accounting note: the credit of one group onto another group's debt.
        if (owing.empty())
            return false;
        const Row &in = owing[static_cast<size_t>(pick(0, static_cast<int64_t>(owing.size()) - 1))];
        const int64_t moved = std::min(-drawn, in.owed);
        return set(out, -moved) == -moved && set(in, moved) == moved;
    }
};

TEST_F(DeskConservation, EveryDocumentChangesEachGroupByWhatItTookAndGave)
{
    int stored = 0, cancelled = 0;
    int64_t nextIdgos = 100;
    for (int t = 0; t < 8; ++t) {
        const Town town = makeTown(nextIdgos, 12);
        nextIdgos += 100;
        // Per household the documents still standing, newest last, each with its date and
        // the balance of the household on that date before it.
        struct Standing {
            int64_t idchit;
            base::Date date;
            std::map<std::string, int64_t> before;
        };
        std::map<int64_t, std::vector<Standing>> documents;
        for (int n = 0; n < 450; ++n) {
            const int64_t idgos = town.households[static_cast<size_t>(pick(0, 11))];
            const base::Date date = randomDate();
            CollectionDesk desk(dataDir(), appDir(), 2013, town.settings, Collector{"ADMIN", "LEG 1"}, ui);
            ASSERT_TRUE(desk.open(idgos, date, false));
            desk_idgos = idgos;
            SCOPED_TRACE("household " + std::to_string(idgos) + " on " + date.toString() + ", document " + std::to_string(n));

            ui.messages.clear();
            auto &mine = documents[idgos];
            if (!mine.empty() && chance(15)) {
                const Standing last = mine.back();
                ui.answers = {storage::ResultDa};
                ReceiptHistory history(dataDir(), {"ADMIN", storage::Grade::Admin}, ui);
                ASSERT_TRUE(history.cancel(last.idchit)) << (ui.texts().empty() ? "" : ui.texts().back());
                mine.pop_back();
                EXPECT_EQ(owedByGroup(balanceOf(desk, town.settings, last.date), last.date), last.before);
                ++cancelled;
                continue;
            }
            const auto before = owedByGroup(balanceOf(desk, town.settings, date), date);

            const int kind = static_cast<int>(pick(0, 3));
            if (!typeAmounts(desk, kind))
                continue;
            const PendingDocument *doc = desk.operate();
            if (!doc)
                continue;
            Confirmation choice;
            choice.number = doc->settlement.kind == DocumentKind::Receipt ? doc->number : pick(1, 999);
            choice.payer = doc->payer;
            const Balance balanceBefore = desk.balance();
            const auto doc2 = desk.confirm(choice);
            ASSERT_TRUE(doc2) << (ui.texts().empty() ? "" : ui.texts().back());
            mine.push_back({doc2->idchit, date, before});
            ++stored;

            std::map<std::string, int64_t> taken;
            auto rs = db.query("SELECT GRUPA, TOTAL, REDUCERE FROM " + table("Chitante.dbf")
                               + " WHERE IDCHIT=" + std::to_string(doc2->idchit));
            for (rs.first(); !rs.eof(); rs.next())
                taken[rs.text("GRUPA")] += std::llround(rs.number("TOTAL"));
            const auto after = owedByGroup(balanceOf(desk, town.settings, date), date);
            std::map<std::string, int64_t> expected = before;
            for (const auto &[grupa, amount] : taken)
                expected[grupa] -= amount;
            for (const auto &[grupa, owed] : after)
                EXPECT_EQ(owed, expected[grupa]) << grupa << "\n" << describe(balanceBefore, *doc2, after, date);
            for (const auto &[grupa, owed] : expected) {
                if (!after.count(grupa)) {
                    EXPECT_EQ(owed, 0) << grupa << " left the balance owing";
                }
            }
        }
    }
    // The sequences really exercised the paths.
    EXPECT_GT(stored, 1000);
    EXPECT_GT(cancelled, 50);
}

} // namespace
} // namespace kadrela::collections
