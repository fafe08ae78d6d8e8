// The import from the agricultural register: households matched by locality and roll
// keeping what is the town hall's own, land and buildings by the register's formulas and
// zones, every duplicated roll reported, the dry run changing nothing and reporting what
// the real run then does, and a failure half-way leaving the data folder as it was.

#include "ra_fixture_data.h"

#include "base/date.h"
#include "engine/error.h"
#include "storage/localities.h"
#include "yearend/ra_run.h"

#include <algorithm>

namespace kadrela::testing {
namespace {

using yearend::RaOptions;
using yearend::RaRun;

class RaImportTest : public RaImportFixture {
protected:
    RaRun import(const std::filesystem::path &archive, bool dryRun, RaOptions options = {})
    {
        return yearend::importArchive(
            ui, folders, archive, [options, dryRun](int, int) { return std::optional<yearend::RaChoice>({options, dryRun, {}}); },
            reg::PageDefaults{}, RaYear);
    }

    std::filesystem::path archive(const RaFixture &ra, const std::string &name = "ra.rg1")
    {
        const auto file = dir.path() / name;
        ra.pack(file);
        return file;
    }
};

TEST_F(RaImportTest, DryRunChangesNothingAndTheRealRunDoesWhatItReported)
{
    const auto rg1 = archive(town());
    const auto before = dataFiles();
    const RaRun dry = import(rg1, true);
    ASSERT_EQ(dry.outcome, RaRun::Outcome::DryRun) << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_EQ(dataFiles(), before);
    EXPECT_FALSE(std::filesystem::exists(yearend::dataOldFolder(folders)));
    EXPECT_FALSE(std::filesystem::exists(yearend::manualWorkFolder(folders)));

    const RaRun real = import(rg1, false);
    ASSERT_EQ(real.outcome, RaRun::Outcome::Imported) << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_EQ(yearend::reportText(real.plan), yearend::reportText(dry.plan));
    // Households were rejected: the closing message says so instead of a plain success.
    EXPECT_EQ(real.plan.totals.refused(), 3);
    EXPECT_EQ(ui.messages.back().text,
              "Preluarea s-a incheiat, dar 3 gospodarii sau valori au fost respinse; vedeti raportul preluarii.");
    EXPECT_FALSE(std::filesystem::exists(yearend::manualWorkFolder(folders)));

    std::map<int64_t, std::string> status;
    std::map<int64_t, std::string> reason;
    for (const auto &r : real.plan.rolls) {
        status[r.idid] = yearend::statusText(r.status);
        reason[r.idid] = r.reason;
    }
    EXPECT_EQ(status, (std::map<int64_t, std::string>{{10, "modificat"}, {11, "adaugat"}, {12, "respins"},
                                                      {14, "adaugat"}, {15, "respins"}, {16, "respins"}}));
    EXPECT_NE(reason[12].find("ROL"), std::string::npos);
    EXPECT_NE(reason[15].find("volumul 9"), std::string::npos);
    EXPECT_NE(reason[16].find("Gospodar.NUMEP"), std::string::npos) << reason[16];
    EXPECT_EQ(real.plan.totals.cancelled, 1);

    // The existing household keeps its IDGOS, exemptions, remarks and "no increases".
    auto g = household(7);
    EXPECT_EQ(g.text("NUMEP"), "Popescu Ion");
    EXPECT_EQ(g.text("CNP"), "1800101080011");
    EXPECT_EQ(g.text("ADRESA"), "str. Principala nr.5");
    EXPECT_EQ(g.text("TIP"), "FIZICA");
    EXPECT_EQ(g.text("SCCLAD"), "DA");
    EXPECT_EQ(g.text("NOTAX"), "DA");
    EXPECT_EQ(g.text("OBS"), "veteran de razboi");
    EXPECT_EQ(db.query("SELECT Count(*) AS N FROM " + table("Gospodar.dbf")).number("N"), 4);

    // Extravilan land in the locality's zone B; zone A cleared, zone E kept.
    auto p1 = page("Pag1.dbf", 7);
    EXPECT_DOUBLE_EQ(p1.number("L1B"), 1.25); // 10000.5 m2 rounds to even: 1 ha, + 0.25
    EXPECT_DOUBLE_EQ(p1.number("L2B"), 0.4);
    EXPECT_DOUBLE_EQ(p1.number("L3B"), 0.1);
    EXPECT_DOUBLE_EQ(p1.number("L4B"), 0.35);
    EXPECT_DOUBLE_EQ(p1.number("L1A"), 0);
    EXPECT_DOUBLE_EQ(p1.number("L1E"), 2);
    // Yard: INTRA 14 + EXTRA 14 - the built area (80 + 25 + 15 m2).
    auto p4 = page("Pag4.dbf", 7);
    EXPECT_DOUBLE_EQ(p4.number("CCB"), 880);
    EXPECT_DOUBLE_EQ(p4.number("AL1B"), 0.15);
    auto p2 = page("Pag2.dbf", 7);
    EXPECT_DOUBLE_EQ(p2.number("C1S"), 80);
    EXPECT_DOUBLE_EQ(p2.number("C1A"), 1975);
    EXPECT_DOUBLE_EQ(p2.number("C1C"), 1);
    EXPECT_EQ(p2.text("C1Z"), "B");
    EXPECT_EQ(p2.text("C1R"), "III");
    EXPECT_DOUBLE_EQ(p2.number("C2S"), 25);
    EXPECT_DOUBLE_EQ(p2.number("C2A"), 1990);
    EXPECT_DOUBLE_EQ(p2.number("C2C"), 0);
    EXPECT_DOUBLE_EQ(p2.number("NR2"), 2);
    EXPECT_DOUBLE_EQ(p2.number("V1"), 50000); // a valued line is not reset
    EXPECT_EQ(p2.text("AM1"), "DA");
    EXPECT_EQ(p2.text("AM2"), "NU");
    EXPECT_EQ(p2.date("DINV2"), base::Date::fromYmd(RaYear, 1, 1));
    EXPECT_DOUBLE_EQ(p2.number("CAS"), 15);
    EXPECT_DOUBLE_EQ(p2.number("CAA"), 1975);

    // New households take the next identifiers in the register's order.
    auto legal = household(9);
    EXPECT_EQ(legal.text("SATUL"), "SIMON");
    EXPECT_EQ(legal.text("NUMEP"), "SC Agro SRL");
    EXPECT_EQ(legal.text("CNP"), "RO123");
    EXPECT_EQ(legal.text("TIP"), "JURIDICA");
    EXPECT_EQ(legal.text("ADRESA"), "str. Fabricii");
    EXPECT_EQ(legal.text("NOTAX"), "NU");
    EXPECT_EQ(legal.text("SCAUTO"), "NU");
    auto maria = household(10);
    EXPECT_EQ(maria.text("ADRESA"), "nr.7A");
    // A locality without a zone takes the default zone; land without buildings still has a yard.
    EXPECT_DOUBLE_EQ(page("Pag1.dbf", 10).number("L1A"), 2);
    EXPECT_DOUBLE_EQ(page("Pag4.dbf", 10).number("CCA"), 600);
    EXPECT_DOUBLE_EQ(page("Pag4.dbf", 10).number("AL2A"), 0.1);
    // Every household has all its page rows afterwards, numbers 0.
    for (const char *file : {"Pag1.dbf", "Pag2.dbf", "Pag4.dbf", "Pag5.dbf", "Pag6.dbf", "Pag7.dbf", "Pag8.dbf"})
        for (int64_t idgos : {7, 8, 9, 10})
            EXPECT_EQ(db.query("SELECT Count(*) AS N FROM " + table(file) + " WHERE IDGOS=" + std::to_string(idgos))
                          .number("N"),
                      1)
                << file << " " << idgos;
    EXPECT_DOUBLE_EQ(page("Pag6.dbf", 8).number("VN1"), 0);
    EXPECT_FALSE(page("Pag6.dbf", 8).isNull("VN1"));

    // The copy taken before, the list of localities and the audit journal.
    EXPECT_NE(readFile(yearend::dataOldFolder(folders) / "Gospodar.dbf").find("Popescu I."), std::string::npos);
    const auto localities = storage::readLocalityFile(folders.data);
    EXPECT_NE(std::find(localities.begin(), localities.end(), "PREDELUT"), localities.end());
    EXPECT_EQ(db.query("SELECT Count(*) AS N FROM " + table("Jurnal.dbf") + " WHERE OPERATIE=\"Import\"").number("N"), 1);

    // The same archive again: nothing left to change.
    const RaRun again = import(rg1, false);
    ASSERT_EQ(again.outcome, RaRun::Outcome::Imported);
    EXPECT_EQ(again.plan.totals.added, 0);
    EXPECT_EQ(again.plan.totals.changed, 0);
    EXPECT_EQ(again.plan.totals.unchanged, 3);
    EXPECT_TRUE(again.plan.totals.completed.empty());
}

TEST_F(RaImportTest, TheRealRunAfterAnAcceptedDryRunWritesOnlyThePlanItShowed)
{
    const auto rg1 = archive(town());
    const RaRun dry = import(rg1, true);
    ASSERT_EQ(dry.outcome, RaRun::Outcome::DryRun);
    const std::string shown = yearend::reportText(dry.plan);
    auto realRun = [&] {
        return yearend::importArchive(
            ui, folders, rg1, [&](int, int) { return std::optional<yearend::RaChoice>({RaOptions{}, false, shown}); },
            reg::PageDefaults{}, RaYear);
    };

    // Someone adds the roll the dry run showed as new before "Preia acum": nothing is written.
    db.execute("INSERT INTO " + table("Gospodar.dbf")
               + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (9, \"SIMON\", \"3\", \"Agro\", \"JURIDICA\", \"NU\")");
    auto before = dataFiles();
    const RaRun refused = realRun();
    EXPECT_EQ(refused.outcome, RaRun::Outcome::Failed);
    EXPECT_NE(ui.messages.back().text.find("s-au schimbat dupa proba"), std::string::npos) << ui.messages.back().text;
    EXPECT_NE(ui.messages.back().text.find("datele au ramas neschimbate"), std::string::npos);
    EXPECT_EQ(dataFiles(), before);

    // As the dry run saw it, the real run goes through.
    db.execute("DELETE FROM " + table("Gospodar.dbf") + " WHERE IDGOS=9");
    const RaRun real = realRun();
    ASSERT_EQ(real.outcome, RaRun::Outcome::Imported) << ui.messages.back().text;
    EXPECT_EQ(yearend::reportText(real.plan), shown);
}

TEST_F(RaImportTest, EveryDuplicatedRollOfANamedLocalityStopsTheImportBeforeAnyWrite)
{
    RaFixture ra = town();
    // A blank locality sorts first: it must neither hide the real duplicates nor count.
    ra.volume(4, "", 1);
    ra.household(20, 4, "5", "Fara Sat 1");
    ra.household(21, 4, "5", "Fara Sat 2");
    ra.household(22, 1, "12", "Popescu Ion bis");
    ra.household(23, 2, "3", "SC Agro SRL bis");
    const auto before = dataFiles();
    const RaRun run = import(archive(ra), false);
    EXPECT_EQ(run.outcome, RaRun::Outcome::Stopped);
    ASSERT_EQ(run.duplicates.size(), 2u);
    EXPECT_EQ(run.duplicates[0].locality, "BRAN");
    EXPECT_EQ(run.duplicates[1].locality, "SIMON");
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().title, "Problema in baza RA");
    EXPECT_EQ(ui.messages.back().text, "Exista in baza RA 2 de ROL-uri dublate!!\rDe exemplu, localitatea BRAN ROL 12!\r"
                                       "Corectati in RA si mai reveniti!");
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(RaImportTest, OnlyBuildingsLeavesTheLandPagesAlone)
{
    const RaRun run = import(archive(town()), false, RaOptions{false, true});
    ASSERT_EQ(run.outcome, RaRun::Outcome::Imported);
    // Page 1 and 4 get rows only from the completion of the households that had none.
    EXPECT_DOUBLE_EQ(page("Pag1.dbf", 7).number("L1A"), 3);
    EXPECT_DOUBLE_EQ(page("Pag4.dbf", 7).number("CCB"), 0);
    EXPECT_DOUBLE_EQ(page("Pag2.dbf", 7).number("C1S"), 80);
    for (const auto &r : run.plan.rolls)
        EXPECT_EQ(r.changes.find("Pag1("), std::string::npos) << r.changes;
}

TEST_F(RaImportTest, AFailureHalfWayLeavesTheDataFolderAsItWasAndSaysSo)
{
    // Page 7 as an older program left it, its IDGOS one digit wide: the import fails at the
    // completion row of household 10, after the households, the pages and other rows of page 7.
    db.execute("DROP TABLE " + table("Pag7.dbf"));
    db.execute("CREATE TABLE " + table("Pag7.dbf")
               + " (IDGOS DECIMAL(1,0), LIN1 DECIMAL(6,0), LIN2 DECIMAL(6,0), LIN3 DECIMAL(6,0), LIN4 DECIMAL(6,0),"
                 " LIN5 DECIMAL(6,0), LIN6 DECIMAL(6,0))");
    db.execute("INSERT INTO " + table("Pag7.dbf") + " (IDGOS) VALUES (7)");
    const auto before = dataFiles();
    const RaRun run = import(archive(town()), false);
    EXPECT_EQ(run.outcome, RaRun::Outcome::Failed);
    EXPECT_NE(run.error.find("IDGOS"), std::string::npos) << run.error;
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("datele au ramas neschimbate"), std::string::npos);
    EXPECT_NE(ui.messages.back().text, "Preluarea s-a incheiat cu succes !");
    // Only the identifier counter moved (the new households' numbers are not given again).
    auto after = dataFiles();
    after.erase("Kadrela.set");
    auto expected = before;
    expected.erase("Kadrela.set");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(household(7).text("NUMEP"), "Popescu I.");
    EXPECT_TRUE(household(9).isEmpty());
}

TEST_F(RaImportTest, WrongFileEmptyRegisterAndGivingUpStopWithTheirMessages)
{
    writeFile(dir.path() / "ra.zip", "x");
    import(dir.path() / "ra.zip", false);
    EXPECT_EQ(ui.messages.back().text, "Fisierul " + (dir.path() / "ra.zip").string()
                                           + " nu este salvare a Registrului Agricol 2010!");
    writeFile(dir.path() / "bad.rg1", "not an archive");
    import(dir.path() / "bad.rg1", false);
    EXPECT_EQ(ui.messages.back().title, "Preluare date RA 2010");
    EXPECT_EQ(ui.messages.back().text, "Preluare esuata !");

    RaFixture empty;
    empty.volume(1, "BRAN", 1);
    empty.household(1, 1, "", "Fara rol");
    import(archive(empty, "empty.rg1"), false);
    EXPECT_EQ(ui.messages.back().title, "Preluare date");
    EXPECT_EQ(ui.messages.back().text, "Baza de date specificata este goala\rsau nu are trecut numarul unic de ROL!");

    const auto before = dataFiles();
    int asked = 0;
    const RaRun run = yearend::importArchive(
        ui, folders, archive(town(), "town.rg1"),
        [&](int year, int count) {
            ++asked;
            EXPECT_EQ(year, RaYear);
            EXPECT_EQ(count, 5); // cancelled and roll "0" left out
            return std::optional<yearend::RaChoice>();
        },
        reg::PageDefaults{}, RaYear);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.outcome, RaRun::Outcome::Stopped);
    EXPECT_EQ(dataFiles(), before);
    EXPECT_FALSE(std::filesystem::exists(yearend::manualWorkFolder(folders)));
}

} // namespace
} // namespace kadrela::testing
