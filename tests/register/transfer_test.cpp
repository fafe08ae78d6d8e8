// The transfer to payment on a real data folder: one household assessed by hand from the
// tax rules, a second transfer that changes nothing, what was collected surviving new
// totals and corrected arrears, and the two buttons with their checks, messages and counts.

#include "register_fixture.h"
#include "storage/schema_dbf_reader.h"

#include "base/text.h"
#include "register/assessment_explanation.h"
#include "register/assessment_rows.h"
#include "register/transfer.h"
#include "storage/constants_catalogue.h"
#include "storage/settings_store.h"

#include <functional>
#include <map>
#include <set>

namespace kadrela::reg {
namespace {

using base::Decimal;
using kadrela::testing::RegisterFixture;

// Dereferences the optional from fromString, so it is only for literals that parse.
Decimal d(const char *text) { return *Decimal::fromString(text); }
Decimal n(int64_t v) { return Decimal::fromInt(v); }

class TransferTest : public RegisterFixture {
protected:
    storage::SettingsStore settings;
    // The defaults A and IV match the zone-A, rank-IV constants (ICZAR4, IA1ZAR4) that the worked
    // example prices with.
    PatrimonyPages pages{data, PageDefaults{"A", "IV"}};

    // Finds the group a constant belongs to in the catalogue and stores the value under that
    // group. An unknown name fails the test and returns before anything is stored.
    void set(const std::string &name, const std::string &value)
    {
        const auto *def = storage::findConstant(name);
        ASSERT_NE(def, nullptr) << name;
        settings.setText(def->group, name, value);
    }

    // Rebuilds the household from its stored Gospodar row, so the transfer sees what is in the
    // table.
    Household household(int64_t idgos)
    {
        auto rs = db.query("SELECT * FROM " + table("Gospodar.dbf") + " WHERE IDGOS=" + std::to_string(idgos));
        rs.first();
        return Household::fromRow(rs);
    }

    // Loads, edits and saves one page, the way the register window would.
    void editPage(int page, int64_t idgos, bool legal, const std::function<void(PageValues &)> &edit)
    {
        auto values = pages.load(page, idgos, legal);
        edit(values);
        pages.save(values, idgos);
    }

    // Every field of every row, ordered by identifier, as text: for comparing whole tables
    // (of this data folder, or of another one).
    std::string dump(const std::string &file, const std::string &order, const std::filesystem::path &folder = {})
    {
        // An empty folder means this fixture's data folder. Any other folder lets a copy be
        // compared with it.
        auto rs = db.query("SELECT * FROM " + base::quoteSql(storage::tablePath(folder.empty() ? data : folder, file))
                           + " ORDER BY " + order);
        std::string out;
        for (rs.first(); !rs.eof(); rs.next()) {
            // Each column is rendered as text followed by "|", one line per row. Ordering by the
            // identifier makes two dumps comparable line by line.
            for (int c = 0; c < rs.columnCount(); ++c)
                out += rs.value(rs.columnName(c)).asText() + "|";
            out += "\n";
        }
        return out;
    }

    // The result is positioned on the group's SoldCalc row, or empty when there is none.
    engine::ResultSet balance(int64_t idgos, std::string_view group)
    {
        auto rs = db.query("SELECT * FROM " + table("SoldCalc.dbf") + " WHERE IDGOS=" + std::to_string(idgos)
                           + " AND GRUPA=" + base::quoteSql(group));
        rs.first();
        return rs;
    }

    // The result is positioned on the household's Datorii row of that group and description.
    engine::ResultSet assessed(int64_t idgos, std::string_view group, std::string_view description)
    {
        auto rs = db.query("SELECT * FROM " + table("Datorii.dbf") + " WHERE IDGOS=" + std::to_string(idgos)
                           + " AND GRUPA=" + base::quoteSql(group) + " AND DENUM=" + base::quoteSql(description));
        rs.first();
        return rs;
    }

