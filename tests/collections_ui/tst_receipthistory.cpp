// The receipt history from the collection window: the newest document first, the balance
// computed again after a cancellation, renumbering onto a used number refused, a reprint
// journaled; a cashier's limits; the cancelled documents and the debit details.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "collections/collection.h"
#include "collections/ui/CancelledReceiptsWindow.h"
#include "collections/ui/CollectionWindow.h"
#include "collections/ui/DebitDetailsWindow.h"
#include "collections/ui/ReceiptHistoryWindow.h"
#include "collections/ui/RenumberDialog.h"
#include "engine/database.h"
#include "opened_files.h"
#include "session_fixture.h"
#include "storage/schema.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace kadrela;
using namespace kadrela::testing;
namespace cui = kadrela::collections::ui;

// Qt test case whose private slots each run as one test between init and cleanup, so every test
// starts from a fresh session that holds household 7 with one building-tax balance and one debit.
class ReceiptHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Runs after every test: pollers still waiting for a dialog are cancelled before the record of
    // opened files is dropped.
    void cleanup()
    {
        cancelPendingPollers();
        opened.reset();
    }
    void newestFirstAndBalanceComputedAgain();
    void renumberOntoUsedNumberAndReprint();
    void renumberEnterRoad();
    void cashierLimits();
    void cancelledDocumentsAndDebitDetails();

private:
    // Each statement goes through its own engine::Database object; no handle is kept between
    // calls.
    void sql(const std::string &statement) { engine::Database().execute(statement); }
    // The table file's path inside the fixture's data folder, wrapped in double quotes so it can
    // follow FROM, INSERT INTO or UPDATE directly.
    std::string table(const char *file) { return "\"" + storage::tablePath(fixture->data(), file) + "\""; }
    std::string rows(const std::string &select);
    // A receipt of `amount` lei on the building tax, stored by `collector`.
    int64_t receipt(const std::string &collector, int64_t amount);
    int64_t totalToPay();
    void screenshot(QWidget *window, const QString &name);
    // Answers the next message dialogs, one after the other, with these buttons; records them.
    std::shared_ptr<QList<ShownMessage>> answers(QStringList buttons);

    std::unique_ptr<StartedSession> fixture;
    std::unique_ptr<OpenedFiles> opened;
};

void ReceiptHistoryTest::init()
{
    // A new session logged in as administrator for each test, so receipts from one test never show
    // up in another.
    fixture = std::make_unique<StartedSession>();
    fixture->loginAdministrator();
    opened = std::make_unique<OpenedFiles>();
    // Household 7 of DEALU, roll 12, a natural person; every helper and window below opens it by
    // this id.
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
        " (7, \"DEALU\", \"12\", \"POPESCU ŞTEFAN\", \"1800101123450\", \"STR. MICA 1\", \"FIZICA\", \"NU\")");
    // A single building-tax balance of 200 lei with all 200 still to pay; receipt() pays against
    // it through the desk's first tax line.
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR, DATORI, MAJORI) VALUES"
        " (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 200, 0, 0, 0, 0, 0)");
    // No WHERE clause: every row of CODCL gets both classification codes.
    sql("UPDATE " + table("CODCL.dbf") + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    // A debit of 60 with 15 remaining on 2 "cap"; the debit-details check at the end of the last
    // test looks for these values.
    sql("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL, GRUPA, DENUM, DOCJUS, NR, DINDATA, SUMA2, RESTINI, CANT, UM) VALUES"
        " (41, 7, \"DEALU\", \"12\", \"Taxa pasune\", \"Pasunat vaci\", \"\", 3, \"01.02.2013\", 60, 15, 2, \"cap\")");
    // Receipts go to a PDF with no preview; the reprint check counts exactly one opened file.
    auto &sw = fixture->session->settings.switches;
    sw.receiptAsPdf = true;
    sw.previewReceipt = false;
    sw.adminLocked = false;
}

