/*
 * Runs runStartup on a temporary installation folder under a clock fixed to noon of a March day
 * and checks what it leaves on disk: tables created with their exact layouts, models written,
 * registry and counter entries, and older layouts upgraded with their data kept. The first start
 * of each day also packs tables, deletes rows of unknown localities and resets identifier
 * counters. A second start on the same day changes no file, and moving the clock to the next day
 * triggers the maintenance once. Tables are read back through SQL on the engine and through a
 * separate dbf reader. A shared server folder is refused when incomplete and left unchanged when
 * complete.
 */
#include "schema_dbf_reader.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/clock.h"
#include "base/date.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/registry.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "storage/constants_catalogue.h"
#include "storage/localities.h"
#include "storage/schema.h"
#include "storage/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>

using namespace kadrela;
using namespace kadrela::storage;
namespace kt = kadrela::testing;
namespace fs = std::filesystem;

namespace {

// Noon of a day of March 2013, local time.
base::Clock::TimePoint dayOfMarch(int day)
{
    // tm_mon counts from 0 and tm_year from 1900. tm_isdst of -1 lets mktime work out daylight
    // saving, and noon keeps the date the same when the hour shifts.
    std::tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 2;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

std::string upper(std::string s)
{
    // Bytes go through unsigned char because std::toupper is undefined for negative char values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Maps each regular file's name to its full bytes, skipping files ending in .lock, so two
// snapshots of a folder compare its contents exactly.
std::map<std::string, std::string> folderContents(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().extension() == ".lock")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// home is the installation folder and data its Data subfolder; the registry is an ini file in the
// temporary folder beside them.
class StartupTest : public ::testing::Test {
protected:
    kt::TempDir dir;
    fs::path home = dir.path() / "app";
    fs::path data = home / "Data";
    base::Registry registry{dir.path() / "registry.ini"};
    engine::Database db;

    // Every test starts on 4 March, and the clock is released after each test so the fixed day
    // does not reach other tests.
    void SetUp() override { base::Clock::set(dayOfMarch(4)); }
    void TearDown() override { base::Clock::reset(); }

    StartupReport start(kt::ScriptedInteraction &ui)
    {
        // A new SettingsStore for each start, so nothing an earlier start loaded carries over in
        // memory.
        SettingsStore settings;
        return runStartup(home, registry, ui, settings);
    }
    StartupReport start()
    {
        kt::ScriptedInteraction ui;
        auto r = start(ui);
        // The streamed text is built only when the expectation fails, so messages.front() is read
        // only when a message exists.
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().title << ": " << ui.messages.front().text;
        return r;
    }
    std::string table(const char *file) const { return base::quoteSql(tablePath(data, file)); }
    void sql(const std::string &statement) { db.execute(statement); }
    // An empty condition counts the whole table.
    int64_t count(const char *file, const std::string &where = {})
    {
        auto rs = db.query("SELECT Count(*) AS TOT FROM " + table(file) + (where.empty() ? "" : " WHERE " + where));
        rs.first();
        return static_cast<int64_t>(rs.number("TOT"));
    }
    // Counters and LASTPACK are read from the SERVER section of the data folder's settings ini.
    std::string counter(const char *key) const
    {
        return base::IniFile(settingsIniPath(data)).read("SERVER", key);
    }
    // Makes a table from a raw SQL field list, the layout an older version would have left.
    void createOld(const char *file, const std::string &fields)
    {
        fs::create_directories(data);
        sql("CREATE TABLE " + table(file) + " (" + fields + ")");
    }
};

} // namespace

TEST_F(StartupTest, EmptyFolderGetsEveryTableWithExactlyItsFields)
{
    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    // A Temp folder is made beside Data; the local data folder is not shared, and every permanent
    // table is reported as created.
    EXPECT_TRUE(fs::is_directory(home / "Temp"));
    EXPECT_EQ(r.folders.data, data);
    EXPECT_FALSE(r.folders.isShared());
    ASSERT_EQ(r.tablesCreated.size(), permanentTables().size());

    for (const auto &t : permanentTables()) {
        SCOPED_TRACE(t.fileName);
        ASSERT_TRUE(fs::exists(data / t.fileName)) << "created under the name the table list gives";
        const auto dbf = kt::readDbfIndependently(data / t.fileName);
        std::vector<std::string> expected, actual;
        // Expected strings follow the table list: upper-cased name, type, stored width and
        // decimals. Read names are upper-cased too, so only the case of a name's letters may
        // differ.
        for (const auto &f : t.fields)
            expected.push_back(upper(f.name) + " " + f.type + " " + std::to_string(storedWidth(f)) + " " +
                               std::to_string(f.decimals));
        for (const auto &f : dbf.fields)
            actual.push_back(upper(f.substr(0, f.find(' '))) + f.substr(f.find(' ')));
        EXPECT_EQ(actual, expected);
        // Every created table must carry the language value "c8".
        EXPECT_EQ(dbf.language, "c8");
        // Only Ini.dbf, with one row per catalogue constant, and CODCL.dbf, with 12 code rows
        // numbered 1 to 12, start with rows.
        const size_t rows = t.fileName == "Ini.dbf" ? constantCatalogue().size() : t.fileName == "CODCL.dbf" ? 12 : 0;
        EXPECT_EQ(dbf.rows.size(), rows);
    }
    const auto codes = kt::readDbfIndependently(data / "CODCL.dbf");
    EXPECT_EQ(codes.at(0, "IDCOD"), "1");
    EXPECT_EQ(codes.at(11, "IDCOD"), "12");

    // The seven models written into the data folder, in the order given.
    EXPECT_EQ(r.templatesWritten, (std::vector<std::string>{"RegCasa.xls", "ListPlat.xls", "Titlu.rtf",
                                                            "Instiintare.rtf", "ConfirmareD.rtf", "AIP.rtf",
                                                            "Aferent.rtf"}));
    EXPECT_GT(fs::file_size(data / "RegCasa.xls"), 0u);
    EXPECT_GT(fs::file_size(data / "ListPlat.xls"), 0u);
    EXPECT_GT(fs::file_size(data / "Titlu.rtf"), 0u);

    EXPECT_TRUE(r.householdsEmpty);
    EXPECT_TRUE(r.upgradeSteps.empty()) << "a new database has the current layout";
    EXPECT_EQ(registry.read("VER"), "Kadrela ver.2.45");
    EXPECT_EQ(registry.read("CALE"), home.string());
    // LASTPACK holds today's day number, which is what makes a later start on the same day not the
    // first.
    EXPECT_EQ(counter("LASTPACK"), std::to_string(base::Date::today().dayNumber()));
}

TEST_F(StartupTest, ASecondStartOnTheSameDayChangesNothing)
{
    ASSERT_TRUE(start().completed);
    // Work of the day: an orphan row, a counter ahead of its table, a retouched template.
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (1, 1, \"NICAIERI\", \"7\")");
    base::IdentifierAllocator(settingsIniPath(data)).set("SERVER", "IDGOS", "100");
    std::ofstream(data / "RegCasa.xls", std::ios::binary | std::ios::app) << "retouched";
    const auto before = folderContents(data);

    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_FALSE(r.firstStartOfDay);
    EXPECT_TRUE(r.tablesCreated.empty());
    EXPECT_TRUE(r.upgradeSteps.empty());
    EXPECT_FALSE(r.datoriiPacked);
    EXPECT_TRUE(r.tablesPacked.empty());
    EXPECT_TRUE(r.counters.empty());
    EXPECT_EQ(r.orphanRowsDeleted, 0);
    // Compared byte by byte over every file except .lock files, so no template is rewritten and no
    // table packed.
    EXPECT_EQ(folderContents(data), before) << "no file of the data folder changed";
    EXPECT_EQ(counter("IDGOS"), "100");
}

TEST_F(StartupTest, TheNextDayPacksCleansOrphansAndResynchronisesOnce)
{
    ASSERT_TRUE(start().completed);
    const std::string gospodar = table("Gospodar.dbf");
    // Household 9 is inserted and then deleted, leaving a deleted record that only packing removes
    // from the file.
    sql("INSERT INTO " + gospodar + " (IDGOS, SATUL, ROL) VALUES (5, \"DEALU\", \"1\")");
    sql("INSERT INTO " + gospodar + " (IDGOS, SATUL, ROL) VALUES (9, \"DEALU\", \"2\")");
    sql("DELETE FROM " + gospodar + " WHERE IDGOS=9"); // a deleted record for the packing
    {
        kt::ScriptedInteraction ui;
        // VALEA becomes a known locality without any household, so rows naming VALEA are not
        // orphans.
        ASSERT_TRUE(addLocality(ui, data, {0, "VALEA", "A", "IV"}).has_value());
    }
    // Amounts owed: of a known locality, of an unknown one, and without locality and roll.
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (40, 5, \"DEALU\", \"1\")");
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (41, 6, \"GONE\", \"3\")");
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (42, 6, \"GONE\", \"\")");
    // The SoldCalc row of VALEA is kept. Chitante row 3 has neither locality nor roll and stays,
    // while row 4 of GONE is an orphan.
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL) VALUES (17, 6, \"VALEA\", \"3\")");
    sql("INSERT INTO " + table("Chitante.dbf") + " (IDCHIT, IDGOS, IDANUL, SATUL, ROL) VALUES (3, -1, -1, \"\", \"\")");
    sql("INSERT INTO " + table("Chitante.dbf") + " (IDCHIT, IDGOS, IDANUL, SATUL, ROL) VALUES (4, 6, 2, \"GONE\", \"3\")");
    // A document that changed only balances: its snapshot is in UndelSold.dbf alone.
    sql("INSERT INTO " + table("UndelSold.dbf") + " (IDANUL, IDGOS, IDRES) VALUES (7, 5, 17)");
    // ChitAnul holds document 11, the highest document number of any table.
    sql("INSERT INTO " + table("ChitAnul.dbf") + " (IDCHIT, IDGOS) VALUES (11, 5)");
    const auto sizeBefore = fs::file_size(data / "Gospodar.dbf");

    // Moving to 5 March makes the next start the first of a new day.
    base::Clock::set(dayOfMarch(5));
    kt::ScriptedInteraction ui;
    const StartupReport r = start(ui);
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(r.firstStartOfDay);
    EXPECT_TRUE(r.datoriiPacked);
    // DEALU comes from the households and VALEA from addLocality; the first of the list is the
    // current locality.
    EXPECT_EQ(r.localities, (std::vector<std::string>{"DEALU", "VALEA"}));
    EXPECT_EQ(r.currentLocality, "DEALU");

    // Two orphans are deleted, Datorii row 41 and Chitante row 4, so Datorii keeps rows 40 and 42.
    EXPECT_EQ(r.orphanRowsDeleted, 2);
    EXPECT_EQ(count("Datorii.dbf"), 2);
    EXPECT_EQ(count("Datorii.dbf", "IDDAT=41"), 0);
    EXPECT_EQ(count("Chitante.dbf"), 1) << "the payment without debit has no locality and stays";
    EXPECT_EQ(count("SoldCalc.dbf"), 1);
    EXPECT_EQ(readLocalityFile(data), r.localities);

    // The file shrinks because household 9's deleted record is packed away.
    EXPECT_LT(fs::file_size(data / "Gospodar.dbf"), sizeBefore) << "the deleted record was packed away";
    EXPECT_EQ(r.tablesPacked.size(), dailyPackingOrder().size() - 1);
    ASSERT_FALSE(ui.progressLog.empty());
    EXPECT_EQ(ui.progressLog.back(), "hide");
    EXPECT_EQ(ui.progressLog[ui.progressLog.size() - 2], "pos:65");

    // Each counter is one past the highest identifier found: IDGOS 5+1 once household 9 is gone,
    // IDDAT 42+1, IDRES 17+1, IDCHIT 11+1 from ChitAnul, IDANUL 7+1 from UndelSold, IDCOD 12+1
    // from the default codes.
    std::map<std::string, int64_t> counters(r.counters.begin(), r.counters.end());
    EXPECT_EQ(counters["IDGOS"], 6) << "the deleted household 9 no longer counts";
    EXPECT_EQ(counters["IDDAT"], 43);
    EXPECT_EQ(counters["IDRES"], 18);
    EXPECT_EQ(counters["IDCHIT"], 12) << "cancelled lines keep their document numbers";
    EXPECT_EQ(counters["IDANUL"], 8) << "Without counting UndelSold.dbf: 1, and the next document would share snapshot 7";
    EXPECT_EQ(counters["IDCOD"], 13);
    EXPECT_EQ(counters["IDCONF"], 1) << "an empty Confirm.dbf gives 1";
    EXPECT_EQ(counter("IDGOS"), "6");
    EXPECT_EQ(counter("IDANUL"), "8");

    // Later the same day: nothing again.
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (50, 6, \"GONE\", \"3\")");
    const StartupReport again = start();
    EXPECT_FALSE(again.firstStartOfDay);
    EXPECT_EQ(count("Datorii.dbf", "IDDAT=50"), 1);
    EXPECT_TRUE(again.counters.empty());
}

// The first start reads only the localities and rolls of the amounts owed to find an
// orphan, and deletes what the one statement of the rule deletes: a row of an unknown
// locality among many of known ones, a known name in other letters' case; never a row
// without locality or roll.
TEST_F(StartupTest, AnOrphanIsFoundAmongManyRowsOfKnownLocalities)
{
    ASSERT_TRUE(start().completed);
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL) VALUES (5, \"DEALU\", \"1\")");
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL) VALUES (6, \"VALEA\", \"2\")");
    // Each case inserts its odd rows amid the known rows and states how many of them the start
    // must delete.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, const char *>> odd; // (SATUL, ROL) amid the known rows
        int64_t deleted;
    } cases[] = {
        {"every row of a known locality", {}, 0},
        {"one row of an unknown locality", {{"GONE", "3"}}, 1},
        {"a known name in other letters' case", {{"dealu", "1"}}, 1},
        {"no roll, or no locality", {{"GONE", ""}, {"", "4"}}, 0},
    };
    // Even i gives VALEA with roll 1, odd i gives DEALU with roll 2; the odd rows go in just
    // before row 750, in the middle of the table.
    constexpr int kKnownRows = 1500;
    int day = 5;
    for (const auto &c : cases) {
        // Datorii is emptied for each case, and identifiers restart at 1.
        sql("DELETE FROM " + table("Datorii.dbf"));
        int id = 0;
        const auto insert = [&](const std::string &satul, const std::string &rol) {
            sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (" + std::to_string(++id)
                + ", 5, \"" + satul + "\", \"" + rol + "\")");
        };
        for (int i = 0; i < kKnownRows; ++i) {
            if (i == kKnownRows / 2)
                for (const auto &[satul, rol] : c.odd)
                    insert(satul, rol);
            insert(i % 2 ? "DEALU" : "VALEA", std::to_string(i % 2 + 1));
        }
        engine::forgetCachedTables(); // the table read from its file, as a fresh start reads it
        // Each case runs on a new day, 5 to 8 March, so every start is that day's first.
        base::Clock::set(dayOfMarch(day++));
        const StartupReport r = start();
        ASSERT_TRUE(r.completed) << c.name << ": " << r.error;
        // "dealu" in lower case is deleted, so locality names are compared with case; rows lacking
        // a roll or a locality are never deleted.
        EXPECT_EQ(r.orphanRowsDeleted, c.deleted) << c.name;
        EXPECT_EQ(count("Datorii.dbf"), kKnownRows + static_cast<int64_t>(c.odd.size()) - c.deleted) << c.name;
        // All 1500 known rows survive in every case.
        EXPECT_EQ(count("Datorii.dbf", "SATUL=\"DEALU\" OR SATUL=\"VALEA\""), kKnownRows) << c.name;
    }
}

