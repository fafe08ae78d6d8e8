// The registers on a small town whose expected cells are worked out by hand below and read
// back by xlrd: the roll register (rolls chosen and ordered as numbers, every page one under
// the other) and Registrul Matricol (land per category, dwellings and annexes per material,
// vehicles in one cell, and the three side by side with their general totals).

#include "reports/matricol_register.h"
#include "reports/roll_register.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/constants_catalogue.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "xls/xl_workbook.h"

#include <gtest/gtest.h>

#include <map>

using namespace kadrela;
using namespace kadrela::reports;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Keeps only the rolls, in the order the selection returned them, so the tests compare order as
// well as membership.
std::vector<std::string> rolls(const std::vector<RegisterHousehold> &households)
{
    std::vector<std::string> out;
    for (const auto &h : households)
        out.push_back(h.rol);
    return out;
}

// Village DEALU: POP ION (roll 9), ANA MARIA (10), BARBU DAN (2), CRISTEA VASILE (12A, not a
// number) and the company SC AGRO SRL (11); village VALEA: DOBRE ION (1).
//   POP ION     land: 500 mp curti-constructii, pasune 0.3 and faneata 0.2 ha, 0.1 ha
//               neproductiv (not a column) in the intravilan; arabil 1.25, vie pe rod 0.4,
//               fond forestier 2, pasuni 0.75 ha, livada pe rod 0 in the extravilan, and
//               3 ha arabil of a debit change (not the patrimony); land taxes 40 and 25.
//               A brick house of 80 mp (1975) and one of 30 mp (1990), a wooden annex of
//               20 mp (1985); building tax 150. Two cars and a trailer; vehicle tax 200.
//   ANA MARIA   a wooden house of 60 mp (1960) and a second, brick annex of 15 mp (2000);
//               building tax 70. Three other vehicles; vehicle tax 50. A land line of 0.
//   SC AGRO SRL 10 ha arabil extravilan, land tax 300; buildings valued (tax 900), no areas.
class RegisterTown : public ::testing::Test {
protected:
    // Every test gets its own folder. The tables live in Data under it, and the folder itself
    // serves as the application folder that ListContext receives.
    TempDir dir;
    std::filesystem::path data = dir.path() / "Data";
    std::filesystem::path app = dir.path();
    engine::Database db;
    ScriptedInteraction ui;
    ListContext context{data, app, &ui};

    // Creates every permanent table before any insert, then stores the town's name under both
    // labels and writes the settings into the data folder. Each insert below expects those tables
    // to exist.
    void SetUp() override
    {
        std::filesystem::create_directories(data);
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(data, table));
        storage::SettingsStore settings;
        settings.setText(storage::GroupForm4, "PrimariaLab", "PODENI");
        settings.setText(storage::GroupForm4, "LocalitateaLab", "PODENI");
        settings.createIniTable(data);
        // The DEALU rolls are inserted out of numeric order, and 12A is not a number, so the
        // ordering tests below show the sort rather than the insertion order.
        household(1, "DEALU", "9", "POP ION", "FIZICA");
        household(2, "DEALU", "10", "ANA MARIA", "FIZICA");
        household(3, "DEALU", "2", "BARBU DAN", "FIZICA");
        household(4, "DEALU", "12A", "CRISTEA VASILE", "FIZICA");
        household(5, "DEALU", "11", "SC AGRO SRL", "JURIDICA");
        household(6, "VALEA", "1", "DOBRE ION", "FIZICA");