    // The household of the worked example and the constants it is priced with.
    void workedExample()
    {
        set("EC1ZA", "40");
        set("ERED", "7");
        set("ICZAR4", "700");
        set("ICRED", "10");
        set("IA1ZAR4", "200");
        set("IARED", "5");
        set("ICCA", "0.05");
        set("IA11", "30");
        set("IIRED", "10");
        set("AUTO3", "90");
        set("NumericEdit3", "10");
        set("Alte2", "12.5");
        // Household 1, roll 15, in DEALU, with default rows for every page before the edits.
        insertHousehold(1, "DEALU", "15", "POPESCU ION");
        pages.createDefaultRows(1);
        editPage(1, 1, false, [](PageValues &p) { p.setNumber("EC1ZA", n(2)); });
        editPage(2, 1, false, [](PageValues &p) {
            // A 120 m2 house built in 2000, material position 0, priced with ICZAR4.
            p.setNumber("NumericEdit2", n(120));
            p.setNumber("NumericEdit3", n(2000));
            p.setPosition("ComboBox3", 0);
        });
        editPage(3, 1, false, [](PageValues &p) {
            // A 20 m2 annex built in 1980, material position 0, priced with IA1ZAR4.
            p.setNumber("NumericEdit11", n(20));
            p.setNumber("NumericEdit10", n(1980));
            p.setPosition("ComboBox16", 0);
        });
        editPage(4, 1, false, [](PageValues &p) {
            // A 500 m2 yard and 0.5 ha of arable land inside the built-up area.
            p.setNumber("ICCA", n(500));
            p.setNumber("IA11", d("0.5"));
        });
        // One car priced at AUTO3 = 90 and four lamps priced at Alte2 = 12.5.
        editPage(5, 1, false, [](PageValues &p) { p.setNumber("AUTO3", n(1)); });
        editPage(7, 1, false, [](PageValues &p) { p.setNumber("Alte2", n(4)); });
        editPage(11, 1, false, [](PageValues &p) {
            p.setNumber("NumericEdit12", n(30)); // arrears, land outside the built-up area
            p.setNumber("Pen13", n(5));          // increases, buildings
            p.setNumber("Sold4", n(20));         // deposit, vehicles
            p.setNumber("NumericEdit21", n(40)); // arrears of "Salubritate"
        });
    }
};

TEST_F(TransferTest, OneHouseholdAssessedByHand)
{
    workedExample();
    Transfer transfer(data, settings, pages, ui);
    EXPECT_EQ(transfer.household(household(1)), TransferResult::Accepted);

    // 11 + 2 + 9 + 121 vehicle lines, 6 other taxes and "Taxa pe pasune" (the other arrears
    // share the other taxes' rows).
    EXPECT_EQ(count("Datorii.dbf", "IDGOS=1 AND TIP=\"A\""), 150);
    // Every row carries the same start date.
    EXPECT_EQ(count("Datorii.dbf", "DINDATA<>\"01.01.2013\""), 0);

    struct Line {
        std::string group, description;
        int suma, reduc, reducp;
        const char *cant;
        std::string um;
    };
    // Reductions round half up: 5.6 gives 6, 8.4 gives 8, 2.5 gives 3 and 1.5 gives 2. The car is
    // 90 with 10 %, so 9.
    const Line lines[] = {
        // 2 ha x 40 = 80; 7 % = 5.6 -> 6.
        {"Impozit pe teren extravilan", "Teren arabil", 80, 6, 7, "2", "ha"},
        {"Impozit pe teren extravilan", "Pasuni - fanete", 0, 0, 7, "0", "ha"},
        // 120 m2 x 700 = 84000 taxable, 0.1 % = 84; 10 % = 8.4 -> 8.
        {"Impozit pe cladiri", "Cladiri", 84, 8, 10, "120", "mp"},
        // 20 m2 x 0.2, 33 years x 0.9 = 3.6 -> 4; 5 % = 0.2, stored as 0.
        {"Impozit pe cladiri", "Cladiri-Anexe", 4, 0, 5, "20", "mp"},
        // 500 m2 x 0.05 = 25, 10 % = 2.5 -> 3; 0.5 ha x 30 = 15, 1.5 -> 2.
        {"Impozit pe teren intravilan", "Curti-constructii", 25, 3, 10, "500", "mp"},
        {"Impozit pe teren intravilan", "Teren arabil", 15, 2, 10, "0.5", "ha"},
        {"Impozit pe mijloace de transport", "Autoturisme cap.cil. 1601 - 1800 cmc", 90, 9, 10, "1", "buc"},
        // 4 x 12.5 = 50; the arrears step then marks the row as an arrears line.
        {"Iluminat", "Iluminat", 50, 0, 0, "0", "-"},
        {"Salubritate", "Salubritate", 0, 0, 0, "1", "-"},
    };
    for (const auto &l : lines) {
        auto r = assessed(1, l.group, l.description);
        ASSERT_EQ(r.recordCount(), 1) << l.description;
        EXPECT_EQ(r.number("SUMA"), l.suma) << l.description;
        EXPECT_EQ(r.number("SUMA2"), l.suma) << l.description;
        EXPECT_EQ(r.number("REDUC"), l.reduc) << l.description;
        EXPECT_EQ(r.number("REDUCP"), l.reducp) << l.description;
        EXPECT_EQ(r.money("CANT"), d(l.cant)) << l.description;
        EXPECT_EQ(base::trim(r.text("UM")), l.um) << l.description;
        EXPECT_EQ(r.text("SATUL"), "DEALU");
        EXPECT_EQ(r.text("ROL"), "15");
    }
    // The 40 of "Salubritate" arrears land on that tax's own row, both as open REST and as initial
    // RESTINI, while its sum stays 0.
    EXPECT_EQ(assessed(1, "Salubritate", "Salubritate").number("REST"), 40);
    EXPECT_EQ(assessed(1, "Salubritate", "Salubritate").number("RESTINI"), 40);

    struct Balance {
        std::string group;
        int suma, reduc, dator, depoz, major;
    };
    // Buildings: 84 + 4 = 88, reduction 8 + 0 = 8, and 5 increases from Pen13. Inside the built-up
    // area: 25 + 15 = 40, reduction 3 + 2 = 5. Outside it, the 30 arrears; for vehicles, the 20
    // deposit.
    const Balance balances[] = {
        {"Impozit pe teren extravilan", 80, 6, 30, 0, 0},
        {"Impozit pe cladiri", 88, 8, 0, 0, 5},
        {"Impozit pe teren intravilan", 40, 5, 0, 0, 0},
        {"Impozit pe mijloace de transport", 90, 9, 0, 20, 0},
    };
    // Only the four tax groups get balance rows; "Iluminat" and "Salubritate" get none.
    EXPECT_EQ(count("SoldCalc.dbf", "IDGOS=1"), 4);
    for (const auto &b : balances) {
        auto r = balance(1, b.group);
        ASSERT_EQ(r.recordCount(), 1) << b.group;
        EXPECT_EQ(r.text("TIP"), "M");
        EXPECT_EQ(r.number("SUMA"), b.suma) << b.group;
        // Nothing has been collected yet, so REST equals SUMA. Each open amount (DATOR, DEPOZ,
        // MAJOR) equals its initial copy (DATORI, DEPOZI, MAJORI).
        EXPECT_EQ(r.number("REST"), b.suma) << b.group;
        EXPECT_EQ(r.number("REDUC"), b.reduc) << b.group;
        EXPECT_EQ(r.number("DATOR"), b.dator) << b.group;
        EXPECT_EQ(r.number("DATORI"), b.dator) << b.group;
        EXPECT_EQ(r.number("DEPOZ"), b.depoz) << b.group;
        EXPECT_EQ(r.number("DEPOZI"), b.depoz) << b.group;
        EXPECT_EQ(r.number("MAJOR"), b.major) << b.group;
        EXPECT_EQ(r.number("MAJORI"), b.major) << b.group;
    }
    // What another program reads in the files.
    const auto debts = kadrela::testing::readDbfIndependently(data / "Datorii.dbf");
    ASSERT_EQ(debts.rows.size(), 150u);
    int annexes = 0;
    for (size_t i = 0; i < debts.rows.size(); ++i) {
        // The independent reader shows the date field in year-month-day form and the blank DOCJUS
        // as empty text.
        EXPECT_EQ(debts.at(i, "DINDATA"), "2013-01-01");
        EXPECT_EQ(debts.at(i, "TIP"), "A");
        EXPECT_EQ(debts.at(i, "IDGOS"), "1");
        if (debts.at(i, "DENUM") == "Cladiri-Anexe") {
            ++annexes;
            EXPECT_EQ(debts.at(i, "SUMA"), "4");
            EXPECT_EQ(debts.at(i, "REDUC"), "0");
            EXPECT_EQ(debts.at(i, "DOCJUS"), "");
        }
    }
    EXPECT_EQ(annexes, 1);
    const auto balancesRead = kadrela::testing::readDbfIndependently(data / "SoldCalc.dbf");
    ASSERT_EQ(balancesRead.rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        if (balancesRead.at(i, "GRUPA") == "Impozit pe mijloace de transport") {
            EXPECT_EQ(balancesRead.at(i, "DEPOZI"), "20");
        }
    }

    // The progress display is shown first and hidden last.
    EXPECT_EQ(ui.progressLog.front(), "show");
    EXPECT_EQ(ui.progressLog.back(), "hide");
}

TEST_F(TransferTest, SecondTransferOfUnchangedPagesChangesNothing)
{
    workedExample();
    Transfer first(data, settings, pages, ui);
    first.household(household(1));
    const std::string debts = dump("Datorii.dbf", "IDDAT");
    const std::string balances = dump("SoldCalc.dbf", "IDRES");

    Transfer second(data, settings, pages, ui);
    second.household(household(1));
    // A second transfer of unchanged pages writes no row, and both tables dump exactly as after
    // the first.
    EXPECT_EQ(second.rowsWritten(), 0);
    EXPECT_EQ(dump("Datorii.dbf", "IDDAT"), debts);
    EXPECT_EQ(dump("SoldCalc.dbf", "IDRES"), balances);
}

TEST_F(TransferTest, CollectedAmountsSurviveNewTotalsAndCorrections)
{
    workedExample();
    Transfer transfer(data, settings, pages, ui);
    transfer.household(household(1));

    // The cashier took 50 of the buildings' 88, 20 of the 30 arrears outside the built-up
    // area, 15 on "Iluminat" (50) and 10 of the 40 "Salubritate" arrears.
    db.execute("UPDATE " + table("SoldCalc.dbf") + " SET REST=38 WHERE GRUPA=\"Impozit pe cladiri\"");
    db.execute("UPDATE " + table("SoldCalc.dbf") + " SET DATOR=10 WHERE GRUPA=\"Impozit pe teren extravilan\"");
    // On "Iluminat", SUMA goes from 50 to 35, so 15 is collected. On "Salubritate", REST goes from
    // 40 to 30, so 10 is collected.
    db.execute("UPDATE " + table("Datorii.dbf") + " SET SUMA=35 WHERE GRUPA=\"Iluminat\"");
    db.execute("UPDATE " + table("Datorii.dbf") + " SET REST=30 WHERE GRUPA=\"Salubritate\"");

    // The house grows to 150 m2 (105 lei), the lamps to 6 (75 lei); the arrears outside
    // the built-up area are corrected to 15 and "Salubritate" to 45.
    editPage(2, 1, false, [](PageValues &p) { p.setNumber("NumericEdit2", n(150)); });
    editPage(7, 1, false, [](PageValues &p) { p.setNumber("Alte2", n(6)); });
    editPage(11, 1, false, [](PageValues &p) {
        p.setNumber("NumericEdit12", n(15));
        p.setNumber("NumericEdit21", n(45));
    });
    transfer.household(household(1));

    auto buildings = balance(1, "Impozit pe cladiri");
    EXPECT_EQ(buildings.number("SUMA"), 109); // 105 + 4
    // 109 - 50 collected = 59 still open.
    EXPECT_EQ(buildings.number("REST"), 59);  // 50 collected stays collected
    auto land = balance(1, "Impozit pe teren extravilan");
    EXPECT_EQ(land.number("DATORI"), 15);
    // 20 was paid against arrears now corrected to 15. Nothing stays open, and the 5 overpaid
    // becomes a deposit.
    EXPECT_EQ(land.number("DATOR"), 0);  // 20 paid of 15 owed ...
    EXPECT_EQ(land.number("DEPOZ"), 5);  // ... leaves 5 as a deposit
    auto lamps = assessed(1, "Iluminat", "Iluminat");
    EXPECT_EQ(lamps.number("SUMA2"), 75);
    // 75 - 15 collected = 60.
    EXPECT_EQ(lamps.number("SUMA"), 60);
    auto waste = assessed(1, "Salubritate", "Salubritate");
    EXPECT_EQ(waste.number("RESTINI"), 45);
    // 45 - 10 collected = 35.
    EXPECT_EQ(waste.number("REST"), 35);
}

// A group's yearly total is over every row of the household in the group, the debit
// changes (TIP "M") with the assessed rows: what a SUM over the table gives.
TEST_F(TransferTest, GroupTotalsCountEveryRowOfTheHousehold)
{
    workedExample();
    Transfer transfer(data, settings, pages, ui);
    transfer.household(household(1));
    const double buildingsBefore = balance(1, "Impozit pe cladiri").number("SUMA");

    const Household h = household(1);
    const std::string insert = "INSERT INTO " + table("Datorii.dbf")
                               + " (IDDAT, IDGOS, SATUL, ROL, TIP, GRUPA, DENUM, SUMA, REST, REDUC, SCUTIT)"
                                 " VALUES (?, 1, ?, ?, 'M', ?, 'Modificare', ?, ?, ?, ?)";
    // Inserts a TIP "M" row with SUMA and REST both set to suma. The values are bound in order to
    // the ? marks.
    const auto change = [&](int iddat, const char *group, int suma, int reduc, int scutit) {
        db.execute(insert, {engine::Value::number(iddat), engine::Value::text(h.satul), engine::Value::text(h.rol),
                            engine::Value::text(group), engine::Value::number(suma), engine::Value::number(suma),
                            engine::Value::number(reduc), engine::Value::number(scutit)});
    };
    // The two buildings changes add 40 - 5 = 35 to the group total. They also add 3 to the
    // reduction and 2 to the exemption.
    change(900001, "Impozit pe cladiri", 40, 3, 2);
    change(900002, "Impozit pe cladiri", -5, 0, 0);
    change(900003, "Impozit pe mijloace de transport", 12, 1, 0);
    // "Iluminat" has no balance row, so this change must not move any of the four totals.
    change(900004, "Iluminat", 99, 0, 0); // not one of the four groups
    transfer.household(household(1));

    EXPECT_EQ(balance(1, "Impozit pe cladiri").number("SUMA"), buildingsBefore + 35);
    for (const char *group : {"Impozit pe teren extravilan", "Impozit pe cladiri", "Impozit pe teren intravilan",
                              "Impozit pe mijloace de transport"}) {
        SCOPED_TRACE(group);
        // Each balance row must equal the SUM over every Datorii row of the household in its
        // group, TIP "A" and "M" alike.
        auto sums = db.query("SELECT SUM(SUMA) AS S, SUM(REDUC) AS R, SUM(SCUTIT) AS X FROM " + table("Datorii.dbf")
                                 + " WHERE IDGOS=1 AND GRUPA=?",
                             {engine::Value::text(group)});
        auto row = balance(1, group);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.number("SUMA"), sums.number("S"));
        EXPECT_EQ(row.number("REDUC"), sums.number("R"));
        EXPECT_EQ(row.number("SCUTIRE"), sums.number("X"));
    }
}

TEST(Page11Corrections, OpenAmountsKeepWhatWasPaidOrUsed)
{
    struct Case {
        const char *what;
        int datori, dator, depozi, depoz, majori, major; // stored
        int arrears, plus, increases;                    // entered again
        bool noIncreases;
        int openArrears, openDeposit, openIncreases;
    };
    // Paid is initial minus open. For example, 500 - 300 = 200 paid: arrears corrected to 150
    // leave nothing open and 50 as a deposit, while arrears raised to 700 leave 500 open.
    const Case cases[] = {
        {"unchanged", 500, 300, 0, 0, 40, 40, 500, 0, 40, false, 300, 0, 40},
        {"arrears corrected below what was collected", 500, 300, 0, 0, 0, 0, 150, 0, 0, false, 0, 50, 0},
        {"arrears raised", 500, 300, 0, 0, 0, 0, 700, 0, 0, false, 500, 0, 0},
        {"deposit corrected below what was used", 200, 200, 100, 20, 0, 0, 200, 50, 0, false, 230, 0, 0},
        {"increases corrected below what was paid", 0, 0, 0, 0, 60, 10, 0, 0, 30, false, 0, 20, 0},
        {"no increases for the household", 100, 100, 0, 0, 60, 60, 100, 0, 0, true, 100, 0, 0},
    };
    for (const auto &c : cases) {
        BalanceRow row;
        row.datori = n(c.datori);
        row.dator = n(c.dator);
        row.depozi = n(c.depozi);
        row.depoz = n(c.depoz);
        row.majori = n(c.majori);
        row.major = n(c.major);
        // The initial amounts always become what was entered again; only the open amounts depend
        // on what was paid or used.
        reapplyPage11(row, n(c.arrears), n(c.plus), n(c.increases), c.noIncreases);
        EXPECT_EQ(row.datori, n(c.arrears)) << c.what;
        EXPECT_EQ(row.depozi, n(c.plus)) << c.what;
        EXPECT_EQ(row.majori, n(c.increases)) << c.what;
        EXPECT_EQ(row.dator, n(c.openArrears)) << c.what;
        EXPECT_EQ(row.depoz, n(c.openDeposit)) << c.what;
        EXPECT_EQ(row.major, n(c.openIncreases)) << c.what;
    }
}

TEST(CarryTotal, CollectedPartSurvives)
{
    BalanceRow row;
    row.suma = n(300);
    row.rest = n(200);
    // 300 - 200 = 100 collected is kept: the new total of 350 leaves 250 open, and the reduction
    // becomes 20.
    carryTotal(row, n(350), n(20), n(0));
    EXPECT_EQ(row.suma, n(350));
    EXPECT_EQ(row.rest, n(250));
    EXPECT_EQ(row.reduc, n(20));
}

TEST_F(TransferTest, NoIncreasesSwitchAndAssessedBalanceRows)
{
    // With the no-increases switch on, the 70 and 80 of increases typed on page 11 do not reach
    // the balance rows.
    settings.switches.noIncreases = true;
    insertHousehold(2, "DEALU", "16", "IONESCU");
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET NOTAX=\"DA\" WHERE IDGOS=2");
    set("ICZAR4", "1000");
    editPage(2, 2, false, [](PageValues &p) {
        p.setNumber("NumericEdit2", n(100)); // 100 m2 x 1000 = 100000, 0.1 % = 100 lei
        p.setNumber("NumericEdit3", n(2000));
        p.setPosition("ComboBox3", 0);
    });
    editPage(11, 2, false, [](PageValues &p) {
        p.setNumber("Pen12", n(70));
        p.setNumber("Pen13", n(80));
        p.setNumber("NumericEdit13", n(90));
    });
    // The buildings' balance row came from elsewhere with TIP "A": page 11 leaves it alone.
    db.execute("INSERT INTO " + table("SoldCalc.dbf")
               + " (IDRES, IDGOS, SATUL, ROL, GRUPA, TIP, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, DATORI,"
                 " DEPOZI, MAJORI) VALUES (900, 2, \"DEALU\", \"16\", \"Impozit pe cladiri\", \"A\", 300, 200, 0, 0,"
                 " 11, 0, 0, 11, 0, 0)");
    Transfer(data, settings, pages, ui).household(household(2));

