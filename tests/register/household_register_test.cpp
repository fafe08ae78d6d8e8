// The household register: filtering and search, and add, modify and delete with their
// checks, questions and statements, on a data folder built from the schema.

#include "register_fixture.h"

#include "base/identifiers.h"
#include "register/household_register.h"
#include "register/roll_suggestion.h"
#include "engine/error.h"
#include "storage/localities.h"
#include "storage/settings_store.h"

#include <fstream>

namespace kadrela::reg {
namespace {

using testing::ScriptedInteraction;
using namespace storage;

// Builds on RegisterFixture, which supplies the data folder, the database connection, the scripted
// interaction ui and the table() and count() helpers used below. The members spare each test from
// repeating the register setup.
class HouseholdRegisterTest : public testing::RegisterFixture {
protected:
    LocalityList localities;
    // Default rows are built with zone "B" and rank "III" unless a test builds its own
    // PatrimonyPages.
    PatrimonyPages pages{data, PageDefaults{"B", "III"}};

    HouseholdRegister openRegister(bool locked = false)
    {
        // The list is rebuilt from the data folder on each call, so households inserted earlier in
        // the test supply its localities.
        localities = LocalityList::build(data);
        HouseholdRegister r(data, ui, localities, pages, locked);
        // Every test below works on an opened register, since open() picks the first locality and
        // the current household.
        r.open();
        return r;
    }

    static HouseholdForm form(std::string satul, std::string rol, std::string numep, std::string cnp = "")
    {
        HouseholdForm f;
        f.satul = std::move(satul);
        f.rol = std::move(rol);
        f.numep = std::move(numep);
        f.cnp = std::move(cnp);
        return f;
    }

    // Adds through the dialog as the clerk would: prepared, filled, "&Memoreaza".
    std::optional<int64_t> add(HouseholdRegister &r, const HouseholdForm &f)
    {
        auto dialog = r.prepareAdd();
        if (!dialog)
            return std::nullopt;
        // Replacing the whole form drops what prepareAdd preselected, such as the suggested roll,
        // so the test controls every field.
        dialog->form = f;
        return r.add(*dialog);
    }
};

TEST_F(HouseholdRegisterTest, AddStoresTheHouseholdItsLocalityAndItsDefaultPageRows)
{
    insertHousehold(1, "VALEA", "7", "ANA");
    base::IdentifierAllocator(storage::settingsIniPath(data)).set("SERVER", "IDGOS", "2"); // as start-up leaves it
    auto r = openRegister();
    // With a single household in VALEA, that locality is the first of the list, so it is chosen on
    // open.
    ASSERT_EQ(r.localityField(), "VALEA");

    auto dialog = r.prepareAdd();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "Adaugare gospodarie");
    EXPECT_EQ(dialog->form.satul, "VALEA") << "the register's locality is preselected";
    // The suggestion is the largest numeric roll plus one: 7 + 1 = 8.
    EXPECT_EQ(dialog->form.rol, "8");
    EXPECT_EQ(dialog->form.tip, "FIZICA");
    EXPECT_EQ(dialog->form.notax, "NU");
    EXPECT_EQ(dialog->form.scte, "0");

    HouseholdForm &f = dialog->form;
    // The values carry stray spaces and lower case so the assertions below can show what add
    // normalises. Runs of spaces collapse and the ends are trimmed. The locality and the name are
    // upper-cased, while the address keeps its case.
    f.satul = "  dealu   mare ";
    f.rol = " 12 ";
    f.numep = "  popescu   \"zizi\"  ion ";
    f.adresa = " str.  Morii   3 ";
    f.obs = {"prima linie ", "a doua"};
    f.tip = "JURIDICA";
    f.scclad = true;
    f.scti = true;
    f.scte = "1,250";
    const auto idgos = r.add(*dialog);
    ASSERT_TRUE(idgos);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.fieldProblems.empty());