        const char *intra = "Impozit pe teren intravilan";
        const char *extra = "Impozit pe teren extravilan";
        const char *vehicles = "Impozit pe mijloace de transport";
        // Each call takes the next IDDAT. The quantity goes into CANT with SUMA and SUMA2 at 0, so
        // these lines carry quantities only and the taxes come from SoldCalc below.
        line(1, intra, "Curti-constructii", 500);
        line(1, intra, "Pasune", 0.3);
        line(1, intra, "Faneata", 0.2);
        line(1, intra, "Neproductiv", 0.1);
        line(1, extra, "Teren arabil", 1.25);
        line(1, extra, "Vie pe rod", 0.4);
        line(1, extra, "Fond forestier sau alt teren", 2);
        line(1, extra, "Pasuni - fanete", 0.75);
        line(1, extra, "Livada pe rod", 0);
        // The extravilan arabil line carrying a DOCJUS must stay out of the land columns, so POP
        // ION's arabil stays at 1.25 and not 4.25.
        line(1, extra, "Teren arabil", 3, "Contract 5/2013");
        line(2, intra, "Teren arabil", 0);
        line(5, extra, "Teren arabil", 10);
        line(1, vehicles, "Autoturisme cap.cil. pana la 1600", 2);
        line(1, vehicles, "Remorci, rulote pana la 1 t", 1);
        // Autobuze has a count of 0 and must not appear in the vehicles cell.
        line(1, vehicles, "Autobuze", 0);
        line(2, vehicles, "Alte autovehicule", 3);
        tax(1, intra, 40);
        tax(1, extra, 25);
        tax(5, extra, 300);
        tax(1, "Impozit pe cladiri", 150);
        tax(2, "Impozit pe cladiri", 70);
        tax(5, "Impozit pe cladiri", 900);
        tax(1, vehicles, 200);
        tax(2, vehicles, 50);
        // Field names and values go in the same order. Materials 0, 1 and 2 are read back later as
        // brick, wooden and wooden.
        page2(1, "C1S, C1A, C1C, C2S, C2A, C2C, CAS, CAA, CAC", "80, 1975, 0, 30, 1990, 0, 20, 1985, 1");
        page2(2, "C1S, C1A, C1C, CAS2, CAA2, CAC2", "60, 1960, 2, 15, 2000, 0");
        page2(3, "C1S", "0");
        // SC AGRO SRL gets a value and no areas. Its buildings tax of 900 still reaches the
        // buildings and cumulated sheets.
        page2(5, "V1", "250000");
    }

    std::string table(const char *file) const { return base::quoteSql(storage::tablePath(data, file)); }

    // Copies each household's locality and roll into the Datorii and SoldCalc rows, which repeat
    // them next to IDGOS.
    std::map<int, std::pair<std::string, std::string>> places; // IDGOS -> locality, roll
    // Shared by line() and tax(), so IDDAT and IDRES never repeat. SetUp uses 24 ids, which leaves
    // id 900 in the roll register test free.
    int nextLine = 1;

    void household(int idgos, const std::string &satul, const std::string &rol, const std::string &numep,
                   const std::string &tip)
    {
        places[idgos] = {satul, rol};
        db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", "
                   + base::quoteSql(numep) + ", \"1700101123456\", \"Str. Mare\", " + base::quoteSql(tip) + ", \"NU\")");
    }

    // Each quantity is written with std::to_string, so 0.3 becomes 0.300000. Every line gets UM
    // "ha", including the curti-constructii line that the sheet shows in mp.
    void line(int idgos, const char *grupa, const char *denum, double cant, const char *docjus = "")
    {
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DENUM, DOCJUS, CANT, UM, SUMA, SUMA2, TIP) VALUES ("
                   + std::to_string(nextLine++) + ", " + std::to_string(idgos) + ", \"01.01.2013\", "
                   + base::quoteSql(places[idgos].first) + ", " + base::quoteSql(places[idgos].second) + ", "
                   + base::quoteSql(grupa) + ", " + base::quoteSql(denum) + ", " + base::quoteSql(docjus) + ", "
                   + std::to_string(cant) + ", \"ha\", 0, 0, \"I\")");
    }

    void tax(int idgos, const char *grupa, int suma)
    {
        db.execute("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, DATORI, DEPOZI, MAJORI) VALUES ("
                   + std::to_string(nextLine++) + ", " + std::to_string(idgos) + ", " + base::quoteSql(places[idgos].first)
                   + ", " + base::quoteSql(places[idgos].second) + ", " + base::quoteSql(grupa) + ", "
                   + std::to_string(suma) + ", 0, 0, 0)");
    }

    void page2(int idgos, const std::string &fields, const std::string &values)
    {
        db.execute("INSERT INTO " + table("Pag2.dbf") + " (IDGOS, " + fields + ") VALUES (" + std::to_string(idgos)
                   + ", " + values + ")");
    }

    // On failure, the last message the interaction received is shown, and an empty sheet is
    // returned so the test can go on to its other checks.
    MatricolSheet matricol(MatricolKind kind, MatricolSelection selection = {})
    {
        auto sheet = matricolRegister(ui, data, kind, selection);
        EXPECT_TRUE(sheet.has_value()) << (ui.messages.empty() ? "" : ui.messages.back().text);
        return sheet.value_or(MatricolSheet{});
    }

    std::string check(const std::filesystem::path &file, const std::string &checks) { return xlrdCheck(file, checks); }
};