    auto land = balance(2, "Impozit pe teren extravilan");
    EXPECT_EQ(land.number("MAJORI"), 0);
    EXPECT_EQ(land.number("MAJOR"), 0);
    auto buildings = balance(2, "Impozit pe cladiri");
    ASSERT_EQ(buildings.recordCount(), 1);
    EXPECT_EQ(buildings.number("DATORI"), 11) << "page 11 does not touch a TIP \"A\" row";
    EXPECT_EQ(buildings.number("MAJOR"), 0);
    // The new total of 100 replaces 300. With 100 already collected, REST is 100 - 100 = 0.
    EXPECT_EQ(buildings.number("SUMA"), 100) << "but the total is carried";
    EXPECT_EQ(buildings.number("REST"), 0) << "with the 100 collected kept";
}

// Four households: one with roll 1 and one without a roll in ALBA, one in BRAD, and one in
// CRAIOVA, which is not in the register's list.
class TransferButtons : public TransferTest {
protected:
    LocalityList localities{{"ALBA", "BRAD"}};
    std::unique_ptr<HouseholdRegister> reg;

    void SetUp() override
    {
        TransferTest::SetUp();
        insertHousehold(1, "ALBA", "1", "ANA");
        insertHousehold(2, "ALBA", "", "BOGDAN");
        insertHousehold(3, "BRAD", "7", "CRISTI");
        insertHousehold(4, "CRAIOVA", "9", "DAN"); // not in the register's list
        reg = std::make_unique<HouseholdRegister>(data, ui, localities, pages, false);
        reg->open();
    }
};