TEST_F(StartupTest, TheAdministrationLockSkipsTheCleanUpButNotThePackingOfAmountsOwed)
{
    ASSERT_TRUE(start().completed);
    // ADMINBLOCAT set to "Da" in the settings file turns the lock on for the next start.
    base::IniFile(settingsIniPath(data)).write("Server", "ADMINBLOCAT", "Da");
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (41, 6, \"GONE\", \"3\")");
    // A stale locality file, an orphan row and IDDAT 500 are set so each can show that the lock
    // left it alone.
    writeLocalityFile(data, {"OLD"});
    base::IdentifierAllocator(settingsIniPath(data)).set("SERVER", "IDDAT", "500");

    base::Clock::set(dayOfMarch(5));
    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_TRUE(r.firstStartOfDay);
    EXPECT_TRUE(r.datoriiPacked);
    // The day is still marked done and Datorii still packed. The orphan is not deleted, no other
    // table is packed, and the counters and locality file stay as they were.
    EXPECT_EQ(counter("LASTPACK"), std::to_string(base::Date::today().dayNumber()));
    EXPECT_EQ(count("Datorii.dbf"), 1);
    EXPECT_TRUE(r.tablesPacked.empty());
    EXPECT_TRUE(r.counters.empty());
    EXPECT_EQ(counter("IDDAT"), "500");
    EXPECT_EQ(readLocalityFile(data), (std::vector<std::string>{"OLD"}));
}

