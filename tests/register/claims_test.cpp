// The manual claims of a household (fees and fines) and the two whole-locality operations.

#include "register_fixture.h"

#include "base/sql_quote.h"
#include "register/claims.h"
#include "register/locality_claims.h"
#include "register/patrimony_pages.h"
#include "storage/schema.h"

#include "storage/household_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kadrela::testing {
namespace {

using base::Decimal;

// Whole-lei amounts for claim forms.
Decimal lei(int64_t v) { return Decimal::fromInt(v); }

class ClaimsTest : public RegisterFixture {
protected:
    // Four code rows: one of type "I" and three of type "T", so claimNames can be checked to list
    // only the "T" groups.
    void SetUp() override
    {
        RegisterFixture::SetUp();
        int id = 1;
        for (const auto &[grupa, tip] : std::vector<std::pair<std::string, std::string>>{
                 {"Impozit pe cladiri", "I"}, {"Salubritate", "T"}, {"Amenzi", "T"}, {"Iluminat", "T"}})
            db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES ("
                       + std::to_string(id++) + ", " + base::quoteSql(grupa) + ", \"\", \"\", " + base::quoteSql(tip) + ")");
        insertHousehold(7, "SAT", "12", "POP ION");
    }

    // Matches the household inserted in SetUp: IDGOS 7, SAT, roll 12.
    reg::ClaimHousehold household{7, "SAT", "12"};

    // Each form has the same date, so DINDATA can be checked as text; the claim name defaults to
    // "Amenzi".
    reg::ClaimForm form(int64_t current, int64_t arrears, int64_t reduction = 0, const std::string &claim = "Amenzi")
    {
        reg::ClaimForm f;
        f.date = *base::Date::parse("15.03.2013");
        f.claim = claim;
        f.current = lei(current);
        f.arrears = lei(arrears);
        f.reduction = lei(reduction);
        return f;
    }

