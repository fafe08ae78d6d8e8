// The borderouri and the lists sent to other authorities, on a small town whose expected
// cells are worked out by hand below and read back by xlrd: the choice of a borderou, one
// borderou, the centralizer, the cumulated borderouri with a column pair per group, the
// exemptions, the land movements and the fines.

#include "reports/borderou.h"
#include "reports/exemption_list.h"
#include "reports/fines_list.h"
#include "reports/land_movements.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/constants_catalogue.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <map>

using namespace kadrela;
using namespace kadrela::reports;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Dereferences the result of Date::parse directly; every caller passes a literal date in
// dd.mm.yyyy form.
base::Date day(const char *text) { return *base::Date::parse(text); }

// Three households of one village: POP ION (roll 2), ANA MARIA (roll 10), BARBU DAN (roll 9).
class TownLists : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the TempDir comes first and data and app, which
    // are built from its path, come after it.
    TempDir dir;
    // Tables live in a Data subfolder, while app is the temporary root itself.
    std::filesystem::path data = dir.path() / "Data";
    std::filesystem::path app = dir.path();
    engine::Database db;
    ScriptedInteraction ui;
    // Holds data, app and the address of ui, so those members must be declared above it to be
    // built before it.
    ListContext context{data, app, &ui};

    void SetUp() override
    {
        // The Data folder has to exist before any table is created inside it.
        std::filesystem::create_directories(data);
        // Every permanent table is created, so the inserts of household, claim and debit find
        // their tables.
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(data, table));
        storage::SettingsStore settings;
        // The town name the reports print: 'Primaria PODENI' on a borderou, 'PODENI' on the
        // cumulated list and 'U.A.T. PODENI' on the land movements.
        settings.setText(storage::GroupForm4, "PrimariaLab", "PODENI");
        // Writes the settings, including the name set just above, to their table in the data
        // folder.
        settings.createIniTable(data);
        // The rolls are text. The single borderou lists these households by name (ANA MARIA, BARBU
        // DAN, POP ION), not in the order they are inserted here.
        household(1, "2", "POP ION", "Str. Mare 1");
        household(2, "10", "ANA MARIA", "Str. Noua 2");
        household(3, "9", "BARBU DAN", "Str. Lunga 3");
    }

    // The quoted full path of a table file, used as the table name in the SQL statements.
    std::string table(const char *file) const { return base::quoteSql(storage::tablePath(data, file)); }

    // The roll of each household id, filled by household() so that claim() can copy ROL without
    // the caller repeating it.
    std::map<int, std::string> rolls;

    // Every household is in village DEALU with the same CNP, type FIZICA and all exemption flags
    // NU or 0; the exemption test changes the flags afterwards.
    void household(int idgos, const std::string &rol, const std::string &numep, const std::string &adresa)
    {
        // Recorded before the insert, so later claims for this id get the same roll.
        rolls[idgos] = rol;
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", \"DEALU\", " + base::quoteSql(rol) + ", " + base::quoteSql(numep)
                   + ", \"1700101123456\", " + base::quoteSql(adresa) + ", \"FIZICA\", \"NU\", \"NU\", \"NU\", \"NU\", 0, \"\", \"NU\")");
    }

    // A Datorii line; nr < 0 leaves NR blank.
    void claim(int iddat, int idgos, const char *grupa, int nr, const char *date, int restini, int suma2, int reduc,
               const char *tip = "M", int suma = 0, int rest = 0, const char *docjus = "")
    {
        // The borderou counts RESTINI and SUMA2 of a line together: claim 3 below, with 100 and
        // 50, shows as 150 under Amenzi.
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DOCJUS, NR, SUMA, REST, REDUC, TIP, SUMA2, RESTINI) VALUES ("
                   + std::to_string(iddat) + ", " + std::to_string(idgos) + ", " + base::quoteSql(date) + ", \"DEALU\", "
                   + base::quoteSql(rolls[idgos]) + ", "
                   + base::quoteSql(grupa) + ", " + base::quoteSql(docjus) + ", " + (nr < 0 ? "NULL" : std::to_string(nr))
                   + ", " + std::to_string(suma) + ", " + std::to_string(rest) + ", " + std::to_string(reduc) + ", "
                   + base::quoteSql(tip) + ", " + std::to_string(suma2) + ", " + std::to_string(restini) + ")");
    }

    // A Debit line whose PENDATA equals DINDATA and whose SUMAC equals SUMAINI; the sign of
    // sumaini gives the direction of the change.
    void debit(int iddeb, int idgos, const char *grupa, int nr, const char *date, int sumaini, const char *categ = "Majorare",
               const char *denum = "", const char *val1 = "", const char *docjus = "")
    {
        // FISIER and CAMP1 are fixed; val1 carries the area as text for the land movements.
        db.execute("INSERT INTO " + table("Debit.dbf")
                   + " (IDDEB, IDGOS, GRUPA, DOCJUS, NR, CATEG, DENUM, DINDATA, PENDATA, FISIER, CAMP1, VAL1, SUMAINI, SUMAC)"
                     " VALUES ("
                   + std::to_string(iddeb) + ", " + std::to_string(idgos) + ", " + base::quoteSql(grupa) + ", "
                   + base::quoteSql(docjus) + ", " + std::to_string(nr) + ", " + base::quoteSql(categ) + ", "
                   + base::quoteSql(denum) + ", " + base::quoteSql(date) + ", " + base::quoteSql(date) + ", \"PAG1\", \"L1A\", "
                   + base::quoteSql(val1) + ", " + std::to_string(sumaini) + ", " + std::to_string(sumaini) + ")");
    }

    // Returns what the xlrd script printed. An empty text means every check held, which is why
    // each call is compared with "".
    std::string check(const std::filesystem::path &file, const std::string &checks) { return xlrdCheck(file, checks); }
};

