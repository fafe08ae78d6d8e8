// The patrimony pages typed from the keyboard as a roll officer types them: Enter walks every
// field of each page and, on the last one, stores the page; a decimal comma is read as the
// point; a key a number field cannot take is refused with a balloon naming the household, the
// page and the field; the household dialog offers its address suggestions in a list and
// never completes them into the text.

#include "app/ui/FieldBalloon.h"
#include "register/page_definitions.h"
#include "register/ui/HouseholdDialog.h"
#include "register/ui/PatrimonyPageWidget.h"
#include "register_window_fixture.h"
#include "ui_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

using namespace kadrela;

namespace {

using testing::retype;
using testing::chooseByKeyboard;

// The page's control that holds the focus (the focus may sit in a control's inner editor).
QWidget *focusedControl(const QSet<QWidget *> &controls)
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (controls.contains(w))
            return w;
    return nullptr;
}

// The register window over POPESCU ION's household (DEALU, roll 5), page `page` chosen in
// the navigation list with the arrow keys (each page's entry follows the household's own).
std::unique_ptr<reg::ui::RegisterWindow> openOnPage(testing::RegisterWindowFixture &f, int page)
{
    f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
    f.reloadSession();
    auto w = f.open();
    chooseByKeyboard(*w, page + 1);
    return w;
}

} // namespace

