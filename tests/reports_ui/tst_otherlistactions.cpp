// The other lists from the main menu: "PSI / Paza", "Lista Auto", "Tabel Cladiri
// impozabile" and "Auto peste 12t pentru C.J." ask nothing, write their sheet into the
// application folder and open it.

#include "list_actions_fixture.h"

#include "app/ui/MainWindow.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "reports/ui/BorderouActions.h"
#include "storage/schema.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QtTest>

using namespace kadrela;

class TestOtherListActions : public QObject {
    Q_OBJECT

    testing::ListActionsFixture f;

private slots:
    void init()
    {
        // One household with a single PSI debt, so each list has at least one record to write.
        f.start({{"Gospodar.dbf", "(IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, NOTAX) VALUES"
                                  " (1, \"Bran\", \"12\", \"POPESCU ION\", \"\", \"\", \"FIZICA\", \"NU\", \"NU\")"},
                 {"Datorii.dbf", "(IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, SUMA2, RESTINI, TIP) VALUES"
                                 " (1, 1, \"01.01.2013\", \"Bran\", \"12\", \"PSI\", 30, 10, \"A\")"}},
                reports::ui::connectBorderouActions);
    }
    void cleanup() { f.stop(); }

    void eachEntryWritesAndOpensItsList()
    {
        const QStringList entries{"PSI / Paza", "Lista Auto", "Tabel Cladiri impozabile", "Auto peste 12t pentru C.J."};
        // Each entry must exist and be enabled. Triggering it must add exactly one opened file,
        // and the test waits up to 20 seconds because the list is written before it is opened.
        for (const QString &entry : entries) {
            QAction *item = f.main->menuItem(entry);
            QVERIFY2(item && item->isEnabled(), qPrintable(entry));
            // The count is taken before each trigger, so every entry is checked for its own file.
            const auto before = f.opened->files.size();
            item->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(f.opened->files.size(), before + 1, 20000);
            const QFileInfo file(f.opened->files.back());
            QVERIFY2(file.exists() && file.fileName().startsWith("Rap") && file.suffix() == "xls",
                     qPrintable(entry + ": " + file.filePath()));
            // The result must land in the "app" subfolder of the session folder, with a "Rap" name
            // and the xls suffix.
            QCOMPARE(file.absolutePath(), QFileInfo(QString::fromStdString((f.s->dir / "app").string())).absoluteFilePath());
        }
    }
};

QTEST_MAIN(TestOtherListActions)
#include "tst_otherlistactions.moc"