TEST_F(TransferButtons, AllLocalitiesCountsAcceptedAndRejected)
{
    // The single Da answers the confirmation question asked before the run.
    ui.answers = {storage::ResultDa};
    Transfer transfer(data, settings, pages, ui);
    const auto counts = transfer.addAllLocalities(*reg, localities, false);
    ASSERT_TRUE(counts);
    // Households 1 and 3 are accepted and household 2, which has no roll, is rejected. The
    // messages are the question, the rejection warning and the summary, in that order.
    EXPECT_EQ(counts->accepted, 2);
    EXPECT_EQ(counts->rejected, 1);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text, "Doriti sa adaugati toate pozitiile la plata?");
    EXPECT_EQ(ui.messages[1].title, "Adaugare la plata");
    EXPECT_EQ(ui.messages[1].text, "BOGDAN nu are trecut ROL-ul si a fost respins.");
    EXPECT_EQ(ui.messages[1].kind, storage::KindWarning);
    EXPECT_EQ(ui.messages[2].title, "Adaugare localitati la plata");
    EXPECT_EQ(ui.messages[2].text, "Au fost adaugate la plata 2 ROL-uri si respinse 1 ROL-uri.");
    // Each accepted household gets one balance row for each of the four groups.
    EXPECT_EQ(count("SoldCalc.dbf", "IDGOS=1"), 4);
    EXPECT_EQ(count("SoldCalc.dbf", "IDGOS=3"), 4);
    EXPECT_EQ(count("Datorii.dbf", "IDGOS=2"), 0) << "a rejected household gets nothing";
    EXPECT_EQ(count("Datorii.dbf", "IDGOS=4"), 0) << "a locality outside the list is not visited";
}