class TestPatrimonyPages : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        kadrela::testing::cancelPendingPollers();
        QTest::qWait(30);
    }

    void enterWalksEveryFieldAndStoresOnTheLast_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("stored");
        QTest::newRow("1 land outside") << 1 << "0,35" << "PAG1.dbf" << "L1A" << 0.35;
        QTest::newRow("2 houses") << 2 << "120" << "PAG2.dbf" << "C1S" << 120.0;
        QTest::newRow("3 annexes") << 3 << "15,5" << "PAG2.dbf" << "CAS" << 15.5;
        QTest::newRow("4 land inside") << 4 << "0,35" << "PAG4.dbf" << "CCA" << 0.35;
        QTest::newRow("5 vehicles") << 5 << "2" << "PAG5.dbf" << "AUTO16" << 2.0;
        QTest::newRow("6 unregistered") << 6 << "1400" << "PAG6.dbf" << "VN1" << 1400.0;
        QTest::newRow("7 other taxes") << 7 << "3" << "PAG7.dbf" << "LIN1" << 3.0;
        QTest::newRow("8 goods vehicles") << 8 << "1" << "PAG5.dbf" << "G1A" << 1.0;
        QTest::newRow("9 combinations") << 9 << "1" << "PAG5.dbf" << "GC1A" << 1.0;
        QTest::newRow("10 water") << 10 << "2" << "PAG5.dbf" << "APA1" << 2.0;
        QTest::newRow("11 arrears") << 11 << "10" << "PAG8.dbf" << "SOLD1" << 10.0;
    }

    void enterWalksEveryFieldAndStoresOnTheLast()
    {
        QFETCH(int, page);
        QFETCH(QString, typed);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(double, stored);
        testing::RegisterWindowFixture f;
        auto w = openOnPage(f, page);
        QCOMPARE(w->shownPage(), page);
        auto *pw = w->pageWidget(page);

        // Every control of the page the clerk can see.
        QSet<QWidget *> shown;
        for (const auto &def : reg::pageDefinition(page).fields) {
            QWidget *c = pw->control(QString::fromStdString(def.control));
            QVERIFY(c);
            if (c->isVisible())
                shown.insert(c);
        }
        QVERIFY(!shown.isEmpty());

        // The first field typed into, then Enter from field to field.
        QWidget *first = nullptr;
        for (QWidget *c : pw->entryOrder())
            if (shown.contains(c)) {
                first = c;
                break;
            }
        QVERIFY(first);
        retype(first, typed);
        QVERIFY(pw->changedMark()->isVisible());
        QList<QWidget *> walked{first};
        while (pw->changedMark()->isVisible() && walked.size() <= shown.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (!pw->changedMark()->isVisible())
                break; // stored from the last field
            QWidget *now = focusedControl(shown);
            QVERIFY2(now, "Enter left the page's fields");
            QVERIFY2(!walked.contains(now), qPrintable(now->objectName() + QStringLiteral(" reached twice")));
            walked << now;
        }
        QCOMPARE(walked.size(), shown.size());
        QVERIFY(!pw->changedMark()->isVisible());
        const auto row = f.query("SELECT " + field.toStdString() + " FROM " + f.table(table.toStdString()) + " WHERE IDGOS=1");
        QCOMPARE(row.number(field.toStdString()), stored);
        QCOMPARE(f.count("Jurnal.dbf", "OPERATIE=\"Modificare pagina\" AND IDGOS=1"), 1);
    }

    // The vehicle pages show whole at 1366x768, without scrolling, and the unsaved-changes
    // mark takes no room from them: what was in sight stays in sight (page 5's vehicle
    // details buttons among them).
    void changedMarkTakesNoRoomFromThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("5 vehicles") << 5;
        QTest::newRow("8 goods vehicles") << 8;
        QTest::newRow("9 combinations") << 9;
        QTest::newRow("10 water") << 10;
    }
    void changedMarkTakesNoRoomFromThePage()
    {
        QFETCH(int, page);
        testing::RegisterWindowFixture f;
        auto w = openOnPage(f, page);
        QCOMPARE(w->shownPage(), page);
        auto *pw = w->pageWidget(page);
        auto *scroll = pw->findChild<QScrollArea *>();
        QVERIFY(scroll);
        const auto inSight = [&] {
            QStringList shown;
            for (QWidget *c : pw->findChildren<QWidget *>())
                if ((qobject_cast<QAbstractButton *>(c) || pw->entryOrder().contains(c)) && c->isVisible()
                    && scroll->isAncestorOf(c) && c->visibleRegion().boundingRect() == c->rect())
                    shown << c->objectName() + QLatin1Char('/') + (qobject_cast<QAbstractButton *>(c) ? qobject_cast<QAbstractButton *>(c)->text() : QString());
            shown.sort();
            return shown;
        };
        QCoreApplication::processEvents(); // the page laid out as shown
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const QStringList before = inSight();
        QWidget *first = nullptr;
        for (QWidget *c : pw->entryOrder())
            if (c->isVisible()) {
                first = c;
                break;
            }
        QVERIFY(first);
        retype(first, QStringLiteral("1"));
        QVERIFY(pw->changedMark()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(inSight(), before);
    }

    // Page 5's vehicle details at 1366x768: every column in sight at once and every cell of
    // two typical vehicles (a chassis number of 17 characters, a long remark) whole, the page
    // still without scrolling.
    void vehicleDetailsShowEveryColumnWhole()
    {
        testing::RegisterWindowFixture f;
        const std::string columns = " (IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs) VALUES ";
        f.execute("INSERT INTO " + f.table("AutoDet.dbf") + columns
                  + "(1, 11, \"DOS-2013/0417\", \"AUTOTURISM\", \"DACIA LOGAN\", 1461, \"UU1LSDAAH12345678\","
                    " \"K9KA612R045123\", \"cumparat in 2012 de la POPA ION\")");
        f.execute("INSERT INTO " + f.table("AutoDet.dbf") + columns
                  + "(1, 12, \"DOS-2013/0418\", \"MOTOCICLETA\", \"HONDA CBF\", 599, \"JH2PC35A05M201234\","
                    " \"PC35E2201234\", \"\")");
        auto w = openOnPage(f, 5);
        QCOMPARE(w->shownPage(), 5);
        auto *pw = w->pageWidget(5);
        QCoreApplication::processEvents();
        auto *grid = pw->findChild<QAbstractItemView *>(QStringLiteral("DetGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(testing::cutGridCells(pw), QStringList());
        QCOMPARE(pw->findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);
    }

    void typedValuesLandInTheirFieldsAndWrongKeysAreRefusedVisibly()
    {
        testing::RegisterWindowFixture f;
        auto w = openOnPage(f, 2);
        auto *houses = w->pageWidget(2);
        auto *area = qobject_cast<QLineEdit *>(houses->control(QStringLiteral("NumericEdit2")));
        auto *year = qobject_cast<QLineEdit *>(houses->control(QStringLiteral("NumericEdit3")));
        retype(area, QStringLiteral("120"));
        QTest::keyClick(area, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), year);
        QTest::keyClicks(year, QStringLiteral("1945"));
        QCOMPARE(area->text(), QStringLiteral("120"));
        QCOMPARE(year->text(), QStringLiteral("1945"));

        // A letter is not taken: the field keeps its text and a balloon says what it takes.
        QTest::keyClick(area, Qt::Key_End);
        area->setFocus();
        QTest::keyClicks(area, QStringLiteral("x"));
        QCOMPARE(area->text(), QStringLiteral("120"));
        QVERIFY(app::FieldBalloon::current());
        QCOMPARE(app::FieldBalloon::current()->field(), area);
        QCOMPARE(app::FieldBalloon::current()->text(),
                 QStringLiteral("Gospodaria DEALU, rol 5, pagina 2 (Impozit pe cladiri), campul C1S primeste numai numere "
                                "de la 0 la 999999.99!"));

        // A count takes no decimals and no seventh digit.
        houses->findChild<QPushButton *>(QStringLiteral("Anulare2"))->click();
        chooseByKeyboard(*w, 6); // "   - mijloace de transport"
        auto *cars = qobject_cast<QLineEdit *>(w->pageWidget(5)->control(QStringLiteral("AUTO1")));
        retype(cars, QStringLiteral("1234567"));
        QCOMPARE(cars->text(), QStringLiteral("123456"));
        QCOMPARE(app::FieldBalloon::current()->field(), cars);
        retype(cars, QStringLiteral("1,5"));
        QCOMPARE(cars->text(), QStringLiteral("15"));
    }

    void addressSuggestionsComeInAListAndEnterKeepsWhatWasTyped()
    {
        reg::HouseholdDialog prepared;
        prepared.caption = "Adaugare gospodarie";
        prepared.localities = {"DEALU"};
        prepared.addresses = {"STR. MORII NR. 70", "STR. MORII NR. 71"};
        std::optional<reg::HouseholdForm> accepted;
        reg::ui::HouseholdDialog dialog(
            prepared, [&](reg::HouseholdDialog &d) { accepted = d.form; return false; }, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *address = dialog.findChild<QComboBox *>(QStringLiteral("Adresa"));
        QVERIFY(address);
        address->setFocus();
        QTest::keyClicks(address->lineEdit(), QStringLiteral("STR. MORII NR. 7"));
        QCOMPARE(address->lineEdit()->text(), QStringLiteral("STR. MORII NR. 7"));
        QVERIFY(address->completer());
        QTRY_VERIFY(address->completer()->popup()->isVisible());
        QCOMPARE(address->completer()->completionCount(), 2);
        // Enter with no suggestion chosen keeps the text typed; a chosen one is taken whole.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(address->currentText(), QStringLiteral("STR. MORII NR. 7"));
        retype(address->lineEdit(), QStringLiteral("str. morii nr. 7"));
        QTRY_VERIFY(address->completer()->popup()->isVisible());
        QTest::keyClick(address->completer()->popup(), Qt::Key_Down);
        QTest::keyClick(address->completer()->popup(), Qt::Key_Return);
        QCOMPARE(address->currentText(), QStringLiteral("STR. MORII NR. 70"));
    }
};

QTEST_MAIN(TestPatrimonyPages)
#include "tst_patrimonypages.moc"
