// The demonstration town: the same seed gives the same town, the town is one the program
// accepts (pages that pass their own checks, valid personal and fiscal codes) and that
// the transfer to payment takes in full, and a folder with households is never touched.

#include "temp_dir.h"

#include "base/codes.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "register/demo_town.h"
#include "register/household_register.h"
#include "register/transfer.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kadrela::reg {
namespace {

using kadrela::testing::TempDir;

// Quotes the table file's full path in the data folder so it can be spliced into SQL text.
std::string table(const std::filesystem::path &data, const std::string &file)
{
    return base::quoteSql(storage::tablePath(data, file));
}

// Renders every row of the table as the text of each column followed by "|", one line per row,
// sorted by the given column. This lets two folders be compared as plain strings.
std::string dump(const std::filesystem::path &data, const std::string &file, const std::string &order = "IDGOS")
{
    auto rs = engine::Database().query("SELECT * FROM " + table(data, file) + " ORDER BY " + order);
    std::string out;
    for (rs.first(); !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c)
            out += rs.value(rs.columnName(c)).asText() + "|";
        out += "\n";
    }
    return out;
}

// Counts the table's rows, optionally filtered by a WHERE condition. The numeric count is rounded
// to an int.
int count(const std::filesystem::path &data, const std::string &file, const std::string &where = "")
{
    auto rs = engine::Database().query("SELECT Count(*) AS N FROM " + table(data, file)
                                       + (where.empty() ? "" : " WHERE " + where));
    rs.first();
    return static_cast<int>(std::lround(rs.number("N")));
}

// Two towns of 40 households with seed 11 must match table by table, with vehicle details ordered
// by IDDETA. Seed 12 must give different households.
TEST(DemoTown, SameSeedSameTown)
{
    TempDir a, b, c;
    buildDemoTown(a.path(), 40, 11);
    buildDemoTown(b.path(), 40, 11);
    buildDemoTown(c.path(), 40, 12);
    for (const char *file : {"Gospodar.dbf", "PAG1.dbf", "PAG2.dbf", "PAG4.dbf", "PAG5.dbf", "PAG6.dbf", "PAG7.dbf",
                             "PAG8.dbf"})
        EXPECT_EQ(dump(a.path(), file), dump(b.path(), file)) << file;
    EXPECT_EQ(dump(a.path(), "AutoDet.dbf", "IDDETA"), dump(b.path(), "AutoDet.dbf", "IDDETA"));
    EXPECT_NE(dump(a.path(), "Gospodar.dbf"), dump(c.path(), "Gospodar.dbf"));
}