TEST_F(TransferButtons, AllLocalitiesStopsOnNoOrOnAnEmptyShownLocality)
{
    ui.answers = {storage::ResultNu};
    Transfer transfer(data, settings, pages, ui);
    // Answering Nu stops the run before anything is written.
    EXPECT_FALSE(transfer.addAllLocalities(*reg, localities, false));
    EXPECT_EQ(count("Datorii.dbf"), 0);

    // ZAU has no households. With it shown first, the attended run refuses with one error message
    // and writes nothing.
    LocalityList withEmptyFirst{{"ZAU", "ALBA"}};
    HouseholdRegister emptyFirst(data, ui, withEmptyFirst, pages, false);
    emptyFirst.open();
    ui.messages.clear();
    EXPECT_FALSE(transfer.addAllLocalities(emptyFirst, withEmptyFirst, false));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Nu aveti ce adauga la plata!");
    EXPECT_EQ(ui.messages[0].kind, storage::KindError);
    EXPECT_EQ(count("Datorii.dbf"), 0);

    // The unattended run asks nothing and reports nothing but the rejection.
    ui.messages.clear();
    // The unattended run asks no question and does not stop on the empty locality. It accepts
    // household 1 and rejects household 2, and shows only the rejection.
    const auto counts = transfer.addAllLocalities(emptyFirst, withEmptyFirst, true);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->accepted, 1);
    EXPECT_EQ(counts->rejected, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "BOGDAN nu are trecut ROL-ul si a fost respins.");
}