    // Returns the result set positioned on the row with that IDDAT.
    engine::ResultSet row(int64_t iddat)
    {
        auto rs = db.query("SELECT * FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(iddat));
        rs.first();
        return rs;
    }

    // What a cashier does on another workstation: collects `amount` of the current part.
    void collect(int64_t iddat, int64_t amount)
    {
        db.execute("UPDATE " + table("Datorii.dbf") + " SET SUMA=SUMA-" + std::to_string(amount)
                   + " WHERE IDDAT=" + std::to_string(iddat));
    }
};

TEST_F(ClaimsTest, ClaimNamesAreTheFeesOfTheCodesInAlphabeticalOrder)
{
    // The "I" row is left out, and the names come sorted whatever their insertion order.
    EXPECT_EQ(reg::claimNames(data), (std::vector<std::string>{"Amenzi", "Iluminat", "Salubritate"}));
    // The form preselects the first name in that order.
    EXPECT_EQ(reg::prepareClaimForm(data).claim, "Amenzi");
}

TEST_F(ClaimsTest, AddWritesTheAmountsAsSetAndRefusesWhatThePersonMustCorrect)
{
    struct Case {
        int64_t current, arrears, reduction;
        bool accepted;
        std::string problem; // balloon or message text when refused
    };
    // Current and arrears together are refused; so are all-zero or negative amounts and anything
    // above 999999.
    const Case cases[] = {
        {50, 0, 0, true, ""},
        {0, 30, 0, true, ""},
        {0, 0, 5, true, ""}, // a reduction alone
        {50, 30, 0, false, "Nu puteti adauga si Curent si Restanta simultan!"},
        {0, 0, 0, false, "Nu ati trecut nici o suma!"},
        {-10, 0, 0, false, "Nu ati trecut nici o suma!"},
        {1000000, 0, 0, false, "Suma depaseste 999999 lei!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.arrears) + "/" + std::to_string(c.reduction));
        // ui is reset so each case reads only its own problems.
        ui = {};
        auto f = form(c.current, c.arrears, c.reduction);
        const auto iddat = reg::addClaim(data, ui, household, f);
        ASSERT_EQ(iddat.has_value(), c.accepted);
        if (!c.accepted) {
            const auto problems = ui.fieldProblems;
            const auto texts = ui.texts();
            // The refusal may come as a field problem or as a message; either must carry the
            // expected text.
            EXPECT_TRUE((!problems.empty() && problems[0].second == c.problem) || (!texts.empty() && texts[0] == c.problem));
            continue;
        }
        auto rs = row(*iddat);
        EXPECT_EQ(rs.number("SUMA"), double(c.current));
        EXPECT_EQ(rs.number("SUMA2"), double(c.current));
        EXPECT_EQ(rs.number("REST"), double(c.arrears));
        EXPECT_EQ(rs.number("RESTINI"), double(c.arrears));
        EXPECT_EQ(rs.number("REDUC"), double(c.reduction));
        EXPECT_EQ(rs.text("TIP"), "M");
        EXPECT_EQ(rs.text("GRUPA"), "Amenzi");
        EXPECT_EQ(rs.text("DENUM"), "Amenzi");
        EXPECT_EQ(rs.text("SATUL"), "SAT");
        EXPECT_EQ(rs.text("ROL"), "12");
        EXPECT_EQ(rs.text("UM"), "buc");
        EXPECT_EQ(rs.number("CANT"), 1.0);
        EXPECT_EQ(rs.date("DINDATA")->toString(), "15.03.2013");
    }
    // Only the three accepted cases wrote rows.
    EXPECT_EQ(count("Datorii.dbf"), 3);
}

TEST_F(ClaimsTest, TypedTextsAreStoredAsTypedEvenWithQuotes)
{
    auto f = form(50, 0);
    f.explanation = "  PV  nr \"12\" din   ian ";
    f.number = 123;
    const auto iddat = reg::addClaim(data, ui, household, f);
    ASSERT_TRUE(iddat);
    // Runs of spaces collapse to one and the ends are trimmed; the quotes stay.
    EXPECT_EQ(row(*iddat).text("DOCJUS"), "PV nr \"12\" din ian");
    EXPECT_EQ(row(*iddat).number("NR"), 123.0);

    auto m = reg::claimFormFrom(*reg::readClaim(data, *iddat));
    m.explanation = "x\" OR \"1\"=\"1";
    ASSERT_TRUE(reg::modifyClaim(data, ui, *iddat, m));
    // A text with quotes and an OR condition is stored literally and never changes which rows the
    // update reaches.
    EXPECT_EQ(row(*iddat).text("DOCJUS"), "x\" OR \"1\"=\"1");
}

TEST_F(ClaimsTest, ModifyKeepsWhatWasCollectedEvenAfterTheWindowOpened)
{
    auto f = form(50, 0);
    const auto iddat = *reg::addClaim(data, ui, household, f);
    // The window is filled while nothing is collected; a cashier then takes 20 lei.
    auto m = reg::claimFormFrom(*reg::readClaim(data, iddat));
    // Collection happens after the form was read, so the routine must read the collected amount at
    // the moment it updates, not from the form.
    collect(iddat, 20);
    m.current = lei(60);
    ASSERT_TRUE(reg::modifyClaim(data, ui, iddat, m));
    // Without deciding inside the statement: SUMA2 would be 60 and the 20 lei collected lost.
    EXPECT_EQ(row(iddat).number("SUMA"), 60.0);
    EXPECT_EQ(row(iddat).number("SUMA2"), 80.0);
    EXPECT_EQ(row(iddat).number("RESTINI"), 0.0);
}

TEST_F(ClaimsTest, ModifyNeverChangesTheNameAndRefusesAnotherNameOnceCollected)
{
    auto f = form(50, 0);
    const auto iddat = *reg::addClaim(data, ui, household, f);

    auto m = reg::claimFormFrom(*reg::readClaim(data, iddat));
    m.claim = "Salubritate";
    m.explanation = "altceva";
    ASSERT_TRUE(reg::modifyClaim(data, ui, iddat, m));
    // The claim name typed in the form is ignored; the explanation is still saved.
    EXPECT_EQ(row(iddat).text("GRUPA"), "Amenzi");
    EXPECT_EQ(row(iddat).text("DOCJUS"), "altceva");

    collect(iddat, 10);
    m.explanation = "iar altceva";
    // Once anything is collected the whole change is refused, explanation included.
    EXPECT_FALSE(reg::modifyClaim(data, ui, iddat, m));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().title, "Modificare taxa");
    EXPECT_EQ(ui.messages.back().text, "Aveti taiata chitanta pe aceasta taxa/amenda!\rNu puteti sa-i modificati Grupa!");
    EXPECT_EQ(row(iddat).text("DOCJUS"), "altceva");
}

// Answers the delete question DA after a cashier on another workstation collected on the claim.
struct CollectingWhileAsked : ScriptedInteraction {
    std::function<void()> meanwhile;
    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        ScriptedInteraction::message(title, text, buttons, kind);
        // DefaultNu is masked out so a question matches whether or not NU is the default button.
        if ((buttons & ~storage::DefaultNu) != storage::ButtonsDaNu)
            return storage::ResultOk;
        if (meanwhile)
            meanwhile();
        return storage::ResultDa;
    }
};

TEST_F(ClaimsTest, DeleteRefusesAClaimCollectedOnEvenWhileTheQuestionWasShown)
{
    auto f = form(50, 0);
    const auto collectedBefore = *reg::addClaim(data, ui, household, f);
    f = form(40, 0);
    const auto collectedMeanwhile = *reg::addClaim(data, ui, household, f);
    f = form(30, 0);
    const auto untouched = *reg::addClaim(data, ui, household, f);

    CollectingWhileAsked asked;
    collect(collectedBefore, 5);
    // Collected before the call: refused with a single message, without asking.
    EXPECT_FALSE(reg::deleteClaim(data, asked, collectedBefore));
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0].text, "Aveti taiata chitanta pe aceasta taxa/amenda!\rNu puteti s-o stergeti!");

    asked = {};
    asked.meanwhile = [&] { collect(collectedMeanwhile, 5); };
    // The collection happens between the question and the answer, so the routine must check again
    // after DA.
    EXPECT_FALSE(reg::deleteClaim(data, asked, collectedMeanwhile));
    ASSERT_EQ(asked.messages.size(), 2u);
    EXPECT_EQ(asked.messages[0].text, "Sunteti sigur ca vreti sa stergeti taxa/amenda?");
    EXPECT_EQ(asked.messages[1].title, "Stergere taxa / amenda");
    EXPECT_EQ(asked.messages[1].text, "Aveti taiata chitanta pe aceasta taxa/amenda!\rNu puteti s-o stergeti!");

    // NU keeps the claim; DA then deletes it, leaving the two collected ones.
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(reg::deleteClaim(data, ui, untouched));
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(reg::deleteClaim(data, ui, untouched));
    EXPECT_EQ(count("Datorii.dbf"), 2);
    EXPECT_EQ(count("Datorii.dbf", "IDDAT=" + std::to_string(untouched)), 0);
}

