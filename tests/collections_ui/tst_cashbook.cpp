// The cash register book window: a day's lines and balances by collector, manual operations
// added, changed and deleted by grade, and the period summaries written and opened.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "collections/ui/CashBookWindow.h"
#include "collections/ui/CashOperationDialog.h"
#include "collections/ui/PeriodDialog.h"
#include "engine/database.h"
#include "opened_files.h"
#include "session_fixture.h"
#include "storage/schema.h"
#include "ui_test_support.h"
#include "xlrd_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using namespace kadrela;
using namespace kadrela::testing;
namespace cui = kadrela::collections::ui;

// Qt Test case for the cash register book. init gives every slot a new session logged in as
// administrator, a new record of opened files and the six receipts below. cleanup drops both.
class CashBookTest : public QObject {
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
    void dayByCollector();
    void operationsByGrade();
    void summariesOfAPeriod();
    void everySummaryWritesItsFile();
    void enterMovesThroughEveryField();

private:
    // Each statement goes through a new engine::Database, and its result is never read.
    void sql(const std::string &statement) { engine::Database().execute(statement); }
    // The table's path inside double quotes, the form in which every SQL statement of this test
    // names a table.
    std::string table(const char *file) { return "\"" + storage::tablePath(fixture->data(), file) + "\""; }
    // Inserts one receipt into Chitante.dbf. `id` is used as both IDCHIT and NR, and `total` fills
    // both CURENT and TOTAL.
    void document(int id, const char *date, const char *collector, const char *tip, int total);
    // Runs `select` and renders each row as its column texts joined by "|", ending in "\n". An
    // empty result gives "". For example, one manual operation read back gives "0|90|ADMIN\n".
    std::string rows(const std::string &select);
    static QString text(cui::CashBookWindow &w, const char *label) { return w.label(QString::fromLatin1(label))->text(); }
    // QLineEdit does not emit editingFinished on setText, so the signal is emitted by hand to make
    // the window reload the day.
    static void setDay(cui::CashBookWindow &w, const char *day)
    {
        w.dayField()->setText(QString::fromLatin1(day));
        emit w.dayField()->editingFinished();
    }
    // Made anew by init for each slot. `**fixture` is what every window here is built from.
    std::unique_ptr<StartedSession> fixture;
    std::unique_ptr<OpenedFiles> opened;
};

// Joins a message's lines with spaces and turns "&nbsp;" into spaces. A sentence broken over lines
// or held together by non-breaking spaces can then be searched as one string.
static QString said(const ShownMessage &m)
{
    return m.lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
}

void CashBookTest::init()
{
    fixture = std::make_unique<StartedSession>();
    fixture->loginAdministrator();
    opened = std::make_unique<OpenedFiles>();
    // ANA: 300 in receipts and a payment order of -500 on the 10th, 40 the day before;
    // ION: 1000 on the 10th and a transfer, which does not pass through the cash desk.
    document(1, "09.05.2013", "ANA", "C", 40);
    // Worked numbers: on the 10th ANA takes in 100 + 200 = 300 and pays out 500, a net of -200.
    // With 40 brought forward, -160 is carried. Adding ION's 1000 gives 40 + 1000 - 200 = 840. The
    // "V" document of 70 never enters a total.
    document(2, "10.05.2013", "ANA", "C", 100);
    document(3, "10.05.2013", "ANA", "C", 200);
    document(4, "10.05.2013", "ANA", "O", -500);
    document(5, "10.05.2013", "ION", "C", 1000);
    document(6, "10.05.2013", "ION", "V", 70);
}

// Household 7, series "AB", locality DEALU, rol 12 and one group. Because CURENT equals TOTAL,
// each receipt's parts add up to its total until a test breaks that on purpose.
void CashBookTest::document(int id, const char *date, const char *collector, const char *tip, int total)
{
    const std::string n = std::to_string(id);
    sql("INSERT INTO " + table("Chitante.dbf")
        + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, SATUL, ROL, GRUPA, CODCLAS, NUMEP, TIPF, PLATNUME, INCANUME, CURENT,"
          " TOTAL, TIP) VALUES ("
        + n + ", 7, -1, \"AB\", " + n + ", \"" + date + "\", \"DEALU\", \"12\", \"Impozit pe cladiri\", \"07.02.01\","
        + " \"POP ION\", \"F\", \"POP\", \"" + collector + "\", " + std::to_string(total) + ", " + std::to_string(total)
        + ", \"" + tip + "\")");
}