// The borderouri of the town: a fee of 600,000 lei raised for two households under
// borderou 5 of 1 March (together more than a DECIMAL(6,0) sum holds), a fine and a debit
// change under the same borderou, a fee without a document number, a decrease borderou 7 of
// 10 March (a fee reduction and a debit change sale), a line of another kind (not a
// borderou) and a debit change of April.
class Borderouri : public TownLists {
protected:
    // The base town must be set up first, because claims and debits copy rolls recorded by
    // household().
    void SetUp() override
    {
        TownLists::SetUp();
        // Together with the next line this makes 1,200,000 under borderou 5, more than the 999,999
        // a DECIMAL(6,0) can hold.
        claim(1, 1, "Taxa salubrizare", 5, "01.03.2013", 0, 600000, 0);
        claim(2, 2, "Taxa salubrizare", 5, "01.03.2013", 0, 600000, 0);
        // Counts 100 + 50 = 150 under Amenzi in borderou 5.
        claim(3, 2, "Amenzi", 5, "01.03.2013", 100, 50, 0);
        // A reduction of 30 with no raise, so borderou 7 is a decrease borderou.
        claim(4, 3, "Taxa salubrizare", 7, "10.03.2013", 0, 0, 30);
        // NR stays NULL, so this 40 makes up a borderou of its own, with no number.
        claim(5, 1, "Taxa salubrizare", -1, "01.03.2013", 0, 40, 0);
        // Type T instead of M: the 999 appears in none of the expected sums.
        claim(6, 3, "Amenzi", 5, "01.03.2013", 0, 999, 0, "T");
        debit(1, 3, "Impozit pe cladiri", 5, "01.03.2013", 200);
        // A sale of -70 that the decrease borderou 7 lists as +70.
        debit(2, 1, "Impozit pe cladiri", 7, "10.03.2013", -70, "Vanzare");
        // Number 8 in April. It is a borderou of its own in the choice and falls outside the March
        // period of the centralizer.
        debit(3, 2, "Impozit pe teren intravilan", 8, "15.04.2013", 25);
    }
};

TEST_F(Borderouri, ChoiceSumsEachDocumentWithoutAFieldWidthToOverflow)
{
    // Borderou 5 sums to 600,000 + 600,000 + 150 + 200 = 1,200,350 and the decrease 7 to 30 + 70 =
    // 100. Both the kind and the order of the entries are compared.
    const std::vector<BorderouEntry> expected{
        {BorderouKind::Debit, std::nullopt, day("01.03.2013"), 40},
        {BorderouKind::Debit, 5, day("01.03.2013"), 600000 + 600000 + 150 + 200},
        {BorderouKind::Debit, 8, day("15.04.2013"), 25},
        {BorderouKind::Decrease, 7, day("10.03.2013"), 30 + 70},
    };
    EXPECT_EQ(borderouChoice(data), expected);
}

