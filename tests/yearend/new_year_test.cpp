// The new year taken over from a small last-year folder written row by row: sales and
// purchases on the pages (numbers, texts, refused tables and fields, quoting), the balances
// at 31 December worked out by hand, the arrears and fees boxes, the staging copy that
// leaves the data folder untouched on failure and in a dry run.

#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "yearend/new_year.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kadrela::yearend {
namespace {

namespace fs = std::filesystem;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;

std::string table(const fs::path &data, const std::string &file) { return base::quoteSql(storage::tablePath(data, file)); }

std::string slurp(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() ? slurp(e.path()) : "<folder>";
    return out;
}

class NewYearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        fs::create_directories(old);
        fs::create_directories(data);
        storage::SettingsStore settings;
        storage::createMissingTables(old, settings);
        storage::createMissingTables(data, settings);
    }

    void sql(const std::string &statement) { engine::Database().execute(statement); }
    double number(const std::string &select, const char *field)
    {
        auto rs = engine::Database().query(select);
        rs.first();
        return rs.eof() ? -1 : rs.number(field);
    }
    std::string text(const std::string &select, const char *field)
    {
        auto rs = engine::Database().query(select);
        rs.first();
        return rs.eof() ? "<none>" : rs.text(field);
    }

    // A household of last year with empty page rows (page 11 only when asked).
    void household(int id, const std::string &satul, const std::string &rol, const std::string &notax = "NU",
                   bool pag8Row = true)
    {
        sql("INSERT INTO " + table(old, "Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (" + std::to_string(id)
            + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", \"POP ION\", \"FIZICA\", " + base::quoteSql(notax) + ")");
        for (const char *page : {"Pag1.dbf", "Pag2.dbf", "Pag8.dbf"})
            if (pag8Row || std::string(page) != "Pag8.dbf")
                sql("INSERT INTO " + table(old, page) + " (IDGOS) VALUES (" + std::to_string(id) + ")");
    }
    void tax(int id, const std::string &grupa, int suma, int rest, int dator, int depoz, int major)
    {
        sql("INSERT INTO " + table(old, "SoldCalc.dbf") + " (IDRES, IDGOS, GRUPA, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR) VALUES ("
            + std::to_string(id * 10 + int(grupa.size() % 10)) + ", " + std::to_string(id) + ", " + base::quoteSql(grupa) + ", "
            + std::to_string(suma) + ", " + std::to_string(rest) + ", 0, 0, " + std::to_string(dator) + ", "
            + std::to_string(depoz) + ", " + std::to_string(major) + ")");
    }
    void fee(int iddat, int id, const std::string &grupa, int suma, int rest)
    {
        sql("INSERT INTO " + table(old, "Datorii.dbf")
            + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DENUM, DOCJUS, SUMA, REST, REDUC, TIP) VALUES (" + std::to_string(iddat)
            + ", " + std::to_string(id) + ", \"01.02.2012\", \"DEALU\", \"1\", " + base::quoteSql(grupa) + ", "
            + base::quoteSql(grupa) + ", \"PV 12\", " + std::to_string(suma) + ", " + std::to_string(rest) + ", 0, \"M\")");
    }
    // A sale or purchase: FISIER and up to three pairs.
    void debit(int iddeb, int id, const std::string &categ, const std::string &fisier,
               const std::vector<std::pair<std::string, std::string>> &pairs, const std::string &grupa = "",
               int sumac = 0, const std::string &pendata = "")
    {
        std::string columns = "IDDEB, IDGOS, CATEG, FISIER, GRUPA, SUMAINI, SUMAC";
        std::string values = std::to_string(iddeb) + ", " + std::to_string(id) + ", " + base::quoteSql(categ) + ", "
                             + base::quoteSql(fisier) + ", " + base::quoteSql(grupa) + ", " + std::to_string(sumac) + ", "
                             + std::to_string(sumac);
        if (!pendata.empty()) {
            columns += ", PENDATA";
            values += ", " + base::quoteSql(pendata);
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            columns += ", CAMP" + std::to_string(i + 1) + ", VAL" + std::to_string(i + 1);
            values += ", " + base::quoteSql(pairs[i].first) + ", " + base::quoteSql(pairs[i].second);
        }
        sql("INSERT INTO " + table(old, "Debit.dbf") + " (" + columns + ") VALUES (" + values + ")");
    }

    NewYearReport run(NewYearOptions options = {})
    {
        return runNewYear(old, app, options, ui);
    }
    std::string pag8(int id, const std::string &field)
    {
        return text("SELECT " + field + " FROM " + table(data, "Pag8.dbf") + " WHERE IDGOS=" + std::to_string(id), field.c_str());
    }

    TempDir dir;
    fs::path old = dir / "old" / "Data";
    fs::path app = dir / "new";
    fs::path data = app / "Data";
    ScriptedInteraction ui;
};

