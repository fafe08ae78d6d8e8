// The receipt history: cancelling newest first, giving back only what a document took,
// refusals, renumbering, deleting a cancelled document and the list of cancelled ones.

#include "collections/collection.h"
#include "collections/receipt_history.h"
#include "desk_fixture.h"
#include "engine/transaction.h"
#include "storage/household_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace kadrela::collections {
namespace {

using storage::Grade;
using testing::day;

// SetUp adds the ChitAnul table, codes for the building tax and the fine, a group whose REST is
// 150, a fine of 300 with nothing left to pay, a debit change of 100, and CASIER1's own series CS
// starting at 7.
class ReceiptHistoryTest : public testing::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        db.execute(storage::createTableStatement(dataDir(), *storage::findTable("ChitAnul.dbf")));
        addCode("Impozit pe cladiri", "07.02.01.01", "07.02.01.02");
        addCode("Amenzi", "35.02.50", "35.02.50");
        // The group's fields: SUMA 200, REST 150, REDUC 20, DATOR 100, MAJOR 10.
        addGroup({.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10});
        fine = addClaimRow("Amenzi", 300, 0);
        iddeb = addDebitRow("Impozit pe cladiri", "Cumparare", 100, "01.03.2013");
        // Receipts take their series and number from the section named after the collector, so
        // ADMIN's are AB 41, 42 … and CASIER1's are CS 7 ….
        ini().write("CASIER1", "SERIA", "CS");
        ini().write("CASIER1", "CHIT", "7");
    }

    // A receipt of `tax` lei on the building tax group and `fine` lei on the fine.
    int64_t receipt(const std::string &collector, int64_t tax, int64_t fineAmount, int64_t debit = 0)
    {
        // Always opens household kIdgos on 15.05.2013 for year 2013; each amount goes on the first
        // row of its list.
        CollectionDesk desk(dataDir(), appDir(), 2013, {}, {collector, ""}, ui);
        desk.open(kIdgos, day("15.05.2013"));
        if (tax)
            desk.setTaxAmount(0, tax);
        if (fineAmount)
            desk.setClaimAmount(0, fineAmount);
        if (debit)
            desk.setDebitAmount(0, debit);
        const auto *doc = desk.operate();
        EXPECT_TRUE(doc);
        if (!doc)
            return 0;
        // Confirms with the number operate proposed; the result is the stored IDCHIT, or 0 after a
        // recorded test failure.
        const auto stored = desk.confirm({.number = doc->number, .payer = "POP ION"});
        EXPECT_TRUE(stored);
        // Cleared so that lastError sees only what the history itself reports next.
        ui.messages.clear();
        return stored ? stored->idchit : 0;
    }

    // The household's balance rows, as text.
    std::string balances() const
    {
        std::string out;
        for (const char *t : {"SoldCalc.dbf", "Datorii.dbf", "Debit.dbf"}) {
            // Every column of every row of the three balance tables, so any changed value gives a
            // different string.
            auto rs = db.query("SELECT * FROM " + table(t));
            out += t;
            for (rs.first(); !rs.eof(); rs.next()) {
                out += "\n";
                for (int c = 0; c < rs.columnCount(); ++c)
                    out += rs.text(rs.columnName(c)) + "|";
            }
            out += "\n";
        }
        return out;
    }

    // Empty when no message was shown.
    std::string lastError() const { return ui.messages.empty() ? "" : ui.messages.back().text; }

    ReceiptHistory history(Grade grade = Grade::Admin, const std::string &name = "ADMIN")
    {
        // Defaults to the administrator; a test passes another grade and name to check who may
        // act.
        return ReceiptHistory(dataDir(), {name, grade}, ui);
    }

    int64_t fine = 0, iddeb = 0;
};