TEST_F(ClaimsTest, AnotherWorkstationHoldingTheHouseholdStopsTheClaimAndEachChangeIsJournalled)
{
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    // The lock is taken in a child process so that this process sees it as held elsewhere.
    const pid_t holder = ::fork();
    if (holder == 0) {
        storage::HouseholdLock lock(data, 7, "12");
        [[maybe_unused]] auto n = ::write(held[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Blocks until the child writes, so the lock is certainly held before addClaim runs.
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    auto f = form(50, 0);
    EXPECT_FALSE(reg::addClaim(data, ui, household, f));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().title, "Adaugare Taxa / Amenda");
    EXPECT_EQ(ui.messages.back().text, "Rolul 12 este deschis la alt post de lucru!");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(held[0]);
    ::close(held[1]);
    // The refused add wrote no row, and killing the child released the lock for the next add.
    EXPECT_EQ(count("Datorii.dbf"), 0);

    const auto iddat = reg::addClaim(data, ui, household, f);
    ASSERT_TRUE(iddat);
    collect(*iddat, 10);
    ui.answers = {storage::ResultDa};
    EXPECT_FALSE(reg::deleteClaim(data, ui, *iddat)); // refused: nothing journalled for it
    auto journal = db.query("SELECT OPERATIE, IDGOS, SATUL, ROL, SUMA FROM " + table("Jurnal.dbf"));
    // One journal entry: the successful add; the refused delete journals nothing.
    ASSERT_EQ(journal.recordCount(), 1);
    journal.first();
    EXPECT_EQ(journal.text("OPERATIE"), "Adaugare taxa/amenda");
    EXPECT_EQ(journal.number("IDGOS"), 7.0);
    EXPECT_EQ(journal.text("ROL"), "12");
    EXPECT_EQ(journal.number("SUMA"), 50.0);
}

class LocalityClaimsTest : public ClaimsTest {
protected:
    void SetUp() override
    {
        ClaimsTest::SetUp();
        // Household 7 gets a house on page 2 (C1S), 8 only a second house (C2S), 9 no page 2 row
        // and 10 belongs to another locality.
        const reg::PatrimonyPages pages(data, {});
        // Household 7 of SAT (above) has a house; 8 has only its second house; 9 has no
        // page 2 row; 10 is of another locality.
        pages.createDefaultRows(7);
        db.execute("UPDATE " + table("Pag2.dbf") + " SET C1S=80 WHERE IDGOS=7");
        insertHousehold(8, "SAT", "13", "ION ANA");
        pages.createDefaultRows(8);
        db.execute("UPDATE " + table("Pag2.dbf") + " SET C2S=50 WHERE IDGOS=8");
        insertHousehold(9, "SAT", "14", "FARA PAGINI");
        insertHousehold(10, "ALT SAT", "1", "DIN ALT SAT");
        pages.createDefaultRows(10);
    }
};

TEST_F(LocalityClaimsTest, AddToAllChargesTheLocalityOnceAndShowsTheAmountStored)
{
    ui.answers = {storage::ResultDa};
    // The locality is trimmed and 25.90 is stored as 25; only households 7 and 8 of SAT with a
    // page 2 row are charged.
    const auto charged = reg::addTaxToAll(data, ui, " SAT ", {"Salubritate", *Decimal::fromString("25.90"), false});
    ASSERT_EQ(charged, 2);
    EXPECT_EQ(count("Datorii.dbf", "GRUPA=\"Salubritate\" AND SUMA=25 AND SUMA2=25 AND TIP=\"M\" AND SATUL=\"SAT\""), 2);
    EXPECT_EQ(count("Datorii.dbf", "IDGOS=9 OR IDGOS=10"), 0);
    EXPECT_EQ(count("Datorii.dbf", "DINDATA=\"01.01.2013\" AND (IDGOS=7 AND ROL=\"12\" OR IDGOS=8 AND ROL=\"13\")"), 2);
    // The question and the message show the 25 lei stored, not the 25.90 typed.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                              "Adaugam la toata localitatea SAT taxa Salubritate\r in valoare de 25 lei ?",
                              "Taxa Salubritate, in valoare de 25 lei\ra fost adaugata la toata localitatea SAT."}));
    // The progress indicator is shown first and hidden last.
    EXPECT_EQ(ui.progressLog.front(), "show");
    EXPECT_EQ(ui.progressLog.back(), "hide");

    ui = {};
    ui.answers = {storage::ResultDa};
    // With the third field set only household 7 is charged; household 8, whose row has only C2S,
    // is left out.
    EXPECT_EQ(reg::addTaxToAll(data, ui, "SAT", {"Iluminat", lei(10), true}), 1);
    EXPECT_EQ(count("Datorii.dbf", "GRUPA=\"Iluminat\" AND IDGOS=7"), 1);

    ui = {};
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(reg::addTaxToAll(data, ui, "SAT", {"Iluminat", lei(10), false}));
    // NU adds nothing: the 2 + 1 rows from before remain.
    EXPECT_EQ(count("Datorii.dbf"), 3);

    ui = {};
    // A blank locality is refused with a field problem before any question.
    EXPECT_FALSE(reg::addTaxToAll(data, ui, "  ", {"Iluminat", lei(10), false}));
    ASSERT_EQ(ui.fieldProblems.size(), 1u);
    EXPECT_EQ(ui.fieldProblems[0], std::make_pair(std::string("SatCombo"), std::string("Alegeti mai intai o localitate!")));
}