// The `isEmpty` test comes before `eof`, so a query with no rows yields an empty string instead of
// reading past its start.
std::string CashBookTest::rows(const std::string &select)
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

// One window walks from one collector to all of them, then to the next day, then back to a day
// whose stored totals no longer agree.
void CashBookTest::dayByCollector()
{
    cui::CashBookWindow w(**fixture);
    QVERIFY(w.opened());
    QCOMPARE(w.collectorField()->count(), 3); // " * indiferent *", ANA, ION
    setDay(w, "10.05.2013");
    w.collectorField()->setCurrentText(QStringLiteral("ANA"));
    // 300 taken in and 500 paid out: one daily line paying out 200.
    QCOMPARE(w.rows()->rowCount(), 1);
    QCOMPARE(w.rows()->row(0), (QStringList{QStringLiteral("Centralizator zilnic"), QStringLiteral("200"),
                                            QStringLiteral("0"), QStringLiteral("ANA")}));
    // Label1 is the balance brought forward, which is the 9th's single receipt of 40. Label3 is 40
    // - 200 = -160.
    QCOMPARE(text(w, "Label1"), QStringLiteral("Sold precedent : 40"));
    QCOMPARE(text(w, "Label3"), QStringLiteral("De reportat : -160"));
    // An empty style sheet on "Verificare" means no warning is shown for a consistent day.
    QVERIFY(w.label(QStringLiteral("Verificare"))->styleSheet().isEmpty());
    // Everybody: ION's 1000 (not his transfer) joins.
    w.collectorField()->setCurrentIndex(0);
    QCOMPARE(w.rows()->rowCount(), 2);
    // With everybody, Label7 takes in ION's 1000 and Label9 pays out ANA's 200, so Label3 is 40 +
    // 1000 - 200 = 840.
    QCOMPARE(text(w, "Label7"), QStringLiteral("1000"));
    QCOMPARE(text(w, "Label9"), QStringLiteral("200"));
    QCOMPARE(text(w, "Label3"), QStringLiteral("De reportat : 840"));
    // The screenshot is written only when KADRELA_SCREENSHOTS names a folder. The 200 ms wait lets
    // the shown window paint first.
    if (const QByteArray dir = qgetenv("KADRELA_SCREENSHOTS"); !dir.isEmpty()) {
        w.show();
        QTest::qWait(200);
        w.grab().save(QString::fromUtf8(dir) + QStringLiteral("/cashbook.png"));
    }
    // What is carried is the next day's brought forward.
    setDay(w, "11.05.2013");
    // The 840 carried from the 10th comes back as the 11th's balance brought forward, and no
    // document falls on that day.
    QCOMPARE(text(w, "Label1"), QStringLiteral("Sold precedent : 840"));
    QCOMPARE(w.rows()->rowCount(), 0);
    // A stored receipt whose TOTAL is not its parts: the day's reconciliation says so in red.
    sql("UPDATE " + table("Chitante.dbf") + " SET TOTAL=210 WHERE IDCHIT=3");
    setDay(w, "10.05.2013");
    // With receipt 3's TOTAL raised to 210, ANA's day sums 100 + 210 - 500 = -190. Together with
    // ION's 1000, the daily lines come to 810, which disagrees with the receipts' parts.
    QLabel *check = w.label(QStringLiteral("Verificare"));
    QVERIFY2(check->text().startsWith(QStringLiteral("ATENTIE: centralizatoarele zilnice insumeaza 810 lei")),
             qPrintable(check->text()));
    QVERIFY(check->styleSheet().contains(QStringLiteral("#c00000")));
}