    // The row is read back by the identifier that add returned, not by roll, so other households
    // cannot match.
    auto rs = db.query("SELECT * FROM " + table("Gospodar.dbf") + " WHERE IDGOS=" + std::to_string(*idgos));
    ASSERT_EQ(rs.recordCount(), 1);
    const auto h = Household::fromRow(rs);
    EXPECT_EQ(h.satul, "DEALU MARE");
    EXPECT_EQ(h.rol, "12");
    EXPECT_EQ(h.numep, "POPESCU \"ZIZI\" ION");
    EXPECT_EQ(h.adresa, "str. Morii 3");
    // The two observation lines are joined with one space after trailing spaces are trimmed.
    EXPECT_EQ(h.obs, "prima linie a doua");
    EXPECT_EQ(h.tip, "JURIDICA");
    EXPECT_TRUE(h.scclad);
    EXPECT_FALSE(h.sccc);
    EXPECT_TRUE(h.scti);
    EXPECT_FALSE(h.scauto);
    EXPECT_EQ(h.scte, 1250);
    EXPECT_FALSE(h.notax);

    // Each listed page table receives exactly one default row for the new household.
    for (const char *page : {"PAG1.dbf", "PAG2.dbf", "PAG4.dbf", "PAG5.dbf", "PAG6.dbf", "PAG7.dbf", "PAG8.dbf"})
        EXPECT_EQ(count(page, "IDGOS=" + std::to_string(*idgos)), 1) << page;

    // The new locality joined the list and Sate.lst; the register shows the new household.
    EXPECT_EQ(storage::readLocalityFile(data), (std::vector<std::string>{"VALEA", "DEALU MARE"}));
    // After adding, the register switches to the new household's locality and selects that
    // household.
    EXPECT_EQ(r.localityField(), "DEALU MARE");
    ASSERT_TRUE(r.current());
    EXPECT_EQ(r.current()->idgos, *idgos);
    EXPECT_EQ(r.rollField(), "12");

    // The next dialog offers the localities of Sate.lst and the stored addresses.
    insertHousehold(20, "VALEA", "20", "X");
    // The address is written directly so the next dialog can be shown to offer stored addresses.
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET ADRESA=\"Bl. 2\" WHERE IDGOS=20");
    auto next = r.prepareAdd();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->localities, (std::vector<std::string>{"VALEA", "DEALU MARE"}));
    EXPECT_EQ(next->addresses, (std::vector<std::string>{"Bl. 2", "str. Morii 3"}));
    // The preselected locality follows the register, now DEALU MARE. The roll suggestion ignores
    // localities: the rolls are 7, 12 and 20, so the maximum 20 plus one gives 21.
    EXPECT_EQ(next->form.satul, "DEALU MARE");
    EXPECT_EQ(next->form.rol, "21");

    // The next allocation continues after the household's identifier.
    const auto second = add(r, form("VALEA", "13", "DAN"));
    ASSERT_TRUE(second);
    // Identifiers are allocated one after another, with no gap between adds.
    EXPECT_EQ(*second, *idgos + 1);
}