TEST_F(StartupTest, WithoutLocalitiesSateLstIsDeletedAndEveryRowWithLocalityAndRollIsOrphan)
{
    ASSERT_TRUE(start().completed);
    // No household exists, so the start finds no locality at all.
    writeLocalityFile(data, {"OLD"});
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL) VALUES (1, 6, \"A\", \"3\")");
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL) VALUES (1, 6, \"B\", \"1\")");
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL) VALUES (2, 6, \"B\", \"\")");

    base::Clock::set(dayOfMarch(5));
    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_TRUE(r.localities.empty());
    EXPECT_EQ(r.currentLocality, "");
    EXPECT_FALSE(fs::exists(localityFilePath(data)));
    // With no locality known, Datorii's row of A with roll 3 is an orphan, as is SoldCalc's row 1
    // of B; SoldCalc's row 2, which has no roll, stays.
    EXPECT_EQ(count("Datorii.dbf"), 0);
    EXPECT_EQ(count("SoldCalc.dbf"), 1);
}

TEST_F(StartupTest, AnIncompleteSharedDatabaseIsReportedAndTheLocalOneUsed)
{
    const fs::path server = dir.path() / "server";
    fs::create_directories(server);
    // Nine tables without SoldCalc.dbf, some named in another letter case than the table list;
    // each TableDef is copied and its fileName set to the spelling given.
    for (const char *file : {"Gospodar.dbf", "PAG1.DBF", "Pag2.dbf", "Pag4.dbf", "Pag5.dbf", "Pag6.dbf", "Pag7.dbf",
                             "Pag8.dbf", "Datorii.dbf"}) {
        TableDef t = *findTable(file);
        t.fileName = file;
        db.execute(createTableStatement(server, t));
    }
    registry.write("SERVER", server.string());

    kt::ScriptedInteraction ui;
    const StartupReport r = start(ui);
    ASSERT_TRUE(r.completed) << r.error;
    // The server is rejected with one error and an OK button, and the local Data folder is used
    // and gets every table.
    EXPECT_TRUE(r.serverRejected);
    EXPECT_EQ(r.folders.data, data);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Conectare server");
    EXPECT_EQ(ui.messages[0].text, "Baza de date " + server.string() +
                                       "\rNU este accesibila sau este incompleta!\rVerificati conexiunea si baza si "
                                       "reporniti programul!");
    EXPECT_EQ(ui.messages[0].buttons, ButtonOk);
    EXPECT_EQ(ui.messages[0].kind, KindError);
    EXPECT_EQ(r.tablesCreated.size(), permanentTables().size()) << "work goes on with the local database";

    // With SoldCalc.dbf (written in another letter case) the shared folder is complete and used as it is.
    TableDef soldCalc = *findTable("SoldCalc.dbf");
    // SOLDCALC.DBF in upper case completes the set, so table files are found regardless of case.
    soldCalc.fileName = "SOLDCALC.DBF";
    db.execute(createTableStatement(server, soldCalc));
    // The registry value now ends in a separator, yet folders.data must equal the folder path
    // without it.
    registry.write("SERVER", server.string() + "/");
    // 6 March is a new day, so the missing packing and counters are due to the folder being
    // shared.
    base::Clock::set(dayOfMarch(6));
    const auto before = folderContents(server);
    const StartupReport shared = start();
    ASSERT_TRUE(shared.completed) << shared.error;
    EXPECT_TRUE(shared.folders.isShared());
    EXPECT_EQ(shared.folders.data, server);
    EXPECT_TRUE(shared.tablesCreated.empty());
    EXPECT_FALSE(shared.datoriiPacked);
    EXPECT_TRUE(shared.counters.empty());
    EXPECT_TRUE(shared.upgradeSteps.empty());
    auto after = folderContents(server);
    after.erase("Kadrela.set"); // the load writes the defaults of the lock and the increases switch
    EXPECT_EQ(after, before) << "a shared database is never changed by the start-up";
}