// Only the locality is set, so rolls run unbounded. Both person types and only households with
// patrimony are taken.
MatricolSelection dealu()
{
    MatricolSelection s;
    s.households.locality = "DEALU";
    return s;
}

// The DEALU interval 9 to 11 also keeps 12A, and the empty selection orders by locality and then
// by roll as a number. This gives 2, 9, 10, 11, 12A for DEALU, then VALEA's 1.
TEST_F(RegisterTown, RollsAreChosenAndOrderedAsNumbers)
{
    RegisterSelection selection{"DEALU", 9, 11, std::nullopt};
    // Compared as text, "10" and "11" come before "9" and fall out of the interval.
    EXPECT_EQ(rolls(registerHouseholds(data, selection)), (std::vector<std::string>{"9", "10", "11", "12A"}));
    EXPECT_EQ(rolls(registerHouseholds(data, {})), (std::vector<std::string>{"2", "9", "10", "11", "12A", "1"}));

    // VALEA has only roll 1, so 5 to 8 finds nothing. There is exactly one message and no
    // household list.
    EXPECT_FALSE(selectRollRegister(ui, data, {"VALEA", 5, 8, std::nullopt}).has_value());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Selectare ROL-uri");
    EXPECT_EQ(ui.messages[0].text, "Nu exista nici un ROL in intervalul specificat!");

    // A scripted "Nu" makes confirmation return false. The question quotes the count passed in,
    // here 4.
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(confirmRollPrinting(ui, 4));
    EXPECT_EQ(ui.messages.back().title, "Listare ROL-uri");
    EXPECT_EQ(ui.messages.back().text, "Am pregatit pentru listare 4 ROL-uri.\rDoriti sa le trimit la imprimanta ?");
}

// Roll 10's buildings tax starts with 50 owed, and 120 is debited on 01.01.2013. The page shows
// them as a running total, 50 and then 50 + 120 = 170, which is also the DEBIT total.
TEST_F(RegisterTown, RollRegisterWritesThePagesOneUnderTheOther)
{
    // ANA MARIA owes 50 lei from last year and is debited 120 this year.
    db.execute("UPDATE " + table("SoldCalc.dbf") + " SET DATORI=50 WHERE IDGOS=2 AND GRUPA=\"Impozit pe cladiri\"");
    db.execute("INSERT INTO " + table("Datorii.dbf")
               + " (IDDAT, IDGOS, DINDATA, GRUPA, DENUM, DOCJUS, SUMA2, TIP) VALUES (900, 2, \"01.01.2013\", "
                 "\"Impozit pe cladiri\", \"Cladiri\", \"\", 120, \"I\")");
    // Rolls 9, 10, 11 and 12A make four pages, and all of them are written on one sheet ("Foi" 1).
    const auto households = selectRollRegister(ui, data, {"DEALU", 9, 11, std::nullopt});
    ASSERT_TRUE(households);
    const auto totals = exportRollRegister(context, 2013, *base::Date::parse("15.05.2013"), *households, dir / "rol.xls");
    EXPECT_EQ(totals.totals[0], (std::pair<std::string, int64_t>{"ROL-uri", 4}));
    EXPECT_EQ(totals.totals[1], (std::pair<std::string, int64_t>{"Foi", 1}));
    EXPECT_EQ(totals.totals[2], (std::pair<std::string, int64_t>{"DEBIT", 170}));
    // Each page starts two rows after the last row of the page before: the row above a header must
    // be empty and the one before that filled. xlrd gives column widths in 1/256 of a character,
    // so 12 * 256 means 12 characters.
    EXPECT_EQ(check(dir / "rol.xls", R"(
heads = [r for r in range(sh.nrows) if v(r, 9) == 'Nr.ROL']
check([v(r + 1, 9) for r in heads] == ['9', '10', '11', '12A'], [v(r + 1, 9) for r in heads])
check(v(heads[0], 0) == 'Localitatea :DEALU' and v(heads[0] + 2, 3) == 'POP ION', v(heads[0] + 2, 3))
# Each page starts two rows past the last row of the one before.
check(v(heads[1] - 2, 3) != '' and v(heads[1] - 1, 3) == '', [v(r, 3) for r in range(heads[1] - 3, heads[1])])
page = [[v(r, c) for c in (0, 3, 6, 8)] for r in range(heads[1], heads[2]) if v(r, 0) == 'IMPOZIT PE CLADIRI' or v(r, 3) == 'Debit 2013']
check(page[0] == ['IMPOZIT PE CLADIRI', 'L.R. / L.P.', 50, 50] and page[1] == ['', 'Debit 2013', 120, 170], page)
check(abs(sh.colinfo_map[0].width - 12 * 256) < 256 and abs(sh.colinfo_map[2].width - 13 * 256) < 256,
      (sh.colinfo_map[0].width, sh.colinfo_map[2].width))
)"),
              "");
}

