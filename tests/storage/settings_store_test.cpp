/*
 * Checks SettingsStore, which keeps the settings window's constants as text by group and name and
 * stores them in the Ini.dbf table of a data folder. Switches and a few values go to a separate
 * settings ini file instead. The fixture's helpers read Ini.dbf through the engine with SQL, so
 * each test can compare what the store wrote with what the table holds, or change rows before a
 * load. Tests cover creating the table, saving and loading back, how odd, duplicate or missing
 * rows load, a save that fails as a whole, the administration lock and the rules of choice fields.
 */
#include "schema_dbf_reader.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/constants_catalogue.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kadrela;
namespace kt = kadrela::testing;
using namespace kadrela::storage;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    kt::TempDir dir;
    // The temporary folder itself; the ordering test reassigns it to a new folder for each case.
    std::filesystem::path data = dir.path();
    engine::Database db;

    // The table path is quoted with quoteSql so it can be placed in a FROM clause.
    std::string ini() const { return base::quoteSql(tablePath(data, "Ini.dbf")); }
    void sql(const std::string &statement) { db.execute(statement); }
    // Returns VALOARE of the first row matching group and name exactly, or the marker "<no row>"
    // when none matches, so a missing row is told apart from an empty value.
    std::string stored(const std::string &group, const std::string &name)
    {
        auto rs = db.query("SELECT VALOARE FROM " + ini() + " WHERE FORMA=" + base::quoteSql(group) +
                           " AND NUME=" + base::quoteSql(name));
        if (rs.isEmpty())
            return "<no row>";
        rs.first();
        return rs.text("VALOARE");
    }
    // Counts every row of Ini.dbf, whatever its group.
    int rowCount()
    {
        auto rs = db.query("SELECT Count(*) AS TOT FROM " + ini());
        rs.first();
        return static_cast<int>(rs.number("TOT"));
    }
};

} // namespace

TEST_F(SettingsStoreTest, NewIniHoldsEveryConstantWithItsDefaultInTheWindowsOrder)
{
    // Three character fields, FORMA 12 wide, NUME 32 and VALOARE 40, with one row per constant in
    // constantsInCreationOrder, starting with PrimariaLab.
    SettingsStore().createIniTable(data);
    // The file is read by the testing reader rather than through the engine, so the layout on disk
    // is what gets checked.
    const auto dbf = kt::readDbfIndependently(data / "Ini.dbf");
    EXPECT_EQ(dbf.fields, (std::vector<std::string>{"FORMA C 12 0", "NUME C 32 0", "VALOARE C 40 0"}));
    const auto order = constantsInCreationOrder();
    ASSERT_EQ(dbf.rows.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(dbf.at(i, "FORMA"), order[i]->group);
        EXPECT_EQ(dbf.at(i, "NUME"), order[i]->name);
        EXPECT_EQ(dbf.at(i, "VALOARE"), order[i]->defaultValue) << order[i]->name;
    }
    EXPECT_EQ(dbf.at(0, "NUME"), "PrimariaLab");
    EXPECT_EQ(stored("FORM4", "EC1ZA"), "40");
    EXPECT_EQ(stored("FORM4", "ERED"), "7");
    EXPECT_EQ(stored("FORM4", "ComboBox3"), "IV");
    EXPECT_EQ(stored("FRCOMB", "GC24B"), "0");

    // Creating it again replaces the table rather than appending a second set of rows.
    SettingsStore().createIniTable(data);
    EXPECT_EQ(rowCount(), static_cast<int>(order.size()));
}

TEST_F(SettingsStoreTest, SavedSettingsLoadBackTheSame)
{
    SettingsStore().createIniTable(data);
    SettingsStore edited;
    // Diacritics and double quotes must come back byte for byte.
    edited.setText("FORM4", "PrimariaLab", "Primăria Ştei \"Centru\"");
    edited.setText("FORM4", "EC1ZA", "41.5");
    edited.setText("FORM4", "ComboBox3", "II");
    // A value of each number form, at the widest the form takes.
    edited.setText("FORM4", "ICCA", "123.123456");  // 3.6
    edited.setText("FORM4", "IA11", "999.1234");    // 3.4
    edited.setText("FORM4", "VN1", "1234567.25");   // 7.2
    edited.setText("FORM4", "AUTO1", "999.99");     // 3.2
    edited.setText("FORM4", "ERED", "15");          // 2.0
    edited.setText("FR12", "G3B", "1200");          // 4.0
    edited.setText("FRCOMB", "GC1A", "-5");
    // Switches go to the settings ini file, not Ini.dbf; buildingRates[0] of 0.5 is written there
    // as "0.50" under COTAPJC1.
    edited.switches.previewReceipt = true;
    edited.switches.autoUpdateFolder = "/srv/vo2010";
    edited.switches.buildingRates[0] = *base::Decimal::fromString("0.5");
    edited.save(data);

    EXPECT_EQ(stored("FORM4", "PrimariaLab"), "Primăria Ştei \"Centru\"");
    EXPECT_EQ(stored("FR12", "G3B"), "1200");

    SettingsStore loaded;
    loaded.load(data);
    // Every constant of the catalogue must load back as the text that was saved, checked name by
    // name.
    for (const auto &c : constantCatalogue())
        EXPECT_EQ(loaded.text(c.group, c.name), edited.text(c.group, c.name)) << c.name;
    EXPECT_EQ(loaded.switches.values(), edited.switches.values());
    EXPECT_DOUBLE_EQ(loaded.number("EC1ZA"), 41.5);
    EXPECT_DOUBLE_EQ(loaded.number("GC1A"), -5);
    EXPECT_DOUBLE_EQ(loaded.number("ICCA"), 123.123456) << "six decimals are not cut to four";
    EXPECT_DOUBLE_EQ(loaded.number("VN1"), 1234567.25);

    base::IniFile settingsFile(settingsIniPath(data));
    // The section is read once as "Server" and once as "SERVER", and both find the saved keys, so
    // section names match without regard to case.
    EXPECT_EQ(settingsFile.read("Server", "PREVIEWL"), "DA");
    EXPECT_EQ(settingsFile.read("SERVER", "COTAPJC1"), "0.50");
}