TEST_F(ReceiptHistoryTest, NewestFirstEachCancellationGivesBackItsOwnDocument)
{
    const std::string start = balances();
    // The first receipt takes 120 of tax, 100 of the fine and 40 of the debit change.
    const int64_t first = receipt("ADMIN", 120, 100, 40);
    const std::string afterFirst = balances();
    const int64_t second = receipt("ADMIN", 50, 80);
    const std::string afterSecond = balances();
    ASSERT_NE(afterFirst, afterSecond);
    // The sum over all rows of the second document, compared later with its copy in ChitAnul.
    const int64_t secondTotal = number("SELECT SUM(TOTAL) FROM " + table("Chitante.dbf") + " WHERE IDCHIT=" + std::to_string(second));

    // The older one while the newer stands: refused after the confirmation, nothing touched.
    ui.answers = {storage::ResultDa};
    // The older document is refused while the newer one stands, after the confirmation is
    // answered; the balances stay as the second receipt left them.
    EXPECT_FALSE(history().cancel(first));
    EXPECT_EQ(ui.messages.back().title, "Anulare");
    EXPECT_EQ(lastError(), "Nu puteti anula decat ultima chitanta!");
    EXPECT_EQ(balances(), afterSecond);

    ui.messages.clear();
    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(second));
    EXPECT_EQ(ui.messages[0].text, "Anulati chitanta " + findDocument(dataDir(), second)->docjus + " ?");
    EXPECT_EQ(lastError(), "Operatiunea a fost anulata!");
    // Cancelling the newest gives back exactly what it took: the balances return to the state
    // after the first receipt.
    EXPECT_EQ(balances(), afterFirst);
    const auto cancelled = findDocument(dataDir(), second);
    // The live rows are marked ANULAT with zero amount, while ChitAnul keeps the document's rows
    // and total as they were stored.
    EXPECT_EQ(cancelled->platnume, "ANULAT");
    EXPECT_EQ(cancelled->suma, 0);
    EXPECT_EQ(number("SELECT SUM(TOTAL) FROM " + table("ChitAnul.dbf") + " WHERE IDCHIT=" + std::to_string(second)),
              secondTotal);
    EXPECT_EQ(count("ChitAnul.dbf", "PLATNUME=\"ANULAT\""), 0) << "the copy keeps the document as it stood";

    // Again: already cancelled, and no second copy.
    const int64_t copies = count("ChitAnul.dbf");
    ui.messages.clear();
    // A second cancel of the same document is refused and adds no copy.
    EXPECT_FALSE(history().cancel(second));
    EXPECT_EQ(lastError(), "Asta-i deja anulata!");
    EXPECT_EQ(count("ChitAnul.dbf"), copies);

    // A cancelled later document does not block the older one.
    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(first));
    // Once both are cancelled the balances are back to the start, and the three Undel tables hold
    // nothing.
    EXPECT_EQ(balances(), start);
    for (const char *t : {"UndelSold.dbf", "UndelDat.dbf", "UndelDebit.dbf"})
        EXPECT_EQ(count(t), 0) << t;
    // One journal entry per cancellation.
    EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Anulare document\""), 2);

    // Both still listed, as cancelled.
    const auto list = documentHistory(dataDir(), kIdgos);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].cancelled() && list[1].cancelled());
    // The list puts the first document at index 0.
    EXPECT_EQ(list[0].idchit, first);
}

