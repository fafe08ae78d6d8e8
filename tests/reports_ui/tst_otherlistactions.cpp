// The other lists from the main menu: "PSI / Paza", "Lista Auto", "Tabel Cladiri
// impozabile" and "Auto peste 12t pentru C.J." ask nothing, write their sheet into the
// application folder and open it.

#include "session_fixture.h"
#include "ui_test_support.h"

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

class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    void open(const QUrl &url) { files << url.toLocalFile(); }
};

class TestOtherListActions : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::StartedSession> s;
    std::unique_ptr<app::MainWindow> main;
    OpenedFiles opened;

private slots:
    void init()
    {
        s = std::make_unique<testing::StartedSession>();
        s->loginAdministrator();
        const auto table = [this](const char *f) { return base::quoteSql(storage::tablePath(s->data(), f)); };
        engine::Database db;
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, NOTAX) VALUES"
                     " (1, \"Bran\", \"12\", \"POPESCU ION\", \"\", \"\", \"FIZICA\", \"NU\", \"NU\")");
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, SUMA2, RESTINI, TIP) VALUES"
                     " (1, 1, \"01.01.2013\", \"Bran\", \"12\", \"PSI\", 30, 10, \"A\")");
        main = std::make_unique<app::MainWindow>();
        reports::ui::connectBorderouActions(*main, **s);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        opened.files.clear();
    }
    void cleanup()
    {
        testing::cancelPendingPollers();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        main.reset();
        s.reset();
    }

    void eachEntryWritesAndOpensItsList()
    {
        const QStringList entries{"PSI / Paza", "Lista Auto", "Tabel Cladiri impozabile", "Auto peste 12t pentru C.J."};
        for (const QString &entry : entries) {
            QAction *item = main->menuItem(entry);
            QVERIFY2(item && item->isEnabled(), qPrintable(entry));
            const auto before = opened.files.size();
            item->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(opened.files.size(), before + 1, 20000);
            const QFileInfo file(opened.files.back());
            QVERIFY2(file.exists() && file.fileName().startsWith("Rap") && file.suffix() == "xls",
                     qPrintable(entry + ": " + file.filePath()));
            QCOMPARE(file.absolutePath(), QFileInfo(QString::fromStdString((s->dir / "app").string())).absoluteFilePath());
        }
    }
};

QTEST_MAIN(TestOtherListActions)
#include "tst_otherlistactions.moc"