TEST_F(LocalityClaimsTest, AddToAllChargesNobodyWhenOneHouseholdFailsPartWay)
{
    // A register written by another program, whose roll field is wider than Datorii's: the
    // second household's roll cannot be stored.
    db.execute("DROP TABLE " + table("Gospodar.dbf"));
    // ROL is wider here than in Datorii, so the roll of household 8 cannot be stored.
    db.execute("CREATE TABLE " + table("Gospodar.dbf") + " (IDGOS DECIMAL(10,0), SATUL CHAR(32), ROL CHAR(20))");
    db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL) VALUES (7, \"SAT\", \"12\"), "
               "(8, \"SAT\", \"13/ROL-PREA-LUNG\"), (10, \"SAT\", \"14\")");
    ui.answers = {storage::ResultDa};
    // All households are charged in one statement, so the failure leaves no row at all.
    EXPECT_THROW(reg::addTaxToAll(data, ui, "SAT", {"Salubritate", lei(25), false}), std::exception);
    // Without the single statement household 7 stayed charged, and a retry charged it twice.
    EXPECT_EQ(count("Datorii.dbf"), 0);
    // The progress indicator is hidden even though the call threw.
    EXPECT_EQ(ui.progressLog.back(), "hide");
}

TEST_F(LocalityClaimsTest, FixedQuantityReachesEveryPage7RowOfTheLocality)
{
    ui.answers = {storage::ResultDa};
    // 3.7 is stored as 3 in LIN4 of the page 7 row of each SAT household that has one.
    const auto changed = reg::setFixedQuantity(data, ui, "SAT", {"PSI", *Decimal::fromString("3.7"), false});
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(count("Pag7.dbf", "LIN4=3"), 2);
    // Household 10 of another locality keeps 0, and household 9 gets no page 7 row.
    EXPECT_EQ(count("Pag7.dbf", "IDGOS=10 AND LIN4=0"), 1);
    EXPECT_EQ(count("Pag7.dbf", "IDGOS=9"), 0);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Punem la toata localitatea SAT la taxa PSI\r cantitatea 3 ?",
                                                     "Taxa a fost stabilita la toata localitatea."}));
    // DA overwrites the line of every household: Enter answers NU.
    EXPECT_EQ(ui.messages[0].buttons, storage::ButtonsDaNu | storage::DefaultNu);
    ui = {};
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(reg::setFixedQuantity(data, ui, "SAT", {"PSI", lei(9), false}));
    // NU leaves the earlier quantity of 3 in place.
    EXPECT_EQ(count("Pag7.dbf", "LIN4=3"), 2);
}

} // namespace
} // namespace kadrela::testing