TEST_F(ReceiptHistoryTest, ChangeMadeAfterTheDocumentIsKept)
{
    // A fine of 300; the receipt takes 100; the fine is then lowered to 250.
    const int64_t doc = receipt("ADMIN", 0, 100);
    ASSERT_EQ(number("SELECT SUMA FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(fine)), 200);
    db.execute("UPDATE " + table("Datorii.dbf") + " SET SUMA=SUMA-50, SUMA2=SUMA2-50 WHERE IDDAT=" + std::to_string(fine));
    // And the debit change is corrected after the document too.
    db.execute("UPDATE " + table("Debit.dbf") + " SET SUMAINI=SUMAINI+30, SUMAC=SUMAC+30 WHERE IDDEB=" + std::to_string(iddeb));

    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(doc));
    // Cancelling adds the 100 back to the lowered SUMA (150 + 100 = 250), and SUMA2 ends at 250
    // too.
    EXPECT_EQ(number("SELECT SUMA FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(fine)), 250)
        << "the lowered fine with the 100 lei given back, not the 300 of before the receipt";
    EXPECT_EQ(number("SELECT SUMA2 FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(fine)), 250);
    // This receipt took nothing from the debit change, so cancelling leaves the corrected 100 + 30
    // = 130 alone.
    EXPECT_EQ(number("SELECT SUMAC FROM " + table("Debit.dbf") + " WHERE IDDEB=" + std::to_string(iddeb)), 130);
}

// Refused once the balances are read (they cannot say what to give back), or failed by an
// error in the middle of its writes: nothing is written, and the progress window the
// cancellation showed goes away.
TEST_F(ReceiptHistoryTest, CancellationsThatCannotFinishChangeNothing)
{
    struct Case {
        const char *what;
        std::function<void()> damage;
        const char *message;
        // By default the hook does nothing at any step.
        std::function<void(CancelStep)> hook = [](CancelStep) {};
    };
    // Case one deletes the Undel rows with IDANUL below 0, case two replaces the balance rows with
    // a new group, and case three throws once the cancellation reaches CancelStep::Copied.
    const Case cases[] = {
        {"stored without the after-state",
         [this] {
             for (const char *u : {"UndelSold.dbf", "UndelDat.dbf", "UndelDebit.dbf"})
                 db.execute("DELETE FROM " + table(u) + " WHERE IDANUL<0");
         },
         "Documentul nu are starea soldurilor de dupa el"},
        {"balance rows re-created by a new transfer",
         [this] {
             db.execute("DELETE FROM " + table("SoldCalc.dbf"));
             addGroup({.suma = 500, .rest = 0});
         },
         "nu mai exista"},
        {"an error while writing", [] {}, "disk full",
         [](CancelStep s) {
             if (s == CancelStep::Copied)
                 throw std::runtime_error("disk full");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case after the first starts again from a fresh folder; SetUp runs again, and on a
        // server that attaches one more schema, which TearDown also drops.
        if (&c != &cases[0]) {
            std::filesystem::remove_all(dataDir());
            SetUp();
        }
        const int64_t doc = receipt("ADMIN", 120, 100);
        c.damage();
        const std::string before = balances();
        ui.messages.clear();
        ui.progressLog.clear();
        ui.answers = {storage::ResultDa};
        auto h = history();
        h.onCancelStep(c.hook);
        std::string failure;
        // A refusal returns false with a message, while the hook's error escapes as an exception;
        // either text must contain the expected part.
        try {
            EXPECT_FALSE(h.cancel(doc));
            failure = lastError();
        } catch (const std::runtime_error &e) {
            failure = e.what();
        }
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
        ASSERT_FALSE(ui.progressLog.empty());
        // Every progress window shown was hidden again, and the last event is a hide.
        EXPECT_EQ(std::count(ui.progressLog.begin(), ui.progressLog.end(), "show"),
                  std::count(ui.progressLog.begin(), ui.progressLog.end(), "hide"));
        EXPECT_EQ(ui.progressLog.back(), "hide");
        EXPECT_EQ(balances(), before);
        // The document is not marked cancelled, no copy exists and nothing is journaled.
        EXPECT_FALSE(findDocument(dataDir(), doc)->cancelled());
        EXPECT_EQ(count("ChitAnul.dbf"), 0);
        EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Anulare document\""), 0);
    }
}

TEST_F(ReceiptHistoryTest, WhoMayCancel)
{
    const int64_t colleague = receipt("ADMIN", 120, 0);
    const std::string before = balances();

    // A cashier: not a colleague's document.
    EXPECT_FALSE(history(Grade::Casier, "CASIER1").cancel(colleague));
    ASSERT_EQ(ui.fieldProblems.size(), 1u);
    EXPECT_EQ(ui.fieldProblems[0].second, "Nu puteti anula chitanta altuia!");
    EXPECT_TRUE(ui.messages.empty()) << "refused before the confirmation";

    // No document; NU at the confirmation.
    EXPECT_FALSE(history().cancel(99999));
    EXPECT_EQ(lastError(), "Nu aveti ce anula!");
    // Answering NU at the confirmation leaves the balances unchanged.
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(history().cancel(colleague));
    EXPECT_EQ(balances(), before);

    // A tax officer may cancel anybody's; a cashier his own.
    ui.answers = {storage::ResultDa};
    // A grade of OperatorDeRol may cancel a document collected by ADMIN.
    EXPECT_TRUE(history(Grade::OperatorDeRol, "ION").cancel(colleague));
    // CASIER1's own receipt, in series CS, which CASIER1 may cancel.
    const int64_t own = receipt("CASIER1", 30, 0);
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(history(Grade::Casier, "CASIER1").cancel(own));
}

TEST_F(ReceiptHistoryTest, PaymentWithoutDebitTouchesNoBalance)
{
    // A document with IDGOS and IDANUL -1, like those stored without a debit; cancelling it
    // touches no balance.
    db.execute("INSERT INTO " + table("Chitante.dbf")
               + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, GRUPA, PLATNUME, INCANUME, CURENT, TOTAL, TIP) VALUES"
                 " (77, -1, -1, \"AB\", 9, \"20.05.2013\", \"Taxa copiere\", \"VASILE\", \"ADMIN\", 15, 15, \"C\")");
    const std::string before = balances();
    // With no household given, the history lists every document, this one included.
    ASSERT_EQ(documentHistory(dataDir(), std::nullopt).size(), 1u);
    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(77));
    EXPECT_EQ(balances(), before);
    const auto list = cancelledDocuments(dataDir());
    ASSERT_EQ(list.size(), 1u);
    // docjus is built from the series, the number and DATAI.
    EXPECT_EQ(list[0].docjus, "Chit.AB nr.9 / 20.05.2013");
    EXPECT_EQ(list[0].suma, 15);
    EXPECT_EQ(cancelledLines(dataDir(), 77).at(0).total, 15);
    // The date filter is inclusive: from 21.05 excludes the 20.05 document, and the range 20.05 to
    // 20.05 includes it.
    EXPECT_TRUE(cancelledDocuments(dataDir(), day("21.05.2013")).empty());
    EXPECT_EQ(cancelledDocuments(dataDir(), day("20.05.2013"), day("20.05.2013")).size(), 1u);
}

TEST_F(ReceiptHistoryTest, RenumberingRefusesAUsedNumber)
{
    const int64_t a = receipt("ADMIN", 50, 0); // AB 41
    const int64_t b = receipt("ADMIN", 50, 0); // AB 42

    // AB 41 is already held by document a, so the duplicate check refuses and names ROL 7.
    EXPECT_FALSE(history().renumber(b, day("16.05.2013"), "AB", 41));
    EXPECT_EQ(ui.messages.back().title, "Verificare de dubluri");
    EXPECT_EQ(lastError(), "Mai exista chitanta aceasta la  ROL 7 !\rContactati Operatorul de ROL sau Administratorul"
                           " sa va modifice numarul chitantei!");
    // The Casier grade is refused even under the name ADMIN: the grade decides, not the name.
    EXPECT_FALSE(history(Grade::Casier, "ADMIN").renumber(b, day("16.05.2013"), "AB", 50));
    EXPECT_EQ(lastError(), "Nu aveti voie aici!");
    EXPECT_FALSE(history().renumber(b, day("16.05.2013"), "AB", 0));
    EXPECT_EQ(ui.fieldProblems.back().second, "Numar incorect!");
    // None of the refusals changed the stored number.
    EXPECT_EQ(findDocument(dataDir(), b)->nr, 42);

    // Its own number with a new date, then a free number: every row of the document.
    EXPECT_TRUE(history().renumber(b, day("16.05.2013"), "AB", 42));
    EXPECT_TRUE(history().renumber(b, day("16.05.2013"), "XY", 50));
    // Every row of the document takes the new series and number.
    EXPECT_EQ(count("Chitante.dbf", "IDCHIT=" + std::to_string(b) + " AND SERIA=\"XY\" AND NR=50"),
              count("Chitante.dbf", "IDCHIT=" + std::to_string(b)));
    EXPECT_EQ(findDocument(dataDir(), b)->datai, "16.05.2013");
    // Each accepted renumbering is journaled once.
    EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Renumerotare document\""), 2);

    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(b));
    // A cancelled document cannot be renumbered.
    EXPECT_FALSE(history().renumber(b, day("16.05.2013"), "AB", 60));
    EXPECT_EQ(ui.messages.back().title, "Modificare Act");
    (void)a;
}