TEST_F(Borderouri, OneBorderouHasAColumnPerGroupAndARowPerHousehold)
{
    const auto sheet = borderouContent(data, BorderouKind::Debit, 5, day("01.03.2013"));
    // The writer returns its totals, and the last pair is the grand total.
    const auto totals = writeBorderou(context, BorderouKind::Debit, 5, day("01.03.2013"), sheet, dir / "bd5.xls");
    // 150 (Amenzi) + 200 (Impozit pe cladiri) + 1,200,000 (Taxa salubrizare) = 1,200,350.
    EXPECT_EQ(totals.totals.back(), (std::pair<std::string, int64_t>{"TOTAL", 1200350}));
    EXPECT_EQ(check(dir / "bd5.xls", R"(
check(v(0, 0) == 'Primaria PODENI', v(0, 0))
check(v(2, 0) == 'BORDEROU DE DEBITE' and v(3, 0) == 'Nr.5 din 01.03.2013', (v(2, 0), v(3, 0)))
check([v(5, c) for c in range(6)] == ['NR', '', 'S U M A', '', '', 'TOTAL'], [v(5, c) for c in range(6)])
check([v(6, c) for c in range(5)] == ['ROL', 'NUMELE SI PRENUMELE', 'Amenzi', 'Impozit pe cladiri', 'Taxa salubrizare'],
      [v(6, c) for c in range(5)])
rows = [[v(r, c) for c in range(6)] for r in range(7, 11)]
check(rows == [['10', 'ANA MARIA', 150, '', 600000, 600150],
               ['9', 'BARBU DAN', '', 200, '', 200],
               ['2', 'POP ION', '', '', 600000, 600000],
               ['', 'TOTAL', 150, 200, 1200000, 1200350]], rows)
check((5, 6, 2, 5) in sh.merged_cells, sh.merged_cells)
)"),
              "");

    // A decrease borderou lists the lowerings as positive amounts, as the choice shows them;
    // the document without a number is found apart from the numbered ones.
    const auto bs = borderouContent(data, BorderouKind::Decrease, 7, day("10.03.2013"));
    // Only groups with lines in borderou 7 become columns, in name order.
    ASSERT_EQ(bs.groups, (std::vector<std::string>{"Impozit pe cladiri", "Taxa salubrizare"}));
    ASSERT_EQ(bs.rows.size(), 2u);
    // BARBU DAN (roll 9) holds the fee reduction of 30. POP ION's sale of -70 follows as a
    // positive 70.
    EXPECT_EQ(bs.rows[0].keys, (std::vector<std::string>{"9", "BARBU DAN"}));
    EXPECT_EQ(bs.rows[0].amounts, (std::vector<int64_t>{0, 30}));
    EXPECT_EQ(bs.rows[1].amounts, (std::vector<int64_t>{70, 0}));
    EXPECT_EQ(bs.total, 100);
    // std::nullopt picks the line whose NR is NULL, which the numbered borderou 5 did not take in.
    const auto unnumbered = borderouContent(data, BorderouKind::Debit, std::nullopt, day("01.03.2013"));
    ASSERT_EQ(unnumbered.rows.size(), 1u);
    EXPECT_EQ(unnumbered.total, 40);
    // With no number the writer prints 'Nr. din' followed directly by the date.
    writeBorderou(context, BorderouKind::Debit, std::nullopt, day("01.03.2013"), unnumbered, dir / "bd.xls");
    EXPECT_EQ(check(dir / "bd.xls", "check(v(3, 0) == 'Nr. din 01.03.2013', v(3, 0))"), "");
}