TEST_F(StartupTest, UpgradeOfOlderLayoutsKeepsTheData)
{
    // Tables as an older version left them.
    createOld("Pag2.dbf", "IDGOS DECIMAL(10,0), C1S DECIMAL(8,2), V1 DECIMAL(8,0), AM1 CHAR(2), INV1 CHAR(2), "
                          "INV2 CHAR(2), INV3 CHAR(2), INV4 CHAR(2), INVA1 CHAR(2), INVA2 CHAR(2)");
    // INV1 to INVA2 get the flags DA, NU, empty, NU and DA, and INV4 is left null; the valuation
    // dates below follow from these.
    sql("INSERT INTO " + table("Pag2.dbf") +
        " (IDGOS, C1S, V1, AM1, INV1, INV2, INV3, INVA1, INVA2) VALUES (1, 120.5, 5000, \"DA\", \"DA\", \"NU\", \"\", "
        "\"NU\", \"DA\")");
    createOld("Pag6.dbf", "IDGOS DECIMAL(10,0), PAS1 DECIMAL(6,0)");
    sql("INSERT INTO " + table("Pag6.dbf") + " (IDGOS, PAS1) VALUES (1, 3)");
    createOld("Pag1.dbf", "IDGOS DECIMAL(10,0), L1A DECIMAL(8,4), L1B DECIMAL(8,4)");
    sql("INSERT INTO " + table("Pag1.dbf") + " (IDGOS, L1A, L1B) VALUES (1, 1.25, 2.5)");
    createOld("Gospodar.dbf", "IDGOS DECIMAL(10,0), SATUL CHAR(32), ROL CHAR(9), ADRESA CHAR(40), OBS CHAR(100)");
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, ADRESA, OBS) VALUES (1, \"DEALU\", \"1\", "
        "\"Str. Mare 1\", \"vechi\")");
    createOld("Chitante.dbf", "IDCHIT DECIMAL(10,0), IDANUL DECIMAL(10,0), SATUL CHAR(32), ROL CHAR(9), ADRESA CHAR(40)");
    createOld("SomDet.dbf", "IDSOM DECIMAL(10,0), IDGOS DECIMAL(10,0), GRUPA CHAR(60)");
    sql("INSERT INTO " + table("SomDet.dbf") + " (IDSOM, IDGOS, GRUPA) VALUES (2, 1, \"Impozit pe cladiri\")");
    createOld("CODCL.dbf", "IDCOD DECIMAL(10,0), GRUPA CHAR(60), CODCLF CHAR(24), CODCLJ CHAR(24), TIP CHAR(1)");
    sql("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA) VALUES (5, \"Apa potabila\")");
    sql("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA) VALUES (20, \"Apa potabila\")");
    createOld("Datorii.dbf", "IDDAT DECIMAL(10,0), IDGOS DECIMAL(10,0), SATUL CHAR(32), ROL CHAR(9), GRUPA CHAR(60), "
                             "TIP CHAR(1)");
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL, GRUPA, TIP) VALUES (1, 1, \"DEALU\", \"1\", "
        "\"Taxa pe pasune\", \"A\")");
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL, GRUPA, TIP) VALUES (2, 1, \"DEALU\", \"1\", "
        "\"Taxa pe pasune\", \"M\")");
    // Ini.dbf is made current, then EC1ZE, EC11ZE and VN2 are removed and pasture rows PAS1 and
    // PAS4 added, giving an older Ini.dbf.
    SettingsStore().createIniTable(data);
    sql("DELETE FROM " + table("Ini.dbf") + " WHERE NUME=\"EC1ZE\" OR NUME=\"EC11ZE\" OR NUME=\"VN2\"");
    sql("INSERT INTO " + table("Ini.dbf") + " (FORMA, NUME, VALOARE) VALUES (\"FORM4\", \"PAS1\", \"12\")");
    sql("INSERT INTO " + table("Ini.dbf") + " (FORMA, NUME, VALOARE) VALUES (\"FORM4\", \"PAS4\", \"12\")");

    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    // Six upgrade steps are reported; households are not empty because Gospodar keeps its row.
    EXPECT_EQ(r.upgradeSteps.size(), 6u);
    EXPECT_FALSE(r.householdsEmpty);

    // Pag2: valuation dates from the old flags, the flags gone, the data kept.
    const auto pag2 = kt::readDbfIndependently(data / "Pag2.dbf");
    ASSERT_EQ(pag2.rows.size(), 1u);
    EXPECT_EQ(pag2.at(0, "C1S"), "120.5");
    EXPECT_EQ(pag2.at(0, "V1"), "5000");
    // DA gives 2012-01-01, NU gives 2007-01-01 and an empty flag gives no date, which the reader
    // shows as None. The new V12, AM5 and DINV12 get 0, NU and 2013-01-01.
    EXPECT_EQ(pag2.at(0, "DINV1"), "2012-01-01");
    EXPECT_EQ(pag2.at(0, "DINV2"), "2007-01-01");
    EXPECT_EQ(pag2.at(0, "DINV3"), "None");
    EXPECT_EQ(pag2.at(0, "DINVA1"), "2007-01-01");
    EXPECT_EQ(pag2.at(0, "DINVA2"), "2012-01-01");
    EXPECT_EQ(pag2.at(0, "V12"), "0");
    EXPECT_EQ(pag2.at(0, "AM5"), "NU");
    EXPECT_EQ(pag2.at(0, "DINV12"), "2013-01-01");
    // No field name beginning with INV remains.
    for (const auto &f : pag2.fields)
        EXPECT_NE(f.rfind("INV", 0), 0u) << f;

    // CODCL: only the default row is renamed.
    EXPECT_EQ(count("CODCL.dbf", "GRUPA=\"Salubritate\" AND IDCOD=5"), 1);
    EXPECT_EQ(count("CODCL.dbf", "GRUPA=\"Apa potabila\" AND IDCOD=20"), 1);

    // Pag6 anew; the pasture tax gone from Ini.dbf and from the assessed amounts owed.
    const auto pag6 = kt::readDbfIndependently(data / "Pag6.dbf");
    // Pag6 is recreated with 12 fields and no rows, so the old PAS1 value 3 is not carried over.
    EXPECT_EQ(pag6.fields.size(), 12u);
    EXPECT_TRUE(pag6.rows.empty());
    EXPECT_EQ(count("Ini.dbf", "NUME=\"PAS1\" OR NUME=\"PAS4\""), 0);
    // Of the two pasture amounts owed, the TIP A row is deleted and the TIP M row kept.
    EXPECT_EQ(count("Datorii.dbf"), 1);
    EXPECT_EQ(count("Datorii.dbf", "TIP=\"M\""), 1);
    // VN1 to VN11 each appear exactly once, VN2 having been added back.
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(count("Ini.dbf", "FORMA=\"FORM4\" AND NUME=\"VN" + std::to_string(i) + "\""), 1) << "VN" << i;

    // Addresses widened with their text kept.
    for (const auto &[file, field, width] : {std::tuple{"Gospodar.dbf", "ADRESA", 80}, {"Gospodar.dbf", "OBS", 240},
                                             {"Chitante.dbf", "ADRESA", 80}}) {
        // Widths are read through the engine's field list; the texts are then read back with the
        // dbf reader to check that nothing was cut.
        for (const auto &f : engine::tableFields(tablePath(data, file))) {
            if (f.name == field) {
                EXPECT_EQ(f.length, width) << file << " " << field;
            }
        }
    }
    const auto gospodar = kt::readDbfIndependently(data / "Gospodar.dbf");
    EXPECT_EQ(gospodar.at(0, "ADRESA"), "Str. Mare 1");
    EXPECT_EQ(gospodar.at(0, "OBS"), "vechi");

    // SomDet gets DOCJUS; Pag1 and Ini.dbf get zone E.
    const auto somDet = kt::readDbfIndependently(data / "SomDet.dbf");
    // DOCJUS, a 50-wide character field, is added last, and the existing rows keep their data.
    EXPECT_EQ(somDet.fields.back(), "DOCJUS C 50 0");
    EXPECT_EQ(somDet.at(0, "GRUPA"), "Impozit pe cladiri");
    const auto pag1 = kt::readDbfIndependently(data / "Pag1.dbf");
    EXPECT_EQ(pag1.at(0, "L1A"), "1.25");
    // Zone E areas of existing rows start at 0.0, and EC11ZE enters Ini.dbf with value 0.
    EXPECT_EQ(pag1.at(0, "L1E"), "0.0");
    EXPECT_EQ(pag1.at(0, "L11E"), "0.0");
    EXPECT_EQ(count("Ini.dbf", "NUME=\"EC11ZE\" AND VALOARE=\"0\""), 1);
    // EC2ZE was never deleted, so the upgrade does not insert it a second time.
    EXPECT_EQ(count("Ini.dbf", "NUME=\"EC2ZE\""), 1) << "a row already there is not added twice";

    // The upgraded database is current: the next start (another day) finds nothing to do.
    base::Clock::set(dayOfMarch(5));
    const StartupReport next = start();
    ASSERT_TRUE(next.completed) << next.error;
    EXPECT_TRUE(next.upgradeSteps.empty());
}