TEST_F(NewYearTest, SalesAndPurchasesChangeOnlyThePagesFieldsTheyName)
{
    household(1, "DEALU", "1");
    household(2, "DEALU", "2");
    sql("UPDATE " + table(old, "Pag1.dbf") + " SET L1A=2, L2A=1.5 WHERE IDGOS=1");
    sql("UPDATE " + table(old, "Pag2.dbf") + " SET C1S=80, C1A=1950, C1C=2, C1R=\"IV\" WHERE IDGOS=1");
    // A purchase written with a decimal comma adds; a sale whose first value is "0" applies
    // only its second pair.
    debit(1, 1, "Cumparare", "PAG1", {{"L1A", "0,25"}});
    debit(2, 1, "Vanzare", "PAG1", {{"L1A", "0"}, {"L2A", "0.5"}});
    // A building bought takes the first empty house place (house 1 is kept): its area, its
    // year and its texts (a double quote in a value stays a value).
    debit(3, 1, "Cumparare", "PAG2", {{"C1S", "20.5"}, {"C1A", "1990"}, {"C1R", "A\"B"}});
    // A sale of a building keeps its year.
    debit(4, 2, "Vanzare", "PAG2", {{"C1A", "1970"}, {"C1S", "10"}});
    // Refused: a table that is no page, a field of another table, an injected field list,
    // a text in a number field, a household that no longer exists.
    debit(5, 1, "Cumparare", "GOSPODAR", {{"NOTAX", "DA"}});
    debit(6, 1, "Cumparare", "PAG1", {{"INV1", "5"}, {"L3A", "ABC"}, {"L4A", "1"}});
    debit(7, 1, "Cumparare", "PAG1", {{"L5A=9", "7"}});
    debit(8, 99, "Cumparare", "PAG1", {{"L1A", "3"}});
    // A purchase for a household without a row on the page: the row is appended.
    debit(9, 2, "Cumparare", "PAG4", {{"CCA", "0.12"}});

    const NewYearReport report = run();
    const std::string pag1 = "SELECT * FROM " + table(data, "Pag1.dbf") + " WHERE IDGOS=1";
    EXPECT_DOUBLE_EQ(number(pag1, "L1A"), 2.25);
    EXPECT_DOUBLE_EQ(number(pag1, "L2A"), 1.0);
    EXPECT_DOUBLE_EQ(number(pag1, "L4A"), 1.0);
    EXPECT_DOUBLE_EQ(number(pag1, "L5A"), 0.0);
    const std::string pag2 = "SELECT * FROM " + table(data, "Pag2.dbf") + " WHERE IDGOS=";
    EXPECT_DOUBLE_EQ(number(pag2 + "1", "C1S"), 80);
    EXPECT_DOUBLE_EQ(number(pag2 + "1", "C1A"), 1950);
    EXPECT_EQ(text(pag2 + "1", "C1R"), "IV");
    EXPECT_DOUBLE_EQ(number(pag2 + "1", "C2S"), 20.5);
    EXPECT_DOUBLE_EQ(number(pag2 + "1", "C2A"), 1990) << "a year is set, not added to";
    EXPECT_EQ(text(pag2 + "1", "C2R"), "A\"B");
    EXPECT_DOUBLE_EQ(number(pag2 + "2", "C1S"), -10);
    EXPECT_DOUBLE_EQ(number(pag2 + "2", "C1A"), 0) << "a sale leaves the year";
    EXPECT_EQ(text("SELECT NOTAX FROM " + table(data, "Gospodar.dbf") + " WHERE IDGOS=1", "NOTAX"), "NU");
    EXPECT_DOUBLE_EQ(number("SELECT CCA FROM " + table(data, "Pag4.dbf") + " WHERE IDGOS=2", "CCA"), 0.12);

    std::map<int64_t, PageChange> byId;
    for (const auto &c : report.pageChanges)
        byId[c.iddeb] = c;
    ASSERT_EQ(byId.size(), 9u);
    EXPECT_EQ(byId[1].applied, "L1A=L1A+0.25");
    EXPECT_EQ(byId[2].applied, "L2A=L2A-0.5");
    EXPECT_EQ(byId[3].applied, "C2S=C2S+20.5, C2A=1990, C2R=\"A\"\"B\"");
    EXPECT_EQ(byId[5].applied, "");
    EXPECT_NE(byId[5].rejected.find("GOSPODAR"), std::string::npos);
    EXPECT_EQ(byId[6].applied, "L4A=L4A+1");
    EXPECT_NE(byId[6].rejected.find("INV1"), std::string::npos);
    EXPECT_NE(byId[6].rejected.find("ABC"), std::string::npos);
    EXPECT_EQ(byId[7].applied, "");
    EXPECT_NE(byId[8].rejected.find("99"), std::string::npos);
}

