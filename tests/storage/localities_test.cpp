/*
 * These tests cover localities kept in DefZone.dbf. Adding upper-cases and squeezes the name and
 * takes the next identifier, and a refused form reports one problem at its field and stores
 * nothing. Modifying and deleting both come after a selection check, and deleting also asks for
 * confirmation. Each test works in a temporary data directory with an empty DefZone table. add
 * goes through addLocality with the shared ui, and names reads back through listLocalities. The
 * list test also creates Gospodar.dbf, whose SATUL values come before the other localities in the
 * list and in the locality file.
 */
#include "schema_dbf_reader.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/localities.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kadrela;
namespace kt = kadrela::testing;
using namespace kadrela::storage;

namespace {

class LocalitiesTest : public ::testing::Test {
protected:
    kt::TempDir dir;
    std::filesystem::path data = dir.path();
    engine::Database db;
    kt::ScriptedInteraction ui;

    void SetUp() override { db.execute(createTableStatement(data, *findTable("DefZone.dbf"))); }

    Locality add(const std::string &name, const std::string &zone = "A", const std::string &rank = "IV")
    {
        // A new locality is passed with id 0; addLocality assigns the real one. A refusal is
        // recorded with the name, and an empty Locality is returned so the test goes on.
        auto l = addLocality(ui, data, {0, name, zone, rank});
        EXPECT_TRUE(l.has_value()) << name;
        return l.value_or(Locality{});
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto &l : listLocalities(data))
            out.push_back(l.name);
        return out;
    }
};

} // namespace

TEST_F(LocalitiesTest, AddedNameIsUpperCasedAndSqueezedAndGetsTheNextId)
{
    // "  valea   mare " becomes "VALEA MARE" with id 1; the next add gets 2, and its non-ASCII
    // letters are upper-cased too.
    const Locality first = add("  valea   mare ", "B", "III");
    const Locality second = add("Şuncuiuş");
    EXPECT_EQ(first, (Locality{1, "VALEA MARE", "B", "III"}));
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(second.name, "ŞUNCUIUŞ");
    EXPECT_TRUE(ui.fieldProblems.empty());

    // The file is read back with a reader separate from the engine, so what is checked is the
    // stored layout, not the engine's view of it.
    const auto dbf = kt::readDbfIndependently(data / "DefZone.DBF");
    ASSERT_EQ(dbf.rows.size(), 2u);
    EXPECT_EQ(dbf.at(0, "LOCALIT"), "VALEA MARE");
    EXPECT_EQ(dbf.at(0, "ZONA"), "B");
    EXPECT_EQ(dbf.at(0, "RANG"), "III");
    EXPECT_EQ(dbf.at(1, "LOCALIT"), "ŞUNCUIUŞ");
    EXPECT_EQ(dbf.at(1, "ID"), "2");
}

TEST_F(LocalitiesTest, RefusedLocalitiesShowTheProblemAtTheirFieldAndStoreNothing)
{
    add("VALEA MARE");
    struct Case {
        Locality typed;
        const char *field;
        const char *problem;
    };
    // The cases are, in turn: a blank name; a name clashing with VALEA MARE once upper-cased and
    // squeezed; 33 characters against a 32-character limit; a zone outside A to D; and a rank
    // outside 0 to V.
    const Case cases[] = {
        {{0, "   ", "A", "IV"}, LocalityNameField, "Nu ati specificat localitatea!"},
        {{0, "valea  mare ", "A", "IV"}, LocalityNameField, "Localitatea specificat exista deja!"},
        {{0, std::string(33, 'X'), "A", "IV"}, LocalityNameField, "Numele localitatii are cel mult 32 de caractere!"},
        {{0, "DEALU", "E", "IV"}, LocalityZoneField, "Alegeti zona: A, B, C sau D!"},
        {{0, "DEALU", "A", "VI"}, LocalityRankField, "Alegeti rangul: 0, I, II, III, IV sau V!"},
    };
    for (const auto &c : cases) {
        // A fresh interaction per case, so each must report exactly one problem of its own.
        kt::ScriptedInteraction local;
        EXPECT_FALSE(addLocality(local, data, c.typed).has_value()) << c.problem;
        ASSERT_EQ(local.fieldProblems.size(), 1u) << c.problem;
        EXPECT_EQ(local.fieldProblems[0], (std::pair<std::string, std::string>{c.field, c.problem}));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"VALEA MARE"}));
}

TEST_F(LocalitiesTest, ModifyKeepsItsOwnNameAndRefusesAnothersName)
{
    Locality valea = add("VALEA MARE");
    add("DEALU");
    valea.zone = "C";
    const auto same = modifyLocality(ui, data, valea);
    ASSERT_TRUE(same.has_value()) << "modifying without changing the name is accepted";
    // The list comes back in name order (DEALU, then VALEA MARE), so back() is the modified row.
    EXPECT_EQ(listLocalities(data).back().zone, "C");

    valea.name = "dealu";
    // "dealu" clashes with DEALU once upper-cased, so the rename is refused and both names stay.
    EXPECT_FALSE(modifyLocality(ui, data, valea).has_value());
    EXPECT_EQ(ui.fieldProblems.back().second, "Localitatea specificat exista deja!");
    EXPECT_EQ(names(), (std::vector<std::string>{"DEALU", "VALEA MARE"}));

    kt::ScriptedInteraction empty;
    // Without a selected locality the refusal is a message box, not a field problem.
    EXPECT_FALSE(modifyLocality(empty, data, std::nullopt).has_value());
    ASSERT_EQ(empty.messages.size(), 1u);
    EXPECT_EQ(empty.messages[0].text, "Nu aveti ce modifica!");
}

