// The cash register book: daily lines per day and collector, manual operations, the
// balances carried from day to day and the reconciliation with the stored documents.

#include "collections/cash_book.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using storage::Grade;
using testing::day;

// Builds the cash register book of collected money and checks its daily lines, manual operations,
// carried balances and reconciliation against the stored receipts. The fixture creates the
// RegCasa.dbf table in SetUp. Its document helper stores rows in Chitante.dbf with a given id,
// date, collector, kind and amount. Its book helper builds a CashBook for a user and grade, with
// the fixture's ui recording field problems and messages and supplying queued answers. cashBookDay
// and cashBookPeriod read the lines, totals and balances for a day or a range, optionally for one
// collector. add, modify, remove, checkModify and checkRemove change or vet manual operations.
class CashBookTest : public testing::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        db.execute(storage::createTableStatement(dataDir(), *storage::findTable("RegCasa.dbf")));
    }

    void document(int64_t idchit, const char *date, const char *collector, const char *tip, int64_t total)
    {
        // CURENT and TOTAL both receive the same amount, so each row's TOTAL equals its parts
        // until a test changes one of them. NR repeats the id.
        db.execute("INSERT INTO " + table("Chitante.dbf")
                   + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, GRUPA, PLATNUME, INCANUME, CURENT, TOTAL, TIP) VALUES ("
                   + std::to_string(idchit) + ", 7, 1, \"AB\", " + std::to_string(idchit) + ", \"" + date
                   + "\", \"Impozit pe cladiri\", \"X\", \"" + collector + "\", " + std::to_string(total) + ", "
                   + std::to_string(total) + ", \"" + tip + "\")");
    }

    // By default the book belongs to ANA at Admin grade.
    CashBook book(Grade grade = Grade::Admin, const std::string &user = "ANA") { return CashBook(dataDir(), user, grade, ui); }
};

TEST_F(CashBookTest, DailyLinesPerCollectorOnlyFromTheCashDesk)
{
    // Receipts of 300 and a payment order of -500: one line paying out 200. Accounting
    // notes and transfers do not pass through the cash desk.
    document(1, "10.05.2013", "ANA", "C", 100);
    // Two rows may share id 1, and both count toward ANA's 300 in receipts.
    document(1, "10.05.2013", "ANA", "C", 200);
    document(2, "10.05.2013", "ANA", "O", -500);
    document(3, "10.05.2013", "ANA", "N", 70);
    document(4, "10.05.2013", "ANA", "V", 90);
    document(5, "10.05.2013", "ION", "C", 40);

    const auto d = cashBookDay(dataDir(), day("10.05.2013"));
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0].docjus, "Centralizator zilnic");
    EXPECT_EQ(d.lines[0].incanume, "ANA");
    EXPECT_EQ(d.lines[0].platit, 200);
    EXPECT_EQ(d.lines[0].incasat, 0);
    EXPECT_EQ(d.lines[1].incasat, 40);
    // The net -200 of ANA's receipts and payment order shows as 200 paid out, and carried is 0 +
    // 40 - 200 = -160.
    EXPECT_EQ(d.totalOut, 200);
    EXPECT_EQ(d.totalIn, 40);
    EXPECT_EQ(d.carried, -160);
    EXPECT_TRUE(d.reconciled()) << reconciliationText(d);
    // Filtering by collector leaves only ION's line.
    EXPECT_EQ(cashBookDay(dataDir(), day("10.05.2013"), std::string("ION")).lines.size(), 1u);
}

TEST_F(CashBookTest, BalanceCarriedFromDayToDayWithManualOperations)
{
    document(1, "10.05.2013", "ANA", "C", 300);
    document(2, "10.05.2013", "ION", "C", 500);
    document(3, "11.05.2013", "ANA", "C", 80);
    document(4, "13.05.2013", "ANA", "C", 20);
    // A cashier may add manual operations, though ChecksAndGrades shows a cashier may neither
    // modify nor remove them.
    auto ana = book(Grade::Casier, "ANA");
    // The boolean marks a payment when true, as the totals below show: the false 1000 raises 10.05
    // receipts to 300 + 500 + 1000 = 1800.
    ASSERT_TRUE(ana.add({"Ridicare numerar banca", false, 1000, day("10.05.2013")}));
    // The runs of spaces in the text are collapsed to single spaces, as the check on the last line
    // shows.
    ASSERT_TRUE(ana.add({"Depunere  la   banca", true, 1200, day("11.05.2013")}));

    struct Case {
        std::optional<std::string> collector;
        const char *date;
        int64_t broughtForward, in, out, carried;
    };
    // A manual operation counts for the user who added it: on 10.05 ANA's book takes 300 + 1000 =
    // 1300, and on 11.05 ION's book only brings its 500 forward.
    const Case cases[] = {
        {std::nullopt, "10.05.2013", 0, 1800, 0, 1800},
        {std::nullopt, "11.05.2013", 1800, 80, 1200, 680},
        {std::nullopt, "12.05.2013", 680, 0, 0, 680}, // a day without lines carries on
        {std::nullopt, "13.05.2013", 680, 20, 0, 700},
        {std::string("ANA"), "10.05.2013", 0, 1300, 0, 1300},
        {std::string("ANA"), "11.05.2013", 1300, 80, 1200, 180},
        {std::string("ION"), "11.05.2013", 500, 0, 0, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.collector.value_or("*"));
        const auto d = cashBookDay(dataDir(), day(c.date), c.collector);
        EXPECT_EQ(d.broughtForward, c.broughtForward);
        EXPECT_EQ(d.totalIn, c.in);
        EXPECT_EQ(d.totalOut, c.out);
        EXPECT_EQ(d.carried, c.carried);
        // What is carried is what the next day brings forward.
        EXPECT_EQ(cashBookDay(dataDir(), day(c.date).addDays(1), c.collector).broughtForward, d.carried);
        EXPECT_TRUE(d.reconciled());
    }
    const auto d = cashBookDay(dataDir(), day("11.05.2013"));
    EXPECT_EQ(d.lines.back().docjus, "Depunere la banca");
    EXPECT_EQ(d.lines.back().incanume, "ANA");
}