TEST_F(NewYearTest, BalancesAtTheEndOfTheYearGoToPageElevenAndNewClaims)
{
    household(1, "DEALU", "1");
    household(2, "DEALU", "2", "DA");
    household(3, "VALE", "1", "NU", /*pag8Row=*/false);
    // Buildings: year 200, 150 unpaid, 100 arrears, 10 increases carried. On 31.12.2012:
    // first instalment 50 unpaid from 31 March (9 months, 18% = 9), the second 100 from 30
    // September (3 months, 6), the arrears from 1 January (11 months, 22), plus 10 = 47.
    tax(1, "Impozit pe cladiri", 200, 150, 100, 0, 10);
    // Land inside: a credit of 40 beyond a paid year: SOLD3 = 40, no increases.
    tax(1, "Impozit pe teren intravilan", 80, 0, 0, 40, 0);
    // A purchase of a car on page 5: 60 due from 01.05.2012, 7 months = 14% = 8.4 -> 8.
    debit(1, 1, "Cumparare", "PAG5", {}, "Impozit pe mijloace de transport", 60, "01.05.2012");
    fee(11, 1, "Iluminat", 12, 5);
    fee(12, 1, "Amenzi", 0, 300);
    fee(13, 1, "Salubritate", 0, 0);
    // Exempt from increases.
    tax(2, "Impozit pe cladiri", 200, 150, 100, 0, 10);
    // No page 11 row last year, arrears all the same.
    tax(3, "Impozit pe teren extravilan", 30, 30, 0, 0, 0);

    const NewYearReport report = run();
    EXPECT_EQ(pag8(1, "LIN2"), "250");
    EXPECT_EQ(pag8(1, "PEN2"), "47");
    EXPECT_EQ(pag8(1, "LIN3"), "0");
    EXPECT_EQ(pag8(1, "SOLD3"), "40");
    EXPECT_EQ(pag8(1, "PEN3"), "0");
    EXPECT_EQ(pag8(1, "LIN4"), "60");
    EXPECT_EQ(pag8(1, "PEN4"), "8");
    EXPECT_EQ(pag8(1, "LIN8"), "17");
    EXPECT_EQ(pag8(2, "LIN2"), "250");
    EXPECT_EQ(pag8(2, "PEN2"), "0");
    EXPECT_EQ(pag8(3, "LIN1"), "30") << "without the appended row the arrears would be lost";
    const std::string fine = "SELECT * FROM " + table(data, "Datorii.dbf") + " WHERE GRUPA=\"Amenzi\"";
    EXPECT_EQ(text(fine, "TIP"), "M");
    EXPECT_EQ(text(fine, "UM"), "buc");
    EXPECT_DOUBLE_EQ(number(fine, "CANT"), 1);
    EXPECT_DOUBLE_EQ(number(fine, "REST"), 300);
    EXPECT_DOUBLE_EQ(number(fine, "RESTINI"), 300);
    EXPECT_DOUBLE_EQ(number(fine, "SUMA"), 0);
    EXPECT_EQ(text(fine, "SATUL"), "DEALU");
    EXPECT_DOUBLE_EQ(number("SELECT Count(*) AS N FROM " + table(data, "Datorii.dbf"), "N"), 1);

    // The report's lines are what the tables hold; the totals agree with the cashier's balance.
    for (const auto &line : report.carried) {
        if (line.target.rfind("Pag8.", 0) == 0) {
            EXPECT_EQ(pag8(int(line.idgos), line.target.substr(5)), std::to_string(line.arrears)) << line.grupa;
        }
    }
    for (const auto &t : report.totals)
        EXPECT_EQ(t.carried + t.carriedIncreases, t.closing + t.closingIncreases) << t.grupa;
}