TEST_F(StartupTest, NumberFieldsOfOlderWidthsAreWidenedKeepingTheirValues)
{
    // Every table as older versions wrote it: DECIMAL(p,s) p wide with the point, the
    // whole-lei amounts six wide.
    fs::create_directories(data);
    // Every table but Ini.dbf is created through the engine with its current fields, except that
    // number fields kMoneyDigits long are given a width of 6.
    for (const auto &t : permanentTables()) {
        if (t.fileName == "Ini.dbf")
            continue;
        std::vector<engine::FieldInfo> fields;
        for (const auto &f : t.fields)
            fields.push_back({f.name, f.type, f.type == 'N' && f.length == kMoneyDigits ? 6 : f.length, f.decimals});
        engine::createTable(tablePath(data, t.fileName), fields);
    }
    SettingsStore().createIniTable(data);
    // The values fit the old widths, such as 999999 in a field 6 wide, 999.9999, -99.25 and
    // -99999.
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, SCTE) VALUES (1, \"DEALU\", \"1\", 999999)");
    sql("INSERT INTO " + table("Pag4.dbf") + " (IDGOS, CCA, AL1B) VALUES (1, 999.9999, 0.5)");
    sql("INSERT INTO " + table("Pag4.dbf") + " (IDGOS, CCA) VALUES (2, -99.25)");
    sql("INSERT INTO " + table("Pag8.dbf") + " (IDGOS, LIN2, SOLD1) VALUES (1, 999999, -99999)");
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST) VALUES (1, 1, \"DEALU\", "
        "\"1\", \"Impozit pe cladiri\", 500, 250)");

    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    // Each of these six tables reports the widening step under its own file name.
    for (const char *file : {"Gospodar.dbf", "Pag4.dbf", "Pag8.dbf", "SoldCalc.dbf", "Pag1.dbf", "Datorii.dbf"})
        EXPECT_NE(std::find(r.upgradeSteps.begin(), r.upgradeSteps.end(), std::string(file) + ": campuri numerice largite"),
                  r.upgradeSteps.end())
            << file;
    for (const auto &t : permanentTables()) {
        SCOPED_TRACE(t.fileName);
        const auto dbf = kt::readDbfIndependently(data / t.fileName);
        // Each field's type, width and decimals must now match the table list through storedWidth.
        for (size_t i = 0; i < t.fields.size(); ++i)
            EXPECT_EQ(dbf.fields.at(i).substr(dbf.fields.at(i).find(' ') + 1),
                      std::string(1, t.fields[i].type) + " " + std::to_string(storedWidth(t.fields[i])) + " "
                          + std::to_string(t.fields[i].decimals))
                << t.fields[i].name;
    }
    const auto pag4 = kt::readDbfIndependently(data / "Pag4.dbf");
    EXPECT_EQ(pag4.at(0, "CCA"), "999.9999");
    EXPECT_EQ(pag4.at(0, "AL1B"), "0.5");
    EXPECT_EQ(pag4.at(1, "CCA"), "-99.25");
    // AL1B was never set on row 2 and stays null, which the reader shows as None.
    EXPECT_EQ(pag4.at(1, "AL1B"), "None");
    const auto pag8 = kt::readDbfIndependently(data / "Pag8.dbf");
    EXPECT_EQ(pag8.at(0, "LIN2"), "999999");
    EXPECT_EQ(pag8.at(0, "SOLD1"), "-99999");
    EXPECT_EQ(kt::readDbfIndependently(data / "SoldCalc.dbf").at(0, "REST"), "250");
    EXPECT_EQ(kt::readDbfIndependently(data / "Gospodar.dbf").at(0, "SCTE"), "999999");

    // What the old widths refused now fits; the next start finds nothing left to widen.
    sql("UPDATE " + table("Pag4.dbf") + " SET CCA=9999.9999 WHERE IDGOS=1");
    sql("UPDATE " + table("Pag8.dbf") + " SET LIN2=9999999999 WHERE IDGOS=1");
    EXPECT_EQ(kt::readDbfIndependently(data / "Pag4.dbf").at(0, "CCA"), "9999.9999");
    EXPECT_EQ(kt::readDbfIndependently(data / "Pag8.dbf").at(0, "LIN2"), "9999999999");
    base::Clock::set(dayOfMarch(5));
    const StartupReport next = start();
    ASSERT_TRUE(next.completed) << next.error;
    EXPECT_TRUE(next.upgradeSteps.empty());
}