TEST_F(HouseholdRegisterTest, ChecksRefuseAtTheirFieldInOrder)
{
    // Each case must produce exactly one field problem. In the first case every field is wrong,
    // yet only SatCombo is reported, so the first failing check in the order locality, roll, code,
    // name stops the add.
    struct Case {
        HouseholdForm form;
        std::string field, text;
    };
    const Case cases[] = {
        {form("", "", "", "123"), "SatCombo", "Lipseste Localitatea!"},
        {form("   ", "1", "ION"), "SatCombo", "Lipseste Localitatea!"},
        {form("VALEA", "  ", "", "123"), "ROLEd", "Numar de ROL incorect!"},
        {form("VALEA", "1", "", "123"), "CNP1", "CNP / CUI incorect!"},
        {form("VALEA", "1", "ION", "3800101123454"), "CNP1", "CNP / CUI incorect!"}, // first digit 3
        {form("VALEA", "1", "ION", "1700229123450"), "CNP1", "CNP / CUI incorect!"}, // 29.02.1970
        {form("VALEA", "1", "ION", "18590215"), "CNP1", "CNP / CUI incorect!"},      // control digit
        {form("VALEA", "1", "  ", "1800101123450"), "CapGosp", "Lipseste Capul de gospodarie!"},
    };
    for (const auto &c : cases) {
        // A fresh interaction and an empty locality list are used for each case so that problems
        // from earlier cases do not accumulate.
        ScriptedInteraction fresh;
        LocalityList list;
        HouseholdRegister r(data, fresh, list, pages, false);
        r.open();
        auto dialog = r.prepareAdd();
        ASSERT_TRUE(dialog);
        dialog->form = c.form;
        EXPECT_FALSE(r.add(*dialog)) << c.text;
        ASSERT_EQ(fresh.fieldProblems.size(), 1u) << c.field;
        EXPECT_EQ(fresh.fieldProblems[0], std::make_pair(c.field, c.text));
        EXPECT_TRUE(fresh.messages.empty());
    }
    // No refused case stored a row.
    EXPECT_EQ(count("Gospodar.dbf"), 0);

    // Codes that pass: a personal code (also of a leap day), company codes, none.
    int roll = 1;
    // The accepted codes are 13-digit codes, an 8-digit and a 9-digit code, ten zeros, and an
    // empty code.
    for (const char *code : {"1800101123450", "5000229123453", "18590214", "185472903", "0000000000", ""}) {
        auto r = openRegister();
        // Each pass takes a new roll. A repeated roll would raise the duplicate-roll question,
        // which has no scripted answer here.
        EXPECT_TRUE(add(r, form("VALEA", std::to_string(roll++), "ION", code))) << code;
    }
    // The passing codes raised no field problem at all.
    EXPECT_TRUE(ui.fieldProblems.empty());
}