TEST_F(NewYearTest, TheBoxesDecideWhatIsCarried)
{
    household(1, "DEALU", "1");
    sql("UPDATE " + table(old, "Pag8.dbf") + " SET LIN2=999, LIN8=5 WHERE IDGOS=1");
    tax(1, "Impozit pe cladiri", 200, 150, 100, 0, 10);
    fee(11, 1, "Iluminat", 12, 0);
    fee(12, 1, "Amenzi", 0, 300);
    struct Case {
        bool arrears, fees;
        const char *lin2, *lin8;
        int newClaims;
    };
    for (const Case c : {Case{false, true, "0", "12", 1}, Case{true, false, "250", "0", 0}, Case{false, false, "999", "5", 0}}) {
        fs::remove_all(data);
        fs::create_directories(data);
        storage::createMissingTables(data, storage::SettingsStore());
        NewYearOptions options;
        options.arrears = c.arrears;
        options.fees = c.fees;
        run(options);
        SCOPED_TRACE(std::to_string(c.arrears) + std::to_string(c.fees));
        EXPECT_EQ(pag8(1, "LIN2"), c.lin2);
        EXPECT_EQ(pag8(1, "LIN8"), c.lin8);
        EXPECT_DOUBLE_EQ(number("SELECT Count(*) AS N FROM " + table(data, "Datorii.dbf"), "N"), c.newClaims);
    }
}

TEST_F(NewYearTest, EveryTemplateAndSettingsFileIsCopied)
{
    household(1, "DEALU", "1");
    const std::vector<std::string> files{"Instiintare.rtf", "Titlu.rtf",    "CFiscal2.rtf", "AIP.rtf",     "Aferent.rtf",
                                         "ConfirmareD.rtf", "Somatie.rtf",  "Sate.lst",     "CFServeste.txt", "CenRes.xls",
                                         "s.mpg",           "Stema.png"};
    for (const auto &f : files)
        std::ofstream(old / f, std::ios::binary) << "ours: " << f;
    // The old installations' settings file.
    std::ofstream(old / "Kadrela.ini") << "[SERVER]\nIDDAT=500\n";
    run();
    for (const auto &f : files)
        EXPECT_EQ(slurp(data / f), "ours: " + f) << f;
    EXPECT_EQ(slurp(data / "Kadrela.set"), "[SERVER]\nIDDAT=500\n");
}