TEST_F(Borderouri, CentralizerHasARowPerBorderouOfThePeriod)
{
    const auto sheet = borderouCentralizer(data, day("01.03.2013"), day("31.03.2013"));
    // The centralizer totals are 200 - 70 = 130 for Impozit pe cladiri, 40 + 1,200,000 = 1,200,040
    // for Taxa salubrizare, and 40 + 1,200,350 - 70 = 1,200,320 overall.
    writeBorderouCentralizer(context, day("01.03.2013"), day("31.03.2013"), sheet, dir / "cen.xls");
    // Raises of Datorii and the debit changes with their sign: the fee reduction of borderou
    // 7 is not a raise, its debit change sale counts -70; April is outside.
    EXPECT_EQ(check(dir / "cen.xls", R"(
check(v(2, 0) == 'BORDEROU CENTRALIZATOR 01.03.2013 - 31.03.2013', v(2, 0))
check([v(5, c) for c in range(2, 5)] == ['Amenzi', 'Impozit pe cladiri', 'Taxa salubrizare'], [v(5, c) for c in range(6)])
rows = [[v(r, c) for c in range(6)] for r in range(6, 10)]
check(rows == [[1, ' / 01.03.2013', '', '', 40, 40],
               [2, '5 / 01.03.2013', 150, 200, 1200000, 1200350],
               [3, '7 / 10.03.2013', '', -70, '', -70],
               ['', 'TOTAL', 150, 130, 1200040, 1200320]], rows)
)"),
              "");
}

TEST_F(Borderouri, CumulatedBorderouriGiveEachGroupItsColumnPair)
{
    const auto sheet = cumulatedBorderouri(data, day("01.03.2013"), day("31.03.2013"));
    const auto totals = writeCumulatedBorderouri(context, day("01.03.2013"), day("31.03.2013"), sheet, dir / "bdbs.xls");
    // The March raises are 40 + 1,200,350 = 1,200,390, less the decreases 30 + 70 = 100, giving
    // 1,200,290, the TOTAL of row 12.
    EXPECT_EQ(totals.totals.back(), (std::pair<std::string, int64_t>{"TOTAL", 1200390 - 100}));
    // Besides the asked-for file, the writer leaves BDBS.xls in the data folder.
    EXPECT_TRUE(std::filesystem::exists(data / "BDBS.xls")) << "the persistent copy is written at its first use";
    // Columns: ROL, name, address, Nr., Data, then Debitat/Scazut for Amenzi, Impozit pe
    // cladiri and Taxa salubrizare, then TOTAL.
    EXPECT_EQ(check(dir / "bdbs.xls", R"(
check(v(0, 0) == 'PODENI' and v(2, 0) == 'perioada 01.03.2013 - 31.03.2013', (v(0, 0), v(2, 0)))
check([v(4, c) for c in (5, 7, 9, 11)] == ['Amenzi', 'Impozit pe cladiri', 'Taxa salubrizare', 'TOTAL'],
      [v(4, c) for c in range(12)])
check([v(5, c) for c in range(5, 11)] == ['Debitat', 'Scazut'] * 3, [v(5, c) for c in range(12)])
rows = [[v(r, c) for c in (0, 1, 2, 3)] + [v(r, c) for c in range(5, 12)] for r in range(6, 12)]
check(rows == [['2', 'POP ION', 'Str. Mare 1', '', 0, 0, 0, 0, 40, 0, 40],
               ['10', 'ANA MARIA', 'Str. Noua 2', 5, 150, 0, 0, 0, 600000, 0, 600150],
               ['9', 'BARBU DAN', 'Str. Lunga 3', 5, 0, 0, 200, 0, 0, 0, 200],
               ['2', 'POP ION', 'Str. Mare 1', 5, 0, 0, 0, 0, 600000, 0, 600000],
               ['9', 'BARBU DAN', 'Str. Lunga 3', 7, 0, 0, 0, 0, 0, 30, -30],
               ['2', 'POP ION', 'Str. Mare 1', 7, 0, 0, 0, 70, 0, 0, -70]], rows)
check(xlrd.xldate.xldate_as_tuple(v(10, 4), 0)[:3] == (2013, 3, 10), v(10, 4))
check(fmt(6, 9) == fmt(6, 5), 'the copied pair keeps the amount format')
total = [v(12, c) for c in range(5, 12)]
check(v(12, 1) == 'TOTAL' and total == [150, 0, 200, 70, 1200040, 30, 1200290], total)
check(sorted(m for m in sh.merged_cells if m[0] == 4 and m[2] >= 5)[:3] == [(4, 5, 5, 7), (4, 5, 7, 9), (4, 5, 9, 11)],
      sh.merged_cells)
)"),
              "");

    // A period without borderouri: the template's pair stays, the record area is empty.
    const auto none = cumulatedBorderouri(data, day("01.01.2013"), day("31.01.2013"));
    // With no groups the template's single Debitat/Scazut pair is kept, and the TOTAL row moves up
    // to row 6 with zero sums.
    writeCumulatedBorderouri(context, day("01.01.2013"), day("31.01.2013"), none, dir / "empty.xls");
    EXPECT_EQ(check(dir / "empty.xls", "check(v(6, 1) == 'TOTAL' and v(6, 5) == 0 and v(5, 6) == 'Scazut', [v(6, c) for c in range(8)])"), "");
}