TEST_F(HouseholdRegisterTest, DuplicateRollAndCodeAreWarningsAskedInOrder)
{
    // This existing household shares roll 12 and the code with twin, but it lies in another
    // locality.
    insertHousehold(1, "DEALU", "12", "POPESCU ION", "1800101123450");
    auto r = openRegister();
    const HouseholdForm twin = form("VALEA", "12", "IONESCU", "1800101123450");
    const ScriptedInteraction::Message rollQuestion{
        "Verificare numar de ROL", "Numarul unic de ROL exista deja!\rContinuati in halul asta?! ;)", ButtonsDaNu | DefaultNu,
        KindWarning};
    const ScriptedInteraction::Message codeQuestion{
        "Verificare CNP", "Acest CNP mai exista la ROL 12\rPOPESCU ION !\rContinuati memorarea ?", ButtonsDaNu | DefaultNu,
        KindWarning};
    // Each message is flattened into one string, so a mismatch prints title, text, buttons and
    // kind together.
    auto asked = [&] {
        std::vector<std::string> out;
        for (const auto &m : ui.messages)
            out.push_back(m.title + "|" + m.text + "|" + std::to_string(m.buttons) + "|" + std::to_string(m.kind));
        return out;
    };
    auto expected = [](std::initializer_list<ScriptedInteraction::Message> ms) {
        std::vector<std::string> out;
        for (const auto &m : ms)
            out.push_back(m.title + "|" + m.text + "|" + std::to_string(m.buttons) + "|" + std::to_string(m.kind));
        return out;
    };

    // NU at the roll: stops with the focus on the roll; the code is not asked about.
    auto dialog = r.prepareAdd();
    dialog->form = twin;
    // Scripted answers are consumed in order, one per question asked.
    ui.answers = {ResultNu};
    EXPECT_FALSE(r.add(*dialog));
    EXPECT_EQ(asked(), expected({rollQuestion}));
    // A NU answer leaves the dialog open with the focus on the roll field.
    EXPECT_EQ(dialog->focus, "ROLEd");

    // DA at the roll (the roll of another locality counts), NU at the code: stops.
    ui.messages.clear();
    // The same dialog is submitted again. Nothing was stored, so the roll question comes first
    // once more.
    ui.answers = {ResultDa, ResultNu};
    EXPECT_FALSE(r.add(*dialog));
    EXPECT_EQ(asked(), expected({rollQuestion, codeQuestion}));
    // Answering NU to the code question still stores nothing.
    EXPECT_EQ(count("Gospodar.dbf"), 1);

    // DA to both stores the duplicate.
    ui.messages.clear();
    ui.answers = {ResultDa, ResultDa};
    EXPECT_TRUE(r.add(*dialog));
    // The duplicate is stored beside the original, so roll 12 now appears twice.
    EXPECT_EQ(count("Gospodar.dbf", "ROL=\"12\""), 2);

    // Modifying a household compares against the others only: itself is no duplicate.
    insertHousehold(5, "LUNCA", "40", "SINGUR", "5000229123453");
    auto again = openRegister();
    // LUNCA holds only household 5, so that household becomes the current one that is modified
    // unchanged.
    again.chooseLocality("LUNCA");
    auto modify = again.prepareModify();
    ASSERT_TRUE(modify);
    ui.messages.clear();
    EXPECT_TRUE(again.modify(*modify));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HouseholdRegisterTest, RollSuggestionIsTheLargestNumericRollPlusOne)
{
    struct Case {
        std::vector<std::string> rolls;
        std::string suggestion;
    };
    // In {"ABC", "5", "12B"} only 5 is numeric, so the suggestion is 6. For {"3", "12.5"} the
    // maximum is 12.5, which is not whole, so the suggestion is 1. "  40" is still read as 40, so
    // the suggestion is 41.
    const Case cases[] = {
        {{}, "1"},
        {{"7", "12", "9"}, "13"},
        {{"ABC", "5", "12B"}, "6"},  // rolls that are not numbers are ignored
        {{"ABC"}, "1"},
        {{"3", "12.5"}, "1"},        // a fractional maximum suggests 1
        {{"  40", "39"}, "41"},
    };
    for (const auto &c : cases) {
        // The table is emptied so that each case sees only its own rolls.
        db.execute("DELETE FROM " + table("Gospodar.dbf"));
        int64_t id = 0;
        for (const auto &rol : c.rolls) {
            ++id;
            // The localities alternate between A and B, which shows that the maximum is taken
            // across localities.
            insertHousehold(id, id % 2 ? "A" : "B", rol, "X");
        }
        EXPECT_EQ(suggestRoll(data), c.suggestion) << ::testing::PrintToString(c.rolls);
    }
    // Called with an optional maximum, the function returns 1 when there is none. Otherwise it
    // returns maximum plus one even when the maximum is negative, unless the value lies outside
    // the 32-bit range, in which case it returns 1.
    EXPECT_EQ(rollSuggestionFrom(std::nullopt), 1);
    EXPECT_EQ(rollSuggestionFrom(-4.0), -3);
    EXPECT_EQ(rollSuggestionFrom(1e12), 1) << "beyond a 32-bit whole number";

    // A missing table makes the query fail: the suggestion is 1.
    std::filesystem::remove(data / "Gospodar.dbf");
    EXPECT_EQ(suggestRoll(data), "1");
}

