// A cashier's morning by keyboard: the search, the collection window, the confirmation, the
// printed receipt; a payment order; an accounting note that does not close; a payment
// without debit.

#include "app/ui/Grids.h"
#include "collections/ui/CashBookWindow.h"
#include "collections/ui/CollectionWindow.h"
#include "collections/ui/DetailsDialog.h"
#include "collections/ui/OperareDialog.h"
#include "collections/ui/DeskLoop.h"
#include "collections/ui/NoDebitWindow.h"
#include "collections/ui/ReceiptHistoryWindow.h"
#include "collections/ui/SearchWindow.h"
#include "collections/ui/VehicleDetailsListWindow.h"
#include "desk_keyboard.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "opened_files.h"
#include "register/ui/ClaimWindow.h"
#include "run_process.h"
#include "session_fixture.h"
#include "storage/schema.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace kadrela;
using namespace kadrela::testing;
namespace cui = kadrela::collections::ui;

// Qt Test case for the cashier's desk. init gives every slot a new administrator session, two
// households, household 7's balances, classification codes for the groups and receipt switches set
// for PDF output without preview.
class CashierDeskTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Runs after every slot. Pollers still waiting are cancelled before the opened-files record is
    // reset.
    void cleanup()
    {
        cancelPendingPollers();
        opened.reset();
    }
    void receiptByKeyboard();
    void searchByNameAndLocality();
    void paymentOrder();
    void operareAndDetailsEnterRoads();
    void accountingNoteThatDoesNotClose();
    void noDebitReceiptAndPayment();
    void noDebitEnterRoadAndTyping();
    void adminLockHidesOperations();
    void vehicleDetailsOfTheHousehold();
    void claimAddedAtTheDeskShowsInItsGrid();

private:
    void sql(const std::string &statement) { engine::Database().execute(statement); }
    std::string table(const char *file) { return "\"" + storage::tablePath(fixture->data(), file) + "\""; }
    // Each row is its columns joined by "|" and ended by "\n", and an empty result is "".
    std::string rows(const std::string &select);
    // Grabs the whole primary screen (window id 0), so modal dialogs over the desk are included.
    // Nothing is written without KADRELA_SCREENSHOTS.
    void screenshot(const QString &name);
    // Built directly for household 7 in DEALU, bypassing the search.
    std::unique_ptr<cui::CollectionWindow> openDesk();
    std::unique_ptr<StartedSession> fixture;
    std::unique_ptr<OpenedFiles> opened;
};

void CashierDeskTest::init()
{
    fixture = std::make_unique<StartedSession>();
    fixture->loginAdministrator();
    opened = std::make_unique<OpenedFiles>();
    // Household 7's name and address carry Romanian diacritics, which receiptByKeyboard finds
    // again in the PDF text. Household 8 has an empty CNP.
    sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
        " (7, \"DEALU\", \"12\", \"POPESCU ŞTEFAN\", \"1800101123450\", \"STR. MĂRĂŞEŞTI 1\", \"FIZICA\", \"NU\"),"
        " (8, \"LUNCA\", \"13\", \"IONESCU ANA\", \"\", \"STR. MICA 2\", \"FIZICA\", \"NU\")");
    // The worked group: 100 of arrears with 10 of carried increases, 200 this year (150 left
    // to pay, 20 of reduction); and a credit of 50 in another group.
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR, DATORI, MAJORI) VALUES"
        " (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150, 20, 100, 10, 100, 10)");
    // Row 32 holds only a credit of 50. As the tax grid's row 1 it becomes the payment order's
    // group when -50 is paid on it.
    sql("INSERT INTO " + table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DEPOZ, DEPOZI) VALUES"
        " (32, 7, \"DEALU\", \"12\", \"Impozit pe teren intravilan\", 0, 0, 50, 50)");
    // Every existing group gets the same codes, so receipts for "Impozit pe cladiri" carry
    // 07.02.01.
    sql("UPDATE " + table("CODCL.dbf") + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    // "Taxa pasune" is the group chosen in the no-debit tests. Both its stored documents carry
    // 36.02.50.
    sql("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (90, \"Taxa pasune\", \"36.02.50\", \"36.02.51\", \"T\")");
    auto &sw = fixture->session->settings.switches;
    // adminLockHidesOperations is the only slot that turns the lock on.
    sw.receiptAsPdf = true;
    sw.previewReceipt = false;
    sw.adminLocked = false;
}