// Only two DEALU households have land other than 0. POP ION has curti 500 mp, pasune 0.3 + faneata
// 0.2 = 0.5 ha and intravilan tax 40. His extravilan is arabil 1.25, vii 0.4, padure 2 and pasune
// 0.75, with tax 25, so his general total is 65. SC AGRO SRL has only arabil 10 and tax 300. The
// general total is 40 + 325 = 365.
TEST_F(RegisterTown, LandGoesIntoTheColumnsOfItsCategories)
{
    // Neproductiv 0.1 has no column and livada pe rod is 0. Both leave their cells empty, which is
    // why Livezi is blank.
    const auto sheet = matricol(MatricolKind::Land, dealu());
    const auto totals = writeMatricolRegister(context, sheet, dir / "teren.xls");
    EXPECT_EQ(totals.totals, (std::vector<std::pair<std::string, int64_t>>{{"Gospodarii", 2},
                                                                          {"TEREN INTRAVILAN TOTAL impozit", 40},
                                                                          {"TEREN EXTRAVILAN TOTAL impozit", 325},
                                                                          {"TOTAL general", 365}}));
    EXPECT_EQ(check(dir / "teren.xls", R"(
check([v(0, 0), v(0, 1)] == ['Localitatea', 'DEALU'], [v(0, 0), v(0, 1)])
check(v(2, 2) == 'REGISTRUL MATRICOL' and v(3, 2) == 'TERENURI', (v(2, 2), v(3, 2)))
check([v(5, c) for c in (0, 1, 2, 9, 15)] == ['ROL', 'Numele si Prenumele', 'TEREN INTRAVILAN', 'TEREN EXTRAVILAN', 'TOTAL'],
      [v(5, c) for c in range(16)])
check([v(6, c) for c in range(2, 15)] == ['Curti-c.', 'Arabil', 'Vii', 'Livezi', 'Padure', 'Pasune', 'TOTAL',
                                          'Arabil', 'Vii', 'Livezi', 'Padure', 'Pasune', 'TOTAL'], [v(6, c) for c in range(16)])
check([v(7, c) for c in (2, 3, 8, 9, 15)] == ['mp', 'ha', 'impozit', 'ha', 'general'], [v(7, c) for c in range(16)])
rows = [[v(r, c) for c in range(16)] for r in range(8, 11)]
check(rows == [['9', 'POP ION', 500, '', '', '', '', 0.5, 40, 1.25, 0.4, '', 2, 0.75, 25, 65],
               ['11', 'SC AGRO SRL', '', '', '', '', '', '', '', 10, '', '', '', '', 300, 300],
               ['', 'TOTAL', 500, '', '', '', '', 0.5, 40, 11.25, 0.4, '', 2, 0.75, 325, 365]], rows)
check((5, 6, 2, 9) in sh.merged_cells and (5, 6, 9, 15) in sh.merged_cells, sh.merged_cells)
)"),
              "");

    // The person type, and the households without land.
    auto naturalPersons = dealu();
    // Requiring FIZICA drops SC AGRO SRL and leaves POP ION alone.
    naturalPersons.households.personType = "FIZICA";
    EXPECT_EQ(matricol(MatricolKind::Land, naturalPersons).rows.size(), 1u);
    // Rolls 10 to 11, taking households without patrimony too: ANA MARIA (land only at 0), SC AGRO
    // SRL and 12A. 12A is kept although it is not a number within the interval.
    auto everyone = dealu();
    everyone.households.firstRol = 10;
    everyone.households.lastRol = 11;
    everyone.withoutPatrimony = true;
    const auto all = matricol(MatricolKind::Land, everyone);
    ASSERT_EQ(all.rows.size(), 3u);
    EXPECT_EQ(all.rows[0].rol, "10");
    EXPECT_EQ(all.rows[2].rol, "12A") << "a roll that is not a number is always taken";

    // Back to patrimony only, with FIZICA: ANA MARIA's land is 0 and 12A has none, so nothing is
    // left and the register reports an empty interval.
    everyone.withoutPatrimony = false;
    everyone.households.personType = "FIZICA";
    EXPECT_FALSE(matricolRegister(ui, data, MatricolKind::Land, everyone).has_value());
    EXPECT_EQ(ui.messages.back().title, "Listare Matricola");
    EXPECT_EQ(ui.messages.back().text, "Nu exista nici un ROL in intervalul specificat!");
}