TEST_F(HouseholdRegisterTest, ModifyCarriesTheNewRollToTheRowsThatCarryTheOldOne)
{
    insertHousehold(1, "VALEA", "12", "ION");
    insertHousehold(2, "VALEA", "12", "GEO"); // the same roll, stored after the warning
    // Each table is keyed by its own column: IDDAT, IDRES or IDCHIT. Every inserted row carries
    // household, locality and roll.
    auto row = [&](const std::string &file, int idres, int idgos, const std::string &satul, const std::string &rol) {
        const std::string key = file == "Datorii.dbf" ? "IDDAT" : file == "SoldCalc.dbf" ? "IDRES" : "IDCHIT";
        db.execute("INSERT INTO " + table(file) + " (" + key + ", IDGOS, SATUL, ROL, GRUPA) VALUES (" + std::to_string(idres)
                   + ", " + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", \"G\")");
    };
    for (const char *file : {"Datorii.dbf", "SoldCalc.dbf", "Chitante.dbf"}) {
        row(file, 1, 1, "VALEA", "12");   // follows
        row(file, 2, 1, "VALEA", "11");   // an older roll of the household: stays
        row(file, 3, 2, "VALEA", "12");   // the other household of roll 12: stays
    }

    auto r = openRegister();
    // moveTo selects by identifier, so household 1 (ION) is current even though GEO shares its
    // roll.
    ASSERT_TRUE(r.moveTo(1));
    auto dialog = r.prepareModify();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "Modificare gospodarie");
    EXPECT_EQ(dialog->form.rol, "12") << "no suggestion when modifying";
    dialog->form.satul = "LUNCA";
    dialog->form.rol = "77";
    ASSERT_TRUE(r.modify(*dialog));

    // Only the rows that have both the household's identifier and its old locality and roll take
    // the new ones.
    for (const char *file : {"Datorii.dbf", "SoldCalc.dbf"}) {
        EXPECT_EQ(count(file, "SATUL=\"LUNCA\" AND ROL=\"77\" AND IDGOS=1"), 1) << file;
        EXPECT_EQ(count(file, "SATUL=\"VALEA\" AND ROL=\"11\" AND IDGOS=1"), 1) << file;
        EXPECT_EQ(count(file, "SATUL=\"VALEA\" AND ROL=\"12\" AND IDGOS=2"), 1)
            << file << ": another household sharing the old roll keeps its rows";
    }
    // All three receipt rows still say VALEA, so Chitante.dbf is not updated.
    EXPECT_EQ(count("Chitante.dbf", "SATUL=\"VALEA\""), 3) << "receipts keep their locality and roll";

    // The locality joined the list in memory only; the register shows the household.
    EXPECT_TRUE(localities.contains("LUNCA"));
    EXPECT_TRUE(storage::readLocalityFile(data).empty());
    ASSERT_TRUE(r.current());
    EXPECT_EQ(r.current()->idgos, 1);
    EXPECT_EQ(r.current()->rol, "77");
}

TEST_F(HouseholdRegisterTest, DeleteAsksFourQuestionsThenClearsTheTablesInOrder)
{
    insertHousehold(1, "VALEA", "1", "ANA");
    insertHousehold(2, "VALEA", "2", "BOGDAN");
    insertHousehold(3, "VALEA", "3", "CRISTI");
    // Default page rows are created for household 2 only, so they are the rows the delete must
    // remove.
    PatrimonyPages(data, PageDefaults{}).createDefaultRows(2);
    // Debit.dbf and AutoDet.dbf also receive rows, which lets the test show that they survive the
    // delete.
    for (const char *file : {"Datorii.dbf", "SoldCalc.dbf", "Chitante.dbf", "UndelDat.dbf", "UndelSold.dbf", "Debit.dbf",
                             "AutoDet.dbf"})
        db.execute("INSERT INTO " + table(file) + " (IDGOS) VALUES (2)");

    auto r = openRegister();
    ASSERT_TRUE(r.moveTo(2));
    const std::vector<std::string> questions{
        "Doriti sa stergeti gospodaria cu \rnr.ROL 2 din VALEA?",
        "Stergem toata istoria omului din calculator ?!",
        "Se sterg toate chitantele omului de-a lungul vremii !!!\rVa dati seama ca se modifica toate soldurile ?!",
        "Deci va asumati riscul sa schimbati toate rapoartele de pana acum ?!",
    };

    // NU at question n (1 to 3) ends after it; NU at question 4 brings "Emotii mari".
    for (size_t n = 1; n <= 4; ++n) {
        ui.messages.clear();
        // With n−1 DA answers followed by one NU, the nth question is the one refused.
        ui.answers.assign(n - 1, ResultDa);
        ui.answers.push_back(ResultNu);
        EXPECT_FALSE(r.remove());
        auto expected = std::vector<std::string>(questions.begin(), questions.begin() + long(n));
        if (n == 4)
            expected.push_back("Bine ati revenit cu picioarele pe pamant !");
        EXPECT_EQ(ui.texts(), expected) << n;
        EXPECT_EQ(ui.messages[0].kind, KindConfirmation);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(ui.messages[i].title, "Stergere gospodarie");
            EXPECT_EQ(ui.messages[i].buttons, ButtonsDaNu | DefaultNu); // Enter does not delete
            if (i > 0) {
                EXPECT_EQ(ui.messages[i].kind, KindWarning);
            }
        }
        if (n == 4) {
            EXPECT_EQ(ui.messages.back().title, "Emotii mari");
            EXPECT_EQ(ui.messages.back().kind, KindInformation);
        }
        // No refusal deletes anything.
        EXPECT_EQ(count("Gospodar.dbf"), 3);
    }

    ui.messages.clear();
    ui.answers = {ResultDa, ResultDa, ResultDa, ResultDa};
    EXPECT_TRUE(r.remove());
    // Every table in deletionTables loses the household's rows.
    for (const auto &file : HouseholdRegister::deletionTables())
        EXPECT_EQ(count(file, "IDGOS=2"), 0) << file;
    EXPECT_EQ(count("Debit.dbf", "IDGOS=2"), 1) << "debit changes stay";
    EXPECT_EQ(count("AutoDet.dbf", "IDGOS=2"), 1) << "vehicle details stay";
    // Progress is shown, described and ranged to 100 before any work starts, and it ends at 100
    // just before it is hidden.
    EXPECT_EQ(ui.progressLog.front(), "show");
    EXPECT_EQ(ui.progressLog[1], "describe:Sterg gospodaria...");
    EXPECT_EQ(ui.progressLog[2], "max:100");
    EXPECT_EQ(ui.progressLog[ui.progressLog.size() - 2], "pos:100");
    EXPECT_EQ(ui.progressLog.back(), "hide");

    // The previous household is shown, with the name field cleared; deleting the first
    // household shows the next one.
    ASSERT_TRUE(r.current());
    // After the delete, household 1, the one before the deleted household, becomes current.
    EXPECT_EQ(r.current()->idgos, 1);
    EXPECT_EQ(r.nameField(), "");
    EXPECT_EQ(r.displayedCount(), 2);
    ui.answers = {ResultDa, ResultDa, ResultDa, ResultDa};
    EXPECT_TRUE(r.remove());
    ASSERT_TRUE(r.current());
    // Household 1 had no previous household, so the next one, 3, is shown.
    EXPECT_EQ(r.current()->idgos, 3);
}