TEST_F(SettingsStoreTest, LoadSkipsUnknownRowsAndKeepsWhatHasNoRow)
{
    SettingsStore().createIniTable(data);
    // Rows are altered before the load: one removed, a number padded with spaces, a number given
    // letters and a choice given a non-item. Rows are also added under the wrong group, an unknown
    // group and an unknown name.
    sql("DELETE FROM " + ini() + " WHERE NUME=\"EC1ZA\"");
    sql("UPDATE " + ini() + " SET VALOARE=\" 12.5 \" WHERE NUME=\"ERED\"");
    sql("UPDATE " + ini() + " SET VALOARE=\"abc\" WHERE NUME=\"ICRED\"");
    sql("UPDATE " + ini() + " SET VALOARE=\"E\" WHERE NUME=\"ComboBox2\"");
    sql("INSERT INTO " + ini() + " (FORMA, NUME, VALOARE) VALUES (\"FR12\", \"EC2ZA\", \"999\")");
    sql("INSERT INTO " + ini() + " (FORMA, NUME, VALOARE) VALUES (\"FORM9\", \"ERED\", \"88\")");
    sql("INSERT INTO " + ini() + " (FORMA, NUME, VALOARE) VALUES (\"FORM4\", \"PAS1\", \"5\")");

    SettingsStore s;
    s.load(data);
    EXPECT_EQ(s.text("EC1ZA"), "40") << "no row: the default stays";
    EXPECT_EQ(s.text("ERED"), "12.5") << "numbers are trimmed";
    EXPECT_EQ(s.text("ICRED"), "abc") << "a text that is not a number is shown unchanged";
    EXPECT_EQ(s.number("ICRED"), 0);
    EXPECT_EQ(s.text("ComboBox2"), "") << "a value that is not an item selects none";
    // EC2ZA belongs to another group, so the FR12 row holding 999 is ignored and the default 22
    // stays.
    EXPECT_EQ(s.text("EC2ZA"), "22") << "a row of the wrong group is not the constant";

    // A constant without a row is not stored by the save.
    const int rows = rowCount();
    s.setText("FORM4", "EC1ZA", "50");
    // save only updates rows that exist: the count stays the same and the FORM9 row it does not
    // know is left as it was.
    s.save(data);
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(stored("FORM4", "EC1ZA"), "<no row>");
    EXPECT_EQ(stored("FORM9", "ERED"), "88");
}

// Of a constant's rows (names in other cases, the same name twice) the one the table's
// order by FORMA, NUME puts last gives the value, whatever order the rows were stored in.
TEST_F(SettingsStoreTest, OfAConstantsRowsTheLastInTheTablesOrderWins)
{
    // The same constant four times in three stored orders; each row's value is its insertion
    // position, 1 to 4.
    const std::vector<std::vector<std::string>> storedOrders = {
        {"ERED", "ered", "Ered", "ERED"}, {"ered", "ERED", "ERED", "Ered"}, {"Ered", "ERED", "ered", "ered"}};
    for (const auto &names : storedOrders) {
        kt::TempDir folder;
        // Each case gets its own folder so rows of earlier cases cannot mix in; data is reassigned
        // before createIniTable uses it.
        data = folder.path();
        SettingsStore().createIniTable(data);
        sql("DELETE FROM " + ini() + " WHERE NUME=\"ERED\"");
        for (size_t i = 0; i < names.size(); ++i)
            sql("INSERT INTO " + ini() + " (FORMA, NUME, VALOARE) VALUES (\"FORM4\", " + base::quoteSql(names[i]) + ", \""
                + std::to_string(i + 1) + "\")");
        // The expected value comes from the engine's own ORDER BY FORMA, NUME, whose placing of
        // names that differ only in case decides the last row; the UPPER filter returns all four
        // spellings.
        auto rs = db.query("SELECT NUME, VALOARE FROM " + ini() + " WHERE FORMA=\"FORM4\" AND UPPER(NUME)=\"ERED\" ORDER BY FORMA, NUME");
        rs.last();
        SettingsStore s;
        // load must pick that same row whatever order the rows were stored in.
        s.load(data);
        EXPECT_EQ(s.text("ERED"), rs.text("VALOARE")) << names[0] << " " << names[1] << " " << names[2] << " " << names[3];
    }
}