// POP ION's brick houses add up to 80 + 30 = 110 mp, shown with 1990. His annex of material 1 goes
// under the wooden annexes. ANA MARIA's house of material 2 goes under wooden dwellings, and her
// second annex (the CA*2 fields) under brick annexes. BARBU DAN's area of 0 gives no row. The tax
// total is 150 + 70 + 900 = 1120.
TEST_F(RegisterTown, DwellingsAndAnnexesAreSplitByMaterial)
{
    const auto sheet = matricol(MatricolKind::Buildings, dealu());
    const auto totals = writeMatricolRegister(context, sheet, dir / "cladiri.xls");
    EXPECT_EQ(totals.totals.back(), (std::pair<std::string, int64_t>{"TOTAL impozit", 1120}));
    // A brick house and a wooden annex fill "Beton,caramida" under LOCUINTE and
    // "Lemn,chirpici" under CLADIRI ANEXE; the second annex counts like the first; a
    // company's valued buildings show their tax only.
    EXPECT_EQ(check(dir / "cladiri.xls", R"(
check([v(5, c) for c in (2, 6, 10)] == ['LOCUINTE', 'CLADIRI ANEXE', 'TOTAL'], [v(5, c) for c in range(11)])
check([v(6, c) for c in range(2, 10)] == ['Beton,caramida', '', 'Lemn,chirpici', ''] * 2, [v(6, c) for c in range(11)])
check([v(7, c) for c in range(2, 11)] == ['(mp)', 'anul'] * 4 + ['impozit'], [v(7, c) for c in range(11)])
rows = [[v(r, c) for c in range(11)] for r in range(8, 12)]
check(rows == [['9', 'POP ION', 110, 1990, '', '', '', '', 20, 1985, 150],
               ['10', 'ANA MARIA', '', '', 60, 1960, 15, 2000, '', '', 70],
               ['11', 'SC AGRO SRL', '', '', '', '', '', '', '', '', 900],
               ['', 'TOTAL', 110, '', 60, '', 15, '', 20, '', 1120]], rows)
check((6, 7, 2, 4) in sh.merged_cells, sh.merged_cells)
)"),
              "");
}

// Each vehicle line with a count other than 0 becomes "name count buc; " in one cell, joined in
// the order inserted. The row's total is its vehicle tax alone: 200 and 50, with 250 in all.
TEST_F(RegisterTown, VehiclesAreListedInOneCell)
{
    const auto sheet = matricol(MatricolKind::Vehicles, dealu());
    writeMatricolRegister(context, sheet, dir / "auto.xls");
    EXPECT_EQ(check(dir / "auto.xls", R"(
check([v(5, c) for c in range(2, 5)] == ['Mijloace de transport', 'Impozit', 'TOTAL'], [v(5, c) for c in range(5)])
check([v(7, c) for c in range(3, 5)] == ['Mij.transport', 'general'], [v(7, c) for c in range(5)])
rows = [[v(r, c) for c in range(5)] for r in range(8, 11)]
check(rows == [['9', 'POP ION', 'Autoturisme cap.cil. pana la 1600 2 buc; Remorci, rulote pana la 1 t 1 buc; ', 200, 200],
               ['10', 'ANA MARIA', 'Alte autovehicule 3 buc; ', 50, 50],
               ['', 'TOTAL', '', 250, 250]], rows)
)"),
              "");
}