TEST_F(HouseholdRegisterTest, AnEngineErrorInTheDeleteLeavesEveryTableAsItWas)
{
    insertHousehold(1, "VALEA", "1", "ANA");
    PatrimonyPages(data, PageDefaults{}).createDefaultRows(1);
    db.execute("INSERT INTO " + table("SoldCalc.dbf") + " (IDGOS) VALUES (1)");
    // With the debts table gone, the delete fails partway through its sequence of tables.
    std::filesystem::remove(data / "Datorii.dbf");
    auto r = openRegister();
    ui.answers = {ResultDa, ResultDa, ResultDa, ResultDa};
    EXPECT_THROW(r.remove(), engine::Error);
    // One transaction: the tables before the failing one keep their rows too.
    EXPECT_EQ(count("Gospodar.dbf"), 1);
    EXPECT_EQ(count("PAG8.dbf"), 1);
    EXPECT_EQ(count("SoldCalc.dbf"), 1);
    // The progress window is hidden even though remove threw.
    EXPECT_EQ(ui.progressLog.back(), "hide") << "the progress window does not outlive the error";
}

TEST_F(HouseholdRegisterTest, NothingToModifyOrDeleteIsShownAtTheGrid)
{
    auto r = openRegister();
    EXPECT_FALSE(r.prepareModify());
    EXPECT_FALSE(r.remove());
    // Both refusals are reported at the grid, in call order, and no message box is shown.
    EXPECT_EQ(ui.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                    {"HouseholdGrid", "Nu aveti ce modifica!"}, {"HouseholdGrid", "Nu aveti ce sterge!"}}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HouseholdRegisterTest, FilterByLocalityAndRollAndSearchByName)
{
    insertHousehold(1, "VALEA", "1", "POPESCU ANA");
    insertHousehold(2, "VALEA", "2", "IONESCU DAN");
    insertHousehold(3, "VALEA", "3", "POPA ION");
    // The apostrophes test the quoting in the filter.
    insertHousehold(4, "SAT'NOU", "1", "D'ARCO MIHAI");
    insertHousehold(5, "SAT'NOU", "9", "ZAMFIR");
    auto r = openRegister();

    // The first locality of the list is chosen when the register opens.
    EXPECT_EQ(r.localityField(), "SAT'NOU");
    // The apostrophe is doubled inside the quoted literal, and SAT'NOU comes before VALEA in the
    // list.
    EXPECT_EQ(r.filter(), "(SATUL='SAT''NOU')");
    EXPECT_EQ(r.displayedCount(), 2);
    EXPECT_EQ(r.rollField(), "1") << "the roll field shows the current household";

    r.chooseLocality("VALEA");
    EXPECT_EQ(r.displayedCount(), 3);
    // Ordered by name, IONESCU DAN comes before POPA ION and POPESCU ANA.
    EXPECT_EQ(r.current()->numep, "IONESCU DAN") << "ordered by name";

    // The lower-case text still finds POPA ION, which is stored in upper case.
    r.typeName("popa");
    EXPECT_EQ(r.current()->idgos, 3) << "the first name beginning with the typed text";
    EXPECT_EQ(r.rollField(), "3");
    EXPECT_EQ(r.displayedCount(), 3) << "the name searches, it does not filter";

    r.typeRoll("2");
    // The roll filter is joined to the locality filter with AND.
    EXPECT_EQ(r.filter(), "(SATUL='VALEA') AND (ROL='2')");
    EXPECT_EQ(r.displayedCount(), 1);
    EXPECT_EQ(r.current()->idgos, 2);

    r.typeRoll("8");
    EXPECT_EQ(r.displayedCount(), 0);
    // With no row shown, there is no current household.
    EXPECT_FALSE(r.current());

    // Emptying the name clears the roll field; changing the locality clears both.
    r.typeName("");
    EXPECT_EQ(r.filter(), "(SATUL='VALEA')");
    EXPECT_EQ(r.displayedCount(), 3);
    r.chooseLocality("SAT'NOU");
    r.typeName("D'AR");
    EXPECT_EQ(r.current()->idgos, 4);
    // Choosing the same locality again still clears the name field.
    r.chooseLocality("SAT'NOU");
    EXPECT_EQ(r.nameField(), "");

    // Navigation moves the fields with the household.
    r.last();
    EXPECT_EQ(r.nameField(), "ZAMFIR");
    EXPECT_EQ(r.rollField(), "9");
    r.prior();
    EXPECT_EQ(r.nameField(), "D'ARCO MIHAI");
}