TEST_F(TransferButtons, OneHouseholdChecksInOrder)
{
    Transfer transfer(data, settings, pages, ui);
    // The information message names the roll, "1".
    EXPECT_TRUE(transfer.addHousehold(*reg)); // ANA, roll 1
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Adaugare la plata");
    EXPECT_EQ(ui.messages[0].text, "1 a fost adaugat la plata.");
    EXPECT_EQ(ui.messages[0].kind, storage::KindInformation);

    reg->next(); // BOGDAN, no roll
    EXPECT_FALSE(transfer.addHousehold(*reg));
    // A household without a roll is refused with a field problem on ROLEd and nothing written.
    ASSERT_EQ(ui.fieldProblems.size(), 1u);
    EXPECT_EQ(ui.fieldProblems[0], std::make_pair(std::string("ROLEd"),
                                                  std::string(" nu are Numar de ROL! Apasa Modifica si pune-i!")));

    // With the empty locality chosen, no household is current, so the problem is on CapGosp.
    reg->chooseLocality("ZAU");
    EXPECT_FALSE(transfer.addHousehold(*reg));
    EXPECT_EQ(ui.fieldProblems.back(), std::make_pair(std::string("CapGosp"), std::string("Nu ati ales nici o persoana!")));
    EXPECT_EQ(count("Datorii.dbf", "IDGOS=2"), 0);
}

} // namespace
} // namespace kadrela::reg

namespace kadrela::reg {
namespace {

TEST_F(TransferTest, CompanyBuildingsWorthMoreThanTheQuantityFieldHolds)
{
    // 2,500,000 lei valued in 2012 at 1 % = 25000 lei. The quantity does not fit
    // DECIMAL(9,4): the tax is still written, the quantity is left blank.
    insertHousehold(5, "DEALU", "J1", "SC FABRICA SRL", "", "JURIDICA");
    // The page is loaded as a legal person's. The valuation date lies in the year before the one
    // in the default rows.
    editPage(2, 5, true, [](PageValues &p) {
        p.setNumber("CladJur1", n(2500000));
        p.setDate("DataEval1", *base::Date::fromYmd(2012, 5, 1));
    });
    Transfer transfer(data, settings, pages, ui);
    EXPECT_EQ(transfer.household(household(5)), TransferResult::Accepted);
    auto r = assessed(5, "Impozit pe cladiri", "Cladiri");
    EXPECT_EQ(r.number("SUMA2"), 25000);
    // The quantity column is left null while the tax is written. The second transfer still finds
    // the row unchanged and writes nothing.
    EXPECT_TRUE(r.isNull("CANT"));
    EXPECT_EQ(balance(5, "Impozit pe cladiri").number("SUMA"), 25000);

    Transfer again(data, settings, pages, ui);
    again.household(household(5));
    EXPECT_EQ(again.rowsWritten(), 0);
}

} // namespace
} // namespace kadrela::reg