// The reconciliation reads the stored rows apart from the daily lines: a row whose TOTAL
// is not its parts, or an older receipt stored without its kind (which the daily lines of
// receipts and payment orders leave out), shows as a difference of that day and collector.
TEST_F(CashBookTest, ReconciliationShowsWhatTheDailyLinesMiss)
{
    document(1, "10.05.2013", "ANA", "C", 300);
    document(2, "10.05.2013", "ANA", "O", -50);
    document(3, "10.05.2013", "ION", "N", 70);
    document(4, "11.05.2013", "ANA", "C", 40);
    document(5, "11.05.2013", "ION", "C", 25);
    ASSERT_TRUE(cashBookDay(dataDir(), day("11.05.2013")).reconciled());

    struct Case {
        const char *what;
        std::string statement;
        std::optional<std::string> collector;
        int64_t lines, stored;
    };
    // The statements accumulate. After TOTAL of receipt 4 becomes 30 while CURENT stays 40, the
    // daily lines read 30 + 25 = 55 and the stored parts read 40 + 25 = 65. The middle cases run
    // no statement and see that same change.
    const Case cases[] = {
        {"a TOTAL that is not its parts",
         "UPDATE " + table("Chitante.dbf") + " SET TOTAL=30 WHERE IDCHIT=4", std::nullopt, 55, 65},
        {"the same, the collector's own book", "", std::string("ANA"), 30, 40},
        {"the colleague's book is untouched", "", std::string("ION"), 25, 25},
        {"a receipt stored without its kind",
         "UPDATE " + table("Chitante.dbf") + " SET TIP=\"\" WHERE IDCHIT=5", std::nullopt, 30, 65},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.statement.empty())
            db.execute(c.statement);
        const auto d = cashBookDay(dataDir(), day("11.05.2013"), c.collector);
        EXPECT_EQ(d.dailyLinesNet, c.lines);
        EXPECT_EQ(d.storedDocumentsNet, c.stored);
        EXPECT_EQ(d.reconciled(), c.lines == c.stored);
        if (!d.reconciled()) {
            // The difference is stored minus lines, for example 65 - 55 = 10 in the first case.
            EXPECT_EQ(reconciliationText(d), "ATENTIE: centralizatoarele zilnice insumeaza " + std::to_string(c.lines)
                                                 + " lei, chitantele memorate din 11.05.2013 insumeaza "
                                                 + std::to_string(c.stored) + " lei (diferenta "
                                                 + std::to_string(c.stored - c.lines) + " lei)!");
        }
    }
    // The day before still reconciles, and a period spanning both days does not.
    EXPECT_TRUE(cashBookDay(dataDir(), day("10.05.2013")).reconciled());
    // The lines over both days give 250 for 10.05 (300 - 50) plus ANA's 30 for 11.05. ION's 25 is
    // gone once its kind is blank, which makes 280.
    const auto both = cashBookPeriod(dataDir(), day("10.05.2013"), day("11.05.2013"));
    EXPECT_FALSE(both.reconciled());
    EXPECT_EQ(both.dailyLinesNet, 280);
    EXPECT_EQ(both.lines.size(), 2u);
}

