// The registers from the main menu: the selection window "Listare" with the register's
// heading (the check box and the person type only for Registrul Matricol), the roll
// register's question before printing, and the lists written and opened.

#include "list_actions_fixture.h"

#include "app/ui/MainWindow.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "reports/ui/RegisterListActions.h"
#include "reports/ui/RollSelectionWindow.h"
#include "storage/schema.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace kadrela;
using reports::ui::RollSelectionWindow;

class TestRegisterLists : public QObject {
    Q_OBJECT

    testing::ListActionsFixture f;

private slots:
    void init()
    {
        // Two households, roll 9 a natural person and roll 10 a legal one, each with an intravilan
        // land debt, so both person types have records.
        f.start({{"Gospodar.dbf", "(IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                                  " (1, \"Bran\", \"9\", \"POPESCU ION\", \"\", \"\", \"FIZICA\", \"NU\"),"
                                  " (2, \"Bran\", \"10\", \"SC BRAN SRL\", \"\", \"\", \"JURIDICA\", \"NU\")"},
                 {"Datorii.dbf", "(IDDAT, IDGOS, GRUPA, DENUM, CANT, DOCJUS) VALUES"
                                 " (1, 1, \"Impozit pe teren intravilan\", \"Teren arabil\", 0.5, \"\"),"
                                 " (2, 2, \"Impozit pe teren intravilan\", \"Teren arabil\", 2, \"\")"}},
                reports::ui::connectRegisterListActions);
    }
    void cleanup() { f.stop(); }

    void rollRegisterAsksForItsRollsOnly()
    {
        auto seen = std::make_shared<QStringList>();
        // The handler runs once the RollSelectionWindow opens modally. It records the heading and
        // whether the check box or the person type is visible, then lists rolls 9 to 10.
        testing::whenModal<RollSelectionWindow>([seen](RollSelectionWindow *w) {
            *seen << w->findChild<QLabel *>("Label2")->text();
            *seen << (w->checkBox()->isVisible() || w->personTypeField()->isVisible() ? "shown" : "hidden");
            w->firstRolField()->setText("9");
            w->lastRolField()->setText("10");
            w->listButton()->click();
        });
        f.main->menuItem("Export in Excel")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.opened->files.size(), 1, 20000);
        // The roll register shows neither the check box nor the person type, and its list is
        // written as ROL0.xls.
        QCOMPARE(*seen, (QStringList{"Registrul de ROL", "hidden"}));
        QCOMPARE(f.opened->names(), QStringList{"ROL0.xls"});

        // "Listare directa" asks first; NU prints nothing.
        testing::whenModal<RollSelectionWindow>([](RollSelectionWindow *w) { w->listButton()->click(); });
        // The answer is set up before the trigger, so the question is answered with "NU" as soon
        // as it appears.
        auto question = testing::answerMessage("NU");
        f.main->menuItem("Listare directa")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(question->shown, 20000);
        QCOMPARE(question->lines.join(" ").replace("&nbsp;", " "),
                 QString("Am pregatit pentru listare 2 ROL-uri. Doriti sa le trimit la imprimanta ?"));
        // After "NU" nothing is printed, so the count of opened files stays at the first list's
        // one.
        QCOMPARE(f.opened->files.size(), 1);
    }

    void matricolTakesThePersonType()
    {
        auto seen = std::make_shared<QStringList>();
        testing::whenModal<RollSelectionWindow>([seen](RollSelectionWindow *w) {
            *seen << w->findChild<QLabel *>("Label2")->text() << w->checkBox()->text();
            *seen << (w->personTypeField()->isVisible() ? "shown" : "hidden");
            // "Terenuri" opens the Registrul Matricol window, where the person type is visible.
            // Choosing "juridica" gives a list named Matricola0.xls.
            w->personTypeField()->setCurrentText("juridica");
            w->listButton()->click();
        });
        f.main->menuItem("Terenuri")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.opened->files.size(), 1, 20000);
        QCOMPARE(*seen, (QStringList{"Registrul Matricol", "Inclusiv gospodariile fara patrimoniu", "shown"}));
        QCOMPARE(f.opened->names(), QStringList{"Matricola0.xls"});
        // The other Registrul Matricol entries must also be enabled.
        for (const char *entry : {"Locuinte - Anexe", "Mijloace de transport", "Cumulat"})
            QVERIFY2(f.main->menuItem(entry)->isEnabled(), entry);
    }
};

QTEST_MAIN(TestRegisterLists)
#include "tst_registerlistactions.moc"