namespace kadrela::reg {
namespace {

// The explanation runs the transfer's routines without writing: for a household with
// patrimony on every page, each line it shows carries exactly what the transfer then writes,
// every line it leaves out is written with nothing in it, and its group totals are the
// balance rows' totals.
TEST_F(TransferTest, ExplanationShowsTheAmountsTheTransferWrites)
{
    workedExample();
    set("AUTO13", "18");
    set("AUTO14", "7");
    set("VN1", "3");
    set("G2A", "450");
    set("GC5B", "900");
    set("APA3", "35");
    set("APA10", "60");
    editPage(5, 1, false, [](PageValues &p) {
        p.setNumber("AUTO3", n(1));
        p.setNumber("AUTO14", n(2));       // two small trailers
        p.setNumber("TRACCAP1", n(4500));  // a tractor of 4500 cmc
        p.setNumber("TRACBUC1", n(1));
    });
    editPage(6, 1, false, [](PageValues &p) { p.setNumber("VN1", n(1300)); });
    editPage(8, 1, false, [](PageValues &p) { p.setNumber("G2A", n(1)); });
    editPage(9, 1, false, [](PageValues &p) { p.setNumber("GC5B", n(2)); });
    editPage(10, 1, false, [](PageValues &p) {
        p.setNumber("APA3", n(1));
        p.setNumber("APA10", n(2500));
    });
    const Household h = household(1);
    // The explanation is taken before and after the transfer. Since the transfer does not change
    // the pages, their line counts and sums must agree.
    const auto before = explainAssessment(data, settings, pages, h);

    Transfer transfer(data, settings, pages, ui);
    ASSERT_EQ(transfer.household(h), TransferResult::Accepted);
    const auto after = explainAssessment(data, settings, pages, h);
    ASSERT_EQ(before.rows.size(), after.rows.size());

    std::set<std::string> explained;
    // Each explained line must match the Datorii row of the same group and description in every
    // amount, the quantity and the unit.
    for (const auto &e : after.rows) {
        const AssessmentRow &r = e.row;
        SCOPED_TRACE(r.grupa + " / " + r.denum);
        explained.insert(r.grupa + "|" + r.denum);
        auto rs = assessed(1, r.grupa, r.denum);
        ASSERT_FALSE(rs.isEmpty());
        EXPECT_EQ(rs.money("SUMA"), r.suma);
        EXPECT_EQ(rs.money("SUMA2"), r.suma2);
        EXPECT_EQ(rs.money("REDUC"), r.reduc);
        EXPECT_EQ(rs.money("REDUCP"), r.reducp);
        EXPECT_EQ(rs.money("REST"), r.rest);
        EXPECT_EQ(rs.money("RESTINI"), r.restini);
        EXPECT_EQ(rs.money("CANT"), r.cant);
        EXPECT_EQ(base::trimRight(rs.text("UM")), base::trimRight(r.um));
    }
    for (size_t i = 0; i < before.rows.size(); ++i)
        EXPECT_EQ(before.rows[i].row.suma2, after.rows[i].row.suma2) << "the transfer did not change the pages";
    // The 15 lines declared above: 5 of land and buildings, 8 of vehicles, 1 other tax, 1 arrears.
    EXPECT_EQ(after.rows.size(), 15u);

    // Datorii rows without an explained line must hold zero sum, rest and quantity, and their
    // count must equal quietRows.
    auto rest = db.query("SELECT GRUPA, DENUM, SUMA, REDUC, REST, CANT FROM " + table("Datorii.dbf") + " WHERE IDGOS=1");
    int quiet = 0;
    for (rest.first(); !rest.eof(); rest.next()) {
        if (explained.count(rest.text("GRUPA") + "|" + rest.text("DENUM")))
            continue;
        ++quiet;
        EXPECT_EQ(rest.money("SUMA"), Decimal()) << rest.text("DENUM");
        EXPECT_EQ(rest.money("REST"), Decimal()) << rest.text("DENUM");
        EXPECT_EQ(rest.money("CANT"), Decimal()) << rest.text("DENUM");
    }
    EXPECT_EQ(quiet, after.quietRows);

    // Only the four groups that have balance rows are compared with SoldCalc totals.
    for (const auto &t : after.totals()) {
        if (t.group != kGroupBuildings && t.group != kGroupExtravilan && t.group != kGroupIntravilan
            && t.group != kGroupVehicles)
            continue;
        EXPECT_EQ(balance(1, t.group).money("SUMA"), t.suma) << t.group;
    }

    // The figures behind the lines: constants by name and value, factors and rounding.
    const std::string text = after.text();
    for (const char *expected : {"ICZAR4 = 700 lei/mp", "120 mp", "IA1ZAR4 = 200 lei/mp", "x 0.9",
                                 "2 ha in zona A x EC1ZA = 40 lei/ha = 80 lei", "ICCA = 0.05", "x AUTO3 = 90 lei",
                                 "4500 cmc", "x G2A = 450 lei", "x GC5B = 900 lei", "tdw", "4 x Alte2 = 12.5 lei = 50 lei",
                                 "Salubritate", "Bonificatie 10 %"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The whole-town run passes over a household transferred before from the same inputs onto
// rows nobody changed since. Whatever changed between two runs, the second must leave the
// tables exactly as a run that remembers nothing does.
class TransferMemory : public TransferTest {
public:
    // For the changes made between two runs.
    using TransferTest::editPage;
    using TransferTest::set;
    using RegisterFixture::db;
    using RegisterFixture::table;

    LocalityList localities{{"DEALU"}};

    // Two households in DEALU: the worked example and household 2 with two cars.
    void SetUp() override
    {
        TransferTest::SetUp();
        workedExample();
        insertHousehold(2, "DEALU", "16", "IONESCU ANA");
        pages.createDefaultRows(2);
        editPage(5, 2, false, [](PageValues &p) { p.setNumber("AUTO3", n(2)); });
    }

    // Builds pages, register and transfer on the given folder, so the same run can work on this
    // folder or on a copy.
    TransferCounts transferAll(const std::filesystem::path &folder)
    {
        const PatrimonyPages folderPages(folder, PageDefaults{"A", "IV"});
        HouseholdRegister reg(folder, ui, localities, folderPages, false);
        reg.open();
        Transfer transfer(folder, settings, folderPages, ui);
        return transfer.transferAllLocalities(reg, localities, false);
    }

    // The folder's tables and settings without this process's journal or the run's memory.
    void copyWithoutMemory(const std::filesystem::path &to)
    {
        // Entries whose name starts with '.' are skipped; everything else is copied.
        for (const auto &entry : std::filesystem::directory_iterator(data))
            if (entry.path().filename().string().front() != '.')
                std::filesystem::copy(entry.path(), to / entry.path().filename());
    }

    void expectSameTables(const std::filesystem::path &other, const std::string &what)
    {
        EXPECT_EQ(dump("Datorii.dbf", "IDDAT"), dump("Datorii.dbf", "IDDAT", other)) << what;
        EXPECT_EQ(dump("SoldCalc.dbf", "IDRES"), dump("SoldCalc.dbf", "IDRES", other)) << what;
    }
};

// A change between the first and the second run, and the households the second passes over.
struct ChangeBetweenRuns {
    std::string name;
    std::function<void(TransferMemory &)> change;
    // How many of the two households the second run is expected to pass over.
    int unchanged;
};

class TransferMemoryAfter : public TransferMemory, public ::testing::WithParamInterface<ChangeBetweenRuns> {};

TEST_P(TransferMemoryAfter, SecondRunGivesTheTablesOfARunWithoutMemory)
{
    // The first run has no memory yet, so nothing is passed over.
    const TransferCounts first = transferAll(data);
    ASSERT_EQ(first.accepted, 2);
    EXPECT_EQ(first.unchanged, 0);
    GetParam().change(*this);
    testing::TempDir other;
    // The copy is made after the change, so both folders hold the same tables and differ only in
    // what the run remembers.
    copyWithoutMemory(other.path());

    const TransferCounts remembered = transferAll(data);
    const TransferCounts forgotten = transferAll(other.path());
    EXPECT_EQ(remembered.accepted, 2);
    EXPECT_EQ(remembered.unchanged, GetParam().unchanged);
    EXPECT_EQ(forgotten.unchanged, 0);
    expectSameTables(other.path(), GetParam().name);

    // What the second run transferred again is remembered in turn.
    EXPECT_EQ(transferAll(data).unchanged, 2);
}

// A page edit or a roll change touches one household, so one is still passed over. The constant
// AUTO3 prices both households' cars. A direct write to Datorii or SoldCalc, even for a single
// household, leaves neither household passed over.
INSTANTIATE_TEST_SUITE_P(
    Changes, TransferMemoryAfter,
    ::testing::Values(
        ChangeBetweenRuns{"Nothing", [](TransferMemory &) {}, 2},
        ChangeBetweenRuns{"PageOfOneHousehold",
                          [](TransferMemory &fixture) {
                              fixture.editPage(1, 1, false, [](PageValues &p) { p.setNumber("EC1ZA", n(3)); });
                          },
                          1},
        ChangeBetweenRuns{"RollOfOneHousehold",
                          [](TransferMemory &fixture) {
                              fixture.db.execute("UPDATE " + fixture.table("Gospodar.dbf") + " SET ROL=\"17\" WHERE IDGOS=2");
                          },
                          1},
        ChangeBetweenRuns{"Constant", [](TransferMemory &fixture) { fixture.set("AUTO3", "95"); }, 0},
        // As another program or a debit change would.
        ChangeBetweenRuns{"AssessedRow",
                          [](TransferMemory &fixture) {
                              fixture.db.execute("UPDATE " + fixture.table("Datorii.dbf") + " SET SUMA2=SUMA2+3 WHERE IDGOS=2 AND GRUPA="
                                           + base::quoteSql(kGroupVehicles));
                          },
                          0},
        // As a collection would.
        ChangeBetweenRuns{"BalanceRow",
                          [](TransferMemory &fixture) {
                              fixture.db.execute("UPDATE " + fixture.table("SoldCalc.dbf") + " SET REST=REST-5 WHERE IDGOS=1 AND GRUPA="
                                           + base::quoteSql(kGroupVehicles));
                          },
                          0}),
    [](const ::testing::TestParamInfo<ChangeBetweenRuns> &change) { return change.param.name; });

// Another program's write between two of the run's groups (here: while the run asks whether
// to stop, after its first group of 64 households is committed) changes rows the run already
// transferred: the run must not vouch for them, and the next one transfers everything again.
TEST_F(TransferMemory, WriteBetweenTheRunsGroupsIsNotVouchedFor)
{
    // 68 more households, one car each, so that DEALU holds 70, more than one group of 64.
    for (int64_t idgos = 3; idgos <= 70; ++idgos) {
        insertHousehold(idgos, "DEALU", std::to_string(100 + idgos), "POP " + std::to_string(idgos));
        pages.createDefaultRows(idgos);
        editPage(5, idgos, false, [](PageValues &p) { p.setNumber("AUTO3", n(1)); });
    }
    const std::string changeEveryAssessedRow =
        "UPDATE " + table("Datorii.dbf") + " SET SUMA2=SUMA2+3 WHERE GRUPA=" + base::quoteSql(kGroupVehicles);
    {
        HouseholdRegister reg(data, ui, localities, pages, false);
        reg.open();
        Transfer transfer(data, settings, pages, ui);
        int asked = 0;
        // The callback is answered false, so the run never stops. On its 65th call, every vehicle
        // row gets SUMA2 + 3 directly in the table.
        const TransferCounts counts = transfer.transferAllLocalities(reg, localities, false, [&] {
            if (++asked == 65)
                db.execute(changeEveryAssessedRow);
            return false;
        });
        ASSERT_EQ(counts.accepted, 70);
    }
    testing::TempDir other;
    copyWithoutMemory(other.path());
    // The next run passes over no household and must leave the same tables as the run on the copy,
    // which remembers nothing.
    const TransferCounts remembered = transferAll(data);
    EXPECT_EQ(remembered.unchanged, 0);
    transferAll(other.path());
    expectSameTables(other.path(), "a write between groups");
}

} // namespace
} // namespace kadrela::reg
