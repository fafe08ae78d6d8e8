// The collection lists from the main menu: the selection windows with their checks ("Listare"
// for the arrears and credits, "Lista de incasat" for the detailed list), the lists written
// on a worker thread and opened, the message of an empty selection, and the summary and the
// degree of collection that ask nothing.

#include "list_actions_fixture.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/MainWindow.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "reports/ui/CollectionListActions.h"
#include "reports/ui/CollectionSelectionWindow.h"
#include "reports/ui/RollSelectionWindow.h"
#include "storage/schema.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace kadrela;
using reports::ui::CollectionSelectionWindow;
using reports::ui::RollSelectionWindow;

class TestCollectionLists : public QObject {
    Q_OBJECT

    testing::ListActionsFixture f;

    static QString balloon()
    {
        auto *b = app::FieldBalloon::current();
        return b ? b->text() + "@" + b->field()->objectName() : QString();
    }
    // Triggers the menu entry and waits for what it opens (or for the time it is given).
    void run(const QString &entry, int expectedOpened)
    {
        f.main->menuItem(entry)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.opened->files.size(), expectedOpened, 20000);
    }

private slots:
    void init()
    {
        f.start({{"Gospodar.dbf", "(IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                                  " (1, \"Bran\", \"12\", \"POPESCU ION\", \"\", \"\", \"FIZICA\", \"NU\"),"
                                  " (2, \"Bran\", \"13\", \"ANTON ANA\", \"\", \"\", \"FIZICA\", \"NU\")"},
                 {"SoldCalc.dbf", "(IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DATOR, DEPOZ, DATORI, DEPOZI) VALUES"
                                  " (1, 1, \"Bran\", \"12\", \"Impozit pe cladiri\", 100, 100, 0, 0, 40, 0),"
                                  " (2, 2, \"Bran\", \"13\", \"Impozit pe cladiri\", 0, 0, 0, 30, 0, 30)"}},
                reports::ui::connectCollectionListActions);
    }
    void cleanup() { f.stop(); }

    void detailedListChecksItsChoice()
    {
        auto refused = std::make_shared<QStringList>();
        testing::whenModal<CollectionSelectionWindow>([refused](CollectionSelectionWindow *w) {
            QCOMPARE(w->localityField()->itemText(0), QString(" * indiferent *"));
            w->showButton()->click();
            *refused << balloon();
            w->localityField()->setCurrentText("Bran");
            w->dateField()->setDate(QDate::currentDate().addDays(-1));
            w->showButton()->click();
            *refused << balloon();
            w->dateField()->setDate(QDate::currentDate());
            w->creditsBox()->setChecked(true);
            w->showButton()->click();
        });
        run("Detaliata", 1);
        QCOMPARE(*refused, (QStringList{"Nu ati ales satul!@SatulX", "Data aleasa nu poate fi din trecut!@DataC"}));
        QCOMPARE(f.opened->names(), QStringList{"DeIncasat0.xls"});
    }

    void creditsListChecksTheInterval()
    {
        auto seen = std::make_shared<QStringList>();
        testing::whenModal<RollSelectionWindow>([seen](RollSelectionWindow *w) {
            *seen << w->findChild<QLabel *>("Label2")->text() << w->checkBox()->text()
                  << w->localityField()->itemText(0) + "," + w->localityField()->itemText(1);
            *seen << (w->personTypeField()->isVisible() || w->dateField()->isVisible() ? "shown" : "hidden");
            w->firstRolField()->setText("13");
            w->lastRolField()->setText("5");
            w->listButton()->click();
            *seen << balloon();
            w->lastRolField()->setText("20");
            w->checkBox()->setChecked(true);
            w->listButton()->click();
        });
        run("Lista cu Plusuri", 1);
        QCOMPARE(*seen, (QStringList{"Lista cu Plusuri", "Excludem ROL-urile fara Plusuri", " * toate *,Bran",
                                     "hidden", "Interval incorect!@ROL0"}));
        QCOMPARE(f.opened->names(), QStringList{"Ramas0.xls"});

        // No household in the interval: the message, and nothing opened.
        testing::whenModal<RollSelectionWindow>([](RollSelectionWindow *w) {
            w->firstRolField()->setText("100");
            w->lastRolField()->setText("200");
            w->listButton()->click();
        });
        auto empty = testing::answerMessage("OK");
        f.main->menuItem("Lista cu Ramasite")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(empty->shown, 20000);
        QCOMPARE(empty->lines.join(" ").replace("&nbsp;", " "),
                 QString("Nu exista nici un ROL in intervalul specificat!"));
        QCOMPARE(f.opened->files.size(), 1);
    }

    // Enter walks the selection windows' fields (combo boxes, dates and check boxes too) and
    // presses the list's button from the last one.
    void enterWalksTheSelectionWindows()
    {
        RollSelectionWindow rolls({"Bran", "Dealu"}, {QString("Lista"), QString("Include si gospodariile fara debite"),
                                                      true, base::Date::parse("15.05.2013")});
        rolls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rolls));
        rolls.firstRolField()->setText("1");
        rolls.lastRolField()->setText("99");
        QCOMPARE(testing::enterRoadFault({rolls.localityField(), rolls.firstRolField(), rolls.lastRolField(),
                                          rolls.checkBox(), rolls.personTypeField(), rolls.dateField()},
                                         rolls.listButton()),
                 QString());
        QCOMPARE(testing::mnemonicFaults(&rolls), QStringList());

        CollectionSelectionWindow collection({"Bran"});
        collection.show();
        QVERIFY(QTest::qWaitForWindowExposed(&collection));
        testing::answerMessage("OK"); // should the chosen day not suit the list
        QCOMPARE(testing::enterRoadFault({collection.localityField(), collection.dateField(), collection.creditsBox(),
                                          collection.withoutDebtBox()},
                                         collection.showButton()),
                 QString());
    }

    void summaryAndDegreeAskNothing()
    {
        run("Rezumat", 1);
        // The working-name rule takes the first name free or deletable again.
        run("Gradul de colectare impozite", 2);
        QCOMPARE(f.opened->names(), (QStringList{"Rap0.xls", "Rap0.xls"}));
    }
};

QTEST_MAIN(TestCollectionLists)
#include "tst_collectionselectionwindow.moc"