TEST_F(NewYearTest, AFailureHalfWayLeavesTheDataFolderAsItWas)
{
    for (int id = 1; id <= 5; ++id) {
        household(id, "DEALU", std::to_string(id));
        tax(id, "Impozit pe cladiri", 100, 100, 20, 0, 0);
    }
    debit(1, 1, "Cumparare", "PAG1", {{"L1A", "1"}});
    const auto before = snapshot(data);
    for (const char *where : {"copy", "pages", "household"}) {
        NewYearOptions options;
        int households = 0;
        options.checkpoint = [&](const std::string &step) {
            if (step == where && (step != "household" || ++households == 3))
                throw std::runtime_error("disc plin");
        };
        try {
            run(options);
            ADD_FAILURE() << "no failure at " << where;
        } catch (const NewYearError &e) {
            EXPECT_NE(std::string(e.what()).find("disc plin"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("nicio modificare"), std::string::npos);
        }
        EXPECT_EQ(snapshot(data), before) << where;
    }
    // Then the import runs whole.
    run();
    EXPECT_EQ(number("SELECT Count(*) AS N FROM " + table(data, "Gospodar.dbf"), "N"), 5);
}

TEST_F(NewYearTest, TheDryRunChangesNothingAndReportsWhatTheRealRunDoes)
{
    for (int id = 1; id <= 4; ++id) {
        household(id, id % 2 ? "DEALU" : "VALE", std::to_string(id));
        tax(id, "Impozit pe cladiri", 100 * id, 50 * id, 10 * id, 0, id);
        fee(10 + id, id, id % 2 ? "Paza" : "Amenzi", 0, 7 * id);
    }
    debit(1, 1, "Cumparare", "PAG1", {{"L1A", "1"}});
    const auto before = snapshot(data);
    NewYearOptions dry;
    dry.dryRun = true;
    const std::string shown = reportText(run(dry));
    EXPECT_EQ(snapshot(data), before);

    // Last year's folder changed after the dry run was shown: the real run refuses, whole.
    NewYearOptions real;
    real.shownReport = shown;
    sql("UPDATE " + table(old, "SoldCalc.dbf") + " SET DATOR=DATOR+5 WHERE IDGOS=2");
    try {
        run(real);
        ADD_FAILURE() << "the changed balance was carried unseen";
    } catch (const NewYearError &e) {
        EXPECT_NE(std::string(e.what()).find("dupa simulare"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nicio modificare"), std::string::npos);
    }
    EXPECT_EQ(snapshot(data), before);

    sql("UPDATE " + table(old, "SoldCalc.dbf") + " SET DATOR=DATOR-5 WHERE IDGOS=2");
    EXPECT_EQ(reportText(run(real)), shown);
    EXPECT_NE(snapshot(data), before);
    // The year taken over is the journal's one import row, naming where it came from.
    const std::string imports = " FROM " + table(data, "Jurnal.dbf") + " WHERE OPERATIE=\"Import\"";
    EXPECT_EQ(number("SELECT Count(*) AS N" + imports, "N"), 1);
    EXPECT_EQ(text("SELECT DETALII" + imports, "DETALII"), "An nou din " + old.string() + ": 4 gospodarii");
}

TEST_F(NewYearTest, RefusedOnADatabaseThatHasHouseholdsOrWithoutLastYear)
{
    household(1, "DEALU", "1");
    sql("INSERT INTO " + table(data, "Gospodar.dbf") + " (IDGOS, SATUL, ROL) VALUES (1, \"X\", \"1\")");
    const auto before = snapshot(data);
    EXPECT_THROW(run(), NewYearError);
    EXPECT_EQ(snapshot(data), before);
    EXPECT_THROW(runNewYear(dir / "nowhere", app, {}, ui), NewYearError);
}

} // namespace
} // namespace kadrela::yearend
