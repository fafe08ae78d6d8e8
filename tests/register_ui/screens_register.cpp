// Pictures of the register window for a person to look at: the identification page, three
// patrimony pages and the explanation, on a demonstration town, saved in the folder
// KADRELA_SCREENSHOTS names. Not a test: scripts/screenshots runs it under xvfb-run at
// 1366x768.

#include "register/ui/ExplanationWindow.h"
#include "register/ui/PatrimonyPageWidget.h"
#include "register_window_fixture.h"
#include "ui_test_support.h"

#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QtTest>

using namespace kadrela;

class TestRegisterScreens : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void pictures()
    {
        const QString dir = qEnvironmentVariable("KADRELA_SCREENSHOTS");
        if (dir.isEmpty())
            QFAIL("KADRELA_SCREENSHOTS names no folder");
        QDir().mkpath(dir);
        testing::RegisterWindowFixture f(120);
        // Every household with two vehicles described, so that page 5 shows its details filled.
        engine::Database db;
        db.execute("INSERT INTO " + f.table("AutoDet.dbf") + " (IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs)"
                   " SELECT IDGOS, IDGOS * 10 + 900001, \"DOS-2013/0417\", \"AUTOTURISM\", \"DACIA LOGAN\", 1461,"
                   " \"UU1LSDAAH12345678\", \"K9KA612R045123\", \"cumparat in 2012, fost proprietar POPA ION\" FROM "
                   + f.table("Gospodar.dbf"));
        db.execute("INSERT INTO " + f.table("AutoDet.dbf") + " (IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs)"
                   " SELECT IDGOS, IDGOS * 10 + 900002, \"DOS-2013/0418\", \"MOTOCICLETA\", \"HONDA CBF\", 599,"
                   " \"JH2PC35A05M201234\", \"PC35E2201234\", \"\" FROM " + f.table("Gospodar.dbf"));
        auto w = f.open();
        w->showMaximized();
        w->move(0, 0); // without a window manager nothing places the window at the screen's corner
        QTest::qWait(300);
        auto shot = [&](const QString &name) {
            QTest::qWait(200);
            QScreen *screen = QGuiApplication::primaryScreen();
            screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        };
        w->householdRegister().typeName("ST");
        w->refresh();
        shot(QStringLiteral("register"));
        for (int page : {2, 5, 11}) {
            w->chooseEntry(page + 1);
            shot(QStringLiteral("page%1").arg(page));
        }
        w->chooseEntry(0);
        testing::whenModal<reg::ui::ExplanationWindow>([&](reg::ui::ExplanationWindow *e) {
            e->resize(1000, 700);
            shot(QStringLiteral("explanation"));
            e->accept();
        });
        w->findChild<QPushButton *>(QStringLiteral("CalculDetaliat"))->click();
    }
};

QTEST_MAIN(TestRegisterScreens)
#include "screens_register.moc"