std::string CashierDeskTest::rows(const std::string &select)
{
    auto rs = engine::Database().query(select);
    std::string out;
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c)
            out += (c ? "|" : "") + rs.text(rs.columnName(c));
        out += "\n";
    }
    return out;
}

void CashierDeskTest::screenshot(const QString &name)
{
    const QByteArray dir = qgetenv("KADRELA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Household 7's desk, shown and active.
std::unique_ptr<cui::CollectionWindow> CashierDeskTest::openDesk()
{
    auto desk = std::make_unique<cui::CollectionWindow>(**fixture, 7, "DEALU");
    desk->show();
    activate(desk.get());
    return desk;
}

// The calculation date 15.05.2013 typed into its field.
static void typeCalculationDate(cui::CollectionWindow &desk)
{
    // Home puts the cursor at the field's start before the eight digits for 15.05.2013. Tab leaves
    // the field so the date is taken.
    QTest::keyClick(desk.dateField(), Qt::Key_Home);
    QTest::keyClicks(desk.dateField(), QStringLiteral("15052013"));
    QTest::keyClick(desk.dateField(), Qt::Key_Tab);
}

// The amount typed into ACHITA of the tax grid's row, and committed.
static void pay(cui::CollectionWindow &desk, int row, const QString &amount)
{
    // Focus goes to the grid first so the typed text and the Return reach the cell being edited.
    desk.taxGrid()->setFocus();
    desk.taxGrid()->setCurrentCell(row, 7);
    typeText(amount);
    pressKey(Qt::Key_Return);
}

// The whole path through the desk by keys: search, collection window, confirmation and printed
// receipt. It is checked afterwards in the database and in the PDF's text.
void CashierDeskTest::receiptByKeyboard()
{
    bool sawSearch = false, sawDesk = false, sawConfirm = false;
    bool searchOnRol = false, dateByKey = false, receiptKind = false, numberLocked = false, payerFocused = false;
    QString valueShown;
    // The search: the cursor stands on ROL; 12 and Enter take the household.
    whenModal<cui::SearchWindow>([&](cui::SearchWindow *search) {
        sawSearch = true;
        activate(search);
        searchOnRol = QApplication::focusWidget() == search->rolField();
        screenshot(QStringLiteral("search"));
        whenModal<cui::CollectionWindow>([&](cui::CollectionWindow *desk) {
            sawDesk = true;
            activate(desk);
            // The calculation date: Alt+C, then the date, then Tab.
            pressKey(Qt::Key_C, Qt::AltModifier);
            dateByKey = QApplication::focusWidget() == desk->dateField();
            pressKey(Qt::Key_Home);
            typeText(QStringLiteral("15052013"));
            pressKey(Qt::Key_Tab);
            // Tab on to the tax grid, where typing goes into ACHITA of its first row.
            for (int i = 0; i < 20 && QApplication::focusWidget() != desk->taxGrid(); ++i)
                pressKey(Qt::Key_Tab);
            // 270 = arrears 100 + carried increases 10 + the 150 left of this year + increases 10,
            // as the stored receipt row below shows part by part.
            typeText(QStringLiteral("270"));
            pressKey(Qt::Key_Return);
            valueShown = desk->documentValueText();
            screenshot(QStringLiteral("collection"));
            // The confirmation opens with the cursor on the payer, whose name is typed over.
            confirmAndLeaveDesk(desk, QStringLiteral("POPESCU ANA"), [&](cui::OperareDialog *confirm) {
                sawConfirm = true;
                receiptKind = confirm->kindField()->currentText() == QStringLiteral("CHITANTA");
                numberLocked = !confirm->numberField()->isEnabled();
                payerFocused = QApplication::focusWidget() == confirm->payerField();
                screenshot(QStringLiteral("operare"));
            });
        });
        typeText(QStringLiteral("12"));
        pressKey(Qt::Key_Return);
    });
    // Returns once the search window is closed by Esc, the last step of confirmAndLeaveDesk.
    cui::runCashierDesk(nullptr, **fixture);
    QVERIFY(sawSearch);
    QVERIFY(sawDesk);
    QVERIFY(sawConfirm);
    QVERIFY(searchOnRol);
    QVERIFY(dateByKey);
    QVERIFY(receiptKind);
    QVERIFY(numberLocked);
    QVERIFY(payerFocused);
    QCOMPARE(valueShown, QStringLiteral("270"));

    // The payer is the name typed over in the confirmation, and NR starts at 1.
    QCOMPARE(rows("SELECT TIP, NR, PLATNUME, RESTANTA, MAJOREST, CURENT, MAJOR, TOTAL FROM " + table("Chitante.dbf")),
             std::string("C|1|POPESCU ANA|100|10|150|10|270\n"));
    // The receipt went to a PDF opened with its program.
    QCOMPARE(opened->files.size(), 1);
    const QString pdf = opened->files[0];
    QVERIFY(QFileInfo(pdf).fileName().startsWith(QStringLiteral("Chit")));
    // `-layout` keeps each receipt line's columns on one text line, which the grep below depends
    // on.
    const std::string text = processOutput("pdftotext -layout " + shellQuoted(pdf.toStdString()) + " -");
    QVERIFY2(text.find("POPESCU ŞTEFAN") != std::string::npos, text.c_str());
    QVERIFY(text.find("STR. MĂRĂŞEŞTI 1") != std::string::npos);
    QVERIFY(text.find("POPESCU ANA") != std::string::npos);
    // The group's line, with its code and amounts, must occur exactly twice in the PDF's text.
    // `grep -q '^2$'` turns that count into exit status 0.
    QCOMPARE(std::system(("pdftotext -layout '" + pdf.toStdString()
                          + "' - | grep -cE 'Impozit pe cladiri - +07.02.01 +150 +100 +20 +0 +270' | grep -q '^2$'")
                             .c_str()),
             0);
}

// Paying -50 on the credit row makes the document a payment order. It takes a typed number, is
// stored with DEPOZIT -50 and is not printed.
void CashierDeskTest::paymentOrder()
{
    const auto desk = openDesk();
    typeCalculationDate(*desk);
    pay(*desk, 1, QStringLiteral("-50"));
    QCOMPARE(desk->documentValueText(), QStringLiteral("-50"));
    bool saw = false, kind = false, onNumber = false, onPayer = false;
    whenModal<cui::OperareDialog>([&](cui::OperareDialog *confirm) {
        saw = true;
        activate(confirm);
        kind = confirm->kindField()->currentText() == QStringLiteral("Ordin de plata");
        onNumber = QApplication::focusWidget() == confirm->numberField();
        // The number field, unlike a receipt's, has the focus and takes the typed 77.
        typeText(QStringLiteral("77"));
        // Enter moves on to the payer, and Enter there operates.
        pressKey(Qt::Key_Return);
        onPayer = QApplication::focusWidget() == confirm->payerField();
        pressKey(Qt::Key_Return);
    });
    // Alt+O on the desk opens the confirmation handled above.
    pressKey(Qt::Key_O, Qt::AltModifier);
    QVERIFY(saw);
    QVERIFY(kind);
    QVERIFY(onNumber);
    QVERIFY(onPayer);
    QCOMPARE(rows("SELECT TIP, SERIA, NR, GRUPA, DEPOZIT, TOTAL FROM " + table("Chitante.dbf")),
             std::string("O| -|77|Impozit pe teren intravilan|-50|-50\n"));
    QVERIFY(opened->files.isEmpty()); // a payment order is not printed
}

// Enter in "Operare" walks the kind, the number and the payer and operates on the payer;
// in "Detalii / Modificari" it walks the six amounts and stores them on the last.
void CashierDeskTest::operareAndDetailsEnterRoads()
{
    // Checks the Enter roads of the confirmation dialog and its details dialog.
    const auto desk = openDesk();
    typeCalculationDate(*desk);
    pay(*desk, 1, QStringLiteral("-50"));
    const auto button = [](QWidget *w, const QString &caption) -> QPushButton * {
        for (auto *b : w->findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
        return nullptr;
    };
    // The starting text makes the comparisons fail if a handler never runs.
    QString operareFault = QStringLiteral("not shown"), detailsFault = QStringLiteral("not shown");
    whenModal<cui::OperareDialog>([&](cui::OperareDialog *confirm) {
        activate(confirm);
        // Registered before the "Detalii / &Modificari" click inside the confirmation's handler.
        whenModal<cui::DetailsDialog>([&](cui::DetailsDialog *details) {
            QList<QWidget *> road;
            for (const char *name : {"Restanta", "Majorest", "Depozit", "Curent", "Reducere", "Major"})
                road << details->findChild<QWidget *>(QString::fromLatin1(name));
            detailsFault = enterRoadFault(road, button(details, QStringLiteral("&Memoreaza")));
            if (details->isVisible())
                details->reject();
        });
        // A grid row is made current before the details button is pressed.
        confirm->grid()->setCurrentCell(0, 0);
        button(confirm, QStringLiteral("Detalii / &Modificari"))->click();
        // The number is set before the road is walked, so the final Enter stores a payment order
        // numbered 78.
        confirm->numberField()->setText(QStringLiteral("78"));
        operareFault = enterRoadFault({confirm->kindField(), confirm->numberField(), confirm->payerField()},
                                      button(confirm, QStringLiteral("&OPEREAZA")));
        // The last Enter of the road may already have closed the dialog, so it is rejected only if
        // still shown.
        if (confirm->isVisible())
            confirm->reject();
    });
    pressKey(Qt::Key_O, Qt::AltModifier);
    QCOMPARE(detailsFault, QString());
    QCOMPARE(operareFault, QString());
    QCOMPARE(rows("SELECT TIP, NR, DEPOZIT, TOTAL FROM " + table("Chitante.dbf")), std::string("O|78|-50|-50\n"));
}

// No date is typed. A receipt of 40 on row 0 and a payment of -50 on row 1 in one document are
// refused with a message, and nothing is stored.
void CashierDeskTest::accountingNoteThatDoesNotClose()
{
    const auto desk = openDesk();
    pay(*desk, 0, QStringLiteral("40"));
    pay(*desk, 1, QStringLiteral("-50"));
    // Set up before Alt+O. The record keeps the message's heading and lines for the checks below.
    const auto shown = answerMessage(QStringLiteral("OK"));
    pressKey(Qt::Key_O, Qt::AltModifier);
    QVERIFY(shown->shown);
    QCOMPARE(shown->heading, QStringLiteral("Operare"));
    QVERIFY2(shown->lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")).contains(QStringLiteral("Nota contabila nu se inchide cu 0!")),
             qPrintable(shown->lines.join(QLatin1Char('|'))));
    // An empty string means Chitante.dbf has no row at all.
    QCOMPARE(rows("SELECT TIP FROM " + table("Chitante.dbf")), std::string());
}

// Two no-debit documents, each in its own scope so its window is gone before the next: a receipt
// typed by keys and a payment order for a supplier.
void CashierDeskTest::noDebitReceiptAndPayment()
{
    {
        cui::NoDebitWindow window(**fixture);
        window.show();
        activate(&window);
        QCOMPARE(QApplication::focusWidget(), window.field(QStringLiteral("NUMEP")));
        typeText(QStringLiteral("VASILE ION"));
        pressKey(Qt::Key_Return);
        // The first Return leaves NUMEP, and the second passes over the blank CNP to the address.
        pressKey(Qt::Key_Return); // CNP left blank
        typeText(QStringLiteral("STR. NOUA 5"));
        // The holder's name typed into NUMEP was copied into the payer.
        QCOMPARE(window.field(QStringLiteral("Platitor"))->text(), QStringLiteral("VASILE ION"));
        window.claimField()->setFocus();
        window.claimField()->setCurrentIndex(window.claimField()->findText(QStringLiteral("Taxa pasune")));
        window.field(QStringLiteral("Suma"))->setFocus();
        typeText(QStringLiteral("120"));
        // Return on the amount adds the line, which makes the total 120.
        pressKey(Qt::Key_Return);
        QCOMPARE(window.totalText(), QStringLiteral("120"));
        screenshot(QStringLiteral("faradebit"));
        pressKey(Qt::Key_O, Qt::AltModifier);
        QVERIFY(window.stored());
    }
    {
        cui::NoDebitWindow window(**fixture);
        window.show();
        activate(&window);
        // Index 1 is the payment order kind. The 500 typed is stored as -500.
        window.kindField()->setCurrentIndex(1);
        window.field(QStringLiteral("NUMEP"))->setFocus();
        typeText(QStringLiteral("FURNIZOR SRL"));
        window.field(QStringLiteral("Adresa"))->setFocus();
        typeText(QStringLiteral("STR. GARII 1"));
        window.claimField()->setCurrentIndex(window.claimField()->findText(QStringLiteral("Taxa pasune")));
        window.field(QStringLiteral("Suma"))->setFocus();
        typeText(QStringLiteral("500"));
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_O, Qt::AltModifier);
        QVERIFY(window.stored());
    }
    // Ordered by TIP, the receipt comes before the payment order. Each is numbered 1.
    QCOMPARE(rows("SELECT TIP, NR, GRUPA, CODCLAS, NUMEP, PLATNUME, TOTAL FROM " + table("Chitante.dbf") + " ORDER BY TIP"),
             std::string("C|1|Taxa pasune|36.02.50|VASILE ION|VASILE ION|120\n"
                         "O|1|Taxa pasune|36.02.50|FURNIZOR SRL|FURNIZOR SRL|-500\n"));
}

void CashierDeskTest::adminLockHidesOperations()
{
    // Set on the session before the desk is built, and the desk then hides or disables what
    // operates.
    fixture->session->settings.switches.adminLocked = true;
    const auto desk = openDesk();
    QVERIFY(!desk->button(QStringLiteral("&OPEREAZA"))->isVisible());
    QVERIFY(!desk->button(QStringLiteral("FARA DEBIT"))->isVisible());
    QVERIFY(!desk->button(QStringLiteral("Adauga o taxa/amenda"))->isVisible());
    QVERIFY(!desk->button(QStringLiteral("Certificat Fiscal PF"))->isEnabled());
    QVERIFY(!desk->button(QStringLiteral("Emitere Somatie si Titlu"))->isEnabled());
    QVERIFY(desk->button(QStringLiteral("Pagina de &ROL"))->isVisible());
    // The history is read and reprinted only.
    bool historyLocked = false;
    // The receipt history opened from a locked desk allows only reprinting.
    whenModal<cui::ReceiptHistoryWindow>([&](cui::ReceiptHistoryWindow *w) {
        historyLocked = !w->button(QStringLiteral("Anuleaza"))->isEnabled()
                        && !w->button(QStringLiteral("Modifica"))->isEnabled()
                        && w->button(QStringLiteral("Listeaza"))->isEnabled();
        w->reject();
    });
    desk->button(QStringLiteral("&Istoric chitante"))->click();
    QVERIFY(historyLocked);
    // So is the cash book.
    cui::CashBookWindow book(**fixture);
    QVERIFY(!book.button(QStringLiteral("Adauga incasare/plata"))->isEnabled());
    QVERIFY(!book.button(QStringLiteral("Modifica incasare/plata"))->isEnabled());
    QVERIFY(!book.button(QStringLiteral("Sterge incasare/plata"))->isEnabled());
    QVERIFY(book.button(QStringLiteral("Listeaza Registru de casa"))->isEnabled());
}

// "Detalii auto" lists the vehicle details of the household of the window, and only its.
void CashierDeskTest::vehicleDetailsOfTheHousehold()
{
    // One vehicle row for household 7 and one for household 8.
    sql("INSERT INTO " + table("AutoDet.dbf") + " (IDDETA, IDGOS, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs)"
        " VALUES (1, 7, \"D12\", \"Autoturisme\", \"DACIA\", 1400, \"UU1234\", \"M55\", \"\"),"
        " (2, 8, \"D13\", \"Remorci\", \"* nespecificata *\", 0, \"R1\", \"\", \"\")");
    cui::CollectionWindow desk(**fixture, 7, "DEALU");
    desk.show();
    QVERIFY(desk.button(QStringLiteral("Detalii auto"))->isEnabled());
    QList<QStringList> shown;
    QString title;
    whenModal<cui::VehicleDetailsListWindow>([&](cui::VehicleDetailsListWindow *w) {
        title = w->windowTitle();
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            shown << w->rows()->row(r);
        w->reject();
    });
    desk.button(QStringLiteral("Detalii auto"))->click();
    QCOMPARE(title, QStringLiteral("Detalii Auto"));
    // Household 8's row must not appear.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].mid(0, 3), (QStringList{QStringLiteral("D12"), QStringLiteral("Autoturisme"), QStringLiteral("DACIA")}));
    // The series is read from column 4.
    QCOMPARE(shown[0][4], QStringLiteral("UU1234"));
}

// "Adauga o taxa/amenda" opens the register's claim window; the stored claim is a row of
// Datorii and shows in the desk's grid of taxes and fines at once.
void CashierDeskTest::claimAddedAtTheDeskShowsInItsGrid()
{
    const auto desk = openDesk();
    // cutGridCells must return an empty list for the desk's grids.
    QCOMPARE(cutGridCells(desk.get()), QStringList()); // the claims and their amounts whole
    const int before = desk->claimGrid()->rowCount();
    QString claim;
    whenModal<reg::ClaimWindow>([&](reg::ClaimWindow *w) {
        // Takes the first claim offered, with a current amount of 40, and saves it.
        QVERIFY(w->claimBox()->count() > 0);
        w->claimBox()->setCurrentIndex(0);
        claim = w->claimBox()->currentText();
        w->currentField()->setText(QStringLiteral("40"));
        w->saveButton()->click();
    });
    desk->button(QStringLiteral("Adauga o taxa/amenda"))->click();
    QVERIFY(!claim.isEmpty());
    // The desk's claim grid grows by one row once the claim window closes, without reopening the
    // desk.
    QCOMPARE(desk->claimGrid()->rowCount(), before + 1);
    // The saved claim is stored in Datorii.dbf with TIP "M", its group and the 40.
    QCOMPARE(rows("SELECT GRUPA, SUMA FROM " + table("Datorii.dbf") + " WHERE IDGOS=7 AND TIP=\"M\""),
             claim.toStdString() + "|40\n");
}

// Enter walks the form in order and, on the amount, adds the line; the holder is upper-cased
// as typed (and so copied into the payer) and the code takes digits only.
void CashierDeskTest::noDebitEnterRoadAndTyping()
{
    cui::NoDebitWindow window(**fixture);
    window.show();
    QPushButton *add = nullptr;
    // If several buttons match, the last one found is kept.
    for (auto *b : window.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("&Adauga pe chitanta"))
            add = b;
    QVERIFY(add);
    QCOMPARE(mnemonicFaults(&window), QStringList());
    const auto f = [&](const char *name) { return window.findChild<QWidget *>(QString::fromLatin1(name)); };
    // The road runs from the kind of operation to the amount. The final Enter must press "&Adauga
    // pe chitanta".
    QCOMPARE(enterRoadFault({f("TipOperatiune"), f("DataOperatiune"), f("NUMEP"), f("CNP"), f("Adresa"),
                             f("Platitor"), f("TipPersoana"), f("Grupa"), f("Explic"), f("Suma")},
                            add),
             QString());

    window.field(QStringLiteral("NUMEP"))->clear();
    // Typed in lower case, the holder's name reads back upper-cased in both NUMEP and the payer.
    QTest::keyClicks(window.field(QStringLiteral("NUMEP")), QStringLiteral("ionescu vasile"));
    QCOMPARE(window.field(QStringLiteral("NUMEP"))->text(), QStringLiteral("IONESCU VASILE"));
    QCOMPARE(window.field(QStringLiteral("Platitor"))->text(), QStringLiteral("IONESCU VASILE"));
    // Of "RO1a8-0 5", only the digits 1, 8, 0 and 5 are kept.
    QTest::keyClicks(window.field(QStringLiteral("CNP")), QStringLiteral("RO1a8-0 5"));
    QCOMPARE(window.field(QStringLiteral("CNP"))->text(), QStringLiteral("1805"));
    // Of "1x2.5", the letter and the point are dropped, leaving 125.
    QTest::keyClicks(window.field(QStringLiteral("Suma")), QStringLiteral("1x2.5"));
    QCOMPARE(window.field(QStringLiteral("Suma"))->text(), QStringLiteral("125"));
}

// The search on a register with its index files, in a workstation that has not read it:
// the localities offered, a name typed (in any case) finds its households, a household
// registered while the window is open is found by the next search, and "&Am ales" takes
// the one the grid stands on.
void CashierDeskTest::searchByNameAndLocality()
{
    // Forty households numbered 100 to 139 in LUNCA, named "IONESCU 0" to "IONESCU 39".
    for (int i = 0; i < 40; ++i)
        sql("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (" + std::to_string(100 + i)
            + ", \"LUNCA\", \"" + std::to_string(100 + i) + "\", \"IONESCU " + std::to_string(i) + "\", \"FIZICA\", \"NU\")");
    const std::string gospodar = storage::tablePath(fixture->data(), "Gospodar.dbf");
    // The name and locality indexes are added, and cached tables are forgotten so the window reads
    // the indexed table afresh.
    engine::addIndex(gospodar, "NUMEP");
    engine::addIndex(gospodar, "SATUL");
    engine::forgetCachedTables();

    cui::SearchWindow window(fixture->data());
    auto *locality = window.findChild<QComboBox *>(QStringLiteral("Satul"));
    QVERIFY(locality);
    // Three entries: item 0, then the two localities in order, DEALU and LUNCA.
    QCOMPARE(locality->count(), 3);
    QCOMPARE(locality->itemText(1), QStringLiteral("DEALU"));
    QCOMPARE(locality->itemText(2), QStringLiteral("LUNCA"));
    const QAbstractItemModel *grid = window.grid()->model();
    // 42 = the 40 added plus households 7 and 8.
    QCOMPARE(grid->rowCount(), 42);

    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->index(r, 2).data().toString();
        return out;
    };
    // "pesc" matches inside the name and regardless of case.
    QTest::keyClicks(window.nameField(), QStringLiteral("pesc"));
    QCOMPARE(names(), QStringList{QStringLiteral("POPESCU ŞTEFAN")});
    window.nameField()->clear();
    QTest::keyClicks(window.nameField(), QStringLiteral("ionescu 1"));
    QCOMPARE(grid->rowCount(), 11); // 1 and 10-19
    locality->setCurrentIndex(1);   // DEALU
    // No household in DEALU is named "IONESCU 1...".
    QCOMPARE(grid->rowCount(), 0);

    // Household 9 is inserted while the window is open. The next name search must find it.
    sql("INSERT INTO " + table("Gospodar.dbf")
        + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (9, \"DEALU\", \"14\", \"POPESCU MARIA\", \"FIZICA\", \"NU\")");
    window.nameField()->clear();
    QTest::keyClicks(window.nameField(), QStringLiteral("POPESCU"));
    // The results come sorted by name, so MARIA comes before ŞTEFAN.
    QCOMPARE(names(), (QStringList{QStringLiteral("POPESCU MARIA"), QStringLiteral("POPESCU ŞTEFAN")}));
    QCOMPARE(window.grid()->currentIndex().row(), 1); // on the last row
    QPushButton *take = nullptr;
    for (auto *b : window.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("&Am ales"))
            take = b;
    QVERIFY(take);
    take->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // The household taken is the one on the grid's current row, household 7 with rol 12.
    QCOMPARE(window.chosen().idgos, int64_t(7));
    QCOMPARE(window.chosen().rol, std::string("12"));
}

QTEST_MAIN(CashierDeskTest)
#include "tst_cashierdesk.moc"