// Each row adds its buildings, land and vehicle taxes. POP ION gives 150 + 40 + 25 + 200 = 415,
// ANA MARIA 70 + 50 = 120, SC AGRO SRL 900 + 300 = 1200, and together 1735.
TEST_F(RegisterTown, CumulatSumsEachHouseholdsRegistersIntoItsGeneralTotal)
{
    const auto sheet = matricol(MatricolKind::Cumulated, dealu());
    const auto totals = writeMatricolRegister(context, sheet, dir / "cumulat.xls");
    EXPECT_EQ(totals.totals.back(), (std::pair<std::string, int64_t>{"TOTAL GENERAL", 1735}));
    // Buildings (columns 2 to 10), land without its own general total (11 to 23), vehicles
    // (24, 25), then TOTAL GENERAL: one row per household, whatever register it appears in.
    EXPECT_EQ(check(dir / "cumulat.xls", R"(
check(v(3, 2) == 'CUMULAT', v(3, 2))
check([v(5, c) for c in (2, 6, 10, 11, 18, 24, 25, 26)] ==
      ['LOCUINTE', 'CLADIRI ANEXE', 'TOTAL', 'TEREN INTRAVILAN', 'TEREN EXTRAVILAN', 'Mijloace de transport', 'Impozit', 'TOTAL'],
      [v(5, c) for c in range(27)])
check(v(7, 26) == 'GENERAL', v(7, 26))
rows = [[v(r, c) for c in (0, 1, 2, 10, 11, 17, 23, 24, 25, 26)] for r in range(8, 12)]
check(rows == [['9', 'POP ION', 110, 150, 500, 40, 25, 'Autoturisme cap.cil. pana la 1600 2 buc; Remorci, rulote pana la 1 t 1 buc; ', 200, 415],
               ['10', 'ANA MARIA', '', 70, '', '', '', 'Alte autovehicule 3 buc; ', 50, 120],
               ['11', 'SC AGRO SRL', '', 900, '', '', 300, '', '', 1200],
               ['', 'TOTAL', 110, 1120, 500, 40, 325, '', 250, 1735]], rows)
)"),
              "");
    // The working table of the row totals lived in the application folder and is gone.
    EXPECT_FALSE(std::filesystem::exists(data / "tot.dbf"));
    // No file whose name starts with "tot" may remain in the application folder after writing.
    for (const auto &entry : std::filesystem::directory_iterator(app))
        EXPECT_EQ(entry.path().filename().string().rfind("tot", 0), std::string::npos) << entry.path();
}

// The predicate answers "stop" on its third call. asked being exactly 3 shows the run stops at
// once and asks no more.
TEST_F(RegisterTown, AStoppedRegisterWritesNothing)
{
    const auto households = selectRollRegister(ui, data, {});
    ASSERT_TRUE(households);
    int asked = 0;
    const ListProgress stopAtTheThird{&ui, [&asked] { return ++asked > 2; }};
    EXPECT_THROW(exportRollRegister(context, 2013, *base::Date::parse("15.05.2013"), *households, dir / "rol.xls",
                                    stopAtTheThird),
                 ListCancelled);
    EXPECT_EQ(asked, 3);
    // Stopping must leave no partly written file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "rol.xls"));
    // The counter is reset so that the cumulated register, built from all three registers, is also
    // stopped at its third step.
    asked = 0;
    EXPECT_THROW(matricolRegister(ui, data, MatricolKind::Cumulated, dealu(), stopAtTheThird), ListCancelled);
}

// A list too long for one sheet goes on in a second one that other readers see.
TEST(RegisterWorkbook, AnAddedSheetIsReadByOtherReaders)
{
    TempDir dir;
    xls::Workbook book(u"Sheet1");
    // xlrd reads the last row back at index 65535, so MaxRows - 1 is 65535 and the first sheet is
    // full.
    book.sheet(0).setText(xls::MaxRows - 1, 0, "last row");
    xls::Sheet &second = book.addSheet(u"Sheet2");
    second.setText(0, 0, "first row");
    second.setNumber(1, 9, 42);
    book.save(dir / "two.xls");
    // Both sheet names are read back, and the values of the second sheet are found through xlrd's
    // sheet_by_index(1), not only through the first sheet.
    EXPECT_EQ(xlrdCheck(dir / "two.xls", R"(
check(book.nsheets == 2 and book.sheet_names() == ['Sheet1', 'Sheet2'], book.sheet_names())
check(sh.cell_value(65535, 0) == 'last row', sh.nrows)
s2 = book.sheet_by_index(1)
check(s2.cell_value(0, 0) == 'first row' and s2.cell_value(1, 9) == 42, (s2.nrows, s2.ncols))
)"),
              "");
}

} // namespace