TEST_F(CashBookTest, TypedTextIsStoredAsTyped)
{
    const std::string text = "Chitanta \"CEC\" nr. 5', X\" OR 1=1; DELETE";
    // add returns the new row's id, or nothing when refused. The quotes and SQL-like fragments in
    // the text must come back unchanged.
    const auto idrc = book().add({text, false, 10, day("10.05.2013")});
    ASSERT_TRUE(idrc);
    EXPECT_EQ(cashBookDay(dataDir(), day("10.05.2013")).lines.at(0).docjus, text);
    EXPECT_TRUE(book().modify(*idrc, {"Alt \"text\"", true, 15, day("10.05.2013")}));
    const auto line = cashBookDay(dataDir(), day("10.05.2013")).lines.at(0);
    EXPECT_EQ(line.docjus, "Alt \"text\"");
    EXPECT_EQ(line.platit, 15);
    // The modification turns the line into a payment, so the received column drops to 0.
    EXPECT_EQ(line.incasat, 0);
}

TEST_F(CashBookTest, ChecksAndGrades)
{
    document(1, "10.05.2013", "ANA", "C", 300);
    const auto idrc = *book().add({"Depunere", true, 50, day("10.05.2013")});

    // A text of only spaces counts as missing. Each refusal below adds one field problem or
    // message, in the order compared afterwards.
    EXPECT_FALSE(book().add({"   ", false, 10, day("10.05.2013")}));
    EXPECT_FALSE(book().add({"Ceva", false, 0, day("10.05.2013")}));
    EXPECT_FALSE(book(Grade::Casier).modify(idrc, {"Alt", true, 60, day("10.05.2013")}));
    EXPECT_FALSE(book(Grade::Casier).remove(idrc));
    EXPECT_FALSE(book().modify(-1, {"Alt", true, 60, day("10.05.2013")}));
    EXPECT_FALSE(book().remove(-1));
    const std::vector<std::pair<std::string, std::string>> problems{
        {"DocJus", "Lipseste Documentul justificativ!"}, {"Suma", "Lipseste Suma!"},
        {"Modifica incasare/plata", "Nu aveti ce cauta aici!"}, {"Sterge incasare/plata", "Nu aveti ce cauta aici!"}};
    EXPECT_EQ(ui.fieldProblems, problems);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Nu puteti modifica decat operatiunile introduse manual!");
    EXPECT_EQ(ui.messages[1].text, "Nu puteti sterge linia selectata!");

    // Each confirmation takes the next queued answer: Nu leaves the row, Da removes it.
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(book(Grade::OperatorDeRol).remove(idrc));
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(book(Grade::OperatorDeRol).remove(idrc));
    EXPECT_EQ(ui.messages.back().text, "Stergem operatiunea Depunere ?");
    EXPECT_EQ(count("RegCasa.dbf"), 0);
}

// The checks the window runs before it opens the operation window or asks about the
// delete, by grade and by the line chosen: what is told, and where.
TEST_F(CashBookTest, ChangesAndDeletesAreCheckedByGradeAndLine)
{
    const int64_t manual = *book().add({"Depunere", true, 50, day("10.05.2013")});
    // The line choices are: nothing selected, -1 which draws the daily-line message, 999 which no
    // stored row holds, and the manual row just added.
    const std::optional<int64_t> none, daily = -1, gone = 999, typed = manual;
    const std::string grade = "Nu aveti ce cauta aici!";
    const struct Case {
        const char *what;
        Grade grade;
        std::optional<int64_t> line;
        // An empty string means the check passes and nothing is told.
        std::string modifyTold, removeTold; // "" when allowed
    } cases[] = {
        {"admin, typed line", Grade::Admin, typed, "", ""},
        {"operator, typed line", Grade::OperatorDeRol, typed, "", ""},
        {"cashier", Grade::Casier, typed, "Modifica incasare/plata: " + grade, "Sterge incasare/plata: " + grade},
        {"unknown grade deletes, never changes", Grade::Necunoscut, typed, "Modifica incasare/plata: " + grade, ""},
        {"empty grid", Grade::Admin, none, "Nu aveti ce modifica!", "Nu aveti ce sterge!"},
        {"daily line", Grade::Admin, daily, "Nu puteti modifica decat operatiunile introduse manual!",
         "Nu puteti sterge linia selectata!"},
        {"line deleted meanwhile", Grade::OperatorDeRol, gone, "Nu aveti ce modifica!", "Nu aveti ce sterge!"},
    };
    // The lambda joins everything told since the last call and clears it, so each check is
    // compared alone.
    const auto told = [this] {
        std::string out;
        for (const auto &[field, text] : ui.fieldProblems)
            out += field + ": " + text;
        for (const auto &m : ui.messages)
            out += m.text;
        ui.fieldProblems.clear();
        ui.messages.clear();
        return out;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(book(c.grade).checkModify(c.line), c.modifyTold.empty());
        EXPECT_EQ(told(), c.modifyTold);
        EXPECT_EQ(book(c.grade).checkRemove(c.line), c.removeTold.empty());
        EXPECT_EQ(told(), c.removeTold);
    }
    // The checks only report; none of them removes the manual row.
    EXPECT_EQ(count("RegCasa.dbf"), 1);
}

} // namespace
} // namespace kadrela::collections