TEST_F(StartupTest, ZoneEAreasAlreadyKeptSurviveAnIniWithoutZoneE)
{
    ASSERT_TRUE(start().completed);
    // An area in zone E already stored in Pag1, while Ini.dbf lacks EC11ZE.
    sql("INSERT INTO " + table("Pag1.dbf") + " (IDGOS, L3E) VALUES (1, 4.5)");
    sql("DELETE FROM " + table("Ini.dbf") + " WHERE NUME=\"EC11ZE\"");

    base::Clock::set(dayOfMarch(5));
    const StartupReport r = start();
    ASSERT_TRUE(r.completed) << r.error;
    // The start adds EC11ZE back to Ini.dbf, but L3E keeps 4.5 because Pag1 already has its zone E
    // fields.
    EXPECT_EQ(count("Ini.dbf", "NUME=\"EC11ZE\""), 1);
    const auto pag1 = kt::readDbfIndependently(data / "Pag1.dbf");
    EXPECT_EQ(pag1.at(0, "L3E"), "4.5") << "Without the check the upgrade would set every zone E area to 0";
}

TEST_F(StartupTest, AnEngineErrorEndsTheStartUpAndIsShown)
{
    fs::create_directories(data);
    {
        // Plain text under the name Datorii.dbf makes the engine fail when it opens the table.
        std::ofstream junk(data / "Datorii.dbf", std::ios::binary);
        junk << "this is not a dBase table";
    }
    kt::ScriptedInteraction ui;
    const StartupReport r = start(ui);
    // The start stops with completed false and a non-empty error. That error is the only message
    // shown, and the progress display is hidden.
    EXPECT_FALSE(r.completed);
    EXPECT_FALSE(r.error.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, r.error);
    EXPECT_EQ(ui.messages[0].kind, KindError);
    EXPECT_EQ(ui.progressLog.back(), "hide");
    EXPECT_NE(counter("LASTPACK"), std::to_string(base::Date::today().dayNumber()))
        << "the day's maintenance did not happen, so it is not marked done";
}