// Adds, changes and deletes one manual operation as administrator, then checks which buttons a
// cashier gets.
void CashBookTest::operationsByGrade()
{
    cui::CashBookWindow w(**fixture);
    w.show();
    setDay(w, "10.05.2013");
    QString missing;
    bool saw = false, enterFromKind = false, enterFromAmount = false;
    // Registered before the click below, because the dialog opens modally and the click returns
    // only once the handler has closed it.
    whenModal<cui::CashOperationDialog>([&](cui::CashOperationDialog *d) {
        saw = true;
        // Nothing typed: the balloon at the text.
        static_cast<QComboBox *>(d->field(QStringLiteral("DocJus")))->setEditText(QStringLiteral("   "));
        QTest::keyClick(d->field(QStringLiteral("DataOp")), Qt::Key_Return);
        if (auto *b = app::FieldBalloon::current())
            missing = b->text();
        // A text with a quote in it is stored as typed.
        static_cast<QComboBox *>(d->field(QStringLiteral("DocJus")))->setEditText(QStringLiteral("Depunere  \"banca\" "));
        // Index 1 is the kind later shown as "PLATA", so the 150 lands in PLATIT.
        static_cast<QComboBox *>(d->field(QStringLiteral("TipOp")))->setCurrentIndex(1);
        static_cast<QLineEdit *>(d->field(QStringLiteral("Suma")))->setText(QStringLiteral("150"));
        static_cast<QLineEdit *>(d->field(QStringLiteral("DataOp")))->setText(QStringLiteral("10.05.2013"));
        // Enter moves on from the kind of operation too, then from the amount.
        activate(d);
        d->field(QStringLiteral("TipOp"))->setFocus();
        QTest::keyClick(d->field(QStringLiteral("TipOp")), Qt::Key_Return);
        enterFromKind = QApplication::focusWidget() == d->field(QStringLiteral("Suma"));
        QTest::keyClick(d->field(QStringLiteral("Suma")), Qt::Key_Return);
        enterFromAmount = QApplication::focusWidget() == d->field(QStringLiteral("DataOp"));
        QTest::keyClick(d->field(QStringLiteral("DataOp")), Qt::Key_Return);
    });
    w.button(QStringLiteral("Adauga incasare/plata"))->click();
    QVERIFY(saw);
    QVERIFY(enterFromKind);
    QVERIFY(enterFromAmount);
    QCOMPARE(missing, QStringLiteral("Lipseste Documentul justificativ!"));
    // INCANUME is ADMIN because init logged in the administrator.
    QCOMPARE(rows("SELECT DATAI, DOCJUS, PLATIT, INCASAT, INCANUME FROM " + table("RegCasa.dbf")),
             std::string("10.05.2013|Depunere \"banca\"|150|0|ADMIN\n"));
    // There are three rows: ANA's and ION's daily lines plus the manual one. Label9 is ANA's 200
    // paid out plus the 150 payment, so 350.
    QCOMPARE(w.rows()->rowCount(), 3);
    QCOMPARE(text(w, "Label9"), QStringLiteral("350"));

    // A daily line cannot be changed; the manual one can, and then deleted after the question.
    const auto rowOf = [&w](const QString &start) {
        for (int r = 0; r < w.rows()->rowCount(); ++r)
            if (w.rows()->row(r)[0].startsWith(start))
                return r;
        return -1;
    };
    w.grid()->selectRow(rowOf(QStringLiteral("Centralizator zilnic")));
    // The answer is set up before the click that raises the message. The returned record keeps
    // what the message said.
    auto refused = answerMessage(QStringLiteral("OK"));
    w.button(QStringLiteral("Modifica incasare/plata"))->click();
    QVERIFY(said(*refused).contains(QStringLiteral("Nu puteti modifica decat operatiunile introduse manual!")));
    const int manual = rowOf(QStringLiteral("Depunere"));
    QVERIFY(manual >= 0);
    w.grid()->selectRow(manual);
    QString shownKind, shownAmount;
    whenModal<cui::CashOperationDialog>([&](cui::CashOperationDialog *d) {
        // The kind and amount are read as the dialog opens, before they are changed, to check that
        // the stored operation is loaded back.
        shownKind = static_cast<QComboBox *>(d->field(QStringLiteral("TipOp")))->currentText();
        shownAmount = static_cast<QLineEdit *>(d->field(QStringLiteral("Suma")))->text();
        // Index 0 turns the payment into a receipt, so the 90 moves from PLATIT to INCASAT.
        static_cast<QComboBox *>(d->field(QStringLiteral("TipOp")))->setCurrentIndex(0);
        static_cast<QLineEdit *>(d->field(QStringLiteral("Suma")))->setText(QStringLiteral("90"));
        QTest::keyClick(d->field(QStringLiteral("DataOp")), Qt::Key_Return);
    });
    w.button(QStringLiteral("Modifica incasare/plata"))->click();
    QCOMPARE(shownKind, QStringLiteral("PLATA"));
    QCOMPARE(shownAmount, QStringLiteral("150"));
    QCOMPARE(rows("SELECT PLATIT, INCASAT, INCANUME FROM " + table("RegCasa.dbf")), std::string("0|90|ADMIN\n"));
    // Receipts are now ION's 1000 plus the manual 90.
    QCOMPARE(text(w, "Label7"), QStringLiteral("1090"));
    // "DA" accepts the deletion question. The question names the operation by its stored text.
    const auto question = answerMessage(QStringLiteral("DA"));
    w.button(QStringLiteral("Sterge incasare/plata"))->click();
    QVERIFY(said(*question).contains(QStringLiteral("Stergem operatiunea Depunere \"banca\" ?")));
    QCOMPARE(rows("SELECT COUNT(*) FROM " + table("RegCasa.dbf")), std::string("0\n"));
    // Only the two daily lines remain.
    QCOMPARE(w.rows()->rowCount(), 2);

    // A cashier adds but neither changes nor deletes.
    fixture->session->user = {"ANA", "", storage::Grade::Casier, ""};
    cui::CashBookWindow cashier(**fixture);
    QVERIFY(!cashier.button(QStringLiteral("Modifica incasare/plata"))->isEnabled());
    QVERIFY(!cashier.button(QStringLiteral("Sterge incasare/plata"))->isEnabled());
    QVERIFY(cashier.button(QStringLiteral("Adauga incasare/plata"))->isEnabled());
}