TEST_F(LocalitiesTest, DeleteAsksFirstAndDeletesOnlyOnDa)
{
    const Locality valea = add("VALEA MARE");
    add("DEALU");

    // Both Nu and Renunt leave the locality in place.
    for (int answer : {ResultNu, ResultRenunt}) {
        kt::ScriptedInteraction q;
        q.answers = {answer};
        EXPECT_FALSE(deleteLocality(q, data, valea));
        ASSERT_EQ(q.messages.size(), 1u);
        EXPECT_EQ(q.messages[0].title, "Stergere localitate");
        EXPECT_EQ(q.messages[0].text, "Sunteti sigur ca vreti sa stergeti localitatea?");
        EXPECT_EQ(q.messages[0].buttons, ButtonDa | ButtonNu | ButtonRenunt | DefaultNu);
        EXPECT_EQ(q.messages[0].kind, KindConfirmation);
    }
    EXPECT_EQ(names().size(), 2u);

    kt::ScriptedInteraction yes;
    yes.answers = {ResultDa};
    EXPECT_TRUE(deleteLocality(yes, data, valea));
    EXPECT_EQ(names(), (std::vector<std::string>{"DEALU"}));

    kt::ScriptedInteraction none;
    EXPECT_FALSE(deleteLocality(none, data, std::nullopt));
    EXPECT_EQ(none.texts(), (std::vector<std::string>{"Nu aveti ce sterge!"}));
}

TEST_F(LocalitiesTest, ACounterLeftBehindTheTableDoesNotRepeatAnId)
{
    add("VALEA MARE");
    add("DEALU");
    // The settings file is replaced: DEFZONE starts again from 1.
    base::IdentifierAllocator(settingsIniPath(data)).set("SERVER", "DEFZONE", "1");
    const Locality third = add("PODGORIA");
    EXPECT_EQ(third.id, 3) << "Without the check the new locality would share ID 1 with VALEA MARE";
    EXPECT_EQ(base::IdentifierAllocator(settingsIniPath(data)).peek("SERVER", "DEFZONE"), 4);
}

TEST_F(LocalitiesTest, NewLocalityTakesTheDefaultZoneAndRankOfTheSettings)
{
    SettingsStore settings;
    // Without stored settings, zone A and rank IV are the defaults; the FORM4 ComboBox2 and
    // ComboBox3 texts override them.
    EXPECT_EQ(newLocality(settings), (Locality{0, "", "A", "IV"}));
    settings.setText("FORM4", "ComboBox2", "C");
    settings.setText("FORM4", "ComboBox3", "II");
    EXPECT_EQ(newLocality(settings), (Locality{0, "", "C", "II"}));
}

TEST_F(LocalitiesTest, ListPutsHouseholdLocalitiesFirstThenTheOtherZonesAndSurvivesSateLst)
{
    EXPECT_TRUE(buildLocalityList(data).empty()) << "no Gospodar.dbf, empty DefZone.dbf";

    db.execute(createTableStatement(data, *findTable("Gospodar.dbf")));
    const std::string gospodar = base::quoteSql(tablePath(data, "Gospodar.dbf"));
    int id = 0;
    // The household rows hold VALEA MARE twice and one empty village. The list takes each name
    // once and skips the empty one, and DEALU, also added to DefZone, shows only among the
    // household names.
    for (const char *satul : {"VALEA MARE", "DEALU", "", "VALEA MARE", "ŞTEI"})
        db.execute("INSERT INTO " + gospodar + " (IDGOS, SATUL, ROL) VALUES (" + std::to_string(++id) + ", " +
                   base::quoteSql(satul) + ", \"1\")");
    add("PODGORIA");
    add("DEALU");
    add("ARIA");
    // Alphabetical in the Romanian order: Ş after S, before T.
    const auto list = buildLocalityList(data);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 3),
              (std::vector<std::string>{"DEALU", "ŞTEI", "VALEA MARE"}));
    EXPECT_EQ(std::vector<std::string>(list.begin() + 3, list.end()), (std::vector<std::string>{"ARIA", "PODGORIA"}));

    // The list is written one name per line, ending in CR LF, in code page 1250, and reading the
    // file back gives the same list.
    EXPECT_TRUE(writeLocalityFile(data, list));
    std::ifstream raw(localityFilePath(data), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "DEALU\r\n\xAATEI\r\nVALEA MARE\r\nARIA\r\nPODGORIA\r\n") << "code page 1250, CR LF";
    EXPECT_EQ(readLocalityFile(data), list);

    // Writing an empty list reports false and deletes the file; reading a missing file gives an
    // empty list.
    EXPECT_FALSE(writeLocalityFile(data, {}));
    EXPECT_FALSE(std::filesystem::exists(localityFilePath(data))) << "an empty list deletes Sate.lst";
    EXPECT_TRUE(readLocalityFile(data).empty());
}