TEST_F(Borderouri, CumulatedListCanBeStopped)
{
    // The same March sheet as in the previous test, now written with a progress that asks to stop.
    const auto sheet = cumulatedBorderouri(data, day("01.03.2013"), day("31.03.2013"));
    int steps = 0;
    // The stop callback answers true on its second call, so writing is broken off with
    // ListCancelled.
    ListProgress progress{&ui, [&] { return ++steps == 2; }};
    EXPECT_THROW(writeCumulatedBorderouri(context, day("01.03.2013"), day("31.03.2013"), sheet, dir / "stopped.xls", progress),
                 ListCancelled);
    // After the cancel, no output file is left under the asked name.
    EXPECT_FALSE(std::filesystem::exists(dir / "stopped.xls"));
}

TEST_F(TownLists, ExemptionsMarkEachExemptionUnderItsColumn)
{
    // A fourth household, roll 1 and no address, so the list must sort rolls 1, 2 and 10.
    household(4, "1", "DINU IOANA", "");
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET SCCLAD=\"DA\" WHERE IDGOS=1");
    // SCTE=3 puts an X in the extravilan column, as the expected row for ANA MARIA shows.
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET SCAUTO=\"DA\", SCTE=3 WHERE IDGOS=2");
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET SCTI=\"DA\", SCCC=\"DA\" WHERE IDGOS=4");
    // BARBU DAN keeps every flag at NU or 0 and is left out, which leaves three rows.
    const auto totals = writeExemptionList(context, exemptedHouseholds(data), dir / "scut.xls");
    // The first total is the number of exempted households, 3.
    EXPECT_EQ(totals.totals.front().second, 3);
    // Columns: Nr, Localitatea, ROL, Nume, Cladiri, Curti-constructii, Auto, Teren intravilan, extravilan.
    EXPECT_EQ(check(dir / "scut.xls", R"(
rows = [[v(r, c) for c in range(9)] for r in range(5, 8)]
check(rows == [[1, 'DEALU', '1', 'DINU IOANA', '', 'X', '', 'X', ''],
               [2, 'DEALU', '2', 'POP ION', 'X', '', '', '', ''],
               [3, 'DEALU', '10', 'ANA MARIA', '', '', 'X', '', 'X']], rows)
check(sh.nrows == 8, sh.nrows)
)"),
              "");
}