// As a cashier, only ANA's documents enter the summary whatever collector is chosen. A reversed
// period is refused before a valid one is accepted.
void CashBookTest::summariesOfAPeriod()
{
    fixture->session->user = {"ANA", "", storage::Grade::Casier, ""};
    cui::CashBookWindow w(**fixture);
    w.show();
    // The window accepts ION here, yet the totals read back below are ANA's.
    w.collectorField()->setCurrentText(QStringLiteral("ION")); // a cashier still gets his own
    bool transfersOffered = true, wrongPeriod = false;
    whenModal<cui::PeriodDialog>([&](cui::PeriodDialog *d) {
        transfersOffered = d->transfersField()->isVisibleTo(d);
        // "From" after "to" must raise "Perioada incorecta!" on the "to" field and keep the dialog
        // open for the second attempt.
        d->fromField()->setText(QStringLiteral("11.05.2013"));
        d->toField()->setText(QStringLiteral("09.05.2013"));
        QTest::keyClick(d->toField(), Qt::Key_Return);
        auto *b = app::FieldBalloon::current();
        wrongPeriod = b && b->text() == QStringLiteral("Perioada incorecta!") && b->field() == d->toField();
        d->fromField()->setText(QStringLiteral("01.05.2013"));
        d->toField()->setText(QStringLiteral("31.05.2013"));
        QTest::keyClick(d->toField(), Qt::Key_Return);
    });
    w.button(QStringLiteral("Incasari - Denumire Cont"))->click();
    QVERIFY(!transfersOffered);
    QVERIFY(wrongPeriod);
    // Exactly one file was opened, named "Bord..." and written in the session's application
    // folder.
    QCOMPARE(opened->files.size(), 1);
    const QString file = opened->files[0];
    QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("Bord")), qPrintable(file));
    QCOMPARE(QFileInfo(file).absolutePath(), QString::fromStdString(fixture->session->applicationFolder.string()));
    // Read back by xlrd: ANA's four documents only, whatever collector was chosen.
    const std::string out = kadrela::testing::xlrdPrint(file.toStdString(),
                                                        "r = [i for i in range(sh.nrows) if v(i, 0) == 'Totaluri :'][0]\n"
                                                        "print(int(v(r, sh.ncols - 1)), r)");
    // `rfind` from position 0 succeeds only at the start, so this is a starts-with check on "-160
    // ".
    QVERIFY2(out.rfind("-160 ", 0) == 0, out.c_str());

    // The summary by account offers the transfers.
    whenModal<cui::PeriodDialog>([&](cui::PeriodDialog *d) {
        transfersOffered = d->transfersField()->isVisibleTo(d);
        d->reject();
    });
    w.button(QStringLiteral("Chitante - Numar Cont"))->click();
    QVERIFY(transfersOffered);
    QCOMPARE(opened->files.size(), 1);
}