TEST_F(SettingsStoreTest, LoadWritesTheMissingLockAndIncreaseSwitchesBackButKeepsGivenOnes)
{
    base::IniFile settingsFile(settingsIniPath(data));
    SettingsStore s;
    s.load(data); // no Ini.dbf, no settings file: defaults throughout
    EXPECT_EQ(s.text("EC1ZA"), "40");
    EXPECT_FALSE(s.adminLocked());
    // The load writes FARAMAJORARI and ADMINBLOCAT back as "NU" when the file lacks them, but
    // leaves PREVIEWL absent.
    EXPECT_EQ(settingsFile.find("SERVER", "FARAMAJORARI"), std::optional<std::string>("NU"));
    EXPECT_EQ(settingsFile.find("SERVER", "ADMINBLOCAT"), std::optional<std::string>("NU"));
    EXPECT_EQ(settingsFile.find("SERVER", "PREVIEWL"), std::nullopt);

    // A lock written as lowercase "da" counts as locked, and the next load keeps that value
    // instead of rewriting it.
    settingsFile.write("Server", "ADMINBLOCAT", "da");
    s.load(data);
    EXPECT_TRUE(s.adminLocked());
    EXPECT_EQ(settingsFile.read("SERVER", "ADMINBLOCAT"), "da");
}

TEST_F(SettingsStoreTest, SaveCreatesAMissingIniWithTheCurrentValues)
{
    SettingsStore s;
    // With no Ini.dbf, save creates it and stores the set value alongside every other constant's
    // default.
    s.setText("FORM4", "JudetulLab", "Bihor");
    s.save(data);
    EXPECT_EQ(stored("FORM4", "JudetulLab"), "Bihor");
    EXPECT_EQ(stored("FORM4", "EC1ZA"), "40");
}

TEST_F(SettingsStoreTest, AValueTooWideForIniChangesNothing)
{
    SettingsStore().createIniTable(data);
    SettingsStore s;
    s.setText("FORM4", "EC1ZA", "45");
    // 41 characters is one more than VALOARE's 40, so save throws; neither the EC1ZA change nor
    // the BONIF50 switch reaches disk.
    s.setText("FORM4", "ContabilLab", std::string(41, 'x'));
    s.switches.bonus50 = true;
    EXPECT_THROW(s.save(data), std::exception);
    EXPECT_EQ(stored("FORM4", "EC1ZA"), "40");
    EXPECT_EQ(base::IniFile(settingsIniPath(data)).find("SERVER", "BONIF50"), std::nullopt);
}

TEST_F(SettingsStoreTest, SaveConstantsIsRefusedUnderTheLockAndShowsProgressOtherwise)
{
    SettingsStore().createIniTable(data);
    SettingsStore s;
    s.setText("FORM4", "ERED", "9");

    // Under the lock saveConstants returns false, shows one error, never touches the progress
    // display and leaves ERED at its default 7.
    s.switches.adminLocked = true;
    kt::ScriptedInteraction locked;
    EXPECT_FALSE(saveConstants(locked, s, data));
    ASSERT_EQ(locked.messages.size(), 1u);
    EXPECT_EQ(locked.messages[0].title, "Salvare constante");
    EXPECT_EQ(locked.messages[0].text, "Nu mai puteti modifica nimic!");
    EXPECT_EQ(locked.messages[0].kind, KindError);
    EXPECT_TRUE(locked.progressLog.empty());
    EXPECT_EQ(stored("FORM4", "ERED"), "7");

    s.switches.adminLocked = false;
    kt::ScriptedInteraction ui;
    EXPECT_TRUE(saveConstants(ui, s, data));
    EXPECT_TRUE(ui.messages.empty());
    // Unlocked, the progress display is shown, described, given a maximum and a position, then
    // hidden, with no message.
    EXPECT_EQ(ui.progressLog,
              (std::vector<std::string>{"show", "describe:Salvare Constante", "max:10", "pos:6", "hide"}));
    EXPECT_EQ(stored("FORM4", "ERED"), "9");
}

TEST(SettingsStoreValues, ChoiceFieldsTakeOnlyTheirItemsAndUnknownNamesThrow)
{
    SettingsStore s;
    // ComboBox3 takes V, but VI is not one of its items, so its text becomes empty.
    s.setText("FORM4", "ComboBox3", "V");
    EXPECT_EQ(s.text("ComboBox3"), "V");
    s.setText("FORM4", "ComboBox3", "VI");
    EXPECT_EQ(s.text("ComboBox3"), "");
    // Unknown names, and a known name under the wrong group, throw std::out_of_range; lookups by
    // name ignore case.
    EXPECT_THROW(s.text("NoSuchConstant"), std::out_of_range);
    EXPECT_THROW(s.setText("FR12", "EC1ZA", "1"), std::out_of_range);
    EXPECT_EQ(s.text("ec1za"), "40") << "names as the window's fields, without regard to case";
}