TEST_F(TownLists, LandMovementsInHectaresWithTheSignOfTheMovement)
{
    // Intravilan land is in hectares, as the debit change asks for it and page 4 holds it.
    debit(1, 1, "Impozit pe teren intravilan", 11, "05.03.2013", -300, "Vanzare", "Teren arabil", "0.5", "contract");
    debit(2, 2, "Impozit pe teren extravilan", 12, "06.03.2013", 80, "Cumparare", "Vie pe rod", "0,5", "act");
    debit(3, 3, "Impozit pe teren extravilan", 13, "07.03.2013", 10, "Cumparare", "Teren cu ape", "2");
    debit(4, 3, "Impozit pe teren extravilan", 14, "07.03.2013", -10, "Reducere", "Teren arabil", "2");
    debit(5, 1, "Impozit pe teren intravilan", 15, "08.03.2013", 10, "Cumparare", "Curti-constructii", "300");
    // Dated May, outside the March period.
    debit(6, 2, "Impozit pe teren extravilan", 16, "01.05.2013", 10, "Cumparare", "Pasuni - fanete", "1.25");
    const auto totals =
        writeLandMovements(context, day("01.03.2013"), day("31.03.2013"), landMovements(data, day("01.03.2013"), day("31.03.2013")),
                           dir / "te.xls");
    // Two record rows, sheet rows 7 and 8, with the totals in row 9.
    EXPECT_EQ(totals.rows, 2);
    // columns[0] is sheet column 6 (I1) and columns[3] is sheet column 9 (E2).
    EXPECT_DOUBLE_EQ(totals.columns[0], -0.5); // I1
    EXPECT_DOUBLE_EQ(totals.columns[3], 0.5);  // E2: "0,5" written with a decimal comma
    // Columns: Nr, Localitatea, ROL, Denumire, Numar, Din data, I1, E1, I2, E2, ...
    EXPECT_EQ(check(dir / "te.xls", R"(
check(v(0, 0) == 'U.A.T. PODENI' and v(2, 0) == 'perioada 01.03.2013 - 31.03.2013', (v(0, 0), v(2, 0)))
check([v(7, c) for c in range(5)] == [1, 'DEALU', '2', 'contract', 11], [v(7, c) for c in range(6)])
check(v(7, 6) == -0.5 and v(7, 7) == '', [v(7, c) for c in range(6, 16)])
check([v(8, c) for c in (2, 3, 9)] == ['10', 'act', 0.5], [v(8, c) for c in range(16)])
check(v(9, 6) == -0.5 and v(9, 9) == 0.5 and v(9, 7) == 0, [v(9, c) for c in range(6, 16)])
)"),
              "");
}

TEST_F(TownLists, FinesOfOneGroupWithTheFinesPaidWithin48Hours)
{
    // The groups of CODCL lines of type T. Amenzi appears twice in CODCL, and the expected list
    // holds it once, in name order.
    db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (1, \"Taxa salubrizare\", \"\", \"\", \"T\")");
    db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (2, \"Amenzi\", \"\", \"\", \"T\")");
    db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (3, \"Amenzi\", \"\", \"\", \"T\")");
    // Type I, so Impozit pe cladiri is not among the fine groups.
    db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (4, \"Impozit pe cladiri\", \"\", \"\", \"I\")");
    EXPECT_EQ(fineGroups(data), (std::vector<std::string>{"Amenzi", "Taxa salubrizare"}));
    claim(1, 2, "Amenzi", 3, "04.02.2013", 300, 0, 0, "T", 0, 0, "PV 3");
    // Its DOCJUS mentions 48 H, and the expected row has an X in the 48 h column.
    claim(2, 1, "Amenzi", 12, "02.02.2013", 0, 200, 0, "T", 200, 0, "PV 12 achitat in 48 H");
    // All amounts are zero, and the line is not among the expected rows.
    claim(3, 3, "Amenzi", 13, "02.02.2013", 0, 0, 0, "T");
    // Another group, kept out of the Amenzi list.
    claim(4, 3, "Taxa salubrizare", 14, "02.02.2013", 0, 50, 0, "T", 50);

    const auto totals = writeFineList(context, "Amenzi", day("20.03.2013"), fineList(data, "Amenzi", false), dir / "am.xls");
    // Valoarea totals 200 + 300 = 500 and Sold totals 200 + 0 = 200.
    EXPECT_EQ(totals.totals[1].second, 500);
    EXPECT_EQ(totals.totals[2].second, 200);
    // Columns: Nr, Titular, CNP, Localitatea, Adresa, ROL, Detalii, Din data, Valoarea, Sold, 48 h.
    EXPECT_EQ(check(dir / "am.xls", R"(
check(v(0, 0) == 'Lista Amenzi' and v(1, 0) == 'la data de 20.03.2013', (v(0, 0), v(1, 0)))
rows = [[v(r, c) for c in (0, 1, 5, 6, 8, 9, 10)] for r in range(5, 7)]
check(rows == [[1, 'POP ION', '2', 'PV 12 achitat in 48 H', 200, 200, 'X'],
               [2, 'ANA MARIA', '10', 'PV 3', 300, 0, '']], rows)
check(v(7, 8) == 500 and v(7, 9) == 200, [v(7, c) for c in range(11)])
)"),
              "");
    // With the flag set, only POP ION's line of the two remains.
    const auto owing = fineList(data, "Amenzi", true);
    ASSERT_EQ(owing.size(), 1u);
    EXPECT_EQ(owing[0].numep, "POP ION");
}

} // namespace