// Flattens a result set into text with columns joined by '|' and each row ending in '\n', so a
// single count reads "1\n" and an empty set gives "".
std::string ReceiptHistoryTest::rows(const std::string &select)
{
    auto rs = engine::Database().query(select);
    std::string out;
    // isEmpty is tested before eof, so a set with no rows adds nothing.
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c)
            out += (c ? "|" : "") + rs.text(rs.columnName(c));
        out += "\n";
    }
    return out;
}

int64_t ReceiptHistoryTest::receipt(const std::string &collector, int64_t amount)
{
    ScriptedInteraction ui;
    collections::CollectionDesk desk(fixture->data(), fixture->session->applicationFolder, storage::FiscalYear, {},
                                     {collector, ""}, ui);
    desk.open(7, base::Date::today());
    desk.setTaxAmount(0, amount);
    const auto *doc = desk.operate();
    if (!doc)
        return 0;
    // The number that operate proposed is kept as it is; "POPESCU" is the payer name the history
    // later lists for the document.
    const auto stored = desk.confirm({.number = doc->number, .payer = "POPESCU"});
    return stored ? stored->idchit : 0;
}

// Each call opens its own desk as ADMIN, so the amount reflects what is stored at that moment,
// e.g. the balance between two receipts.
int64_t ReceiptHistoryTest::totalToPay()
{
    ScriptedInteraction ui;
    collections::CollectionDesk desk(fixture->data(), fixture->session->applicationFolder, storage::FiscalYear, {},
                                     {"ADMIN", ""}, ui);
    desk.open(7, base::Date::today(), false);
    return desk.totalToPay();
}