// A reprint is journaled only once the receipt is out; a cancelled receipt reprints with
// zero amounts; a document without receipt lines has nothing to print.
TEST_F(ReceiptHistoryTest, ReprintIsJournaledOncePrinted)
{
    const int64_t doc = receipt("ADMIN", 50, 0);
    const auto reprints = [&] { return count("Jurnal.dbf", "OPERATIE=\"Retiparire document\""); };
    int64_t printedTotal = -1;
    // works is copied into the returned printer because the parameter ends when printer returns;
    // printedTotal is reached by reference so the test sees what was printed.
    const auto printer = [&](bool works) {
        return [&, works](const ReceiptContent &r) {
            printedTotal = r.totals().total();
            return works;
        };
    };
    // A print that fails is not journaled.
    EXPECT_FALSE(history().reprint(doc, {}, printer(false)));
    EXPECT_EQ(reprints(), 0);
    EXPECT_TRUE(history().reprint(doc, {}, printer(true)));
    EXPECT_EQ(printedTotal, 50);
    EXPECT_EQ(reprints(), 1);

    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(doc));
    EXPECT_TRUE(history().reprint(doc, {}, printer(true)));
    // After cancelling, the reprint goes out with total 0.
    EXPECT_EQ(printedTotal, 0);
    EXPECT_EQ(reprints(), 2);

    EXPECT_FALSE(history().reprint(999, {}, printer(true)));
    EXPECT_EQ(lastError(), "Nu aveti ce lista!");
    db.execute("UPDATE " + table("Chitante.dbf") + " SET TIP=\"O\" WHERE IDCHIT=" + std::to_string(doc));
    // With TIP O the document has no receipt line, so nothing prints and the journal count stays
    // at 2.
    EXPECT_FALSE(history().reprint(doc, {}, printer(true)));
    EXPECT_EQ(lastError(), "Chitanta nu contine nimic!");
    EXPECT_EQ(reprints(), 2);
}