// Each of the six summaries of the group "Centralizatoare" writes its own file in the
// application folder from the window, holding its title (read back by xlrd).
void CashBookTest::everySummaryWritesItsFile()
{
    // Receipt 2's current part of 100 becomes an arrear with no increases, and its current part
    // becomes 0.
    sql("UPDATE " + table("Chitante.dbf") + " SET RESTANTA=CURENT, MAJOREST=0, CURENT=0 WHERE IDCHIT=2");
    cui::CashBookWindow w(**fixture);
    w.show();
    // A button caption and the title that must appear somewhere in the sheet it writes.
    struct Case {
        const char *caption;
        const char *title;
    };
    const Case cases[] = {
        {"Incasari - Denumire Cont", "CENTRALIZATOR DE INCASARI SI PLATI"},
        {"Chitante - Numar Cont", "CENTRALIZATOR DE INCASARI SI PLATI PE NUMAR DE CONT"},
        {"Chitante - Incasator", "LISTA CHITANTELOR ELIBERATE"},
        {"Conturi - Incasatori total", "BORDEROU CENTRALIZATOR"},
        {"Conturi - Totaluri", "CENTRALIZATOR TOTAL CONTURI"},
        {"Incasari Ramasite", "BORDEROU INCASARI RAMASITE"},
    };
    QStringList files;
    for (const auto &c : cases) {
        whenModal<cui::PeriodDialog>([&](cui::PeriodDialog *d) {
            d->fromField()->setText(QStringLiteral("01.05.2013"));
            d->toField()->setText(QStringLiteral("31.05.2013"));
            // Enter chooses from the last field: the transfers' check box where it is offered.
            QWidget *last = d->transfersField()->isVisibleTo(d) ? static_cast<QWidget *>(d->transfersField()) : d->toField();
            QTest::keyClick(last, Qt::Key_Return);
        });
        // Counting before each click ties exactly one new file to each caption.
        const qsizetype before = opened->files.size();
        w.button(QString::fromLatin1(c.caption))->click();
        QVERIFY2(opened->files.size() == before + 1, c.caption);
        const QString file = opened->files.back();
        QVERIFY2(QFileInfo::exists(file), qPrintable(QString::fromLatin1(c.caption) + QStringLiteral(": ") + file));
        // Every summary must write a file of its own name, not overwrite another's.
        QVERIFY2(!files.contains(file), qPrintable(file));
        files << file;
        const std::string out = kadrela::testing::xlrdPrint(
            file.toStdString(), "print('|'.join(str(v(r, k)).upper() for r in range(sh.nrows) for k in range(sh.ncols)))");
        QVERIFY2(out.find(c.title) != std::string::npos, qPrintable(QString::fromLatin1(c.caption) + QStringLiteral(": ")
                                                                     + QString::fromStdString(out.substr(0, 400))));
    }
}

// Enter from each field lands on the next, and on the last one presses the window's button.
void CashBookTest::enterMovesThroughEveryField()
{
    // Returns the first push button whose text equals `caption` exactly, or null if there is none.
    const auto button = [](QWidget *w, const char *caption) {
        for (auto *b : w->findChildren<QPushButton *>())
            if (b->text() == QString::fromLatin1(caption))
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    collections::CashOperation initial;
    initial.date = *base::Date::parse("10.05.2013");
    // The callback answers false for every operation.
    cui::CashOperationDialog operation(QStringLiteral("Adaugare Operatiune"), {"Depunere"}, initial,
                                       [](const collections::CashOperation &) { return false; });
    operation.show();
    // The test requires mnemonicFaults to return an empty list.
    QCOMPARE(mnemonicFaults(&operation), QStringList());
    // An empty string from enterRoadFault means Enter stepped through these four fields in order
    // and pressed "&Memoreaza" from the last.
    QCOMPARE(enterRoadFault({operation.field(QStringLiteral("DocJus")), operation.field(QStringLiteral("TipOp")),
                             operation.field(QStringLiteral("Suma")), operation.field(QStringLiteral("DataOp"))},
                            button(&operation, "&Memoreaza")),
             QString());
    operation.reject();

    // `true` makes the dialog offer the transfers check box. The other slots show it offered only
    // for the summary by account.
    cui::PeriodDialog period(true);
    period.show();
    QCOMPARE(enterRoadFault({period.fromField(), period.toField(), period.transfersField()}, button(&period, "Am ales")),
             QString());
    period.reject();
    cui::PeriodDialog withoutTransfers(false); // the hidden check box is stepped over
    withoutTransfers.show();
    QCOMPARE(enterRoadFault({withoutTransfers.fromField(), withoutTransfers.toField()},
                            button(&withoutTransfers, "Am ales")),
             QString());
}

QTEST_MAIN(CashBookTest)
#include "tst_cashbook.moc"