void ReceiptHistoryTest::screenshot(QWidget *window, const QString &name)
{
    // Screenshots are taken only when KADRELA_SCREENSHOTS names a folder; otherwise the call does
    // nothing.
    const QByteArray dir = qgetenv("KADRELA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    // Gives the window 200 ms to paint before it is grabbed into <folder>/<name>.png.
    QTest::qWait(200);
    window->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

std::shared_ptr<QList<ShownMessage>> ReceiptHistoryTest::answers(QStringList buttons)
{
    // Each step takes the first remaining button and arms a poller for the next MessageDialog.
    // When that dialog appears, it is recorded, the step for the following dialog is armed, and
    // then the button with that exact text is clicked. With {"DA", "OK"}, the first dialog gets DA
    // and the second gets OK.
    auto shown = std::make_shared<QList<ShownMessage>>();
    // The chain holds itself only through the poller waiting for the next dialog, so that it
    // is freed once the last poller has acted or given up.
    auto next = std::make_shared<std::function<void()>>();
    *next = [shown, buttons, self = std::weak_ptr<std::function<void()>>(next)]() mutable {
        // With no buttons left, no poller is armed and the last strong reference goes away with
        // the current one.
        if (buttons.isEmpty())
            return;
        const QString button = buttons.takeFirst();
        whenModal<app::MessageDialog>([shown, button, next = self.lock()](app::MessageDialog *dialog) {
            ShownMessage m;
            m.shown = true;
            m.caption = dialog->windowTitle();
            m.heading = dialog->heading();
            for (auto *label : dialog->lineLabels())
                m.lines << label->text();
            *shown << m;
            (*next)(); // the poller of the next dialog, before this one closes
            for (auto *b : dialog->buttonList())
                if (b->text() == button) {
                    b->click();
                    return;
                }
            // No button carries the expected text: the dialog is rejected so the test does not
            // hang on it, and it is still recorded.
            dialog->reject();
        });
    };
    (*next)();
    return shown;
}

// Joins a dialog's lines with spaces and turns "&nbsp;" into plain spaces, so the substring checks
// see ordinary text.
static QString said(const ShownMessage &m) { return m.lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")); }

void ReceiptHistoryTest::newestFirstAndBalanceComputedAgain()
{
    // afterFirst is the balance between the two receipts; after the newest is cancelled, the
    // balance must come back to exactly this value.
    const int64_t first = receipt("ADMIN", 100);
    const int64_t afterFirst = totalToPay();
    const int64_t second = receipt("ADMIN", 50);
    QVERIFY(first > 0 && second > first);

    cui::CollectionWindow desk(**fixture, 7, "DEALU");
    desk.show();
    // The window's own desk already counts both receipts, so less is owed than after the first one
    // alone.
    QVERIFY(desk.desk().totalToPay() < afterFirst);
    bool saw = false;
    std::shared_ptr<QList<ShownMessage>> refused, done;
    QString title;
    std::vector<std::string> payers;
    bool deleteShown = false, changed = false;
    QStringList cut;
    whenModal<cui::ReceiptHistoryWindow>([&](cui::ReceiptHistoryWindow *w) {
        saw = true;
        title = w->windowTitle();
        QCOMPARE(w->documentRows()->rowCount(), 2);
        // With two documents, row 1 is the newer one, which the window selects on opening.
        QCOMPARE(w->documentGrid()->currentRow(), 1); // opens on the newest
        cut = cutGridCells(w);
        // The older one first: refused after the question.
        w->selectDocument(0);
        QCOMPARE(w->lineRows()->row(0)[0], QStringLiteral("Impozit pe cladiri"));
        // The question is answered DA and the refusal that follows is answered OK, so two messages
        // are recorded.
        refused = answers({QStringLiteral("DA"), QStringLiteral("OK")});
        w->button(QStringLiteral("Anuleaza"))->click();
        // Then the newest: cancelled.
        w->selectDocument(1);
        done = answers({QStringLiteral("DA"), QStringLiteral("OK")});
        w->button(QStringLiteral("Anuleaza"))->click();
        for (const auto &d : w->documents())
            payers.push_back(d.platnume);
        // Visible for the administrator; cashierLimits checks that a cashier does not see it.
        deleteShown = w->button(QStringLiteral("Sterge chitanta"))->isVisibleTo(w);
        screenshot(w, QStringLiteral("history"));
        changed = w->changed();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The click opens the history window modally, and the handler above runs while it is open.
    desk.button(QStringLiteral("&Istoric chitante"))->click();
    QVERIFY(saw);
    QCOMPARE(title, QStringLiteral("POPESCU ŞTEFAN - Istoric chitante."));
    QCOMPARE(cut, QStringList()); // "Chit. seria ... nr. ... din ..." whole
    QCOMPARE(refused->size(), 2);
    QVERIFY2(said((*refused)[1]).contains(QStringLiteral("Nu puteti anula decat ultima chitanta!")),
             qPrintable(said((*refused)[1])));
    QCOMPARE(done->size(), 2);
    QVERIFY(said((*done)[0]).contains(QStringLiteral("Anulati chitanta CHIT. seria")));
    QVERIFY(said((*done)[1]).contains(QStringLiteral("Operatiunea a fost anulata!")));
    // Only the cancelled document's payer changes, to "ANULAT"; the older one keeps "POPESCU".
    QCOMPARE(payers, (std::vector<std::string>{"POPESCU", "ANULAT"}));
    QVERIFY(deleteShown);
    QVERIFY(changed);
    // The collection window computed the balance again: what the second receipt paid is owed again.
    QCOMPARE(desk.desk().totalToPay(), afterFirst);
    // Exactly one row in ChitAnul after the single cancellation; the refused attempt added none.
    QCOMPARE(rows("SELECT COUNT(*) FROM " + table("ChitAnul.dbf")), std::string("1\n"));
}

void ReceiptHistoryTest::renumberOntoUsedNumberAndReprint()
{
    const int64_t first = receipt("ADMIN", 100);
    const int64_t second = receipt("ADMIN", 50);
    // rows() ends the number with '\n', hence the trimmed() before it is typed.
    const std::string usedNumber = rows("SELECT NR FROM " + table("Chitante.dbf") + " WHERE IDCHIT=" + std::to_string(first));
    cui::ReceiptHistoryWindow w(**fixture, 7, QStringLiteral("Istoric"));
    w.show();
    // Index 1 is the second, newer receipt; its number is moved onto the first receipt's number.
    w.selectDocument(1);
    std::shared_ptr<QList<ShownMessage>> duplicate;
    bool focusOnNumber = false;
    whenModal<cui::RenumberDialog>([&](cui::RenumberDialog *d) {
        focusOnNumber = d->focusWidget() == d->field(QStringLiteral("Numar"));
        d->field(QStringLiteral("Numar"))->setText(QString::fromStdString(usedNumber).trimmed());
        duplicate = answers({QStringLiteral("OK")});
        // Return with a used number brings up one duplicate message and leaves the dialog open, so
        // a second number can be entered.
        QTest::keyClick(d->field(QStringLiteral("Numar")), Qt::Key_Return);
        // Refused: the window stays; another number is taken.
        d->field(QStringLiteral("Numar"))->setText(QStringLiteral("99"));
        QTest::keyClick(d->field(QStringLiteral("Numar")), Qt::Key_Return);
    });
    w.button(QStringLiteral("Modifica"))->click();
    QVERIFY(focusOnNumber);
    QVERIFY(duplicate && duplicate->size() == 1);
    QCOMPARE((*duplicate)[0].heading, QStringLiteral("Verificare de dubluri"));
    QCOMPARE(rows("SELECT NR FROM " + table("Chitante.dbf") + " WHERE IDCHIT=" + std::to_string(second)),
             std::string("99\n"));
    // The document's label carries the new number as "nr.99".
    QVERIFY(w.documents()[1].docjus.find("nr.99") != std::string::npos);

    // The reprint goes to a PDF and into the journal.
    w.button(QStringLiteral("Listeaza"))->click();
    QCOMPARE(opened->files.size(), 1);
    // Leaving out the storing entries, the journal holds exactly the renumbering and then the
    // reprint, both under number 99.
    QCOMPARE(rows("SELECT OPERATIE, NR FROM " + table("Jurnal.dbf") + " WHERE OPERATIE<>\"Memorare document\""),
             std::string("Renumerotare document|99\nRetiparire document|99\n"));
}

// Enter in "Modificare" walks the date, the series and the number, and renumbers on the last.
void ReceiptHistoryTest::renumberEnterRoad()
{
    const int64_t idchit = receipt("ADMIN", 100);
    cui::ReceiptHistoryWindow w(**fixture, 7, QStringLiteral("Istoric"));
    w.show();
    w.selectDocument(0);
    // Starts as "not shown", so a dialog that never appears fails the empty-fault comparison.
    QString fault = QStringLiteral("not shown");
    whenModal<cui::RenumberDialog>([&](cui::RenumberDialog *d) {
        QPushButton *save = nullptr;
        for (auto *b : d->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Modifica"))
                save = b;
        d->field(QStringLiteral("Numar"))->setText(QStringLiteral("98"));
        fault = enterRoadFault({d->field(QStringLiteral("DinData")), d->field(QStringLiteral("Seria")),
                                d->field(QStringLiteral("Numar"))},
                               save);
        // Rejected if Enter left the dialog open, so that the modal loop of the Modifica click can
        // return.
        if (d->isVisible())
            d->reject();
    });
    w.button(QStringLiteral("Modifica"))->click();
    QCOMPARE(fault, QString());
    QCOMPARE(rows("SELECT NR FROM " + table("Chitante.dbf") + " WHERE IDCHIT=" + std::to_string(idchit)),
             std::string("98\n"));
}

void ReceiptHistoryTest::cashierLimits()
{
    // Stored by ADMIN before the user becomes the cashier ION, so the only receipt belongs to a
    // colleague.
    receipt("ADMIN", 100);
    fixture->session->user = {"ION", "", storage::Grade::Casier, ""};
    cui::ReceiptHistoryWindow w(**fixture, 7, QStringLiteral("Istoric"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.button(QStringLiteral("Modifica"))->isEnabled());
    // The disabled Modifica button still explains itself through a non-empty tooltip.
    QVERIFY(!w.button(QStringLiteral("Modifica"))->toolTip().isEmpty());
    // A colleague's receipt: refused at the button, before any question.
    w.button(QStringLiteral("Anuleaza"))->click();
    // The refusal is a balloon anchored on the Anuleaza button, not a message dialog, and it
    // leaves the document and changed() untouched.
    auto *balloon = app::FieldBalloon::current();
    QVERIFY(balloon);
    QCOMPARE(balloon->text(), QStringLiteral("Nu puteti anula chitanta altuia!"));
    QCOMPARE(balloon->field(), w.button(QStringLiteral("Anuleaza")));
    QCOMPARE(w.documents()[0].platnume, std::string("POPESCU"));
    QVERIFY(!w.changed());
    QVERIFY(!w.button(QStringLiteral("Sterge chitanta"))->isVisibleTo(&w));
}

void ReceiptHistoryTest::cancelledDocumentsAndDebitDetails()
{
    // None yet: the message, no window.
    auto none = answers({QStringLiteral("OK")});
    // With no cancelled receipts, a single message is shown and the handler below has not been
    // armed yet.
    cui::openCancelledReceipts(nullptr, **fixture);
    QCOMPARE(none->size(), 1);
    QVERIFY(said((*none)[0]).contains(QStringLiteral("Nu exista chitante anulate!")));

    receipt("ADMIN", 100);
    const int64_t second = receipt("ADMIN", 50);
    {
        // Never shown: the cancellation goes through the button alone, and the window is destroyed
        // at the end of the block.
        cui::ReceiptHistoryWindow w(**fixture, 7, QStringLiteral("Istoric"));
        w.selectDocument(1);
        // The returned list is dropped; the armed poller keeps the chain alive until both dialogs
        // are answered.
        answers({QStringLiteral("DA"), QStringLiteral("OK")});
        w.button(QStringLiteral("Anuleaza"))->click();
    }
    bool saw = false;
    QStringList row, cut;
    QString line;
    whenModal<cui::CancelledReceiptsWindow>([&](cui::CancelledReceiptsWindow *w) {
        saw = true;
        row = w->documentRows()->row(0);
        // Columns 0 and 7 of the first line: the tax group and the amount it received (50).
        line = w->lineRows()->row(0)[0] + QLatin1Char('|') + w->lineRows()->row(0)[7];
        // The document column is checked whole again after sorting by column 3.
        w->sortBy(3);
        cut = cutGridCells(w);
        screenshot(w, QStringLiteral("cancelled"));
        w->reject();
    });
    cui::openCancelledReceipts(nullptr, **fixture);
    QVERIFY(saw);
    // mid(1) skips the document label; then come village, roll, amount, household name and the
    // collector who stored it.
    QCOMPARE(row.mid(1), (QStringList{QStringLiteral("DEALU"), QStringLiteral("12"), QStringLiteral("50"),
                                      QStringLiteral("POPESCU ŞTEFAN"), QStringLiteral("ADMIN")}));
    QVERIFY(row[0].startsWith(QStringLiteral("Chit.")));
    QCOMPARE(line, QStringLiteral("Impozit pe cladiri|50"));
    QCOMPARE(cut, QStringList()); // the document ("Chit. seria ... nr. ... din ...") whole
    (void)second;

    cui::DebitDetailsWindow details(**fixture, 7, QStringLiteral("POPESCU ŞTEFAN"));
    QVERIFY(details.opened());
    QCOMPARE(details.windowTitle(), QStringLiteral("POPESCU ŞTEFAN - detalii debite"));
    bool found = false;
    for (int r = 0; r < details.rows()->rowCount(); ++r) {
        const auto &cells = details.rows()->row(r);
        // The row is found by the debit name from init; from column 5 on it shows unit, quantity,
        // remaining and amount: cap, 2, 15, 60.
        if (cells[2] == QStringLiteral("Pasunat vaci")) {
            found = true;
            QCOMPARE(cells.mid(5), (QStringList{QStringLiteral("cap"), QStringLiteral("2"), QStringLiteral("15"),
                                                QStringLiteral("60")}));
        }
    }
    QVERIFY(found);
}

QTEST_MAIN(ReceiptHistoryTest)
#include "tst_receipthistory.moc"