// Seed 3 gives a town of 400 households. It has one DefZone row per locality and legal persons
// marked JURIDICA. Vehicle details with capacity below 10, or that point at a household not in
// Gospodar.dbf, must not occur.
TEST(DemoTown, ATownTheProgramAccepts)
{
    TempDir dir;
    const auto town = buildDemoTown(dir.path(), 400, 3);
    EXPECT_EQ(town.households, 400);
    EXPECT_EQ(count(dir.path(), "Gospodar.dbf"), 400);
    EXPECT_EQ(count(dir.path(), "DefZone.dbf"), int(town.localities.size()));
    EXPECT_GE(town.localities.size(), 3u);
    EXPECT_GT(town.legalPersons, 0);
    EXPECT_EQ(count(dir.path(), "Gospodar.dbf", "TIP=\"JURIDICA\""), town.legalPersons);
    EXPECT_EQ(LocalityList::build(dir.path()).names().size(), town.localities.size());
    // Vehicle details beside page 5, as its dialog would accept them, for households that exist.
    EXPECT_GT(count(dir.path(), "AutoDet.dbf"), 100);
    EXPECT_EQ(count(dir.path(), "AutoDet.dbf", "Capacit<10"), 0);
    EXPECT_EQ(count(dir.path(), "AutoDet.dbf",
                    "IDGOS NOT IN (SELECT IDGOS FROM " + table(dir.path(), "Gospodar.dbf") + ")"),
              0);

    // The constants are read back through the settings store from the generated folder, and they
    // feed the page defaults used to load every page.
    storage::SettingsStore settings;
    settings.load(dir.path());
    EXPECT_EQ(settings.text("ICZAR4"), "887.00") << "constants stored in Ini.dbf";
    const PatrimonyPages pages(dir.path(), pageDefaultsFrom(settings));

    // Every page passes the checks of its own save, every code is valid, and the town holds
    // each kind of patrimony somewhere.
    std::map<std::string, int> kinds;
    auto rs = engine::Database().query("SELECT * FROM " + table(dir.path(), "Gospodar.dbf"));
    for (rs.first(); !rs.eof(); rs.next()) {
        const Household h = Household::fromRow(rs);
        // A code is valid where there is one; a few natural persons have none.
        if (h.legalPerson()) {
            EXPECT_TRUE(base::ValidCUI(h.cnp)) << h.cnp;
        } else if (!h.cnp.empty()) {
            EXPECT_TRUE(base::validCnp(h.cnp)) << h.cnp;
        }
        kinds["without a personal code"] += !h.legalPerson() && h.cnp.empty();
        kinds["without an address"] += h.adresa.empty();
        // Twelve slots let pages 1 to 11 be indexed by their own number. Slot 0 is left unused.
        std::array<PageValues, 12> p;
        for (int n = 1; n <= 11; ++n)
            p[size_t(n)] = pages.load(n, h.idgos, h.legalPerson());
        EXPECT_FALSE(capacityRefusal(p[5]));
        EXPECT_FALSE(balanceRefusal(p[11]));
        // A page counts as used when any of its number fields is non-zero.
        auto any = [](const PageValues &page) {
            for (const auto &f : page.definition().fields)
                if (f.kind == ControlKind::Number && !page.number(f.control).isZero())
                    return true;
            return false;
        };
        for (int n : {1, 4, 5, 6, 7, 8, 9, 10, 11})
            kinds["page " + std::to_string(n)] += any(p[size_t(n)]);
        kinds["houses"] += !p[2].number("NumericEdit2").isZero();
        kinds["second houses"] += !p[2].number("NumericEdit4").isZero();
        kinds["annexes"] += !p[3].number("NumericEdit11").isZero();
        kinds["valued buildings"] += !p[2].number("CladJur1").isZero();
        kinds["exempted land"] += h.scte > 0;
    }
    for (const auto &[kind, households] : kinds)
        EXPECT_GT(households, 0) << kind;

    // A real town: rolls unique across the town, yards over 1,000 m2, one company owing
    // over a million lei, the town hall's data and a classification code for every group.
    auto rolls = engine::Database().query("SELECT Count(DISTINCT ROL) AS N FROM " + table(dir.path(), "Gospodar.dbf"));
    rolls.first();
    EXPECT_EQ(rolls.number("N"), 400);
    // At least three yards are over 1,000 m2 in some zone column (CCA to CCE). Exactly one page 8
    // row owes over a million, and that row belongs to a legal person.
    EXPECT_GT(count(dir.path(), "PAG4.dbf", "CCA>1000 OR CCB>1000 OR CCC>1000 OR CCD>1000 OR CCE>1000"), 2);
    EXPECT_EQ(count(dir.path(), "PAG8.dbf", "LIN2>1000000"), 1);
    EXPECT_EQ(count(dir.path(), "Gospodar.dbf",
                    "TIP=\"JURIDICA\" AND IDGOS IN (SELECT IDGOS FROM " + table(dir.path(), "PAG8.dbf") + " WHERE LIN2>1000000)"),
              1);
    // There are 12 classification rows, and each has both a natural-person code and a legal-person
    // code.
    EXPECT_EQ(count(dir.path(), "CODCL.dbf"), 12);
    EXPECT_EQ(count(dir.path(), "CODCL.dbf", "CODCLF=\"\" OR CODCLJ=\"\""), 0);
    EXPECT_FALSE(settings.text("PrimariaLab").empty());
    EXPECT_FALSE(settings.text("CUILab").empty());
}

// All 60 households of seed 5 are transferred with none rejected and no message. Each gets 150
// debt rows and 4 balance rows, and more than 60 balances are positive. A second transfer writes
// no rows and leaves Datorii.dbf byte-for-byte as it was.
TEST(DemoTown, TheWholeTownTransfersAndASecondRunChangesNothing)
{
    TempDir dir;
    buildDemoTown(dir.path(), 60, 5);
    storage::SettingsStore settings;
    settings.load(dir.path());
    const PatrimonyPages pages(dir.path(), pageDefaultsFrom(settings));
    kadrela::testing::ScriptedInteraction ui;
    LocalityList localities = LocalityList::build(dir.path());
    // The register is opened before the transfer walks its localities.
    HouseholdRegister reg(dir.path(), ui, localities, pages, false);
    reg.open();

    Transfer first(dir.path(), settings, pages, ui);
    const auto counts = first.addAllLocalities(reg, localities, true);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->accepted, 60);
    EXPECT_EQ(counts->rejected, 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(count(dir.path(), "Datorii.dbf"), 60 * 150);
    EXPECT_EQ(count(dir.path(), "SoldCalc.dbf"), 60 * 4);
    EXPECT_GT(count(dir.path(), "SoldCalc.dbf", "SUMA>0"), 60);
    const std::string debts = dump(dir.path(), "Datorii.dbf");

    Transfer second(dir.path(), settings, pages, ui);
    second.addAllLocalities(reg, localities, true);
    EXPECT_EQ(second.rowsWritten(), 0);
    EXPECT_EQ(dump(dir.path(), "Datorii.dbf"), debts);
}

// Building a second town into a folder that already holds households throws DemoTownError, and
// Gospodar.dbf keeps the first town's rows.
TEST(DemoTown, AFolderWithHouseholdsIsRefused)
{
    TempDir dir;
    buildDemoTown(dir.path(), 5, 1);
    const std::string before = dump(dir.path(), "Gospodar.dbf");
    EXPECT_THROW(buildDemoTown(dir.path(), 5, 2), DemoTownError);
    EXPECT_EQ(dump(dir.path(), "Gospodar.dbf"), before);
}

} // namespace
} // namespace kadrela::reg