TEST_F(ReceiptHistoryTest, OnlyTheAdministratorDeletesOnlyACancelledDocument)
{
    const int64_t doc = receipt("ADMIN", 50, 0);
    // A document must be cancelled before it can be removed.
    EXPECT_FALSE(history().remove(doc)) << "not cancelled";
    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().cancel(doc));
    EXPECT_FALSE(history(Grade::OperatorDeRol, "ION").remove(doc));
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(history().remove(doc));
    // The confirmation for removal has NU as its default button, and answering NU removes nothing.
    EXPECT_TRUE(ui.messages.back().buttons & storage::DefaultNu);
    ui.answers = {storage::ResultDa};
    ASSERT_TRUE(history().remove(doc));
    EXPECT_EQ(count("Chitante.dbf", "IDCHIT=" + std::to_string(doc)), 0);
    // Removal deletes the live rows but leaves the ChitAnul copy, and journals it once.
    EXPECT_GT(count("ChitAnul.dbf", "IDCHIT=" + std::to_string(doc)), 0);
    EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Stergere document\""), 1);
}

// The newest-first rule is decided under the household's lock at the moment of cancelling:
// while another workstation holds the household (and may be storing a receipt) nothing is
// cancelled; once it has stored a newer one, the older document is refused.
TEST_F(ReceiptHistoryTest, CancellationDecidedUnderTheHouseholdLock)
{
    const int64_t shown = receipt("ADMIN", 50, 0);
    const std::string before = balances();
    // ready carries the child's results to the parent, and done tells the child to go on and
    // store.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other workstation: the desk open on the household, a receipt stored there.
        CollectionDesk desk(dataDir(), appDir() / "other", 2013, {}, {"ADMIN", ""}, ui);
        // Opening the desk holds the household until the child's receipt is stored; the result is
        // sent as '1' or '0'.
        char c = desk.open(kIdgos, day("15.05.2013")) ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        desk.setTaxAmount(0, 30);
        const auto *doc = desk.operate();
        c = doc && desk.confirm({.number = doc->number, .payer = "ALTUL"}) ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    ui.answers = {storage::ResultDa};
    // While the child holds the household, cancelling throws HouseholdBusy and changes nothing.
    EXPECT_THROW(history().cancel(shown), storage::HouseholdBusy);
    EXPECT_EQ(balances(), before);
    EXPECT_FALSE(findDocument(dataDir(), shown)->cancelled());

    (void)!::write(done[1], &c, 1);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // On a server the other workstation's lock goes with its connection, which the server
    // ends a moment after the process: wait until the household is free (a minute at most).
    for (int tries = 0; tries < 1200; ++tries) {
        try {
            // The probe lock is taken and released at once; getting it means the household is
            // free.
            storage::HouseholdLock probe(dataDir(), kIdgos, "7");
            break;
        } catch (const storage::HouseholdBusy &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ui.messages.clear();
    ui.answers = {storage::ResultDa};
    // The child has stored a newer receipt, so the older one is now refused.
    EXPECT_FALSE(history().cancel(shown));
    EXPECT_EQ(lastError(), "Nu puteti anula decat ultima chitanta!");
    EXPECT_FALSE(findDocument(dataDir(), shown)->cancelled());
}

TEST_F(ReceiptHistoryTest, CancellationKilledPartWayLeavesAllOrNothing)
{
    if (testing::deskOnServer())
        GTEST_SKIP() << "copies the data folder's files back between kills; on a server the kill test of tests/server does this";
    const int64_t doc = receipt("ADMIN", 120, 100, 40);
    // Every balance and document table, every column except ORA, so the state can be compared
    // before and after a kill.
    const auto snapshotOf = [&] {
        std::string out = balances();
        for (const char *t : {"Chitante.dbf", "ChitAnul.dbf", "UndelSold.dbf", "UndelDat.dbf", "UndelDebit.dbf",
                              "Jurnal.dbf"}) {
            auto rs = db.query("SELECT * FROM " + table(t));
            out += t;
            for (rs.first(); !rs.eof(); rs.next())
                for (int c = 0; c < rs.columnCount(); ++c)
                    if (rs.columnName(c) != "ORA")
                        out += rs.text(rs.columnName(c)) + "|";
            out += "\n";
        }
        return out;
    };
    const std::string before = snapshotOf();
    const testing::TempDir pristine;
    // A copy of the untouched files, put back before each stop, so each kill starts from the same
    // state.
    std::filesystem::copy(dataDir(), pristine.path(), std::filesystem::copy_options::recursive);

    for (const CancelStep stop : {CancelStep::Restored, CancelStep::Copied, CancelStep::Marked, CancelStep::Committed}) {
        SCOPED_TRACE(int(stop));
        std::filesystem::remove_all(dataDir());
        std::filesystem::copy(pristine.path(), dataDir(), std::filesystem::copy_options::recursive);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ui.answers = {storage::ResultDa};
            auto h = history();
            // The child kills itself at the chosen step, so nothing after that step runs.
            h.onCancelStep([&](CancelStep s) {
                if (s == stop)
                    ::raise(SIGKILL);
            });
            h.cancel(doc);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Recovery must finish or undo the interrupted transaction before anything is read.
        engine::recoverInterruptedTransactions(dataDir());
        // Killed before CancelStep::Committed, the folder is as before and the document can still
        // be cancelled; killed at Committed, recovery keeps the cancellation.
        if (stop != CancelStep::Committed) {
            EXPECT_EQ(snapshotOf(), before);
            // And the document can still be cancelled whole.
            ui.answers = {storage::ResultDa};
            ASSERT_TRUE(history().cancel(doc));
        }
        EXPECT_TRUE(findDocument(dataDir(), doc)->cancelled());
        // Either way exactly one cancellation took place: the Undel tables are empty, one journal
        // entry, and ChitAnul has as many rows as Chitante.
        EXPECT_EQ(count("UndelSold.dbf") + count("UndelDat.dbf") + count("UndelDebit.dbf"), 0);
        EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Anulare document\""), 1);
        EXPECT_EQ(count("ChitAnul.dbf"), count("Chitante.dbf"));
    }
}

} // namespace
} // namespace kadrela::collections