TEST_F(HouseholdRegisterTest, NameStoredInLowerCaseIsFoundByItsUpperCaseForm)
{
    insertHousehold(1, "VALEA", "1", "ANA");
    insertHousehold(2, "VALEA", "2", "ştefănescu ion"); // as an import may leave it
    insertHousehold(3, "VALEA", "3", "ZOE");
    auto r = openRegister();
    // Typed in lower case, the text is shown upper-cased and still finds the name that is stored
    // in lower case.
    r.typeName("ştefă");
    EXPECT_EQ(r.nameField(), "ŞTEFĂ");
    ASSERT_TRUE(r.current());
    EXPECT_EQ(r.current()->idgos, 2);
}

TEST_F(HouseholdRegisterTest, TheAdministrationLockDisablesRollChanges)
{
    insertHousehold(1, "VALEA", "1", "ANA");
    // The register is opened with the lock set.
    auto r = openRegister(true);
    EXPECT_FALSE(r.canChangeRolls());
    EXPECT_FALSE(r.prepareAdd());
    EXPECT_FALSE(r.prepareModify());
    // A dialog built outside the register is refused as well.
    HouseholdDialog dialog;
    dialog.form = form("VALEA", "2", "BOB");
    EXPECT_FALSE(r.add(dialog));
    ui.answers = {ResultDa, ResultDa, ResultDa, ResultDa};
    EXPECT_FALSE(r.remove());
    EXPECT_EQ(count("Gospodar.dbf"), 1);
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace kadrela::reg
